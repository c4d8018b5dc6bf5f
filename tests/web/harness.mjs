// What the browser test and the browser benchmark share: the game's own server for the built site, and
// Debian's Chromium started headless with WebGL2 on SwiftShader.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';

/// The phone the tests play on: 844 x 390 CSS pixels at a device pixel ratio of 2, held in landscape.
export const PHONE = { width: 844, height: 390, ratio: 2 };

const serveScript = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../scripts/serve.py');

/// The built site served by scripts/serve.py (as scripts/web.sh serves it) on a free loopback port;
/// `maxAge` makes it send that cache lifetime for every file, as a plain static host would; `tls` ({ cert,
/// key } files) serves HTTPS.
export function serveSite(root, { maxAge, tls } = {}) {
  const args = [serveScript, root, '--port', '0'];
  if (maxAge !== undefined) args.push('--max-age', String(maxAge));
  if (tls) args.push('--tls', tls.cert, tls.key);
  const child = spawn('python3', args, { stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    child.on('error', reject);
    child.on('exit', (code) => reject(new Error('serve.py ended with status ' + code)));
    readline.createInterface({ input: child.stdout }).once('line', (line) => {
      const m = / at (https?:\S+)$/.exec(line);
      if (!m) return reject(new Error('serve.py said: ' + line));
      resolve({ url: m[1], close: () => child.kill() });
    });
  });
}

/// Chromium from PATH or $CHROMIUM, in a profile folder of the caller's. Sound starts without a gesture
/// unless `ownAutoplayPolicy` leaves the browser's own rule in place (a real activation first).
export function launchChromium(profile, extraArgs = [], { ownAutoplayPolicy = false } = {}) {
  const candidates = [process.env.CHROMIUM, '/usr/bin/chromium', '/usr/bin/chromium-browser'].filter(Boolean);
  const executablePath = candidates.find((c) => fs.existsSync(c));
  if (!executablePath) throw new Error('no Chromium found (install Debian\'s chromium, or set CHROMIUM)');
  const args = [
    '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist',
    '--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run',
    '--disable-quic', ...extraArgs,
  ];
  if (!ownAutoplayPolicy) args.push('--autoplay-policy=no-user-gesture-required');
  // Chromium's sandbox will not start as root; a normal user keeps it.
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return puppeteer.launch({ executablePath, headless: true, userDataDir: profile, args });
}
