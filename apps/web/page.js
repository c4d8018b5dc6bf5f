// The page around the game: checks what the browser can do, downloads the game with a progress bar, keeps
// the save folder in IndexedDB, turns the address's parameters into the game's command line, reads the
// motion sensor, asks for fullscreen and landscape on the first tap, starts the sound on a real touch, and
// keeps the game to one tab.
'use strict';
(function () {
  const $ = (id) => document.getElementById(id);
  const page = (window.kaloPage = { storage: { ok: false, why: 'not opened yet' }, motion: null, flushes: 0 });
  const SAVE_FOLDER = '/kalo';
  const FONT_FOLDER = '/usr/share/fonts/truetype/play';
  // A flush that has not answered by then is taken as failed (IndexedDB may never answer an aborted one).
  const FLUSH_TIMEOUT_MS = 5000;
  // While saving fails, the whole save folder is tried again this often (and after each save).
  const FLUSH_RETRY_MS = 5000;

  function fail(text) {
    page.failed = text;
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
  // A page's first WebGL context makes the browser set up its side of the GPU, a wait long enough to hold
  // the page up: a worker makes a throwaway context first, off the page's thread, once the loading screen
  // shows and while the game downloads. The check for WebGL 2 comes after it, quick by then, and makes the game's
  // own context with the attributes the game asks for (a canvas keeps its first context, which the game's
  // request gets back).
  function warmUpGpu() {
    return new Promise((resolve) => {
      if (typeof Worker !== 'function' || typeof OffscreenCanvas !== 'function' || typeof Blob !== 'function') return resolve();
      const source = "try { new OffscreenCanvas(1, 1).getContext('webgl2'); } catch (e) { /* the page checks */ } postMessage(0);";
      const url = URL.createObjectURL(new Blob([source], { type: 'text/javascript' }));
      let worker = null;
      try {
        worker = new Worker(url);
      } catch (e) {
        URL.revokeObjectURL(url);
        return resolve();
      }
      const done = () => {
        clearTimeout(timer);
        URL.revokeObjectURL(url);
        resolve(worker);
      };
      const timer = setTimeout(done, 3000); // a worker that never answers holds nothing up
      worker.onmessage = worker.onerror = done;
      return undefined;
    });
  }
  function checkWebGL2(worker) {
    const gl = $('canvas').getContext('webgl2', { alpha: false, depth: true, stencil: false, antialias: false });
    if (worker) worker.terminate();
    if (!gl) {
      page.noWebGL2 = true;
      fail('This browser or device offers no WebGL 2, which Kalo Racing needs to draw the race. ' +
           'Try a current browser, or turn on hardware acceleration.');
      return false;
    }
    // The game draws with WebGL 2 itself and one extension at most (to hear when a shader is built); its GL
    // layer would turn on every extension the browser offers, each a wait on the GPU side, so this context
    // offers it only that one.
    const offered = gl.getSupportedExtensions.bind(gl);
    gl.getSupportedExtensions = () => (offered() || []).filter((name) => name === 'KHR_parallel_shader_compile');
    return true;
  }
  let webgl2 = null; // the check's answer, asked for after the first paint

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

  // ---- sound: browsers start an AudioContext only from a real activation (pointerup, touchend, click,
  // keydown; not touchstart), and iOS suspends it again on interruptions, so every such event tries again
  // until it runs, as does the page coming back into view.
  const audioContext = () => window.Module && Module.SDL2 && Module.SDL2.audioContext;
  page.audioState = () => {
    const ctx = audioContext();
    return ctx ? ctx.state : 'none';
  };
  // Sound that will not start after the player's tap is said: the game's sound switch shows off
  // (page.soundBlocked) until it runs.
  page.soundBlocked = false;
  function wakeSound(event) {
    // The game makes its audio context in the player's first tap or key, where the browser lets it start.
    const asked = event && event.isTrusted && ['pointerup', 'touchend', 'click', 'keydown'].includes(event.type);
    if (asked && !audioContext() && window.Module && Module._kalo_open_sound) Module._kalo_open_sound();
    const ctx = audioContext();
    if (!ctx || ctx.state === 'running' || ctx.state === 'closed' || document.visibilityState === 'hidden') return;
    if (!ctx.kaloWatched) {
      ctx.kaloWatched = true;
      ctx.addEventListener('statechange', () => {
        console.log('kalo: sound ' + ctx.state);
        if (ctx.state === 'running') page.soundBlocked = false;
      });
    }
    // Only a refusal after the player's own tap or key counts: outside one the browser is expected to say no.
    const refused = () => {
      if (asked && ctx.state !== 'running') page.soundBlocked = true;
    };
    ctx.resume().catch((e) => {
      console.log('kalo: the sound cannot start (' + e.message + ')');
      refused();
    });
    // iOS may leave an interrupted context waiting without an answer.
    if (asked) setTimeout(refused, 1000);
  }
  for (const type of ['pointerup', 'touchend', 'click', 'keydown']) addEventListener(type, wakeSound, { capture: true, passive: true });
  addEventListener('pageshow', wakeSound);
  addEventListener('focus', wakeSound);

  // ---- saves: the folder lives in IndexedDB; flushed after each write the game makes, and when the page goes.
  // A flush that fails (a full quota, an aborted transaction, no answer) is told to the game, which shows
  // that progress is not being saved; the folder is then tried again until a flush lands, which writes the
  // whole of it.
  const describe = (err) => {
    const name = (err && err.name) || '';
    if (name === 'QuotaExceededError') return "the browser's storage is full";
    if (name === 'TimeoutError') return "the browser's storage does not answer";
    return "the browser's storage refuses the save";
  };
  let retryTimer = 0;
  function flushFailed(err) {
    const why = describe(err);
    console.log('kalo: saving to IndexedDB failed: ' + String((err && (err.message || err.name)) || err));
    if (page.saveProblem !== why) {
      page.saveProblem = why;
      if (Module._kalo_flush_failed) Module.ccall('kalo_flush_failed', null, ['string'], [why]);
    }
    clearTimeout(retryTimer);
    retryTimer = setTimeout(() => page.flush(), FLUSH_RETRY_MS);
  }
  function flushLanded() {
    clearTimeout(retryTimer);
    if (!page.saveProblem) return;
    page.saveProblem = '';
    if (Module._kalo_flush_saved) Module._kalo_flush_saved();
  }
  page.flush = function () {
    if (!page.storage.ok || !window.Module || !Module.FS || page.leaseLost) return;
    if (page.flushing) {
      page.flushAgain = true;
      return;
    }
    page.flushing = true;
    let answered = false;
    const answer = (err) => {
      if (answered) return;
      answered = true;
      clearTimeout(timer);
      page.flushing = false;
      page.flushes++;
      if (err) flushFailed(err);
      else flushLanded();
      if (page.flushAgain) {
        page.flushAgain = false;
        page.flush();
      }
    };
    const timer = setTimeout(() => answer({ name: 'TimeoutError', message: 'no answer in ' + FLUSH_TIMEOUT_MS + ' ms' }), FLUSH_TIMEOUT_MS);
    const write = () => {
      try {
        Module.FS.syncfs(false, answer);
      } catch (e) {
        answer(e);
      }
    };
    // Without Web Locks this tab writes only while it still holds the lease (see whenAloneByLease).
    if (!page.stillMine) return write();
    page.stillMine().then((mine) => (mine ? write() : answer(null)));
  };
  addEventListener('pagehide', () => page.flush());
  // A hidden page saves, and its sound stops until it is shown again (the game pauses a race itself).
  document.addEventListener('visibilitychange', () => {
    const audio = audioContext();
    if (document.visibilityState === 'hidden') {
      page.flush();
      if (audio && audio.state === 'running') audio.suspend().catch(() => {});
    } else {
      wakeSound(null);
    }
  });

  // Emscripten's IndexedDB file system loses the errors of its writes (its handlers read `this` of an
  // arrow function) and never hears an aborted transaction, which is how a full quota ends: the flush
  // would never answer. Writing to IndexedDB goes through this instead; reading back stays emscripten's.
  function keepWriteErrors(IDBFS) {
    const reconcile = IDBFS.reconcile;
    IDBFS.reconcile = (src, dst, callback) => {
      if (dst.type !== 'remote') return reconcile(src, dst, callback);
      const stale = (key) => !dst.entries[key] || src.entries[key].timestamp.getTime() !== dst.entries[key].timestamp.getTime();
      const create = Object.keys(src.entries).filter(stale).sort(); // folders before their files
      const remove = Object.keys(dst.entries).filter((key) => !src.entries[key]).sort().reverse();
      if (!create.length && !remove.length) return callback(null);
      let answered = false;
      const answer = (err) => {
        if (!answered) {
          answered = true;
          callback(err);
        }
      };
      let transaction = null;
      try {
        transaction = dst.db.transaction([IDBFS.DB_STORE_NAME], 'readwrite');
        transaction.oncomplete = () => answer(null);
        transaction.onabort = () => answer(transaction.error || { name: 'AbortError', message: 'the save was cancelled' });
        const store = transaction.objectStore(IDBFS.DB_STORE_NAME);
        for (const path of create) {
          IDBFS.loadLocalEntry(path, (err, entry) => {
            if (err) throw err;
            store.put(entry, path);
          });
        }
        for (const path of remove) store.delete(path);
      } catch (e) {
        answer(e);
        try {
          if (transaction) transaction.abort();
        } catch (ignored) {
          /* already finished */
        }
      }
    };
  }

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
      keepWriteErrors(FS.filesystems.IDBFS);
      FS.mount(FS.filesystems.IDBFS, {}, SAVE_FOLDER);
    } catch (e) {
      return noStorage(String(e));
    }
    FS.syncfs(true, (err) => {
      if (err) return noStorage(String((err && (err.message || err.name)) || err));
      page.storage = { ok: true, why: '' };
      // Asked for, so that the browser does not clear the saves when space runs short.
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

  // ---- a lost drawing context (phones drop it in the background or when memory runs short): the game
  // pauses and draws again from scratch once the browser gives the context back.
  const canvas = $('canvas');
  canvas.addEventListener('webglcontextlost', (e) => {
    e.preventDefault(); // without this the browser never restores it
    page.contextLost = true;
    console.log('kalo: the drawing context was lost');
    if (window.Module && Module._kalo_context_lost) Module._kalo_context_lost();
  });
  canvas.addEventListener('webglcontextrestored', () => {
    page.contextLost = false;
    console.log('kalo: the drawing context is back');
    if (window.Module && Module._kalo_context_restored) Module._kalo_context_restored();
  });

  // ---- downloads with a progress bar that counts the bytes as they come (decoded, as the page reads them).
  function progress(fraction, text) {
    const pct = Math.round(Math.max(0, Math.min(1, fraction)) * 100);
    $('fill').style.transform = 'scaleX(' + pct / 100 + ')';
    $('bar').setAttribute('aria-valuenow', String(pct));
    if (text && $('status').textContent !== text) $('status').textContent = text;
  }

  const FILES = [
    { url: 'kalo.wasm', estimate: 3000000 },
    { url: 'fonts/Play-Regular.ttf', estimate: 40000 },
    { url: 'fonts/Play-Bold.ttf', estimate: 40000 },
  ];
  const got = FILES.map(() => 0);
  const total = FILES.map((f) => f.estimate);
  function report() {
    const sum = got.reduce((a, b) => a + b, 0);
    const known = total.reduce((a, b) => a + b, 0);
    progress((0.9 * sum) / Math.max(known, sum), 'Loading… ' + (sum / 1048576).toFixed(1) + ' MB');
  }

  /// The file's response, its body counted into the bar as it is read.
  async function fetchCounted(i) {
    const f = FILES[i];
    const response = await fetch(f.url);
    if (!response.ok) throw new Error(f.url + ': ' + response.status + ' ' + response.statusText);
    // A compressed answer's Content-Length is the compressed size; the server says the decoded one.
    const length = Number(response.headers.get('X-Decoded-Length')) ||
                   (response.headers.get('Content-Encoding') ? 0 : Number(response.headers.get('Content-Length')));
    if (length > 0) total[i] = length;
    if (!response.body || typeof TransformStream !== 'function') return response;
    const counter = new TransformStream({
      transform(chunk, controller) {
        got[i] += chunk.length;
        report();
        controller.enqueue(chunk);
      },
    });
    return new Response(response.body.pipeThrough(counter), { status: response.status, headers: response.headers });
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

  function start() {
    if (page.noWebGL2) return;
    const cantDownload = (e) => fail('The game could not be downloaded (' + e.message + '). Check the connection and reload the page.');
    const wasm = fetchCounted(0);
    const fonts = Promise.all([1, 2].map((i) => fetchCounted(i).then((r) => r.arrayBuffer())));
    // Failures are said once, by whichever of them the game waits for first.
    for (const p of [wasm, fonts]) p.catch(() => {});
    page.lastError = '';
    window.Module = {
      arguments: args,
      canvas: canvas,
      // The game is compiled while it downloads.
      instantiateWasm(imports, ready) {
        wasm
          .then((response) =>
            typeof WebAssembly.instantiateStreaming === 'function' &&
            (response.headers.get('Content-Type') || '').startsWith('application/wasm')
              ? WebAssembly.instantiateStreaming(response, imports)
              : response.arrayBuffer().then((bytes) => WebAssembly.instantiate(bytes, imports)))
          .then((result) => {
            progress(0.92, 'Starting…');
            ready(result.instance, result.module);
          })
          .catch((e) => (e instanceof TypeError || /: \d+ /.test(e.message) ? cantDownload(e) : fail('The game could not start (' + e.message + ').')));
        return {};
      },
      // The game's log lines and results, as kalo.log and the terminal have them.
      print: (text) => console.log(text),
      printErr: (text) => {
        console.log(text);
        if (text.startsWith('kalo: ')) page.lastError = text.slice(6);
      },
      preRun: [
        () => {
          const FS = Module.FS;
          Module.addRunDependency('fonts');
          fonts.then((buffers) => {
            mkdirs(FS, FONT_FOLDER);
            FS.writeFile(FONT_FOLDER + '/Play-Regular.ttf', new Uint8Array(buffers[0]));
            FS.writeFile(FONT_FOLDER + '/Play-Bold.ttf', new Uint8Array(buffers[1]));
            Module.removeRunDependency('fonts');
          }, cantDownload);
          Module.addRunDependency('saves');
          openSaves(FS, () => Module.removeRunDependency('saves'));
          // Without WebGL 2 the page says so and the game never starts.
          Module.addRunDependency('webgl2');
          webgl2.then((ok) => ok && setTimeout(() => Module.removeRunDependency('webgl2'))); // a task of its own
        },
      ],
      onAbort: (what) => fail('The game stopped: ' + what),
    };
    // The game's own start after the download, a step a frame, fills the bar's last part.
    page.onStartProgress = (fraction) => progress(0.92 + 0.08 * Math.max(0, Math.min(1, fraction)), 'Starting…');
    page.onFirstFrame = () => {
      progress(1, '');
      $('loading').hidden = true;
      page.firstFrameMs = performance.now();
      console.log('kalo: first frame ' + Math.round(page.firstFrameMs) + ' ms after navigation');
      page.keepOfflineCopy();
    };
    // main() could not start the game (a bad address parameter, no drawing context): the reason, in the
    // command line's words, instead of an endless start.
    page.onStartFailed = () => {
      const why = page.lastError || 'it stopped before its first frame';
      fail('The game cannot start: ' + (why.length > 300 ? why.slice(0, 300) + '…' : why));
    };
    // A script of its own, which the browser parses off the main thread as it arrives.
    const script = document.createElement('script');
    script.src = 'kalo.js';
    script.fetchPriority = 'high'; // small, and the game's compile waits for it: before the wasm's bytes
    script.onerror = () => cantDownload(new Error('kalo.js'));
    document.body.appendChild(script);
  }

  // ---- one game per browser: a second tab would write over the first one's saves. The second tab says so
  // and waits; when the first one goes, it starts by itself.
  const ALREADY_OPEN = 'Kalo Racing is already open in another tab or window of this browser. Close it there to play here.';
  function whenAlone(run) {
    if (navigator.locks && navigator.locks.request) return whenAloneByLock(run);
    return whenAloneByLease(run);
  }

  function whenAloneByLock(run) {
    const hold = () => new Promise(() => {}); // held for as long as this page lives
    navigator.locks.request('kalo-racing-saves', { ifAvailable: true }, (lock) => {
      if (lock) {
        run();
        return hold();
      }
      fail(ALREADY_OPEN);
      navigator.locks.request('kalo-racing-saves', () => {
        $('problem').hidden = true;
        $('loading').hidden = false;
        run();
        return hold();
      });
      return undefined;
    });
  }

  // Without Web Locks (older Safari, plain http on a LAN address): a lease in IndexedDB that the playing
  // tab renews; a tab finding a live lease of another waits for it to end. Each check-and-take is one
  // readwrite transaction, which IndexedDB runs one at a time across tabs.
  const LEASE_MS = 8000;
  const LEASE_RENEW_MS = 2000;
  function whenAloneByLease(run) {
    const me = Date.now().toString(36) + Math.random().toString(36).slice(2);
    let db = null;
    let playing = false;
    const openDb = () =>
      new Promise((resolve, reject) => {
        const req = indexedDB.open('kalo-racing-lease', 1);
        req.onupgradeneeded = () => req.result.createObjectStore('lease');
        req.onsuccess = () => resolve(req.result);
        req.onerror = () => reject(req.error);
      });
    // Takes (or renews) the lease when it is free, ours or stale; true when this tab holds it.
    const take = () =>
      new Promise((resolve) => {
        const t = db.transaction('lease', 'readwrite');
        const store = t.objectStore('lease');
        let mine = false;
        store.get('holder').onsuccess = (e) => {
          const lease = e.target.result;
          const now = Date.now();
          if (!lease || lease.id === me || lease.until < now) {
            store.put({ id: me, until: now + LEASE_MS }, 'holder');
            mine = true;
          }
        };
        t.oncomplete = () => resolve(mine);
        t.onabort = t.onerror = () => resolve(false);
      });
    const release = () => {
      if (!db || !playing) return;
      const t = db.transaction('lease', 'readwrite');
      const store = t.objectStore('lease');
      store.get('holder').onsuccess = (e) => {
        if (e.target.result && e.target.result.id === me) store.delete('holder');
      };
    };
    // Another tab took over while this one slept in the background: it must not save over that one.
    const loseLease = () => {
      if (page.leaseLost) return;
      page.leaseLost = true;
      if (window.Module && Module.pauseMainLoop) Module.pauseMainLoop();
      fail('Kalo Racing was opened in another tab of this browser, which plays on from here. Reload this page to play here.');
    };
    const tick = async () => {
      const mine = await take();
      if (mine && !playing) {
        playing = true;
        if (page.failed === ALREADY_OPEN) {
          $('problem').hidden = true;
          $('loading').hidden = false;
        }
        run();
      } else if (!mine && playing) {
        loseLease();
        return;
      } else if (!mine && page.failed !== ALREADY_OPEN) {
        fail(ALREADY_OPEN);
      }
      setTimeout(tick, LEASE_RENEW_MS);
    };
    // A tab that slept in the background past its lease may have been replaced: before each flush it makes
    // sure, so that its older saves never overwrite the other tab's.
    const stillMine = async () => {
      if (page.leaseLost) return false;
      const mine = await take();
      if (!mine && playing) loseLease();
      return mine;
    };
    addEventListener('pagehide', release);
    openDb().then(
      (opened) => {
        db = opened;
        page.stillMine = stillMine;
        tick();
      },
      () => run() // no IndexedDB: no saves to guard either
    );
  }

  // ---- an offline copy; a newer copy that arrived during an earlier visit takes over before the game starts.
  const offline = 'serviceWorker' in navigator && (location.protocol === 'https:' || location.hostname === 'localhost' ||
                                                    location.hostname === '127.0.0.1');
  function newerCopyFirst(then) {
    if (!offline || !navigator.serviceWorker.controller) return then();
    navigator.serviceWorker.getRegistration().then((reg) => {
      if (!reg || !reg.waiting) return then();
      let reloading = false;
      navigator.serviceWorker.addEventListener('controllerchange', () => {
        reloading = true;
        location.reload();
      });
      reg.waiting.postMessage('take-over');
      // A copy that will not take over is left for another start.
      setTimeout(() => reloading || then(), 3000);
      return undefined;
    }, then);
  }
  // Made once the game is up: filling the copy downloads the game again, which on a first visit over mobile
  // data would halve the bandwidth left to the game's own download.
  page.keepOfflineCopy = () => {
    if (offline) navigator.serviceWorker.register('sw.js').catch((e) => console.log('kalo: no offline copy (' + e.message + ')'));
  };
  // The loading screen is painted before the downloads and the GPU's warm-up begin, so that it shows at once on a
  // slow link and neither is on its paint's path. They wait for the browser to report that paint: its time is
  // when the screen showed it, which can be well after the frame's own callbacks. A browser that reports no
  // paints waits two frames and a moment.
  function afterFirstPaint(run) {
    let ran = false;
    const go = () => {
      if (!ran) {
        ran = true;
        run();
      }
    };
    requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(go, 500)));
    const types = (typeof PerformanceObserver === 'function' && PerformanceObserver.supportedEntryTypes) || [];
    if (!types.includes('paint')) return;
    const painted = (entries) => entries.some((e) => e.name === 'first-contentful-paint');
    const observer = new PerformanceObserver((list) => {
      if (!painted(list.getEntries())) return;
      observer.disconnect();
      setTimeout(go);
    });
    observer.observe({ type: 'paint', buffered: true });
  }
  afterFirstPaint(() => {
    webgl2 = warmUpGpu().then(checkWebGL2);
    newerCopyFirst(() => whenAlone(start));
  });
})();
