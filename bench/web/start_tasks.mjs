// The browser build's long main-thread tasks from navigation until a second after the first menu frame,
// from Chromium's performance trace (unthrottled, WebGL2 on SwiftShader, the phone's screen): each task
// of 12 ms or more, and what Lighthouse's total blocking time would make of them at its 4x CPU slowdown
// (the sum over the tasks of 4 x duration - 50 ms where that is positive).
//
//   (cd tests/web && npm ci) && bash scripts/web.sh --build
//   taskset -c 2,3 node bench/web/start_tasks.mjs [runs=3]      KALO_SITE=dir: another build's site;
//                                                               TRACE_CATEGORIES=a,b: more trace categories
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { serveSite, launchChromium, PHONE } from '../../tests/web/harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const site = path.resolve(process.env.KALO_SITE || path.join(here, '../../build/web'));
const runs = Number(process.argv[2] || 3);
const server = await serveSite(site);
for (let run = 0; run < runs; run++) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'kalo-trace-'));
  const browser = await launchChromium(profile);
  try {
    const page = await browser.newPage();
    await page.setViewport({ width: PHONE.width, height: PHONE.height, deviceScaleFactor: PHONE.ratio, isMobile: true, hasTouch: true });
    // TRACE_CATEGORIES=cc adds the compositor's events: a task without script is then named by what it waits in
    // (a compositor torn down, say).
    const extra = (process.env.TRACE_CATEGORIES || '').split(',').filter(Boolean);
    await page.tracing.start({ categories: ['devtools.timeline', 'disabled-by-default-devtools.timeline', 'blink.user_timing', ...extra] });
    await page.goto(server.url, { waitUntil: 'load' });
    await page.waitForFunction(() => window.kaloPage && window.kaloPage.firstFrameMs, { timeout: 120000 });
    await new Promise((r) => setTimeout(r, 1000));
    const firstFrameMs = await page.evaluate(() => window.kaloPage.firstFrameMs);
    const trace = JSON.parse(Buffer.from(await page.tracing.stop()).toString());
    const events = trace.traceEvents;
    // The page's main thread: the renderer's thread named CrRendererMain that was busy the longest.
    const mains = events.filter((e) => e.name === 'thread_name' && e.args.name === 'CrRendererMain');
    const busy = (t) => events.filter((e) => e.pid === t.pid && e.tid === t.tid && e.name === 'RunTask')
      .reduce((sum, e) => sum + (e.dur || 0), 0);
    const main = mains.sort((a, b) => busy(b) - busy(a))[0];
    // The game's start marks its steps ("kalo main", "kalo window", ...): a task is named by the marks in it.
    const marks = events.filter((e) => e.pid === main.pid && e.cat === 'blink.user_timing' && e.name.startsWith('kalo '));
    const tasks = events.filter((e) => e.pid === main.pid && e.tid === main.tid && e.name === 'RunTask' && e.dur)
      .map((e) => ({ at: e.ts, ms: e.dur / 1000, end: e.ts + e.dur,
                     what: [...new Set(marks.filter((m) => m.ts >= e.ts && m.ts <= e.ts + e.dur).map((m) => m.name.slice(5)))].join('+') }));
    // A task without a mark is named by the longest event inside it (a script's run, a layout, a paint).
    const inside = events.filter((e) => e.pid === main.pid && e.tid === main.tid && e.ph === 'X' && e.dur && e.name !== 'RunTask' &&
                                   e.name !== 'ThreadControllerImpl::RunTask');
    for (const t of tasks) {
      if (t.what || t.ms < 12) continue;
      const longest = inside.filter((e) => e.ts >= t.at && e.ts + e.dur <= t.end).sort((a, b) => b.dur - a.dur)[0];
      if (longest) t.what = longest.name + (longest.args && longest.args.data && longest.args.data.url ? ' ' + longest.args.data.url.split('/').pop() : '');
    }
    const start = Math.min(...tasks.map((t) => t.at));
    const long = tasks.filter((t) => t.ms >= 12).map((t) => ({ at: (t.at - start) / 1000, ms: t.ms, what: t.what }));
    const blocking = long.reduce((sum, t) => sum + Math.max(0, 4 * t.ms - 50), 0);
    console.log(`run ${run + 1}: first frame ${firstFrameMs.toFixed(0)} ms; tasks of 12 ms or more: ` +
                long.map((t) => `${t.ms.toFixed(0)} ms at ${t.at.toFixed(0)}${t.what ? ' (' + t.what + ')' : ''}`).join(', ') +
                `; longest ${Math.max(0, ...long.map((t) => t.ms)).toFixed(0)} ms; blocking at 4x ${(blocking / 1000).toFixed(2)} s`);
  } finally {
    await browser.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
}
server.close();
