// The page around the game: the options from the address, the room at the largest whole scale
// that fits, the focus, full screen, the end of a run and its files.
'use strict';
(function () {
  const canvas = document.getElementById('canvas');
  const game = document.getElementById('game');
  const status = document.getElementById('status');
  const downloads = document.getElementById('downloads');
  const params = new URLSearchParams(location.search);

  // The page's own settings, which the game never sees: `hz` makes animation frames come at that
  // rate from a timer (a display of another rate, for the benchmarks).
  const pageOnly = new Set(['hz']);
  // The game's switches: `?vsync` or `?vsync=1` gives --vsync, `?vsync=0` nothing.
  const flags = new Set(['vsync', 'mute', 'fullscreen', 'headless', 'help', 'version']);
  // Files the page gives the game: a recording, a screenshot or a trace is written where the
  // page can offer it for download; a replay is read from the recording chosen below.
  const outputs = {
    record: '/out/recording.txt', screenshot: '/out/screenshot.png', trace: '/out/trace.jsonl',
  };
  const replayPath = '/in/replay.txt';
  const replayKey = 'driftmark-replay';

  const args = [];
  for (const [name, value] of params) {
    if (pageOnly.has(name))
      continue;
    if (name in outputs && (value === '' || value === '1')) {
      args.push('--' + name, outputs[name]);
    } else if (name === 'replay' && (value === '' || value === '1')) {
      args.push('--replay', replayPath);
    } else if (flags.has(name) && (value === '' || value === '1' || value === '0')) {
      if (value !== '0')
        args.push('--' + name);
    } else if (value === '') {
      args.push('--' + name);
    } else {
      // Everything else goes to the game's option parser as it is, refusals and all.
      args.push('--' + name, value);
    }
  }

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

  // The room's size is the canvas's; its shown size is the largest whole multiple that fits.
  function fit() {
    const w = canvas.width, h = canvas.height;
    const scale = Math.max(1, Math.floor(Math.min(game.clientWidth / w, game.clientHeight / h)));
    canvas.style.width = (w * scale) + 'px';
    canvas.style.height = (h * scale) + 'px';
    window.driftmarkScale = scale;
  }
  window.addEventListener('resize', fit);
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
  };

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

  function over(code) {
    if (stats.over !== null)
      return;
    stats.over = code;
    status.textContent = '';
    const text = code === 0 ? 'The game has ended. ' :
      (stats.errors.length ? stats.errors.join(' ') : 'The game stopped (status ' + code + ').') + ' ';
    status.append(text);
    const again = document.createElement('button');
    again.id = 'play-again';
    again.textContent = 'Play again';
    again.addEventListener('click', () => location.reload());
    status.append(again);
    offerFiles();
    if (document.fullscreenElement)
      document.exitFullscreen().catch(() => {});
    again.focus();
  }

  // A chosen recording is kept for the reload that replays it.
  document.getElementById('replay-file').addEventListener('change', async (e) => {
    const file = e.target.files[0];
    if (!file)
      return;
    sessionStorage.setItem(replayKey, await file.text());
    const next = new URLSearchParams(params);
    next.delete('record');
    next.set('replay', '1');
    location.search = next.toString();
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
    Module.FS.syncfs(false, (err) => {
      keeping = false;
      if (err)
        console.warn('driftmark: the settings and best time could not be kept: ' + err);
      else
        stats.kept += 1;
      if (keepAgain) {
        keepAgain = false;
        keep();
      }
    });
  }

  window.Module = {
    canvas,
    arguments: args,
    preRun: [() => {
      const FS = Module.FS;
      FS.mkdir('/out');
      FS.mkdir('/in');
      const replay = sessionStorage.getItem(replayKey);
      if (replay !== null)
        FS.writeFile(replayPath, replay);
      try {
        FS.mount(FS.filesystems.IDBFS, {}, home);
      } catch (e) {
        visitOnly(e);
        return;
      }
      Module.addRunDependency('driftmark-kept-files');
      FS.syncfs(true, (err) => {
        if (err)
          visitOnly(err);
        stored = !err;
        Module.removeRunDependency('driftmark-kept-files');
      });
    }],
    onRuntimeInitialized: () => { status.textContent = ''; focus(); },
    print: (line) => console.log(line),
    printErr: (line) => {
      console.warn(line);
      if (line.startsWith('driftmark: '))
        stats.errors.push(line.slice('driftmark: '.length));
    },
    // main returns: the run is over unless its frames go on in the page's animation frames.
    quit: (code, toThrow) => {
      if (!Module.driftmarkLooping)
        over(code);
      throw toThrow;
    },
    driftmarkOver: (code) => over(code),
    driftmarkSaved: () => keep(),
    driftmarkTitle: (text) => { document.getElementById('title').textContent = text; },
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
})();
