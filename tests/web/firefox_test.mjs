// The browser build played in Gecko: Debian's Firefox ESR on an X display of its own, driven by puppeteer-core
// over WebDriver BiDi. Touches are real touch events (the phone's way); Firefox gives WebGL 2 only with a
// display, headless or not.
//
//   KALO_SITE=build/web node --test tests/web/firefox_test.mjs
import fs from 'node:fs';
import puppeteer from 'puppeteer-core';
import { raceTests, SCREEN } from './engine_race.mjs';

function firefoxPath() {
  const candidates = [process.env.FIREFOX, '/usr/bin/firefox-esr', '/usr/bin/firefox'].filter(Boolean);
  const found = candidates.find((c) => fs.existsSync(c));
  if (!found) throw new Error('no Firefox found (install Debian\'s firefox-esr, or set FIREFOX)');
  return found;
}

raceTests('firefox', async ({ env }) => {
  const browser = await puppeteer.launch({
    browser: 'firefox',
    executablePath: firefoxPath(),
    headless: false,
    defaultViewport: null,
    env,
    // The window is the phone's screen, its toolbars showing until the page goes fullscreen, as a phone's
    // address bar does (there is no window manager to size a fullscreen window).
    args: ['--width=' + SCREEN.width, '--height=' + SCREEN.height],
    extraPrefsFirefox: {
      // A desktop without a touch screen hears no touch events unless asked to.
      'dom.w3c_touch_events.enabled': 1,
      'browser.shell.checkDefaultBrowser': false,
      'datareporting.policy.dataSubmissionEnabled': false,
    },
  });
  const page = await browser.newPage();
  const lines = [];
  page.on('console', (m) => lines.push(m.text()));
  page.on('pageerror', (e) => lines.push('pageerror: ' + e.message));
  return {
    name: await browser.version(),
    goto: (url) => page.goto(url),
    // Straight over BiDi: puppeteer's evaluate would lend every script a user activation, and the game's
    // sound, fullscreen and motion rules must meet only the taps' own.
    async run(body) {
      const answer = await browser.connection.send('script.evaluate', {
        expression: 'JSON.stringify((() => {' + body + '\n})()) ?? "null"',
        target: { context: page.mainFrame()._id },
        awaitPromise: false,
        userActivation: false,
        resultOwnership: 'none',
      });
      const r = answer.result;
      if (r.type === 'exception') throw new Error('in the page: ' + r.exceptionDetails.text);
      return JSON.parse(r.result.value);
    },
    async pointerDown(x, y) {
      await page.touchscreen.touchStart(x, y);
    },
    async pointerUp() {
      await page.touchscreen.touchEnd();
    },
    tap: (x, y) => page.touchscreen.tap(x, y),
    keyDown: (key) => page.keyboard.down(key),
    keyUp: (key) => page.keyboard.up(key),
    screenshot: async () => Buffer.from(await page.screenshot({ type: 'png' })),
    lines: () => lines,
    close: () => browser.close(),
  };
});
