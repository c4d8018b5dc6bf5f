// The page around the game: checks what the browser can do, downloads the game with a progress bar, keeps
// the save folder in IndexedDB, turns the address's parameters into the game's command line, reads the
// motion sensor, asks for fullscreen and landscape on the first tap, and keeps the game to one tab.
'use strict';
(function () {
  const $ = (id) => document.getElementById(id);
  const page = (window.kaloPage = { storage: { ok: false, why: 'not opened yet' }, motion: null, flushes: 0 });
  const SAVE_FOLDER = '/kalo';
  const FONT_FOLDER = '/usr/share/fonts/truetype/play';

  function fail(text) {
    $('loading').hidden = true;
    $('problem-text').textContent = text;
    $('problem').hidden = false;
    console.log('kalo: ' + text);
  }

  let noticeTimer = 0;
  function notice(text) {
    const n = $('notice');
    n.textContent = text;
    n.hidden = false;
    clearTimeout(noticeTimer);
    noticeTimer = setTimeout(() => (n.hidden = true), 7000);
  }
  page.notice = notice;

  if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
    fail('This browser cannot run WebAssembly, which Kalo Racing needs. Try a current Chrome, Firefox or Safari.');
    return;
  }
  if (!document.createElement('canvas').getContext('webgl2')) {
    fail('This browser or device offers no WebGL 2, which Kalo Racing needs to draw the race. ' +
         'Try a current browser, or turn on hardware acceleration.');
    return;
  }

  // The address's parameters are the command line: ?autoplay=1-5&seed=3&tries=1.
  const PARAMETERS = { autoplay: true, seed: true, tries: true, frames: true, seconds: true, quality: true, verbose: false };
  const args = [];
  for (const [key, value] of new URLSearchParams(location.search)) {
    if (!(key in PARAMETERS)) {
      console.log('kalo: unknown parameter "' + key + '" left out');
      continue;
    }
    args.push('--' + key);
    if (PARAMETERS[key]) args.push(value);
  }

  // ---- saves: the folder lives in IndexedDB; flushed after each write the game makes, and when the page goes.
  page.flush = function () {
    if (!page.storage.ok || !window.Module || !Module.FS) return;
    if (page.flushing) {
      page.flushAgain = true;
      return;
    }
    page.flushing = true;
    Module.FS.syncfs(false, (err) => {
      page.flushing = false;
      page.flushes++;
      if (err) {
        const why = String((err && (err.message || err.name)) || err);
        if (!page.flushFailed) {
          page.flushFailed = true;
          notice('Progress cannot be saved in this browser right now (' + why + ').');
          if (Module._kalo_flush_failed) Module.ccall('kalo_flush_failed', null, ['string'], [why]);
        }
      }
      if (page.flushAgain) {
        page.flushAgain = false;
        page.flush();
      }
    });
  };
  addEventListener('pagehide', () => page.flush());
  // A hidden page saves, and its sound stops until it is shown again (the game pauses a race itself).
  document.addEventListener('visibilitychange', () => {
    const audio = window.Module && Module.SDL2 && Module.SDL2.audioContext;
    if (document.visibilityState === 'hidden') {
      page.flush();
      if (audio && audio.state === 'running') audio.suspend().catch(() => {});
    } else if (audio && audio.state === 'suspended') {
      audio.resume().catch(() => {});
    }
  });

  function openSaves(FS, done) {
    FS.mkdir(SAVE_FOLDER);
    const noStorage = (why) => {
      page.storage = { ok: false, why };
      notice('This browser gives the game no storage (private browsing?): progress will not be kept.');
      done();
    };
    // Emscripten's IndexedDB file system stops the program outright without IndexedDB: ask first.
    if (!window.indexedDB) return noStorage('no IndexedDB');
    try {
      FS.mount(FS.filesystems.IDBFS, {}, SAVE_FOLDER);
    } catch (e) {
      return noStorage(String(e));
    }
    FS.syncfs(true, (err) => {
      if (err) return noStorage(String((err && (err.message || err.name)) || err));
      page.storage = { ok: true, why: '' };
      if (navigator.storage && navigator.storage.persist) navigator.storage.persist().catch(() => {});
      done();
    });
  }

  // ---- the screen's safe area: CSS's env(safe-area-inset-*), read from a hidden probe.
  const insetProbe = document.createElement('div');
  insetProbe.style.cssText = 'position:fixed;visibility:hidden;pointer-events:none;left:0;top:0;' +
    'padding:env(safe-area-inset-top) env(safe-area-inset-right) env(safe-area-inset-bottom) env(safe-area-inset-left)';
  document.documentElement.appendChild(insetProbe);
  let insets = null;
  const readInsets = () => {
    const c = getComputedStyle(insetProbe);
    insets = [parseFloat(c.paddingLeft), parseFloat(c.paddingTop), parseFloat(c.paddingRight), parseFloat(c.paddingBottom)];
  };
  addEventListener('resize', () => (insets = null));
  page.safeInsets = () => insets || (readInsets(), insets);

  // ---- tilt: the motion sensor; iOS asks for permission on a tap.
  function listenToMotion() {
    if (page.listening) return;
    page.listening = true;
    addEventListener('devicemotion', (e) => {
      const a = e.accelerationIncludingGravity;
      if (a && a.x !== null && a.y !== null && a.z !== null) page.motion = { x: a.x, y: a.y, z: a.z };
    });
  }
  const askForMotion = typeof DeviceMotionEvent !== 'undefined' && typeof DeviceMotionEvent.requestPermission === 'function';
  page.requestMotion = function () {
    if (!askForMotion) return listenToMotion();
    if (page.motionAsked) return;
    page.motionAsked = true;
    DeviceMotionEvent.requestPermission()
      .then((answer) => {
        if (answer === 'granted') listenToMotion();
        else notice('Without motion access the phone cannot steer by tilting.');
      })
      .catch(() => notice('Tilt steering needs the page served over HTTPS.'));
  };
  if (!askForMotion) listenToMotion();

  // The first tap: fullscreen, landscape, motion permission (browsers allow these only from a tap).
  function firstTap() {
    removeEventListener('pointerup', firstTap);
    page.requestMotion();
    const root = document.documentElement;
    if (root.requestFullscreen && !document.fullscreenElement) {
      root.requestFullscreen({ navigationUI: 'hide' })
        .then(() => screen.orientation && screen.orientation.lock && screen.orientation.lock('landscape'))
        .catch(() => {});
    }
  }
  addEventListener('pointerup', firstTap);

  // ---- downloads with progress.
  function progress(fraction, text) {
    const pct = Math.round(Math.max(0, Math.min(1, fraction)) * 100);
    $('fill').style.width = pct + '%';
    $('bar').setAttribute('aria-valuenow', String(pct));
    if (text) $('status').textContent = text;
  }

  async function download(files) {
    const got = new Array(files.length).fill(0);
    const total = new Array(files.length).fill(0);
    const report = () => {
      let sum = 0;
      let known = 0;
      files.forEach((f, i) => {
        sum += got[i];
        known += total[i] || f.estimate;
      });
      progress((0.9 * sum) / known, 'Loading… ' + (sum / 1048576).toFixed(1) + ' MB');
    };
    return Promise.all(
      files.map(async (f, i) => {
        const response = await fetch(f.url);
        if (!response.ok) throw new Error(f.url + ': ' + response.status + ' ' + response.statusText);
        const length = Number(response.headers.get('Content-Length')) || 0;
        const encoded = response.headers.get('Content-Encoding');
        total[i] = encoded ? 0 : length;
        if (!response.body || !response.body.getReader) {
          const buffer = await response.arrayBuffer();
          got[i] = buffer.byteLength;
          report();
          return buffer;
        }
        const reader = response.body.getReader();
        const parts = [];
        for (;;) {
          const { done, value } = await reader.read();
          if (done) break;
          parts.push(value);
          got[i] += value.length;
          report();
        }
        const whole = new Uint8Array(got[i]);
        let at = 0;
        for (const p of parts) {
          whole.set(p, at);
          at += p.length;
        }
        return whole.buffer;
      })
    );
  }

  function mkdirs(FS, path) {
    let at = '';
    for (const part of path.split('/').filter(Boolean)) {
      at += '/' + part;
      try {
        FS.mkdir(at);
      } catch (e) {
        /* already there */
      }
    }
  }

  async function start() {
    const files = [
      { url: 'kalo.wasm', estimate: 3000000 },
      { url: 'fonts/Play-Regular.ttf', estimate: 40000 },
      { url: 'fonts/Play-Bold.ttf', estimate: 40000 },
    ];
    let buffers;
    try {
      buffers = await download(files);
    } catch (e) {
      fail('The game could not be downloaded (' + e.message + '). Check the connection and reload the page.');
      return;
    }
    progress(0.92, 'Starting…');
    window.Module = {
      arguments: args,
      canvas: $('canvas'),
      wasmBinary: buffers[0],
      // The game's log lines and results, as kalo.log and the terminal have them.
      print: (text) => console.log(text),
      printErr: (text) => console.log(text),
      preRun: [
        () => {
          const FS = Module.FS;
          mkdirs(FS, FONT_FOLDER);
          FS.writeFile(FONT_FOLDER + '/Play-Regular.ttf', new Uint8Array(buffers[1]));
          FS.writeFile(FONT_FOLDER + '/Play-Bold.ttf', new Uint8Array(buffers[2]));
          Module.addRunDependency('saves');
          openSaves(FS, () => Module.removeRunDependency('saves'));
        },
      ],
      onAbort: (what) => fail('The game stopped: ' + what),
    };
    page.onFirstFrame = () => {
      progress(1, '');
      $('loading').hidden = true;
      page.firstFrameMs = performance.now();
      console.log('kalo: first frame ' + Math.round(page.firstFrameMs) + ' ms after navigation');
    };
    const script = document.createElement('script');
    script.src = 'kalo.js';
    script.onerror = () => fail('The game could not be loaded. Reload the page.');
    document.body.appendChild(script);
  }

  // One game per browser: a second tab would write over the first one's saves.
  function whenAlone(run) {
    if (!navigator.locks || !navigator.locks.request) return run();
    navigator.locks.request('kalo-racing-saves', { ifAvailable: true }, (lock) => {
      if (!lock) {
        fail('Kalo Racing is already open in another tab or window of this browser. Close it there to play here.');
        return;
      }
      run();
      return new Promise(() => {}); // held for as long as this page lives
    });
  }

  if ('serviceWorker' in navigator && (location.protocol === 'https:' || location.hostname === 'localhost' ||
                                        location.hostname === '127.0.0.1')) {
    navigator.serviceWorker.register('sw.js').catch((e) => console.log('kalo: no offline copy (' + e.message + ')'));
  }
  whenAlone(start);
})();
