// The page around the game: the options from the address, the room at the largest whole scale
// that fits, the focus, full screen, the end of a run and its files.
'use strict';
(function () {
  const canvas = document.getElementById('canvas');
  const game = document.getElementById('game');
  const bar = document.getElementById('bar');
  const status = document.getElementById('status');
  const statusText = document.getElementById('status-text');
  const statusActions = document.getElementById('status-actions');
  const downloads = document.getElementById('downloads');
  const params = new URLSearchParams(location.search);

  // The page's own settings, which the game never sees: `hz` makes animation frames come at that
  // rate from a timer (a display of another rate, for the benchmarks); `run` and `speed` are a
  // run to watch and how fast (watch.js).
  const pageOnly = new Set(['hz', 'run', 'speed']);
  // The game's switches: `?vsync` or `?vsync=1` gives --vsync, `?vsync=0` nothing.
  const flags = new Set(['vsync', 'mute', 'fullscreen', 'headless', 'no-save', 'no-settings',
    'help', 'version']);
  // The game's options with a value, which its parser checks.
  const values = new Set(['seed', 'frames', 'volume', 'scale']);
  // Files the page gives the game: a recording, a screenshot or a trace is written where the
  // page can offer it for download; a replay is read from the recording chosen in the page. The
  // address only switches them on: no name from an address ever reaches the game as a file, so a
  // link cannot make the game read or write the player's own files in the site's storage.
  const outputs = {
    record: '/out/recording.txt', screenshot: '/out/screenshot.png', trace: '/out/trace.jsonl',
  };
  const replayPath = '/in/replay.txt';
  // `race=CODE` races a run: the page writes the code into a file of its own and gives the game
  // that (--ghost), since --ghost also takes the name of a file to read.
  const racePath = '/in/race.txt';
  let raced = null;
  const files = new Set(['data', 'input', 'best', 'settings', 'replay', ...Object.keys(outputs)]);
  const on = (value) => value === '' || value === '1';

  const args = [];
  const refused = [];  // [name, why] for options the page itself does not pass on
  for (const [name, value] of params) {
    if (pageOnly.has(name))
      continue;
    if (name in outputs && on(value)) {
      args.push('--' + name, outputs[name]);
    } else if (name === 'race' && raced === null) {
      raced = value;
      args.push('--ghost', racePath);
    } else if (name === 'replay' && on(value)) {
      args.push('--replay', replayPath);
    } else if (flags.has(name) && (on(value) || value === '0')) {
      if (value !== '0')
        args.push('--' + name);
    } else if (values.has(name)) {
      // The game's option parser checks the value, refusals and all.
      args.push('--' + name, value);
    } else if (files.has(name)) {
      refused.push([name, name in outputs || name === 'replay' ?
        `?${name}=1 switches it on; the page names the file itself` :
        `?${name} would name a file, and the page takes no file names from its address`]);
    } else if (flags.has(name)) {
      refused.push([name, `a switch: 1 (on) or 0 (off), not '${value}'`]);
    } else {
      refused.push([name, 'not one of the game\'s options (?help lists them)']);
    }
  }
  window.driftmarkArgs = args;

  // Animation frames from a timer at `hz`, each at the time its refresh is due.
  const hz = Number(params.get('hz'));
  if (hz > 0) {
    const period = 1000 / hz;
    const start = performance.now();
    let n = 0;
    let queue = [];
    const tick = () => {
      const callbacks = queue;
      queue = [];
      const t = performance.now();
      for (const cb of callbacks)
        cb(t);
      n = Math.max(n + 1, Math.floor((performance.now() - start) / period) + 1);
      setTimeout(tick, Math.max(0, start + n * period - performance.now()));
    };
    window.requestAnimationFrame = (cb) => { queue.push(cb); return queue.length; };
    setTimeout(tick, period);
  }

  // The room's size is the canvas's. Its shown size is the largest whole multiple that fits the
  // viewport, or below 1 the largest scale that fits (drawn smooth, see page.css); it sits in the
  // middle, on whole device pixels. The bar goes under the room or beside it where a margin
  // holds it, else over the room's corner.
  function fit() {
    const w = canvas.width, h = canvas.height;
    const vw = game.clientWidth, vh = game.clientHeight;
    const fits = Math.min(vw / w, vh / h);
    const scale = fits >= 1 ? Math.floor(fits) : fits;
    const dpr = window.devicePixelRatio || 1;
    const px = (v) => Math.floor(v * dpr) / dpr;
    const sw = px(w * scale), sh = px(h * scale);
    const left = px((vw - sw) / 2), top = px((vh - sh) / 2);
    Object.assign(canvas.style, { width: sw + 'px', height: sh + 'px', left: left + 'px',
      top: top + 'px' });
    canvas.classList.toggle('smooth', scale < 1);
    window.driftmarkScale = scale;
    window.driftmarkRoom = { left, top, width: sw, height: sh };
    bar.className = '';
    bar.style.width = bar.style.top = '';
    const below = vh - top - sh;
    if (below >= bar.offsetHeight) {
      bar.className = 'below';
      bar.style.top = (top + sh) + 'px';
    } else {
      bar.className = 'side';
      const side = vw - left - sw;
      if (side < bar.offsetWidth)
        bar.className = 'over';
      else
        bar.style.width = side + 'px';
    }
    if (window.driftmarkLayout)
      window.driftmarkLayout();
  }
  window.driftmarkFit = fit;
  window.addEventListener('resize', fit);
  window.addEventListener('orientationchange', fit);
  document.addEventListener('fullscreenchange', fit);
  new MutationObserver(fit).observe(canvas, { attributes: true, attributeFilter: ['width', 'height'] });
  fit();

  // The game's keys go to the canvas: focus on load and on any click in the page's game part.
  const focus = () => canvas.focus({ preventScroll: true });
  window.addEventListener('load', focus);
  game.addEventListener('mousedown', (e) => { e.preventDefault(); focus(); });
  // Arrows and Space never scroll the page while the game has the keys.
  const scrollKeys = new Set(['ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'Space', 'PageUp',
    'PageDown', 'Home', 'End']);
  window.addEventListener('keydown', (e) => {
    if (scrollKeys.has(e.code) && (e.target === canvas || e.target === document.body))
      e.preventDefault();
  });

  // What the page learns of the run, for its tests and benchmarks.
  const stats = window.driftmarkStats = {
    loaded: performance.now(), firstFrame: null, frames: 0, lastFrame: 0, cpuMs: [],
    frameTimes: [], perAnimationFrame: [], lateStarts: 0, over: null, errors: [], kept: 0,
    printed: [],
  };

  // The address after this run: `drop` names the options to leave out.
  function address(drop) {
    const next = new URLSearchParams(params);
    for (const name of drop)
      next.delete(name);
    const q = next.toString();
    return location.pathname + (q ? '?' + q : '') + location.hash;
  }
  function action(id, text, go) {
    const b = document.createElement('button');
    b.type = 'button';
    b.id = id;
    b.textContent = text;
    b.addEventListener('click', go);
    statusActions.append(b, ' ');
    return b;
  }

  function offerFiles() {
    downloads.textContent = '';
    const names = { record: 'recording.txt', screenshot: 'screenshot.png', trace: 'trace.jsonl' };
    for (const name of Object.keys(outputs)) {
      let bytes;
      try {
        bytes = Module.FS.readFile(outputs[name]);
      } catch (e) {
        continue;
      }
      const type = name === 'screenshot' ? 'image/png' : 'text/plain';
      const a = document.createElement('a');
      a.href = URL.createObjectURL(new Blob([bytes], { type }));
      a.download = names[name];
      a.id = 'download-' + name;
      a.textContent = 'Download the ' + (name === 'record' ? 'recording' : name);
      downloads.append(' ', a);
    }
  }

  // The chosen recording is named as the player knows it, not by the page's own path for it.
  let replayName = null;
  const named = (line) => replayName === null ? line :
    line.split(replayPath).join(`the recording '${replayName}'`);
  // A failure of the page's own, shown with the game's.
  const fail = (line) => {
    console.warn('driftmark: ' + line);
    stats.errors.push(line);
    if (stats.over !== null)
      statusText.textContent = stats.errors.map(named).join(' ');
  };
  window.driftmarkFail = fail;

  function over(code) {
    if (stats.over !== null)
      return;
    stats.over = code;
    status.hidden = false;
    statusActions.textContent = '';
    const printed = stats.printed.join('\n');
    let first;
    if (code === 0 && params.has('help')) {
      // The game's own help (its options, as the address takes them) in the page's.
      statusText.textContent = 'The game\'s options are in the help.';
      document.getElementById('game-help-text').textContent = printed;
      document.getElementById('game-help').hidden = false;
      first = action('play', 'Play', () => location.assign(address(['help'])));
      // Shown in the help itself, which lies over the rest.
      status.hidden = true;
      document.getElementById('help-close').before(first, ' ');
      if (window.driftmarkShowHelp)
        window.driftmarkShowHelp();
    } else if (code === 0 && params.has('version')) {
      statusText.textContent = printed;
      first = action('play', 'Play', () => location.assign(address(['version'])));
    } else if (code === 0) {
      const replayed = params.has('replay');
      statusText.textContent = replayed ? 'The replay has ended.' : 'The game has ended.';
      if (replayed) {
        // A new game of the player's own, not the recording again.
        first = action('play', 'Play', () => location.assign(address(['replay', 'frames'])));
        action('watch-again', 'Watch again', () => location.reload());
      } else {
        first = action('play-again', 'Play again', () => location.reload());
      }
    } else {
      statusText.textContent = stats.errors.length ? stats.errors.map(named).join(' ') :
        'The game stopped (status ' + code + ').';
      // The options that were refused, by the page or by the game's parser (which names them
      // as --name); where none is named, every option of the game's.
      const bad = new Set(refused.map(([name]) => name));
      for (const line of stats.errors) {
        for (const m of line.matchAll(/--([a-z][a-z-]*)/g))
          if (params.has(m[1]))
            bad.add(m[1]);
        if (line.includes(replayPath) && params.has('replay'))
          bad.add('replay');
        if (line.startsWith('--ghost') && params.has('race'))
          bad.add('race');
      }
      if (bad.size === 0)
        for (const name of params.keys())
          if (!pageOnly.has(name))
            bad.add(name);
      first = action('start-without', 'Start without ' + [...bad].map((n) => '?' + n).join(', '),
        () => location.assign(address(bad)));
      first.dataset.drop = [...bad].join(',');
    }
    offerFiles();
    if (document.fullscreenElement)
      document.exitFullscreen().catch(() => {});
    if (first)
      first.focus();
  }

  // A chosen recording is handed to the replay's page load through IndexedDB, which takes the
  // largest recordings the game writes (session storage stops at a few megabytes).
  const handover = {
    open() {
      return new Promise((ok, no) => {
        const req = indexedDB.open('driftmark-page', 1);
        req.onupgradeneeded = () => req.result.createObjectStore('handover');
        req.onsuccess = () => ok(req.result);
        req.onerror = () => no(req.error);
      });
    },
    async run(mode, fn) {
      const db = await this.open();
      try {
        return await new Promise((ok, no) => {
          const tx = db.transaction('handover', mode);
          const req = fn(tx.objectStore('handover'));
          tx.oncomplete = () => ok(req.result);
          tx.onerror = tx.onabort = () => no(tx.error || req.error);
        });
      } finally {
        db.close();
      }
    },
    put(value) { return this.run('readwrite', (s) => s.put(value, 'replay')); },
    get() { return this.run('readonly', (s) => s.get('replay')); },
  };
  window.driftmarkHandover = handover;

  async function replayFile(file) {
    try {
      const bytes = new Uint8Array(await file.arrayBuffer());
      await handover.put({ name: file.name, bytes });
    } catch (e) {
      status.hidden = false;
      statusText.textContent = `The recording '${file.name}' could not be handed to the game: ${e}`;
      return;
    }
    const next = new URLSearchParams(params);
    next.delete('record');
    next.set('replay', '1');
    location.assign(location.pathname + '?' + next + location.hash);
  }
  document.getElementById('replay-file').addEventListener('change', (e) => {
    if (e.target.files[0])
      replayFile(e.target.files[0]);
  });

  // The player's own files (the settings, the best times) are in the game's home folder, kept in
  // the browser's storage for this site (IndexedDB): read in before the game starts, and written
  // out each time the game has written one of them whole. Where the browser keeps nothing (its
  // storage refused, say in a private window), the game runs on with files that last the visit.
  const home = '/home/web_user';
  let stored = false, keeping = false, keepAgain = false;
  const visitOnly = (why) =>
    console.warn('driftmark: the settings and best time last this visit only: ' + why);
  function keep() {
    if (!stored)
      return;
    if (keeping) {
      keepAgain = true;
      return;
    }
    keeping = true;
    mergeKept((err) => {
      if (err)
        console.warn('driftmark: the best times of other tabs could not be read: ' + err);
      Module.FS.syncfs(false, writtenOut);
    });
  }
  function writtenOut(err) {
    keeping = false;
    if (err)
      console.warn('driftmark: the settings and best time could not be kept: ' + err);
    else
      stats.kept += 1;
    if (keepAgain) {
      keepAgain = false;
      keep();
    }
  }

  // Another tab of this site may have kept a better time since this one read the storage in: the
  // best times and best runs in the storage now are merged into the game's before they are written
  // out, so the last tab to write keeps every tab's best (the longer time per game data, and that
  // time's run).
  const bestTimes = home + '/.local/share/driftmark/best-times.txt';
  const bestRuns = home + '/.local/share/driftmark/best-runs.txt';
  // The lines of a file of either kind by game data's hash, and its comment lines.
  function lines(text) {
    const entries = new Map(), comments = [];
    for (const line of (text ?? '').replace(/^\uFEFF/, '').split(/\r?\n/)) {
      const m = /^\s*([0-9a-fA-F]{16})[ \t]+(\S+)/.exec(line);
      if (m)
        entries.set(m[1].toLowerCase(), { line: line.trim(), value: m[2] });
      else if (line.trim().startsWith('#'))
        comments.push(line);
    }
    return { entries, comments };
  }
  const seconds = (times, data) => {
    const t = Number(times.entries.get(data)?.value);
    return Number.isFinite(t) ? t : -1;
  };
  function mergeKept(done) {
    const FS = Module.FS, IDBFS = FS.filesystems.IDBFS;
    const local = (path) => {
      try {
        return FS.readFile(path, { encoding: 'utf8' });
      } catch {
        return null;
      }
    };
    IDBFS.getDB(home, (err, db) => {
      if (err)
        return done(err);
      let store, read, readRuns;
      try {
        store = db.transaction([IDBFS.DB_STORE_NAME], 'readonly').objectStore(IDBFS.DB_STORE_NAME);
        read = store.get(bestTimes);
        readRuns = store.get(bestRuns);
      } catch (e) {
        return done(e);
      }
      const kept = {};
      read.onsuccess = () => { kept.times = read.result?.contents; };
      readRuns.onsuccess = () => { kept.runs = readRuns.result?.contents; };
      store.transaction.onerror = () => done(store.transaction.error);
      store.transaction.oncomplete = () => {
        const text = (bytes) => (bytes ? new TextDecoder().decode(bytes) : null);
        const ours = { times: lines(local(bestTimes)), runs: lines(local(bestRuns)) };
        const theirs = { times: lines(text(kept.times)), runs: lines(text(kept.runs)) };
        // Per game data, the side whose time is the longer: this tab's where they are equal.
        const better = new Map();
        for (const data of new Set([...ours.times.entries.keys(), ...theirs.times.entries.keys()]))
          better.set(data, seconds(theirs.times, data) > seconds(ours.times, data) ? theirs : ours);
        const merged = (kind, path) => {
          const a = ours[kind], b = theirs[kind];
          if (b.entries.size === 0)
            return;
          const out = new Map(a.entries);
          for (const [data, entry] of b.entries)
            if (!out.has(data) || better.get(data) === theirs)
              out.set(data, entry);
          const comments = a.comments.length > 0 || a.entries.size > 0 ? a.comments : b.comments;
          const next = [...comments, ...[...out.values()].map((e) => e.line)].join('\n') + '\n';
          if (next !== local(path)) {
            FS.mkdirTree(path.slice(0, path.lastIndexOf('/')));
            FS.writeFile(path, next);
          }
        };
        try {
          merged('times', bestTimes);
          merged('runs', bestRuns);
        } catch (e) {
          return done(e);
        }
        done(null);
      };
    });
  }

  // Writes the kept files out now: true once they are in the browser's storage, false where the
  // browser keeps nothing.
  window.driftmarkSync = () => new Promise((ok, no) => {
    if (!stored)
      return ok(false);
    mergeKept((err) => (err ? no(err) : Module.FS.syncfs(false, (e) => (e ? no(e) : ok(true)))));
  });

  window.Module = {
    canvas,
    arguments: args,
    preRun: [() => {
      const FS = Module.FS;
      FS.mkdir('/out');
      FS.mkdir('/in');
      if (raced !== null)
        FS.writeFile(racePath, raced);
      if (args.includes(replayPath)) {
        Module.addRunDependency('driftmark-replay');
        handover.get().then((r) => {
          if (r) {
            replayName = r.name;
            FS.writeFile(replayPath, r.bytes);
          } else {
            fail('There is no recording to replay: choose one with "Replay a recording".');
          }
        }, (e) => fail('The chosen recording could not be read from the browser\'s storage: ' + e))
          .finally(() => Module.removeRunDependency('driftmark-replay'));
      }
      try {
        FS.mount(FS.filesystems.IDBFS, {}, home);
      } catch (e) {
        visitOnly(e);
        return;
      }
      // A browser that denies the storage may never answer (a host's frame on another site,
      // for one): the game starts without it after a few seconds.
      Module.addRunDependency('driftmark-kept-files');
      let settled = false;
      const settle = (err) => {
        if (settled)
          return;
        settled = true;
        if (err)
          visitOnly(err);
        stored = !err;
        Module.removeRunDependency('driftmark-kept-files');
      };
      setTimeout(() => settle('the browser\'s storage did not answer'), 3000);
      FS.syncfs(true, settle);
    }],
    noInitialRun: refused.length > 0,
    onRuntimeInitialized: () => {
      if (stats.over === null)
        status.hidden = true;
      focus();
    },
    print: (line) => {
      console.log(line);
      if (stats.printed.length < 1000)
        stats.printed.push(line);
    },
    printErr: (line) => {
      console.warn(line);
      if (line.startsWith('driftmark: '))
        stats.errors.push(line.slice('driftmark: '.length));
      if (stats.over !== null)
        statusText.textContent = stats.errors.map(named).join(' ');
    },
    // main returns: the run is over unless its frames go on in the page's animation frames.
    quit: (code, toThrow) => {
      if (!Module.driftmarkLooping)
        over(code);
      throw toThrow;
    },
    driftmarkOver: (code) => over(code),
    driftmarkSaved: () => keep(),
    driftmarkTitle: (text) => {
      const title = document.getElementById('title');
      title.textContent = text;
      title.classList.toggle('best', / best /.test(text));
    },
    driftmarkSetFullscreen: (on) => {
      if (on && !document.fullscreenElement)
        game.requestFullscreen().catch(() => {});
      else if (!on && document.fullscreenElement)
        document.exitFullscreen().catch(() => {});
    },
    driftmarkFrame: (frame, cpuMs) => {
      const t = performance.now();
      if (stats.firstFrame === null)
        stats.firstFrame = t;
      stats.frames = frame;
      stats.lastFrame = t;
      stats.frameTimes.push(t);
      stats.cpuMs.push(cpuMs);
      // An hour's frames at most, for a page left playing all day.
      if (stats.frameTimes.length > 216000) {
        stats.frameTimes.splice(0, 108000);
        stats.cpuMs.splice(0, 108000);
      }
    },
    driftmarkAnimationFrame: (ran, lateStarts) => {
      stats.perAnimationFrame.push(ran);
      if (stats.perAnimationFrame.length > 216000)
        stats.perAnimationFrame.splice(0, 108000);
      stats.lateStarts = lateStarts;
    },
  };
  // An address the page refuses starts no game: it says why and offers one without.
  if (refused.length > 0) {
    for (const [name, why] of refused)
      stats.errors.push(`?${name}: ${why}.`);
    over(2);
  } else {
    status.hidden = false;
  }
})();
