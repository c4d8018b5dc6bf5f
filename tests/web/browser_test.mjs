// The browser build played in Debian's Chromium as a phone would be: touch by the buttons' own rectangles
// (window.kalo.state()), two fingers at once, tilt through the emulated accelerometer in both landscape
// orientations, a lost and restored drawing context, the scripted player winning level 1, a reload that
// keeps what it won; and at the browser's edges: its own autoplay rule, a full storage quota, an update on a
// host that lets the HTTP cache keep old files, bad address parameters, a second tab without Web Locks.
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

/// The phone turned to `w` x `h` CSS pixels; once the canvas has the new size, the game's state then.
async function turn(w, h, type, angle) {
  await cdp.send('Emulation.setDeviceMetricsOverride', {
    width: w, height: h, deviceScaleFactor: PHONE.ratio, mobile: true, screenOrientation: { type, angle },
  });
  return until(w + 'x' + h, async () => {
    const c = await page.evaluate(() => {
      const canvas = document.getElementById('canvas');
      const box = canvas.getBoundingClientRect();
      return { buffer: [canvas.width, canvas.height], box: [box.width, box.height] };
    });
    const now = await state();
    const ratio = now && now.render ? now.render.pixelRatio : 0;
    return ratio > 0 && c.box[0] === w && c.box[1] === h && c.buffer[0] === Math.round(w * ratio) &&
      c.buffer[1] === Math.round(h * ratio) ? now : null;
  }, 10000);
}

test('the canvas follows the phone turned to portrait and back, at phones\' sizes, and the menu stays in view', async () => {
  const sizes = [
    [PHONE.height, PHONE.width, 'portraitPrimary', 0], [360, 800, 'portraitPrimary', 0], [915, 412, 'landscapePrimary', 90],
    [667, 375, 'landscapeSecondary', 270], [PHONE.width, PHONE.height, 'landscapePrimary', 90],
  ];
  for (const [w, h, type, angle] of sizes) {
    const s = await turn(w, h, type, angle);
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
});

test('a turn mid-race: the pedals are where the turned screen has them, and gas and brake each do their own', async () => {
  // The touch pedals are the bottom third of the screen: the brake its left half, the gas its right.
  const zone = (w, h, side) => ({ x: side === 'gas' ? w * 0.75 : w * 0.25, y: h * 0.85, id: 1 });
  for (const [w, h, type, angle] of [[PHONE.height, PHONE.width, 'portraitPrimary', 0], [PHONE.width, PHONE.height, 'landscapePrimary', 90]]) {
    const at = w + 'x' + h;
    const s = await turn(w, h, type, angle);
    // Held level, upright in either: the car runs straight on.
    await (type.startsWith('portrait') ? tilt(0, 9.8, 0) : tilt(9.8, 0, 0));
    const shown = button(s, 'Area_Gas');
    assert.ok(shown && Math.abs(shown.x - w / 2) < 1 && Math.abs(shown.x + shown.w - w) < 1 && Math.abs(shown.y + shown.h - h) < 1,
      'the state shows the gas on the turned screen at ' + at + ': ' + JSON.stringify(shown));
    const gas = zone(w, h, 'gas');
    await touch('touchStart', [gas]);
    let fast;
    try {
      const start = await until('the gas at ' + at, async () => {
        const r = (await state()).race;
        return r.throttle === 1 ? r : null;
      }, 5000);
      fast = await until('the car speeding up at ' + at, async () => {
        const r = (await state()).race;
        assert.ok(r.throttle === 1 && r.brake === 0, 'the finger on the gas holds the gas alone: ' + JSON.stringify(r));
        return r.speedKmh > start.speedKmh + 10 ? r : null;
      }, 30000);
    } finally {
      await touch('touchEnd', []);
    }
    const brake = zone(w, h, 'brake');
    await touch('touchStart', [brake]);
    try {
      await until('the brake at ' + at, async () => ((await state()).race.brake === 1 ? true : null), 5000);
      await until('the car slowing down at ' + at, async () => {
        const r = (await state()).race;
        assert.ok(r.brake === 1 && r.throttle === 0, 'the finger on the brake holds the brake alone: ' + JSON.stringify(r));
        return r.speedKmh < fast.speedKmh - 5 ? r : null;
      }, 15000);
    } finally {
      await touch('touchEnd', []);
    }
    await until('the pedals let go at ' + at, async () => {
      const r = (await state()).race;
      return r.throttle === 0 && r.brake === 0 ? true : null;
    }, 5000);
  }
});

/// How many different colours a sample of the page's pixels holds (a blank or black frame has one or two).
async function coloursOnScreen(p) {
  const png = await p.screenshot({ encoding: 'base64' });
  return p.evaluate(async (data) => {
    const bitmap = await createImageBitmap(await (await fetch('data:image/png;base64,' + data)).blob());
    const c = new OffscreenCanvas(bitmap.width, bitmap.height).getContext('2d');
    c.drawImage(bitmap, 0, 0);
    const px = c.getImageData(0, 0, bitmap.width, bitmap.height).data;
    const seen = new Set();
    for (let i = 0; i < px.length; i += 4 * 97) seen.add((px[i] << 16) | (px[i + 1] << 8) | px[i + 2]);
    return seen.size;
  }, png);
}

test('a lost drawing context pauses the race, and once it is back the race is drawn again and drives on', async () => {
  assert.ok((await coloursOnScreen(page)) > 50, 'the race is drawn before the loss');
  await page.evaluate(() => {
    window.kaloTestLoseContext = document.getElementById('canvas').getContext('webgl2').getExtension('WEBGL_lose_context');
    window.kaloTestLoseContext.loseContext();
  });
  const paused = await until('the pause', async () => {
    const now = await state();
    return now.panels.includes('PausePanel') ? now : null;
  }, 5000);
  assert.ok(await page.evaluate(() => window.kaloPage.contextLost));
  await page.evaluate(() => window.kaloTestLoseContext.restoreContext());
  await until('the context back', () => page.evaluate(() => !window.kaloPage.contextLost), 5000);
  await sleep(500);
  assert.ok((await coloursOnScreen(page)) > 50, 'the race is drawn again after the context came back');
  await tap(button(paused, 'Button_Resume'));
  const s = await until('the race again', async () => {
    const now = await state();
    return !now.panels.includes('PausePanel') && button(now, 'Area_Gas') ? now : null;
  }, 5000);
  const gas = { ...middle(button(s, 'Area_Gas')), id: 1 };
  await touch('touchStart', [gas]);
  await until('the gas after the loss', async () => ((await state()).race.throttle === 1 ? true : null), 5000);
  await touch('touchEnd', [gas]);
  assert.ok(consoleLines.some((l) => l.includes('The drawing context is back')), 'the game rebuilt its renderer');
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

/// A second tab of the same profile is refused while the first plays, and starts by itself once the first
/// is closed: `first` is a page playing, `open` opens another.
async function secondTabWaitsForTheFirst(first, open, url) {
  const second = await open();
  try {
    await second.goto(url);
    await second.waitForFunction(() => !document.getElementById('problem').hidden, { timeout: 20000 });
    const text = await second.$eval('#problem-text', (e) => e.textContent);
    assert.match(text, /already open in another tab/);
    assert.equal(await second.evaluate(() => typeof window.Module), 'undefined', 'the second tab never starts the game');
    assert.equal((await first.evaluate(() => window.kalo.state())).scene, 'menu', 'the first plays on');
    await first.close();
    await second.waitForFunction(() => window.kaloPage.firstFrameMs, { timeout: 30000 });
    assert.ok(await second.$eval('#problem', (e) => e.hidden), 'the refusal goes once the second tab plays');
    assert.equal((await second.evaluate(() => window.kalo.state())).scene, 'menu');
  } finally {
    await second.close();
  }
}

test('a second tab is told the game is open elsewhere, the first plays on, and the second starts once the first is closed', async () => {
  await secondTabWaitsForTheFirst(page, () => browser.newPage(), server.url);
});

// Pages of their own browser profile, so that no other tab holds the game. `launch` goes to launchChromium.
async function freshPage(prepare, launch = {}) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kalo-chromium-'));
  const other = await launchChromium(dir, [], launch);
  const lines = [];
  const open = async () => {
    const p = await other.newPage();
    p.on('console', (m) => lines.push(m.text()));
    await p.setViewport({ width: PHONE.width, height: PHONE.height, deviceScaleFactor: PHONE.ratio, isMobile: true, hasTouch: true, isLandscape: true });
    if (prepare) await p.evaluateOnNewDocument(prepare);
    return p;
  };
  const p = await open();
  return { page: p, open, lines, close: async () => { await other.close(); fs.rmSync(dir, { recursive: true, force: true }); } };
}

/// Reads `expression` in the page as the page itself would, without the user gesture that puppeteer's
/// evaluate grants (which would let the sound start by itself).
async function readWithoutGesture(session, expression) {
  const r = await session.send('Runtime.evaluate', { expression, userGesture: false, returnByValue: true, awaitPromise: true });
  if (r.exceptionDetails) throw new Error(expression + ': ' + r.exceptionDetails.text);
  return r.result.value;
}

/// A finger's tap through the browser's own touch input, on `at` in CSS pixels.
async function realTap(session, at) {
  await session.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x: at.x, y: at.y, id: 1 }] });
  await sleep(80);
  await session.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  await sleep(150);
}

const started = (p) => p.waitForFunction(() => window.kaloPage && window.kaloPage.firstFrameMs, { timeout: 60000 });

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

test('with the browser\'s own autoplay rule the sound starts on the first real tap, and again after an interruption', async () => {
  const f = await freshPage(null, { ownAutoplayPolicy: true });
  try {
    const session = await f.page.createCDPSession();
    await f.page.goto(server.url);
    // Waited for without puppeteer's evaluate, whose user gesture would let the sound start.
    await until('the first frame', () => readWithoutGesture(session, '!!(window.kaloPage && window.kaloPage.firstFrameMs)'), 60000);
    const sound = () => readWithoutGesture(session, 'window.kaloPage.audioState()');
    // The game makes its audio context in the player's first tap (none before: the browser would hold it anyway).
    assert.equal(await sound(), 'none', 'no sound before the player touches the page');
    const s = JSON.parse(await readWithoutGesture(session, 'JSON.stringify(window.kalo.state())'));
    // A tap on the showroom, away from every button.
    await realTap(session, { x: PHONE.width / 2, y: PHONE.height * 0.45 });
    await until('the sound after the first tap', async () => ((await sound()) === 'running' ? true : null), 5000);
    assert.deepEqual(JSON.parse(await readWithoutGesture(session, 'JSON.stringify(window.kalo.state().panels)')), s.panels);
    // iOS suspends the sound on an interruption (a call, an alarm); the next tap brings it back.
    await readWithoutGesture(session, 'Module.SDL2.audioContext.suspend()');
    assert.equal(await sound(), 'suspended');
    await realTap(session, { x: PHONE.width / 2, y: PHONE.height * 0.45 });
    await until('the sound after the interruption', async () => ((await sound()) === 'running' ? true : null), 5000);
  } finally {
    await f.close();
  }
});

test('sound that the browser will not start shows the sound switch off, until a later tap starts it', async () => {
  // An iOS interruption that lasts: once the sound was stopped, resume() is refused until the page lets it through.
  const f = await freshPage(() => {
    window.kaloTestLetSoundStart = true;
    const resume = AudioContext.prototype.resume;
    AudioContext.prototype.resume = function () {
      return window.kaloTestLetSoundStart ? resume.call(this) : Promise.reject(new DOMException('interrupted', 'InvalidStateError'));
    };
  }, { ownAutoplayPolicy: true });
  try {
    const session = await f.page.createCDPSession();
    await f.page.goto(server.url);
    await until('the first frame', () => readWithoutGesture(session, '!!(window.kaloPage && window.kaloPage.firstFrameMs)'), 60000);
    const shown = () => readWithoutGesture(session, 'window.kalo.state().soundShown');
    const audioState = () => readWithoutGesture(session, 'window.kaloPage.audioState()');
    assert.equal(await shown(), true, 'before any tap the switch shows what the player chose');
    const showroom = { x: PHONE.width / 2, y: PHONE.height * 0.45 };
    await realTap(session, showroom);
    await until('the sound after the first tap', async () => ((await audioState()) === 'running' ? true : null), 5000);
    // The interruption: the sound stops and will not come back for a while.
    await readWithoutGesture(session, 'window.kaloTestLetSoundStart = false; Module.SDL2.audioContext.suspend()');
    await until('the sound to stop', async () => ((await audioState()) === 'suspended' ? true : null), 5000);
    assert.equal(await shown(), true, 'an interruption alone is not a refusal');
    await realTap(session, showroom);
    await until('the switch to show off', async () => ((await shown()) === false ? true : null), 5000);
    await readWithoutGesture(session, 'window.kaloTestLetSoundStart = true');
    await realTap(session, showroom);
    await until('the sound', async () => ((await readWithoutGesture(session, 'window.kaloPage.audioState()')) === 'running' ? true : null), 5000);
    await until('the switch to show on', async () => ((await shown()) === true ? true : null), 5000);
  } finally {
    await f.close();
  }
});

test('a full storage quota, or a store that never answers, shows that progress is not being saved, and what was done is saved once the store takes it', async () => {
  // window.kaloTestStallSaves makes IndexedDB keep the save folder's writes unanswered, as some browsers do.
  const f = await freshPage(() => {
    const transaction = IDBDatabase.prototype.transaction;
    IDBDatabase.prototype.transaction = function (...args) {
      const t = transaction.apply(this, args);
      if (window.kaloTestStallSaves && args[1] === 'readwrite' && this.name === '/kalo') {
        for (const name of ['oncomplete', 'onabort', 'onerror']) Object.defineProperty(t, name, { set() {}, get() { return null; } });
      }
      return t;
    };
  });
  try {
    const session = await f.page.createCDPSession();
    const origin = new URL(server.url).origin;
    const look = async () => f.page.evaluate(() => window.kalo.state());
    const tapOn = async (name) => {
      const b = button(await look(), name);
      assert.ok(b, name + ' is shown');
      await realTap(session, middle(b));
    };
    // Chromium applies an origin's quota from its first use on.
    await session.send('Storage.overrideQuotaForOrigin', { origin, quotaSize: 1024 });
    await f.page.goto(server.url);
    await started(f.page);
    await tapOn('Button_Avatar');
    await until('the avatars', async () => ((await look()).panels.includes('PANEL_AVATARSELECTION') ? true : null), 5000);
    await sleep(1000); // the grid settles
    await tapOn('1');
    await until('the purchase', async () => ((await look()).coins === 1500 ? true : null), 5000);
    const shown = await until('the notice', async () => (await look()).saveNotice, 15000).catch((e) => {
      throw new Error(e.message + '\n' + f.lines.join('\n'));
    });
    assert.match(shown, /^PROGRESS IS NOT BEING SAVED: THE BROWSER'S STORAGE IS FULL/);
    assert.ok(f.lines.some((l) => l.includes('Progress cannot be saved in this browser\'s storage')), f.lines.join('\n'));
    await session.send('Storage.overrideQuotaForOrigin', { origin });
    await until('the notice to go', async () => ((await look()).saveNotice === null ? true : null), 20000);
    await f.page.reload();
    await started(f.page);
    assert.equal((await look()).coins, 1500, 'the purchase survives the reload');

    await f.page.evaluate(() => (window.kaloTestStallSaves = true));
    await tapOn('Button_Sound');
    assert.equal((await look()).soundShown, false);
    assert.match(await until('the notice', async () => (await look()).saveNotice, 15000), /THE BROWSER'S STORAGE DOES NOT ANSWER/);
    await f.page.evaluate(() => (window.kaloTestStallSaves = false));
    await until('the notice to go', async () => ((await look()).saveNotice === null ? true : null), 20000);
    await f.page.reload();
    await started(f.page);
    assert.equal((await look()).soundShown, false, 'the sound switch stays off after the reload');
  } finally {
    await f.close();
  }
});

test('bad address parameters are shown on the page in the command line\'s words instead of an endless start', async () => {
  const f = await freshPage();
  try {
    const cases = [
      ['?seed=abc', /bad value for --seed: "abc"/],
      ['?autoplay=99-1', /--autoplay: levels run from 1 to 50/],
      ['?quality=ultra', /bad value for --quality: "ultra"/],
      ['?tries=0', /bad value for --tries: "0"/],
      ['?seed=' + '9'.repeat(5000), /bad value for --seed: "9999/],
    ];
    for (const [query, words] of cases) {
      await f.page.goto(server.url + query);
      await f.page.waitForFunction(() => !document.getElementById('problem').hidden, { timeout: 30000 });
      const text = await f.page.$eval('#problem-text', (e) => e.textContent);
      assert.match(text, /^The game cannot start: /, query.slice(0, 40));
      assert.match(text, words, query.slice(0, 40));
      assert.ok(text.length < 400, 'a long value is cut short: ' + text.length);
      assert.ok(await f.page.$eval('#loading', (e) => e.hidden), 'the loading screen goes');
    }
  } finally {
    await f.close();
  }
});

test('without Web Locks a second tab is refused by a lease and starts once the first is closed, and a tab that lost its lease stops', async () => {
  // As in Safari before 15.4, or on plain http at a LAN address.
  const f = await freshPage(() => delete Navigator.prototype.locks);
  try {
    await f.page.goto(server.url);
    await started(f.page);
    assert.equal(await f.page.evaluate(() => typeof navigator.locks), 'undefined');
    await secondTabWaitsForTheFirst(f.page, f.open, server.url);

    // A tab whose lease another took (it slept in the background past it) stops and saves nothing more.
    const p = await f.open();
    await p.goto(server.url);
    await started(p);
    await p.evaluate(() => new Promise((resolve) => {
      const req = indexedDB.open('kalo-racing-lease', 1);
      req.onsuccess = () => {
        const t = req.result.transaction('lease', 'readwrite');
        t.objectStore('lease').put({ id: 'another tab', until: Date.now() + 60000 }, 'holder');
        t.oncomplete = resolve;
      };
    }));
    await p.waitForFunction(() => window.kaloPage.leaseLost, { timeout: 10000 });
    assert.match(await p.$eval('#problem-text', (e) => e.textContent), /opened in another tab/);
    const flushes = await p.evaluate(() => window.kaloPage.flushes);
    await p.evaluate(() => window.kaloPage.flush());
    await sleep(500);
    assert.equal(await p.evaluate(() => window.kaloPage.flushes), flushes, 'no flush after the lease went');
  } finally {
    await f.close();
  }
});

test('an update on a host that lets the HTTP cache keep files takes over whole at the next start', async () => {
  // A copy of the site served with max-age=600 on every file; the second build differs in page.js,
  // kalo.js and the service worker's version, as a real new build does.
  const copy = fs.mkdtempSync(path.join(os.tmpdir(), 'kalo-site-'));
  fs.cpSync(site, copy, { recursive: true });
  const host = await serveSite(copy, { maxAge: 600 });
  const f = await freshPage();
  try {
    const p = f.page;
    await p.goto(host.url);
    await started(p);
    await until('the offline copy', () => p.evaluate(() => !!navigator.serviceWorker.controller), 30000);
    for (const [file, line] of [['page.js', 'window.kaloTestPage = "two";'], ['kalo.js', 'window.kaloTestGame = "two";']]) {
      fs.appendFileSync(path.join(copy, file), '\n' + line + '\n');
    }
    const sw = path.join(copy, 'sw.js');
    fs.writeFileSync(sw, fs.readFileSync(sw, 'utf8').replace(/const VERSION = '([^']*)'/, "const VERSION = '$1-two'"));
    const builds = () => p.evaluate(() => [window.kaloTestPage || 'one', window.kaloTestGame || 'one', !!window.kaloPage.firstFrameMs]);
    // The visit that finds the new build keeps playing the one it started with.
    await p.reload();
    await started(p);
    await until('the new copy to wait', () => p.evaluate(async () => !!(await navigator.serviceWorker.getRegistration()).waiting), 60000);
    assert.deepEqual(await builds(), ['one', 'one', true]);
    // The next start is the new build's, page and game alike, from a copy of the new files alone.
    await p.reload();
    const now = await until('the new build', async () => {
      try {
        const b = await builds();
        return b[0] === 'two' && b[2] ? b : null;
      } catch (e) {
        return null; // the page reloads itself meanwhile
      }
    }, 60000);
    assert.deepEqual(now, ['two', 'two', true]);
    const copies = await p.evaluate(async () => {
      const keys = (await caches.keys()).filter((k) => k.startsWith('kalo-racing-'));
      const cache = await caches.open(keys[0]);
      return { keys, page: await (await cache.match('page.js')).text(), game: await (await cache.match('kalo.js')).text() };
    });
    assert.equal(copies.keys.length, 1, 'the old copy is gone: ' + copies.keys);
    assert.match(copies.keys[0], /-two$/);
    assert.ok(copies.page.includes('kaloTestPage') && copies.game.includes('kaloTestGame'), 'the copy holds the new files');
  } finally {
    await f.close();
    host.close();
    fs.rmSync(copy, { recursive: true, force: true });
  }
});
