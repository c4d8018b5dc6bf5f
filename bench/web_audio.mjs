// The browser build's sound: opens build/web/ in Debian's Chromium (headless, a phone-sized page), taps once
// (sound starts only from a user's gesture), and for six seconds of the menu prints what the game hands to
// Web Audio (the level of SDL's script processor's output) and the time spent in that callback, which is
// where the mixer and the music's synthesiser run in the browser. Pin it to two cores; KALO_SITE=path
// measures another build.
//   (cd tests/web && npm ci) && bash scripts/web.sh --build
//   taskset -c 0,1 node bench/web_audio.mjs
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { serveSite, launchChromium, PHONE } from '../tests/web/harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const site = path.resolve(process.env.KALO_SITE || path.join(here, '../build/web'));
const server = await serveSite(site);
const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'kalo-web-audio-'));
const browser = await launchChromium(profile);
const page = await browser.newPage();
await page.setViewport({ width: PHONE.width, height: PHONE.height, deviceScaleFactor: 2, isMobile: true, hasTouch: true });
await page.evaluateOnNewDocument(() => {
  window.__audio = { blocks: 0, sum: 0, n: 0, peak: 0 };
  const orig = AudioContext.prototype.createScriptProcessor;
  AudioContext.prototype.createScriptProcessor = function (...args) {
    const node = orig.apply(this, args);
    let handler = null;
    Object.defineProperty(node, 'onaudioprocess', {
      get: () => handler,
      set: (h) => {
        handler = h;
        node.addEventListener('audioprocess', (e) => {
          const t0 = performance.now(); h.call(node, e); window.__audio.ms = (window.__audio.ms || 0) + performance.now() - t0;
          const d = e.outputBuffer.getChannelData(0);
          let s = 0;
          for (let i = 0; i < d.length; ++i) { s += d[i] * d[i]; window.__audio.peak = Math.max(window.__audio.peak, Math.abs(d[i])); }
          window.__audio.sum += s; window.__audio.n += d.length; window.__audio.blocks++;
        });
      },
    });
    return node;
  };
});
const errors = [];
page.on('pageerror', (e) => errors.push(String(e)));
page.on('console', (m) => { if (/error/i.test(m.type())) errors.push(m.text()); });
await page.goto(server.url);
await page.waitForFunction(() => window.kaloPage && window.kaloPage.firstFrameMs, { timeout: 60000 });
console.log('first frame', await page.evaluate(() => window.kaloPage.firstFrameMs), 'ms');
await page.touchscreen.tap(400, 200);
for (let k = 0; k < 6; ++k) {
  await new Promise((r) => setTimeout(r, 1000));
  const a = await page.evaluate(() => { const a = { ...window.__audio }; window.__audio.sum = 0; window.__audio.n = 0; window.__audio.peak = 0; return a; });
  const rms = a.n ? Math.sqrt(a.sum / a.n) : 0;
  console.log(`second ${k + 1}: ${a.blocks} blocks so far, ${(a.ms || 0).toFixed(1)} ms in the audio callback so far, RMS ${rms > 0 ? (20 * Math.log10(rms)).toFixed(1) + ' dBFS' : 'silent'}, peak ${a.peak.toFixed(3)}`);
}
console.log('page errors:', errors.length ? errors : 'none');
await browser.close();
server.close();
fs.rmSync(profile, { recursive: true, force: true });
