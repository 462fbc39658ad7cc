// Runs as links. Every run played in the page can be shared: the game writes the code of the
// game so far at each run's end (--share), and the page offers its link, the page's own address
// with #run=CODE, and the link of the best run, keeping the last few in the browser's storage.
// A page opened at such a link plays the run back (--replay) with nothing asked first, at the
// speed the address or its controls ask for, and says whether it is the run it claims to be.
// Loaded after page.js, whose Module it adjusts before the game starts.
'use strict';
(function () {
  const M = window.Module;
  const hash = new URLSearchParams(location.hash.slice(1));
  const query = new URLSearchParams(location.search);
  const watched = hash.get('run') || query.get('run');
  const here = location.href.split('#')[0].split('?')[0];
  const linkOf = (code) => here + '#run=' + code;
  // The page's own game racing a run: page.js hands the code to the game's --ghost.
  const raceLink = (code) => here + '?race=' + code;
  // A code is base64url after its version; a link's code is what follows its "run=".
  const codeOf = (text) => {
    const m = /(?:^|[#?&])run=([^&#\s]*)/.exec(text.trim());
    return m ? m[1] : text.trim();
  };

  // The controls, in the page's bar, which is laid out again with them.
  const el = (tag, props = {}, ...children) => {
    const e = Object.assign(document.createElement(tag), props);
    e.append(...children);
    return e;
  };
  const button = (id, text, onClick, label) => {
    const b = el('button', { type: 'button', id, textContent: text });
    if (label)
      b.setAttribute('aria-label', label);
    b.addEventListener('click', onClick);
    return b;
  };
  // Where the bar is short of room (over the room's corner, as on a phone held sideways) a
  // control shows its icon in place of its word; its name, for a screen reader and as its
  // tooltip, is the same in both.
  const paths = {
    pause: 'M6 4h4v16H6zm8 0h4v16h-4z',
    play: 'M7 4l13 8-13 8z',
    step: 'M4 4l10 8-10 8zm12 0h3v16h-3z',
    seed: 'M11 12h2v10h-2zm1 1C12 8 8 4 3 4c0 5 4 9 9 9zm0 0c0-5 4-9 9-9 0 5-4 9-9 9z',
    race: 'M4 2h2v20H4zm3 1h13l-3 5 3 5H7z',
    share: 'M18 15a3 3 0 0 0-2.4 1.2L9 12.8a3 3 0 0 0 0-1.6l6.6-3.4A3 3 0 1 0 15 6v.2L8.4 9.6a3 3 0 1 0 0 4.8l6.6 3.4V18a3 3 0 1 0 3-3z',
  };
  const iconOf = (name) => {
    const svg = document.createElementNS('http://www.w3.org/2000/svg', 'svg');
    svg.setAttribute('viewBox', '0 0 24 24');
    svg.setAttribute('aria-hidden', 'true');
    svg.classList.add('icon');
    const path = document.createElementNS('http://www.w3.org/2000/svg', 'path');
    path.setAttribute('d', paths[name]);
    svg.append(path);
    return svg;
  };
  // A button's word, and its icon (or its short word) where the bar is short of room.
  const iconic = (b, word, icon) => {
    b.replaceChildren(typeof icon === 'string' && icon in paths ? iconOf(icon) :
      el('span', { className: 'icon', textContent: icon }),
    el('span', { className: 'word', textContent: word }));
    if (!b.hasAttribute('aria-label'))
      b.setAttribute('aria-label', word);
    b.title = b.getAttribute('aria-label');
    return b;
  };
  const bar = el('span', { id: 'runs' });
  const said = el('span', { id: 'runs-said' });
  said.setAttribute('role', 'status');
  // The link last copied, shown too, for a browser that does not let the page copy it.
  const shown = el('input', { id: 'run-link', type: 'text', readOnly: true, hidden: true });
  shown.setAttribute('aria-label', 'The link of the run');
  const relayout = () => {
    if (window.driftmarkFit)
      window.driftmarkFit();
  };
  function place() {
    document.getElementById('bar').append(bar);
    relayout();
  }

  // Copies a link, and shows it where a person can copy it by hand.
  async function share(link, what) {
    shown.value = link;
    if (shown.hidden) {
      shown.hidden = false;
      relayout();
    }
    try {
      await navigator.clipboard.writeText(link);
      said.textContent = what + ': the link is copied.';
    } catch (e) {
      shown.select();
      said.textContent = what + ': copy the link below.';
    }
  }

  const stats = window.driftmarkStats;
  const watchStats = window.driftmarkWatch = { mode: watched ? 'watch' : 'play', verdict: null,
    code: watched || null, runs: 0 };

  if (watched)
    watch(codeOf(watched));
  else
    play();
  // A link pasted into the address bar of a page already open changes only its hash, which
  // loads nothing: the page loads again for the run it names.
  window.addEventListener('hashchange', () => {
    const run = new URLSearchParams(location.hash.slice(1)).get('run');
    if (run && run !== watched)
      location.reload();
  });

  // --- A run watched --------------------------------------------------------------------------

  function watch(code) {
    // The run alone: none of the player's settings, no best time or best run kept, nothing
    // from the browser's storage for the site (the player's files are not even read in).
    const args = ['--replay', '/in/run.txt', '--no-settings', '--no-save'];
    if (query.has('mute') && query.get('mute') !== '0')
      args.push('--mute');
    if (query.has('volume'))
      args.push('--volume', query.get('volume'));
    M.arguments = args;
    M.preRun = [() => {
      M.FS.mkdir('/in');
      M.FS.writeFile('/in/run.txt', code);
    }];
    document.title = 'Driftmark: a run';

    const speeds = [['1x', 1], ['2x', 2], ['4x', 4], ['Fastest', Infinity]];
    const asked = (hash.get('speed') || query.get('speed') || '1').toLowerCase();
    let speed = asked === 'max' || asked === 'fastest' ? Infinity : Number(asked);
    if (!speeds.some(([, s]) => s === speed))
      speed = 1;
    let paused = false;
    M.driftmarkSpeed = speed;
    M.driftmarkSteps = 0;

    // The frame: "frame 12 of 1800", or "12/1800" where the bar is short of room.
    const now = el('span', { textContent: '0' }), of = el('span');
    const frame = el('span', { id: 'watch-frame' }, el('span', { className: 'word',
      textContent: 'frame ' }), now, of);
    const pause = button('watch-pause', 'Pause', () => setPaused(!paused));
    const step = iconic(button('watch-step', 'Step', () => {
      if (!paused)
        setPaused(true);
      M.driftmarkSteps += 1;
    }, 'Step one frame'), 'Step', 'step');
    const speedButtons = speeds.map(([text, s]) =>
      iconic(button('watch-speed-' + (s === Infinity ? 'max' : s), text, () => setSpeed(s),
        s === Infinity ? 'As fast as it can' : 'Speed ' + text), text,
      s === Infinity ? 'Max' : text));
    const shareAgain = iconic(button('watch-share', 'Share', () => share(linkOf(code), 'This run'),
      'Share this run'), 'Share', 'share');
    let fields = null;
    const seed = iconic(button('watch-play-seed', 'Play this seed', () => {
      if (fields)
        location.href = here + '?seed=' + fields.seed;
    }), 'Play this seed', 'seed');
    // The player's own game on the run's seed, the run drawn beside theirs (the game's --ghost).
    const race = iconic(button('watch-race', 'Race this run', () => {
      if (fields)
        location.href = raceLink(code);
    }), 'Race this run', 'race');
    seed.hidden = race.hidden = true;
    fieldsOf(code).then((f) => {
      fields = watchStats.fields = f;
      seed.hidden = race.hidden = f === null;
      showFrame();
      relayout();
    });
    const showFrame = () => {
      now.textContent = String(stats.frames);
      if (fields && !of.firstChild)
        of.append(el('span', { className: 'word', textContent: ' of ' }),
          el('span', { className: 'icon', textContent: '/' }), String(fields.frames));
    };
    bar.append(el('span', { className: 'runs-label word', textContent: 'A run: ' }), pause, step,
      ...speedButtons, frame, seed, race, shareAgain, said, shown);
    document.body.classList.add('watching');
    keptNot();
    place();

    function setPaused(on) {
      paused = on;
      M.driftmarkSpeed = on ? 0 : speed;
      pause.removeAttribute('aria-label');
      iconic(pause, on ? 'Play' : 'Pause', on ? 'play' : 'pause');
      pause.setAttribute('aria-pressed', on ? 'true' : 'false');
    }
    function setSpeed(s) {
      speed = s;
      for (const [i, [, v]] of speeds.entries())
        speedButtons[i].setAttribute('aria-pressed', v === s ? 'true' : 'false');
      setPaused(false);
    }
    setSpeed(speed);

    // Keys, while the room has them (the run's own keys are its code's): Space or K pauses and
    // plays on, the full stop steps, 1, 2 and 4 set the speed and 0 as fast as it can.
    // Tab leaves the room for the controls: the game, whose keys these are not, never sees it
    // (it would keep it from the browser).
    window.addEventListener('keydown', (e) => {
      if (e.key === 'Tab' && e.target === M.canvas)
        e.stopPropagation();
    }, true);
    window.addEventListener('keydown', (e) => {
      if (e.target !== M.canvas && e.target !== document.body)
        return;
      const keys = { ' ': () => setPaused(!paused), k: () => setPaused(!paused),
        '.': () => step.click(), 1: () => setSpeed(1), 2: () => setSpeed(2), 4: () => setSpeed(4),
        0: () => setSpeed(Infinity) };
      const act = keys[e.key];
      if (act && !e.repeat && !e.ctrlKey && !e.altKey && !e.metaKey) {
        act();
        e.preventDefault();
      }
    });

    // The run's music stays silent until a click on the page: keys alone do not wake it.
    let heard = false;
    let context = null;
    const hush = () => {
      const c = M.SDL2 && M.SDL2.audioContext;
      if (!c || c === context)
        return;
      context = c;
      const resume = c.resume.bind(c);
      c.resume = () => (heard ? resume() : Promise.resolve());
      if (!heard)
        c.suspend().catch(() => {});
    };
    document.addEventListener('click', () => {
      heard = true;
      if (context && watchStats.verdict === null)
        context.resume().catch(() => {});
    }, true);

    const lines = { out: [], err: [] };
    const print = M.print, printErr = M.printErr;
    M.print = (line) => { lines.out.push(line); print(line); };
    M.printErr = (line) => { lines.err.push(line); printErr(line); };
    const animationFrame = M.driftmarkAnimationFrame;
    M.driftmarkAnimationFrame = (ran, late) => {
      animationFrame(ran, late);
      hush();
      showFrame();
    };

    // The verdict, in words: the game's own line when it verified the run, else why not.
    ended((status) => {
      showFrame();
      const verified = lines.out.find((l) => l.startsWith('Verified: '));
      let text;
      if (status === 0 && verified) {
        text = verified;
      } else {
        const why = lines.err.map((l) => l.replace(/^driftmark: /, ''));
        const not = why.find((l) => l.startsWith('Not verified: '));
        text = not || 'Not verified: ' + (why.join(' ') || 'the game stopped (status ' +
          status + ')');
        if (stats.frames > 0)
          text += ' (stopped at frame ' + stats.frames + ')';
      }
      watchStats.verdict = text;
      for (const b of [pause, step, ...speedButtons])
        b.disabled = true;
      // In the page's message, which offers to watch it again.
      const verdict = el('span', { id: 'verdict', textContent: text });
      verdict.className = text.startsWith('Verified') ? 'verified' : 'refused';
      document.getElementById('status-text').replaceChildren(verdict);
      const actions = document.getElementById('status-actions');
      const again = button('watch-again', 'Watch again', () => location.reload());
      actions.replaceChildren(again);
      again.focus();
    });
  }

  // The help's settings would be written to the watched run's files, which are not kept: in
  // their place a line says so.
  function keptNot() {
    const form = document.getElementById('settings');
    if (!form)
      return;
    form.hidden = true;
    form.before(el('p', { id: 'settings-watching', textContent: 'A watched run keeps no ' +
      'settings: change them in a game of your own ("Play this seed").' }));
  }

  // --- The player's own runs ------------------------------------------------------------------

  function play() {
    const storeKey = 'driftmark-runs';
    const kept = 5;
    const sharePath = '/out/run.txt';
    // A game of the page's own making shares its runs; a replay of a recording, the help and
    // the version are left as asked.
    if (!['replay', 'help', 'version'].some((n) => query.has(n)))
      M.arguments.push('--share', sharePath);

    const session = Date.now() + '-' + Math.random().toString(36).slice(2, 8);
    const thisRun = button('share-run', 'Share this run', () => {
      if (latest)
        share(linkOf(latest), 'This run');
    });
    const bestRun = button('share-best', 'Share the best run', () => {
      const best = bestCode();
      if (best)
        share(linkOf(best), 'The best run');
    });
    const raceBest = button('race-best', 'Race the best run', () => {
      const best = bestCode();
      if (best)
        location.href = raceLink(best);
    });
    thisRun.hidden = bestRun.hidden = raceBest.hidden = true;
    bar.append(thisRun, bestRun, raceBest, said, shown);
    place();

    let latest = null;
    let written = null;
    // The game rewrites the file whole at each run's end: a new code is this game's latest.
    function look() {
      let stat;
      try {
        stat = M.FS.stat(sharePath);
      } catch (e) {
        return;
      }
      const mark = stat.ino + ':' + (+stat.mtime);
      if (mark === written)
        return;
      written = mark;
      const code = codeOf(new TextDecoder().decode(M.FS.readFile(sharePath)));
      if (!code || code === latest)
        return;
      latest = code;
      watchStats.code = code;
      watchStats.runs += 1;
      remember(code);
      thisRun.hidden = false;
      showBest();
      relayout();
    }
    const showBest = () => {
      const none = bestCode() === null;
      if (bestRun.hidden !== none) {
        bestRun.hidden = raceBest.hidden = none;
        relayout();
      }
    };

    // The last few games' codes, newest first, one for each visit (its latest code).
    function remember(code) {
      try {
        const runs = JSON.parse(localStorage.getItem(storeKey) || '[]')
          .filter((r) => r && r.session !== session).slice(0, kept - 1);
        runs.unshift({ session, code, at: new Date().toISOString() });
        localStorage.setItem(storeKey, JSON.stringify(runs));
      } catch (e) {
        // Storage refused: the runs last the visit only.
      }
    }

    // The best run of an earlier visit is there from the first frame; a new one is written as
    // the player's other files are.
    let first = true;
    const animationFrame = M.driftmarkAnimationFrame;
    M.driftmarkAnimationFrame = (ran, late) => {
      animationFrame(ran, late);
      if (first) {
        first = false;
        showBest();
      }
      look();
    };
    const saved = M.driftmarkSaved;
    M.driftmarkSaved = () => {
      saved();
      showBest();
    };
    ended(() => look());
  }

  // The best run the game keeps beside the best times, in the player's files that the page keeps
  // in its storage: a line per game data, its hash (FNV-1a of game.json, 16 hexadecimal digits)
  // and the code. Null when there is none yet for this data.
  let dataHash = null;
  function bestCode() {
    try {
      if (dataHash === null) {
        let h = 0xcbf29ce484222325n;
        for (const b of M.FS.readFile('/data/game.json'))
          h = ((h ^ BigInt(b)) * 0x100000001b3n) & 0xffffffffffffffffn;
        dataHash = h.toString(16).padStart(16, '0');
      }
      const text = new TextDecoder().decode(
        M.FS.readFile('/home/web_user/.local/share/driftmark/best-runs.txt'));
      for (const line of text.split('\n')) {
        const [hash, code] = line.trim().split(/\s+/);
        if (hash && code && hash.toLowerCase() === dataHash)
          return codeOf(code);
      }
    } catch (e) {
      // No best run kept yet, or no files.
    }
    return null;
  }

  // The first fields of a code: its seed, its frames and its best time, from the start of its
  // payload (version 1: "1.", then base64url of raw deflate; little-endian base-128 varints for
  // the seed, the data's hash, the flags and the frames, then the best time's 8 bytes). Only
  // that start is inflated. Null when the code cannot be read so far.
  async function fieldsOf(code) {
    try {
      if (!code.startsWith('1.') || code.length > 65536)
        return null;
      const text = code.slice(2).replace(/-/g, '+').replace(/_/g, '/');
      const raw = atob(text + '='.repeat((4 - text.length % 4) % 4));
      const bytes = Uint8Array.from(raw, (c) => c.charCodeAt(0));
      const reader = new Blob([bytes]).stream()
        .pipeThrough(new DecompressionStream('deflate-raw')).getReader();
      let head = new Uint8Array(0);
      while (head.length < 48) {
        const { value, done } = await reader.read();
        if (done)
          break;
        const joined = new Uint8Array(head.length + value.length);
        joined.set(head);
        joined.set(value, head.length);
        head = joined;
      }
      reader.cancel().catch(() => {});
      let at = 0;
      const varint = () => {
        let v = 0n;
        for (let shift = 0n; at < head.length && shift < 70n; shift += 7n) {
          const b = head[at++];
          v |= BigInt(b & 0x7f) << shift;
          if (b < 0x80)
            return v;
        }
        throw new Error('a field runs past the start');
      };
      const seed = varint();
      varint();  // the game data's hash
      varint();  // the flags
      const frames = varint();
      if (at + 8 > head.length)
        return null;
      const best = new DataView(head.buffer, at, 8).getFloat64(0, true);
      return { seed: seed.toString(), frames: Number(frames), best };
    } catch (e) {
      return null;
    }
  }

  // Calls `fn(status)` once, when the game is over: its loop's end, or main's return before it.
  function ended(fn) {
    let done = false;
    const once = (status) => {
      if (!done) {
        done = true;
        fn(status);
      }
    };
    const over = M.driftmarkOver, quit = M.quit;
    M.driftmarkOver = (status) => {
      over(status);
      once(status);
    };
    M.quit = (status, toThrow) => {
      try {
        quit(status, toThrow);
      } finally {
        if (!M.driftmarkLooping)
          once(status);
      }
    };
  }
})();
