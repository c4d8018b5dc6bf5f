// The browser build played in Debian's Chromium as a phone would be: touch by the buttons' own rectangles
// (window.kalo.state()), two fingers at once, tilt through the emulated accelerometer in both landscape
// orientations, the scripted player winning level 1, and a reload that keeps what it won.
//
//   KALO_SITE=build/web node --test tests/web/browser_test.mjs
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { serveSite, launchChromium, PHONE } from './harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const site = path.resolve(process.env.KALO_SITE || path.join(here, '../../build/web'));

let server;
let browser;
let profile;
let page;
let cdp;
const consoleLines = [];

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const state = () => page.evaluate(() => window.kalo.state());

async function until(what, check, timeoutMs = 30000) {
  const end = Date.now() + timeoutMs;
  let last;
  while (Date.now() < end) {
    last = await check();
    if (last) return last;
    await sleep(100);
  }
  throw new Error('timed out waiting for ' + what + (last === undefined ? '' : ': ' + JSON.stringify(last)));
}

function button(s, name) {
  return s.buttons.find((b) => b.name === name || (name instanceof RegExp && name.test(b.name)));
}
const middle = (b) => ({ x: b.x + b.w / 2, y: b.y + b.h / 2 });

async function touch(type, points) {
  await cdp.send('Input.dispatchTouchEvent', { type, touchPoints: points.map((p) => ({ x: p.x, y: p.y, id: p.id })) });
}
async function tap(b, id = 1) {
  const at = { ...middle(b), id };
  await touch('touchStart', [at]);
  await sleep(80);
  await touch('touchEnd', []);
  await sleep(150);
}

async function openGame(query = '', ratio = PHONE.ratio) {
  page = await browser.newPage();
  page.on('console', (m) => consoleLines.push(m.text()));
  page.on('pageerror', (e) => consoleLines.push('pageerror: ' + e.message));
  cdp = await page.createCDPSession();
  await phoneScreen('landscapePrimary', 90, ratio);
  // A phone's motion sensors, held level in landscape: the page hears devicemotion only with all three.
  for (const type of ['accelerometer', 'linear-acceleration', 'gyroscope']) {
    await cdp.send('Emulation.setSensorOverrideEnabled', { enabled: true, type });
    await cdp.send('Emulation.setSensorOverrideReadings', { type, reading: { xyz: { x: 0, y: 0, z: 0 } } });
  }
  await tilt(9.8, 0, 0);
  await page.goto(server.url + query);
  await until('the first frame', () => page.evaluate(() => !!(window.kaloPage && window.kaloPage.firstFrameMs)), 60000);
}

async function phoneScreen(type, angle, ratio = PHONE.ratio) {
  await cdp.send('Emulation.setDeviceMetricsOverride', {
    width: PHONE.width, height: PHONE.height, deviceScaleFactor: ratio, mobile: true,
    screenOrientation: { type, angle },
  });
  await cdp.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 5 });
}

async function tilt(x, y, z) {
  await cdp.send('Emulation.setSensorOverrideReadings', { type: 'accelerometer', reading: { xyz: { x, y, z } } });
}

before(async () => {
  assert.ok(fs.existsSync(path.join(site, 'kalo.wasm')), 'no browser build in ' + site + ' (run scripts/web.sh --build)');
  server = await serveSite(site);
  profile = fs.mkdtempSync(path.join(os.tmpdir(), 'kalo-chromium-'));
  browser = await launchChromium(profile);
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
  if (profile) fs.rmSync(profile, { recursive: true, force: true });
});

test('the page comes up with the menu, its buttons in view, and no page errors', async () => {
  await openGame();
  const s = await state();
  assert.equal(s.scene, 'menu');
  assert.ok(s.panels.includes('PANEL_MAIN'), JSON.stringify(s.panels));
  assert.ok(button(s, 'Button_Race'), 'the race button is shown');
  for (const b of s.buttons) {
    assert.ok(b.x >= 0 && b.y >= 0 && b.x + b.w <= PHONE.width + 0.5 && b.y + b.h <= PHONE.height + 0.5, JSON.stringify(b));
  }
  const canvas = await page.evaluate(() => {
    const c = document.getElementById('canvas');
    return { w: c.width, h: c.height };
  });
  // SwiftShader rasterises on the CPU: the canvas gets one pixel per CSS pixel, not the device's two.
  assert.equal(s.render.rendererSpeed, 'slow', JSON.stringify(s.render));
  assert.equal(s.render.pixelRatio, 1, JSON.stringify(s.render));
  assert.deepEqual(canvas, { w: PHONE.width, h: PHONE.height }, 'the canvas fills the screen at the chosen pixel ratio');
  assert.ok(!consoleLines.some((l) => l.startsWith('pageerror')), consoleLines.filter((l) => l.startsWith('pageerror')).join('\n'));
});

test('the canvas follows the phone turned to portrait and back, and the menu stays in view', async () => {
  for (const [w, h, type, angle] of [[PHONE.height, PHONE.width, 'portraitPrimary', 0], [PHONE.width, PHONE.height, 'landscapePrimary', 90]]) {
    await cdp.send('Emulation.setDeviceMetricsOverride', {
      width: w, height: h, deviceScaleFactor: PHONE.ratio, mobile: true, screenOrientation: { type, angle },
    });
    const s = await until(w + 'x' + h, async () => {
      const c = await page.evaluate(() => [document.getElementById('canvas').width, document.getElementById('canvas').height]);
      const now = await state();
      const ratio = now && now.render ? now.render.pixelRatio : 0;
      return ratio > 0 && c[0] === Math.round(w * ratio) && c[1] === Math.round(h * ratio) ? now : null;
    }, 10000);
    assert.ok(button(s, 'Button_Race'), 'the race button is shown at ' + w + 'x' + h);
    for (const b of s.buttons) assert.ok(b.x >= 0 && b.y >= 0 && b.x + b.w <= w + 0.5 && b.y + b.h <= h + 0.5, JSON.stringify(b));
  }
});

test('touching the buttons leads from the menu into a race', async () => {
  let s = await state();
  for (let step = 0; step < 6 && s.scene === 'menu'; step++) {
    const race = button(s, 'Button_Race');
    assert.ok(race, 'Button_Race on ' + JSON.stringify(s.panels));
    await tap(race);
    s = await until('the next panel', async () => {
      const now = await state();
      return JSON.stringify(now.panels) !== JSON.stringify(s.panels) || now.scene !== 'menu' ? now : null;
    }, 10000);
  }
  s = await until('the race', async () => {
    const now = await state();
    return now.scene === 'race' && now.race && button(now, 'Area_Gas') ? now : null;
  });
  assert.ok(s.race.laps > 0 && s.race.cars > 1, JSON.stringify(s.race));
});

test('one finger holds the gas while a second taps CAM, and each lift lets go only its own', async () => {
  const s = await state();
  const gas = { ...middle(button(s, 'Area_Gas')), id: 1 };
  const cam = { ...middle(button(s, 'Button_Camera')), id: 2 };
  const camera = s.race.camera;
  await touch('touchStart', [gas]);
  await until('the gas', async () => ((await state()).race.throttle === 1 ? true : null), 5000);
  await touch('touchStart', [gas, cam]);
  await sleep(150);
  assert.equal((await state()).race.throttle, 1, 'the second finger leaves the gas alone');
  await touch('touchEnd', [cam]); // the points given are the ones that come up
  const after = await until('the camera to change', async () => {
    const now = await state();
    return now.race.camera !== camera ? now : null;
  }, 5000);
  assert.equal(after.race.throttle, 1, 'lifting the CAM finger keeps the gas held');
  await touch('touchEnd', [gas]);
  await until('the gas to be let go', async () => ((await state()).race.throttle === 0 ? true : null), 5000);
});

test('tilting the phone steers both ways in both landscape orientations', async () => {
  // The accelerometer reads the push against gravity along the phone's upright axes, in m/s².
  const cases = [
    { orientation: 'landscapePrimary', angle: 90, right: { x: 9.3, y: 3.0, z: 0 }, left: { x: 9.3, y: -3.0, z: 0 } },
    { orientation: 'landscapeSecondary', angle: 270, right: { x: -9.3, y: -3.0, z: 0 }, left: { x: -9.3, y: 3.0, z: 0 } },
  ];
  for (const c of cases) {
    await phoneScreen(c.orientation, c.angle);
    await tilt(c.right.x, c.right.y, c.right.z);
    await until('steering right at ' + c.angle, async () => ((await state()).race.steer > 0.2 ? true : null), 5000);
    await tilt(c.left.x, c.left.y, c.left.z);
    await until('steering left at ' + c.angle, async () => ((await state()).race.steer < -0.2 ? true : null), 5000);
  }
  await phoneScreen('landscapePrimary', 90);
  await tilt(9.8, 0, 0);
  await page.close();
});

test('the scripted player wins level 1 and a reload starts from the coins it won', async () => {
  consoleLines.length = 0;
  // A whole race in real time: at a pixel ratio of 1, so that a machine with two cores draws it fast enough.
  await openGame('?autoplay=1&seed=3&tries=1', 1);
  const line = await until('the result of level 1', async () => consoleLines.find((l) => /^LEVEL 1 \(track 0, /.test(l)), 900000);
  const m = /: won, place 1\/\d+ in .* s, coins (\d+) -> (\d+)/.exec(line);
  assert.ok(m, 'level 1 was won: ' + line);
  const won = Number(m[2]);
  assert.ok(won > Number(m[1]), line);
  await until('the summary', async () => consoleLines.some((l) => l.startsWith('autoplay: 1 races, 1 won')), 60000);

  await page.reload();
  await until('the first frame after the reload', () => page.evaluate(() => !!(window.kaloPage && window.kaloPage.firstFrameMs)), 60000);
  const s = await state();
  assert.equal(s.scene, 'menu');
  assert.equal(s.coins, won, 'the coins won survive the reload');
  assert.ok(s.unlockedLevels >= 2, 'level 2 is open: ' + s.unlockedLevels);
});

test('a second visit starts with the network gone', async () => {
  await page.evaluate(() => navigator.serviceWorker.ready);
  await until('the offline copy', () => page.evaluate(() => !!navigator.serviceWorker.controller), 30000);
  await page.setOfflineMode(true);
  try {
    await page.reload();
    await until('the first frame offline', () => page.evaluate(() => !!(window.kaloPage && window.kaloPage.firstFrameMs)), 60000);
    assert.equal((await state()).scene, 'menu');
  } finally {
    await page.setOfflineMode(false);
  }
});

test('a second tab is told the game is open elsewhere, and the first plays on', async () => {
  const second = await browser.newPage();
  try {
    await second.goto(server.url);
    await second.waitForFunction(() => !document.getElementById('problem').hidden, { timeout: 20000 });
    const text = await second.$eval('#problem-text', (e) => e.textContent);
    assert.match(text, /already open in another tab/);
    assert.equal(await second.evaluate(() => typeof window.Module), 'undefined', 'the second tab never starts the game');
    assert.equal((await state()).scene, 'menu');
  } finally {
    await second.close();
  }
  await page.close();
});

// Pages of their own browser profile, so that no other tab holds the game.
async function freshPage(prepare) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kalo-chromium-'));
  const other = await launchChromium(dir);
  const p = await other.newPage();
  const lines = [];
  p.on('console', (m) => lines.push(m.text()));
  await p.setViewport({ width: PHONE.width, height: PHONE.height, deviceScaleFactor: PHONE.ratio, isMobile: true, hasTouch: true, isLandscape: true });
  await p.evaluateOnNewDocument(prepare);
  return { page: p, lines, close: async () => { await other.close(); fs.rmSync(dir, { recursive: true, force: true }); } };
}

test('without storage the game still plays, and says once that progress will not be kept', async () => {
  const f = await freshPage(() => Object.defineProperty(window, 'indexedDB', { value: undefined }));
  try {
    await f.page.goto(server.url);
    await f.page.waitForFunction(() => window.kaloPage && window.kaloPage.firstFrameMs, { timeout: 60000 });
    const s = await f.page.evaluate(() => window.kalo.state());
    assert.equal(s.scene, 'menu');
    assert.equal(s.coins, 2500);
    assert.equal(f.lines.filter((l) => l.includes('Progress will not be kept')).length, 1, f.lines.join('\n'));
    assert.match(await f.page.$eval('#notice', (e) => e.textContent), /progress will not be kept/);
  } finally {
    await f.close();
  }
});

test('a browser without WebGL2 gets a message instead of a black page', async () => {
  const f = await freshPage(() => {
    const get = HTMLCanvasElement.prototype.getContext;
    HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
      return kind === 'webgl2' ? null : get.call(this, kind, ...rest);
    };
  });
  try {
    await f.page.goto(server.url);
    await f.page.waitForFunction(() => !document.getElementById('problem').hidden, { timeout: 20000 });
    assert.match(await f.page.$eval('#problem-text', (e) => e.textContent), /WebGL 2/);
  } finally {
    await f.close();
  }
});
