// Time from navigation to the first menu frame of the browser build on Lighthouse's mobile network
// (150 ms round trip, 1.6 Mbit/s down, 750 kbit/s up), first visit, nothing cached; served by
// scripts/serve.py (precompressed: gzip over http, brotli with `https`, as on a real host, with a
// certificate made for the run), or by Python's plain http.server with `plain` (what a bare host sends).
//
//   (cd tests/web && npm ci) && bash scripts/web.sh --build
//   taskset -c 0,1 node bench/web/first_menu.mjs [runs=3] [plain|https]
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';
import { serveSite, launchChromium, PHONE } from '../../tests/web/harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const site = path.resolve(process.env.KALO_SITE || path.join(here, '../../build/web'));
const runs = Number(process.argv[2] || 3);
const how = process.argv[3] || 'http';

function servePlain(root) {
  const child = spawn('python3', ['-u', '-m', 'http.server', '--bind', '127.0.0.1', '--directory', root, '0'], { stdio: ['ignore', 'pipe', 'ignore'] });
  return new Promise((resolve) =>
    readline.createInterface({ input: child.stdout }).once('line', (line) => {
      const port = /port (\d+)/.exec(line)[1];
      resolve({ url: `http://127.0.0.1:${port}/`, close: () => child.kill() });
    }));
}

let tls;
if (how === 'https') {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kalo-tls-'));
  tls = { cert: path.join(dir, 'cert.pem'), key: path.join(dir, 'key.pem') };
  execFileSync('openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '1', '-subj', '/CN=127.0.0.1',
                           '-keyout', tls.key, '-out', tls.cert], { stdio: 'ignore' });
}
const server = how === 'plain' ? await servePlain(site) : await serveSite(site, { tls });
const times = [];
let bytes = 0;
for (let run = 0; run < runs; run++) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'kalo-bench-'));
  const browser = await launchChromium(profile, tls ? ['--ignore-certificate-errors'] : []);
  try {
    const page = await browser.newPage();
    await page.setViewport({ width: PHONE.width, height: PHONE.height, deviceScaleFactor: PHONE.ratio, isMobile: true, hasTouch: true, isLandscape: true });
    const cdp = await page.createCDPSession();
    await cdp.send('Network.enable');
    await cdp.send('Network.emulateNetworkConditions', {
      offline: false, latency: 150, downloadThroughput: (1.6 * 1024 * 1024) / 8, uploadThroughput: (750 * 1024) / 8,
    });
    let received = 0;
    cdp.on('Network.loadingFinished', (e) => (received += e.encodedDataLength));
    await page.goto(server.url);
    await page.waitForFunction(() => window.kaloPage && window.kaloPage.firstFrameMs, { timeout: 120000, polling: 100 });
    times.push(await page.evaluate(() => window.kaloPage.firstFrameMs));
    bytes = received;
  } finally {
    await browser.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
}
server.close();
times.sort((a, b) => a - b);
console.log(`first menu frame on the mobile network (${{ plain: 'http.server, uncompressed', http: 'serve.py over http, gzip', https: 'serve.py over https, brotli' }[how]}): ` +
            `median ${(times[Math.floor(times.length / 2)] / 1000).toFixed(2)} s, runs ${times.map((t) => (t / 1000).toFixed(2)).join(' ')} s, ` +
            `${(bytes / 1024).toFixed(0)} KiB over the wire`);
