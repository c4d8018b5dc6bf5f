// The browser build's speed in headless Chromium on SwiftShader (software WebGL2), on a phone-sized
// page: 844 x 390 CSS pixels at a device pixel ratio of 2. Prints the time from navigation to the first
// menu frame, the frames per second of a race that the scripted player drives (level 1, three cars), and
// memory at the end of that race: the size of the game's wasm memory (it only grows, so this is its
// peak; it starts at 64 MB) and the resident and private memory (anonymous pages) of the page's own
// Chromium process and of the GPU process, read from /proc (the GPU process runs SwiftShader, the
// software WebGL that a phone's GPU driver stands in for).
//
//   (cd tests/web && npm ci) && bash scripts/web.sh --build
//   taskset -c 0,1 node bench/web_bench.mjs [runs=3] [race seconds=15] [query]
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { serveSite, launchChromium, PHONE } from '../tests/web/harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const site = path.resolve(process.env.KALO_SITE || path.join(here, '../build/web'));
const runs = Number(process.argv[2] || 3);
const raceSeconds = Number(process.argv[3] || 15);
const extra = process.argv[4] || '';
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const mb = (kb) => kb / 1024;

/// Resident and anonymous kB of every process below the browser's, summed by Chromium's process type, and
/// those of each type's largest process (of the renderers, the game's page; the others are spares).
function processMemory(rootPid) {
  const parent = new Map();
  const type = new Map();
  for (const name of fs.readdirSync('/proc')) {
    if (!/^[0-9]+$/.test(name)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${name}/stat`, 'utf8');
      parent.set(Number(name), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
      // Chromium rewrites its processes' titles, so the arguments may come as one line.
      const args = fs.readFileSync(`/proc/${name}/cmdline`, 'utf8').replace(/\0/g, ' ');
      const t = args.match(/--type=([a-z-]+)/);
      const sub = args.match(/--utility-sub-type=([A-Za-z.]+)/);
      type.set(Number(name), t ? t[1] + (sub ? ` (${sub[1]})` : '') : 'browser');
    } catch { /* gone meanwhile */ }
  }
  const below = (pid) => { for (let p = pid; p; p = parent.get(p)) if (p === rootPid) return true; return false; };
  const sums = {};
  for (const pid of parent.keys()) {
    if (!below(pid)) continue;
    try {
      const text = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      const field = (f) => Number((text.match(new RegExp(`^${f}:\\s+(\\d+)`, 'm')) || [0, 0])[1]);
      const s = (sums[type.get(pid)] ||= { rss: 0, anon: 0, count: 0, largest: { rss: 0, anon: 0 } });
      const rss = field('Rss'), anon = field('Anonymous');
      s.rss += rss;
      s.anon += anon;
      s.count++;
      if (anon > s.largest.anon) s.largest = { rss, anon };
    } catch { /* gone meanwhile */ }
  }
  return sums;
}
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const server = await serveSite(site);
const firstFrames = [];
const fps = [];
const wasm = [];
const pageRss = [];
const pageAnon = [];
const gpuRss = [];
const gpuAnon = [];
for (let run = 0; run < runs; run++) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'kalo-bench-'));
  const browser = await launchChromium(profile);
  try {
    const page = await browser.newPage();
    await page.setViewport({ width: PHONE.width, height: PHONE.height, deviceScaleFactor: PHONE.ratio, isMobile: true, hasTouch: true, isLandscape: true });
    await page.goto(server.url + '?autoplay=1&seed=3&tries=1' + extra);
    await page.waitForFunction(() => window.kaloPage && window.kaloPage.firstFrameMs, { timeout: 120000 });
    firstFrames.push(await page.evaluate(() => window.kaloPage.firstFrameMs));
    // The race, once the cars move.
    await page.waitForFunction(() => {
      const s = window.kalo && window.kalo.state();
      return s && s.race && s.race.speedKmh > 20;
    }, { timeout: 180000, polling: 500 });
    const frames = await page.evaluate(async (seconds) => {
      let n = 0;
      let going = true;
      const count = () => { n++; if (going) requestAnimationFrame(count); };
      requestAnimationFrame(count);
      await new Promise((r) => setTimeout(r, seconds * 1000));
      going = false;
      return n;
    }, raceSeconds);
    fps.push(frames / raceSeconds);
    wasm.push(await page.evaluate(() => (window.Module && Module.HEAP8 ? Module.HEAP8.buffer.byteLength : 0)) / 1048576);
    const memory = processMemory(browser.process().pid);
    const renderer = memory.renderer ? memory.renderer.largest : { rss: 0, anon: 0 };
    const gpu = memory['gpu-process'] ? memory['gpu-process'].largest : { rss: 0, anon: 0 };
    pageRss.push(mb(renderer.rss));
    pageAnon.push(mb(renderer.anon));
    gpuRss.push(mb(gpu.rss));
    gpuAnon.push(mb(gpu.anon));
    console.log(`run ${run + 1}: first menu frame ${Math.round(firstFrames.at(-1))} ms after navigation, race ${fps.at(-1).toFixed(1)} fps; ` +
                `at its end wasm memory ${wasm.at(-1).toFixed(1)} MB, the page's process ${pageRss.at(-1).toFixed(1)} MB resident ` +
                `(${pageAnon.at(-1).toFixed(1)} private), GPU process ${gpuRss.at(-1).toFixed(1)} MB (${gpuAnon.at(-1).toFixed(1)} private)`);
    for (const [t, m] of Object.entries(memory))
      console.log(`  ${t}: ${m.count} process(es), ${mb(m.rss).toFixed(1)} MB resident, ${mb(m.anon).toFixed(1)} MB private`);
  } finally {
    await browser.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
  await sleep(500);
}
server.close();
console.log(`median of ${runs}: first menu frame ${Math.round(median(firstFrames))} ms, race ${median(fps).toFixed(1)} fps ` +
            `(${PHONE.width}x${PHONE.height} CSS px at ratio ${PHONE.ratio}, ${os.cpus().length} CPUs visible, affinity as started)`);
console.log(`median of ${runs} at the race's end: wasm memory ${median(wasm).toFixed(1)} MB; the page's process ` +
            `${median(pageRss).toFixed(1)} MB resident, ${median(pageAnon).toFixed(1)} MB private; GPU process ` +
            `${median(gpuRss).toFixed(1)} MB resident, ${median(gpuAnon).toFixed(1)} MB private`);
