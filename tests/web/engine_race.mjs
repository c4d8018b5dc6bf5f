// The race as the other two engines phones use play it (WebKit, Gecko): the page served from build/web, the
// menu passed with real input (a tap or a click through the browser's own input, not a script's), a race
// started, the gas held on the pedal and by the arrow key, the speed read from window.kalo.state(), the race's
// frames taken from the browser's screenshots and checked to be drawn, and the sound started by the taps alone.
//
// Each engine's test gives raceTests() a way to open its browser; the browser gets a display of its own
// (Xvfb), since both engines draw WebGL only with one.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { PNG } from 'pngjs';
import { serveSite } from './harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
export const site = path.resolve(process.env.KALO_SITE || path.join(here, '../../build/web'));
/// Where the screenshots go, to be looked at after a run.
export const shots = path.join(path.dirname(site), 'browser-shots');

/// A landscape phone's screen in CSS pixels, at a pixel ratio of 1 so that software GL keeps up on two cores.
export const SCREEN = { width: 844, height: 390 };

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export async function until(what, check, timeoutMs) {
  const end = Date.now() + timeoutMs;
  let last;
  while (Date.now() < end) {
    last = await check();
    if (last) return last;
    await sleep(200);
  }
  throw new Error('timed out after ' + timeoutMs / 1000 + ' s waiting for ' + what + (last === undefined ? '' : ': ' + JSON.stringify(last)));
}

/// An X display of the test's own, as large as the phone's screen (so that a page gone fullscreen has the
/// phone's size too): Xvfb picks a free number itself (-displayfd), so parallel runs and other
/// users' displays never collide, and only holders of its cookie may connect.
export async function startDisplay(screen) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kalo-display-'));
  const auth = path.join(dir, 'Xauthority');
  const cookie = crypto.randomBytes(16).toString('hex');
  fs.writeFileSync(auth, '', { mode: 0o600 });
  // The server takes every cookie in its file whatever display it names; the clients look theirs up by number.
  execFileSync('xauth', ['-q', '-f', auth, 'add', ':0', '.', cookie]);
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', screen.width + 'x' + screen.height + 'x24', '-nolisten', 'tcp', '-auth', auth],
    { stdio: ['ignore', 'ignore', 'pipe', 'pipe'] });
  let errors = '';
  xvfb.stderr.on('data', (d) => (errors += d));
  const number = await new Promise((resolve, reject) => {
    let text = '';
    xvfb.stdio[3].on('data', (d) => {
      text += d;
      if (text.includes('\n')) resolve(text.trim());
    });
    xvfb.on('error', (e) => reject(new Error('Xvfb could not start (' + e.message + '): install Debian\'s xvfb')));
    xvfb.on('exit', (code) => reject(new Error('Xvfb stopped with status ' + code + ': ' + errors.trim())));
  });
  execFileSync('xauth', ['-q', '-f', auth, 'add', ':' + number, '.', cookie]);
  const env = { ...process.env, DISPLAY: ':' + number, XAUTHORITY: auth };
  delete env.WAYLAND_DISPLAY;
  return {
    env,
    stop() {
      xvfb.kill();
      fs.rmSync(dir, { recursive: true, force: true });
    },
  };
}

/// A sound server of the test's own with one silent output, where Debian's pulseaudio is installed: a machine
/// without a sound card or server gives a browser no output at all, and Firefox then keeps every
/// AudioContext suspended whatever the page does. Null without pulseaudio (the sound check then says so).
export async function startSound() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kalo-sound-'));
  const socket = path.join(dir, 'native');
  const env = { ...process.env, XDG_RUNTIME_DIR: dir, HOME: dir, PULSE_RUNTIME_PATH: dir };
  const server = spawn('pulseaudio', ['-n', '--daemonize=no', '--exit-idle-time=-1', '--disallow-exit', '--use-pid-file=no',
    '-L', 'module-null-sink sink_name=silent', '-L', 'module-native-protocol-unix auth-anonymous=1 socket=' + socket,
    '--log-target=stderr', '--log-level=error'], { env, stdio: ['ignore', 'ignore', 'pipe'] });
  const started = await new Promise((resolve) => {
    server.on('error', () => resolve(false));
    server.on('exit', () => resolve(false));
    const since = Date.now();
    const look = () => (fs.existsSync(socket) ? resolve(true) : Date.now() - since > 10000 ? resolve(false) : setTimeout(look, 100));
    look();
  });
  if (!started) {
    server.kill();
    fs.rmSync(dir, { recursive: true, force: true });
    return null;
  }
  return {
    env: { PULSE_SERVER: 'unix:' + socket },
    stop() {
      server.kill();
      fs.rmSync(dir, { recursive: true, force: true });
    },
  };
}

/// What a frame holds: how many colours (4 bits a channel), the share of the commonest, the spread of brightness.
export function frameStats(png) {
  const image = PNG.sync.read(png);
  const counts = new Map();
  let sum = 0;
  let sumSquares = 0;
  const n = image.width * image.height;
  for (let i = 0; i < n * 4; i += 4) {
    const [r, g, b] = [image.data[i], image.data[i + 1], image.data[i + 2]];
    const key = ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4);
    counts.set(key, (counts.get(key) || 0) + 1);
    const luma = 0.299 * r + 0.587 * g + 0.114 * b;
    sum += luma;
    sumSquares += luma * luma;
  }
  const mean = sum / n;
  return {
    width: image.width,
    height: image.height,
    colours: counts.size,
    commonest: Math.max(...counts.values()) / n,
    spread: Math.sqrt(Math.max(0, sumSquares / n - mean * mean)),
  };
}

/// The share of pixels that changed between two frames of one size by more than a faint flicker.
export function changedShare(a, b) {
  const x = PNG.sync.read(a);
  const y = PNG.sync.read(b);
  assert.deepEqual([x.width, x.height], [y.width, y.height], 'both frames have one size');
  let changed = 0;
  for (let i = 0; i < x.data.length; i += 4) {
    const d = Math.max(Math.abs(x.data[i] - y.data[i]), Math.abs(x.data[i + 1] - y.data[i + 1]), Math.abs(x.data[i + 2] - y.data[i + 2]));
    if (d > 24) changed++;
  }
  return changed / (x.width * x.height);
}

/// A drawn scene: the page's dark background alone, one flat colour or a frozen black canvas fail this.
export function assertDrawn(stats, what) {
  const why = what + ' ' + JSON.stringify(stats);
  assert.ok(stats.colours >= 48, 'too few colours in ' + why);
  assert.ok(stats.commonest < 0.6, 'one colour covers most of ' + why);
  assert.ok(stats.spread > 12, 'hardly any light and shade in ' + why);
}

// The state of the game's sound output: the browser starts it only from a real user activation.
const SOUND = `const a = window.Module && Module.SDL2 && Module.SDL2.audioContext;
  return { state: a ? a.state : 'no audio context', activated: navigator.userActivation ? navigator.userActivation.hasBeenActive : null };`;

// The page's size in CSS pixels, its canvas's box in CSS pixels and its drawing buffer in pixels (the same at a
// pixel ratio of 1), and fullscreen.
const VIEW = `const c = document.getElementById('canvas');
  const box = c.getBoundingClientRect();
  return { size: [innerWidth, innerHeight], box: [box.width, box.height], canvas: [c.width, c.height],
           fullscreen: !!document.fullscreenElement };`;

// The canvas covers the page and has its size in pixels, both to the pixel.
function assertFills(view) {
  const why = 'the canvas fills the page: ' + JSON.stringify(view);
  assert.deepEqual(view.box, view.size, why);
  assert.deepEqual(view.canvas, view.size, why);
}

function button(s, name) {
  return s.buttons.find((b) => b.name === name);
}
const middle = (b) => ({ x: Math.round(b.x + b.w / 2), y: Math.round(b.y + b.h / 2) });

/// The tests of one engine. `open({ env, url })` starts its browser on the display and gives back an object
/// with: name, goto(url), run(body) (a function body run in the page, its result returned), pointerDown(x, y),
/// pointerUp(), tap(x, y), keyDown(key), keyUp(key) (key: 'ArrowUp'), screenshot() (PNG bytes), lines() (the
/// console lines seen), close().
///
export function raceTests(engine, open) {
  let display;
  let sound;
  let server;
  let b;
  const state = () => b.run('return window.kalo && window.kalo.state ? window.kalo.state() : null');
  const shot = async (name) => {
    const png = await b.screenshot();
    fs.mkdirSync(shots, { recursive: true });
    fs.writeFileSync(path.join(shots, engine + '-' + name + '.png'), png);
    return png;
  };
  const log = () => '\n' + b.lines().slice(-30).join('\n');
  let soundBeforeTaps;

  before(async () => {
    assert.ok(fs.existsSync(path.join(site, 'kalo.wasm')), 'no browser build in ' + site + ' (run scripts/web.sh --build)');
    server = await serveSite(site);
    display = await startDisplay(SCREEN);
    sound = await startSound();
    b = await open({ env: { ...display.env, ...(sound ? sound.env : {}) } });
  });

  after(async () => {
    if (b) await b.close().catch(() => {});
    if (server) server.close();
    if (display) display.stop();
    if (sound) sound.stop();
  });

  test(engine + ': the page starts the game and draws its menu with WebGL 2', async (t) => {
    const gl = await b.run(`const g = document.createElement('canvas').getContext('webgl2');
      const d = g && g.getExtension('WEBGL_debug_renderer_info');
      return g ? { version: g.getParameter(g.VERSION), renderer: g.getParameter(d ? d.UNMASKED_RENDERER_WEBGL : g.RENDERER) } : null;`);
    assert.ok(gl, b.name + ' offers no WebGL 2 on this display');
    // A fixed grid, so that each run meets the same race.
    await b.goto(server.url + '?seed=7');
    await until('the first frame', async () => {
      const p = await b.run(`const problem = document.getElementById('problem');
        return { first: !!(window.kaloPage && window.kaloPage.firstFrameMs), problem: problem && !problem.hidden ? problem.textContent : '' };`);
      assert.equal(p.problem, '', 'the page gave up');
      return p.first;
    }, 90000);
    const s = await until('the menu', async () => {
      const now = await state();
      return now && now.scene === 'menu' && button(now, 'Button_Race') ? now : null;
    }, 30000);
    // Below the browser's own bar until the first tap: the page may be shorter than the screen.
    const view = await b.run(VIEW);
    assert.ok(view.size[0] === SCREEN.width && view.size[1] > SCREEN.height / 2 && view.size[1] <= SCREEN.height, JSON.stringify(view));
    assertFills(view);
    for (const btn of s.buttons) {
      assert.ok(btn.x >= 0 && btn.y >= 0 && btn.x + btn.w <= view.size[0] + 0.5 && btn.y + btn.h <= view.size[1] + 0.5, JSON.stringify(btn));
    }
    assertDrawn(frameStats(await shot('menu')), 'the menu');
    t.diagnostic(b.name + ': ' + gl.version + ' on ' + gl.renderer);
  });

  test(engine + ': the first tap takes the game to the whole screen, and tapping RACE on each panel leads into a race', async () => {
    // The first tap asks for fullscreen, which a real tap is allowed. It goes to the showroom, where no button
    // is: the page grows as the tap ends, and a click released in the same frame as a resize can miss.
    let s = await state();
    soundBeforeTaps = await b.run(SOUND);
    const panels = JSON.stringify(s.panels);
    await b.tap(Math.round(SCREEN.width / 2), Math.round(SCREEN.height / 3));
    const view = await until('the whole screen', async () => {
      const now = await b.run(VIEW);
      return now.fullscreen && now.size[1] === SCREEN.height && now.canvas[1] === SCREEN.height ? now : null;
    }, 10000);
    assert.deepEqual(view.size, [SCREEN.width, SCREEN.height], JSON.stringify(view));
    assertFills(view);
    s = await until('the buttons laid out for the whole screen', async () => {
      const now = await state();
      const race = button(now, 'Button_Race');
      return race && race.y + race.h > SCREEN.height - 20 ? now : null;
    }, 10000);
    assert.equal(JSON.stringify(s.panels), panels, 'a tap on the showroom leaves the menu where it was');

    for (let step = 0; step < 6 && s.scene === 'menu'; step++) {
      const race = button(s, 'Button_Race');
      assert.ok(race, 'Button_Race on ' + JSON.stringify(s.panels));
      const at = middle(race);
      await b.tap(at.x, at.y);
      s = await until('the panel after ' + JSON.stringify(s.panels), async () => {
        const now = await state();
        return JSON.stringify(now.panels) !== JSON.stringify(s.panels) || now.scene !== 'menu' ? now : null;
      }, 20000);
    }
    s = await until('the race with its pedals', async () => {
      const now = await state();
      return now && now.scene === 'race' && now.race && button(now, 'Area_Gas') ? now : null;
    }, 90000);
    assert.ok(s.race.laps > 0 && s.race.cars > 1, JSON.stringify(s.race));
  });

  test(engine + ': holding the gas pedal speeds the car up, and the race is drawn as it goes', async (t) => {
    const s = await state();
    const gas = middle(button(s, 'Area_Gas'));
    await b.pointerDown(gas.x, gas.y);
    try {
      await until('the gas', async () => ((await state()).race.throttle === 1 ? true : null), 10000);
      // The start lights hold the field for a few seconds, then the car gathers speed.
      const early = await until('the car moving', async () => {
        const r = (await state()).race;
        assert.equal(r.throttle, 1, 'the pedal stays held');
        return r.speedKmh > 5 ? r : null;
      }, 60000);
      const first = await shot('race-1');
      const fast = await until('the car going faster', async () => {
        const r = (await state()).race;
        return r.speedKmh > Math.max(25, early.speedKmh + 15) ? r : null;
      }, 60000);
      const second = await shot('race-2');
      assertDrawn(frameStats(first), 'the race at ' + early.speedKmh.toFixed(0) + ' km/h');
      assertDrawn(frameStats(second), 'the race at ' + fast.speedKmh.toFixed(0) + ' km/h');
      const changed = changedShare(first, second);
      assert.ok(changed > 0.05, 'the picture moves with the car: ' + (100 * changed).toFixed(1) + '% of pixels changed');
      t.diagnostic(engine + ': ' + early.speedKmh.toFixed(0) + ' -> ' + fast.speedKmh.toFixed(0) + ' km/h, ' + (100 * changed).toFixed(0) + '% of the frame changed');
    } catch (e) {
      e.message += log();
      throw e;
    } finally {
      await b.pointerUp();
    }
    await until('the gas let go', async () => ((await state()).race.throttle === 0 ? true : null), 10000);
  });

  test(engine + ': the sound is held until the first tap, and plays after the taps', async (t) => {
    assert.ok(soundBeforeTaps, 'read before the first tap');
    // The browser's own policy: no sound before any activation (the test's scripts lend none); the game makes
    // its audio context in the first tap.
    assert.equal(soundBeforeTaps.state, 'no audio context', 'before the first tap: ' + JSON.stringify(soundBeforeTaps));
    const now = await b.run(SOUND);
    assert.equal(now.activated, true, 'the taps were real user activations');
    if (now.state !== 'running') {
      // Gecko keeps every AudioContext suspended on a machine with no sound output (no sound card, no sound
      // server), whatever the page does. The tests bring a silent sound server where pulseaudio is installed
      // (setup.sh's browser part installs it); without one, a context of the test's own, started after the
      // taps, tells the machine's fault from the page's.
      await b.run('window.kaloTestSound = new AudioContext(); window.kaloTestSound.resume().catch(() => {}); return null;');
      await sleep(1500);
      const own = await b.run('const s = window.kaloTestSound.state; window.kaloTestSound.close(); return s;');
      if (own !== 'running') return t.skip('no sound output on this machine: a new AudioContext stays ' + own + ' too');
    }
    assert.equal(now.state, 'running', 'after the taps into the race: ' + JSON.stringify(now));
  });

  test(engine + ': the up arrow holds the gas as well', async () => {
    await b.keyDown('ArrowUp');
    try {
      await until('the gas from the key', async () => ((await state()).race.throttle === 1 ? true : null), 10000);
    } finally {
      await b.keyUp('ArrowUp');
    }
    await until('the gas let go', async () => ((await state()).race.throttle === 0 ? true : null), 10000);
    const lines = b.lines();
    assert.ok(!lines.some((l) => l.startsWith('pageerror')), lines.filter((l) => l.startsWith('pageerror')).join('\n'));
  });
}
