// The browser build's speed in headless Chromium on SwiftShader (software WebGL2), on a phone-sized
// page: 844 x 390 CSS pixels at a device pixel ratio of 2. Prints the time from navigation to the first
// menu frame, and the frames per second of a race that the scripted player drives (level 1, three cars).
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
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const server = await serveSite(site);
const firstFrames = [];
const fps = [];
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
    console.log(`run ${run + 1}: first menu frame ${Math.round(firstFrames.at(-1))} ms after navigation, race ${fps.at(-1).toFixed(1)} fps`);
  } finally {
    await browser.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
  await sleep(500);
}
server.close();
console.log(`median of ${runs}: first menu frame ${Math.round(median(firstFrames))} ms, race ${median(fps).toFixed(1)} fps ` +
            `(${PHONE.width}x${PHONE.height} CSS px at ratio ${PHONE.ratio}, ${os.cpus().length} CPUs visible, affinity as started)`);
