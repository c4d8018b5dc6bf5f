// The browser build played in WebKit (Safari's engine): Debian's WebKitGTK MiniBrowser on an X display of its
// own, driven through W3C WebDriver by WebKitWebDriver. WebKitGTK offers touch events only with a touch screen,
// which an X display without one lacks: its touch actions arrive as a mouse, so the pointer here is a mouse.
//
//   KALO_SITE=build/web node --test tests/web/webkit_test.mjs
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import { raceTests, SCREEN, sleep, until } from './engine_race.mjs';

const MINIBROWSER = ['/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser', '/usr/lib/webkit2gtk-4.1/MiniBrowser'];

function freePort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.on('error', reject);
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

/// A W3C WebDriver session: the few commands the race needs, each a plain HTTP call.
class WebDriver {
  constructor(base) {
    this.base = base;
    this.session = '';
  }

  async call(method, path, body) {
    const response = await fetch(this.base + path, {
      method,
      headers: { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const answer = await response.json();
    if (!response.ok) throw new Error('WebDriver ' + method + ' ' + path + ': ' + JSON.stringify(answer.value));
    return answer.value;
  }

  command(method, path, body) {
    return this.call(method, '/session/' + this.session + path, body);
  }
}

const KEYS = { ArrowUp: '\uE013' };

raceTests('webkit', async ({ env }) => {
  const binary = MINIBROWSER.find((c) => fs.existsSync(c));
  const driverPath = process.env.WEBKIT_DRIVER || '/usr/bin/WebKitWebDriver';
  if (!fs.existsSync(driverPath) || !binary)
    throw new Error('no WebKitWebDriver or MiniBrowser (install Debian\'s webkit2gtk-driver)');
  const port = await freePort();
  const driver = spawn(driverPath, ['--port=' + port], { env, stdio: ['ignore', 'pipe', 'pipe'] });
  const lines = [];
  const keep = (d) => lines.push(...String(d).split('\n').filter(Boolean));
  driver.stdout.on('data', keep);
  driver.stderr.on('data', keep);
  const wd = new WebDriver('http://127.0.0.1:' + port);
  let created;
  try {
    await until('WebKitWebDriver', async () => {
      if (driver.exitCode !== null) throw new Error('WebKitWebDriver stopped: ' + lines.join('\n'));
      return wd.call('GET', '/status').then((s) => s.ready, () => false);
    }, 20000);
    created = await wd.call('POST', '/session', {
      capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary, args: ['--automation'] } } },
    });
  } catch (e) {
    driver.kill(); // else the test waits on it for ever
    throw e;
  }
  wd.session = created.sessionId;
  const caps = created.capabilities;
  const run = (body) => wd.command('POST', '/execute/sync', { script: body, args: [] });

  // The window is the phone's screen, its toolbar showing until the page goes fullscreen, as a phone's address
  // bar does.
  await wd.command('POST', '/window/rect', { x: 0, y: 0, width: SCREEN.width, height: SCREEN.height });

  // The page's console, caught from the first script that can reach it.
  const listen = `if (!window.kaloLines) {
      window.kaloLines = [];
      const log = console.log.bind(console);
      console.log = (...a) => { window.kaloLines.push(a.join(' ')); log(...a); };
      addEventListener('error', (e) => window.kaloLines.push('pageerror: ' + e.message));
    }`;
  const pointer = (actions) =>
    wd.command('POST', '/actions', { actions: [{ type: 'pointer', id: 'finger', parameters: { pointerType: 'mouse' }, actions }] });
  const key = (actions) => wd.command('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions }] });
  return {
    name: caps.browserName + ' ' + caps.browserVersion,
    async goto(url) {
      await wd.command('POST', '/url', { url });
      await run(listen);
    },
    async run(body) {
      const value = await run(body);
      const more = await run('const l = window.kaloLines || []; window.kaloLines = []; return l;').catch(() => []);
      lines.push(...more);
      return value;
    },
    pointerDown: (x, y) => pointer([{ type: 'pointerMove', x, y, origin: 'viewport' }, { type: 'pointerDown', button: 0 }]),
    pointerUp: () => pointer([{ type: 'pointerUp', button: 0 }]),
    async tap(x, y) {
      await pointer([{ type: 'pointerMove', x, y, origin: 'viewport' }, { type: 'pointerDown', button: 0 }, { type: 'pause', duration: 80 }, { type: 'pointerUp', button: 0 }]);
      await sleep(150);
    },
    keyDown: (k) => key([{ type: 'keyDown', value: KEYS[k] || k }]),
    keyUp: (k) => key([{ type: 'keyUp', value: KEYS[k] || k }]),
    screenshot: async () => Buffer.from(await wd.command('GET', '/screenshot'), 'base64'),
    lines: () => lines,
    async close() {
      await wd.command('DELETE', '').catch(() => {});
      driver.kill();
    },
  };
});
