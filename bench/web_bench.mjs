// The browser build's speed in headless Chromium on SwiftShader (software WebGL2), on a phone-sized
// page: 844 x 390 CSS pixels at a device pixel ratio of 2, in the race of level 1 that the scripted player
// drives (three cars). Each run starts on a fresh profile, so it draws with what a first start picks: the
// canvas's pixel ratio and, without a preset asked for, the preset; "first" runs so, the other presets
// are asked for by ?quality=.
//
// Per preset, the median over the runs of: frames per second; the median and 95th percentile of the
// time between frames; the page's main-thread time per frame (the requestAnimationFrame callbacks'
// performance.now spans: the game's frame and the WebGL calls it makes); the CPU time per frame of the GPU
// process (SwiftShader rasterises there) and of the page's process (from /proc, all threads); the canvas's
// pixel ratio and the adaptive 3D scale; draw calls and triangles (window.kalo.state().render). Then, per
// run, the time to the first menu frame and memory at the race's end (the wasm memory, which only grows;
// resident and private memory of the page's and the GPU's processes).
//
//   (cd tests/web && npm ci) && bash scripts/web.sh --build
//   taskset -c 12,13 node bench/web_bench.mjs [runs=3] [race seconds=15] [presets=first,low,medium,high] [query]
// Presets of a run alternate (first, low, medium, high, first, ...), so that the machine's load falls on all
// alike. KALO_SITE=dir measures another build (an older one, for a comparison in the same sitting).
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { serveSite, launchChromium, PHONE } from '../tests/web/harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const site = path.resolve(process.env.KALO_SITE || path.join(here, '../build/web'));
const runs = Number(process.argv[2] || 3);
const raceSeconds = Number(process.argv[3] || 15);
const presets = (process.argv[4] || 'first,low,medium,high').split(',').filter(Boolean);
const extra = process.argv[5] || '';
const settleSeconds = 3; // of the race before measuring: the adaptive scale settles within this
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const mb = (kb) => kb / 1024;
const TICK_MS = 10; // /proc's clock ticks (USER_HZ is 100 on Linux)

/// Every process below the browser's: pid -> Chromium's process type.
function processTypes(rootPid) {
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
  const out = new Map();
  for (const [pid, t] of type) if (below(pid)) out.set(pid, t);
  return out;
}

/// CPU time (ms, all threads) of a process so far.
function cpuMs(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    return (Number(f[11]) + Number(f[12])) * TICK_MS; // utime, stime
  } catch {
    return NaN;
  }
}

/// Resident and anonymous kB summed by process type, and those of each type's largest process.
function processMemory(types) {
  const sums = {};
  for (const [pid, t] of types) {
    try {
      const text = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      const field = (f) => Number((text.match(new RegExp(`^${f}:\\s+(\\d+)`, 'm')) || [0, 0])[1]);
      const s = (sums[t] ||= { rss: 0, anon: 0, count: 0, largest: { rss: 0, anon: 0, pid: 0 } });
      const rss = field('Rss'), anon = field('Anonymous');
      s.rss += rss;
      s.anon += anon;
      s.count++;
      if (anon > s.largest.anon) s.largest = { rss, anon, pid };
    } catch { /* gone meanwhile */ }
  }
  return sums;
}
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const percentile = (xs, p) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(xs.length * p))];

// Wraps requestAnimationFrame before the page's scripts run: each frame's callbacks are timed, and the
// frames' own timestamps give the time between frames.
function timeFrames() {
  const raf = window.requestAnimationFrame.bind(window);
  const b = (window.__bench = { on: false, frames: [] });
  window.requestAnimationFrame = (callback) =>
    raf((t) => {
      const t0 = performance.now();
      try {
        callback(t);
      } finally {
        if (b.on) {
          const last = b.frames[b.frames.length - 1];
          if (!last || last.t !== t) b.frames.push({ t, busy: performance.now() - t0 });
          else last.busy += performance.now() - t0;
        }
      }
    });
}

async function measureOnce(server, preset) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'kalo-bench-'));
  const browser = await launchChromium(profile);
  try {
    const page = await browser.newPage();
    await page.setViewport({ width: PHONE.width, height: PHONE.height, deviceScaleFactor: PHONE.ratio, isMobile: true, hasTouch: true, isLandscape: true });
    await page.evaluateOnNewDocument(timeFrames);
    const query = '?autoplay=1&seed=3&tries=1' + (preset === 'first' ? '' : '&quality=' + preset) + extra;
    await page.goto(server.url + query);
    await page.waitForFunction(() => window.kaloPage && window.kaloPage.firstFrameMs, { timeout: 120000 });
    const firstFrame = await page.evaluate(() => window.kaloPage.firstFrameMs);
    await page.waitForFunction(() => {
      const s = window.kalo && window.kalo.state();
      return s && s.race && s.race.speedKmh > 20;
    }, { timeout: 180000, polling: 500 });
    await sleep(settleSeconds * 1000);
    const types = processTypes(browser.process().pid);
    const memoryBefore = processMemory(types);
    const gpuPid = memoryBefore['gpu-process'] ? memoryBefore['gpu-process'].largest.pid : 0;
    const pagePid = memoryBefore.renderer ? memoryBefore.renderer.largest.pid : 0;
    const gpu0 = cpuMs(gpuPid), page0 = cpuMs(pagePid);
    await page.evaluate(() => { window.__bench.frames = []; window.__bench.on = true; });
    const samples = [];
    for (let s = 0; s < raceSeconds; s++) {
      await sleep(1000);
      samples.push((await page.evaluate(() => window.kalo.state().render)) || {});
    }
    const frames = await page.evaluate(() => { window.__bench.on = false; return window.__bench.frames; });
    const gpu1 = cpuMs(gpuPid), page1 = cpuMs(pagePid);
    const gaps = frames.slice(1).map((f, i) => f.t - frames[i].t);
    const n = Math.max(1, frames.length - 1);
    const span = frames.length > 1 ? frames.at(-1).t - frames[0].t : raceSeconds * 1000;
    const last = samples.at(-1) || {};
    const memory = processMemory(types);
    const wasm = await page.evaluate(() => (window.Module && Module.HEAP8 ? Module.HEAP8.buffer.byteLength : 0)) / 1048576;
    return {
      firstFrame,
      fps: (n * 1000) / span,
      medianMs: median(gaps),
      p95Ms: percentile(gaps, 0.95),
      mainMs: median(frames.map((f) => f.busy)),
      mainMeanMs: frames.reduce((a, f) => a + f.busy, 0) / Math.max(1, frames.length),
      gpuMs: (gpu1 - gpu0) / n,
      pageMs: (page1 - page0) / n,
      ratio: last.pixelRatio,
      canvas: (last.canvas || []).join('x'),
      scale: median(samples.map((s) => s.scale)),
      scaleRange: [Math.min(...samples.map((s) => s.scale)), Math.max(...samples.map((s) => s.scale))],
      scene: (last.scene || []).join('x'),
      presetShown: last.preset,
      speed: last.rendererSpeed,
      draws: median(samples.map((s) => s.drawCalls)),
      tris: median(samples.map((s) => s.triangles)),
      wasm,
      memory,
    };
  } finally {
    await browser.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

const server = await serveSite(site);
const results = Object.fromEntries(presets.map((p) => [p, []]));
const load0 = os.loadavg();
for (let run = 0; run < runs; run++) {
  for (const preset of presets) {
    const r = await measureOnce(server, preset);
    results[preset].push(r);
    const page = r.memory.renderer ? r.memory.renderer.largest : { rss: 0, anon: 0 };
    const gpu = r.memory['gpu-process'] ? r.memory['gpu-process'].largest : { rss: 0, anon: 0 };
    console.log(`run ${run + 1} ${preset} (${r.presetShown}, ${r.speed} renderer): ${r.fps.toFixed(1)} fps, frames ` +
                `${r.medianMs.toFixed(1)} ms median, ${r.p95Ms.toFixed(1)} ms p95; main thread ${r.mainMs.toFixed(1)} ms ` +
                `(mean ${r.mainMeanMs.toFixed(1)}), GPU process ${r.gpuMs.toFixed(1)} ms CPU, page process ` +
                `${r.pageMs.toFixed(1)} ms CPU per frame; ratio ${r.ratio} (${r.canvas}), 3D scale ${Number(r.scale).toFixed(2)} ` +
                `(${Number(r.scaleRange[0]).toFixed(2)}..${Number(r.scaleRange[1]).toFixed(2)}, ${r.scene}), ${r.draws} draws, ${r.tris} triangles; first menu ` +
                `frame ${Math.round(r.firstFrame)} ms; wasm ${r.wasm.toFixed(1)} MB, page process ${mb(page.rss).toFixed(1)} MB ` +
                `(${mb(page.anon).toFixed(1)} private), GPU process ${mb(gpu.rss).toFixed(1)} MB (${mb(gpu.anon).toFixed(1)} private)`);
    await sleep(500);
  }
}
server.close();
const load1 = os.loadavg();
console.log(`medians of ${runs} run(s), ${raceSeconds} s of the race each after ${settleSeconds} s to settle, ` +
            `${PHONE.width}x${PHONE.height} CSS px at device ratio ${PHONE.ratio}; ${os.cpus().length} CPUs visible, ` +
            `load average ${load0[0].toFixed(1)} at the start, ${load1[0].toFixed(1)} at the end; ${site}`);
const pick = (list, key) => median(list.map((r) => r[key]));
for (const preset of presets) {
  const list = results[preset];
  console.log(`${preset.padEnd(7)} ${pick(list, 'fps').toFixed(1).padStart(5)} fps  frame ${pick(list, 'medianMs').toFixed(1)} ms ` +
              `median, ${pick(list, 'p95Ms').toFixed(1)} ms p95  main thread ${pick(list, 'mainMs').toFixed(1)} ms  GPU ` +
              `process ${pick(list, 'gpuMs').toFixed(1)} ms CPU  page ${pick(list, 'pageMs').toFixed(1)} ms CPU  ratio ` +
              `${list[0].ratio} (${list[0].canvas})  scale ${pick(list, 'scale')}  draws ${pick(list, 'draws')}  triangles ` +
              `${pick(list, 'tris')}`);
}
