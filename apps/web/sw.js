// Keeps a copy of the game so that a second visit starts without the network. The build writes the
// version below from the game's files, so a new build brings a new copy and the old one goes.
//
// A new copy is filled past the browser's HTTP cache (a host may let it keep yesterday's files for a
// while), and it waits until the page asks it to take over at its next start: a running game keeps the
// files it started with, so the page, kalo.js and kalo.wasm always come from one build.
const VERSION = '@KALO_SITE_VERSION@';
const CACHE = 'kalo-racing-' + VERSION;
const FILES = ['./', 'index.html', 'page.js', 'kalo.js', 'kalo.wasm', 'fonts/Play-Regular.ttf', 'fonts/Play-Bold.ttf',
               'manifest.webmanifest', 'icons/icon-192.png', 'icons/icon-512.png', 'icons/icon-maskable-512.png'];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(FILES.map((f) => new Request(f, { cache: 'reload' })))));
});

self.addEventListener('message', (event) => {
  if (event.data === 'take-over') self.skipWaiting();
});

self.addEventListener('activate', (event) => {
  event.waitUntil(
    caches.keys()
      .then((keys) => Promise.all(keys.filter((k) => k.startsWith('kalo-racing-') && k !== CACHE).map((k) => caches.delete(k))))
      .then(() => self.clients.claim()));
});

// The game's own files come from the copy; anything else, and a file the copy lacks, from the network.
self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(
    caches.open(CACHE).then((cache) =>
      cache.match(request, { ignoreSearch: true }).then((hit) => hit || fetch(request))));
});
