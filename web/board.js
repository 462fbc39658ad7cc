// The board beside the game: when a game starts the page asks the board for a token (the day's
// board unless the player chose the all-time one) and the game plays the token's seed; once a
// run has ended, "Submit to the board" sends the game's run code, which the board plays again
// before it takes it; the board is shown with the player's rank, every row a link that watches
// its run. When no board answers, the game plays on alone. The board is the page's own host
// unless the settings name another. Names are only ever shown as text.
'use strict';
(function () {
  const args = window.driftmarkArgs;
  const Module = window.Module;
  if (!args || !Module)
    return;

  // The player's board settings, kept in the browser for the site.
  const kept = {
    get: (name, fallback) => {
      try {
        return localStorage.getItem('driftmark-board-' + name) ?? fallback;
      } catch (e) {
        return fallback;
      }
    },
    set: (name, value) => {
      try {
        localStorage.setItem('driftmark-board-' + name, value);
      } catch (e) { /* kept for this visit only */ }
    },
  };
  // Keys by name: the board hands one out with a name's first run; every later run sends it.
  const keys = () => {
    try {
      const k = JSON.parse(kept.get('keys', '{}'));
      return k && typeof k === 'object' ? k : {};
    } catch (e) {
      return {};
    }
  };
  const api = (path) => {
    const base = kept.get('url', '').trim().replace(/\/+$/, '');
    return base ? `${base}/api/${path}` : new URL(`api/${path}`, location.href).href;
  };
  // A request that gives up after `ms`: a board that does not answer is no board.
  const request = (path, body, ms = 3000) => {
    const abort = new AbortController();
    const timer = setTimeout(() => abort.abort(), ms);
    const init = body === undefined ? {} : {
      method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body),
    };
    return fetch(api(path), { ...init, signal: abort.signal })
      .then(async (r) => ({ status: r.status, body: await r.json().catch(() => ({})) }))
      .finally(() => clearTimeout(timer));
  };

  // Where the game writes its code: the page's own file when it asks for one already.
  let sharePath = '/out/board-run.txt';
  // A game of the player's own choosing (a seed, a replay, a watched or raced run) is not the
  // board's.
  const own = ['--seed', '--replay', '--input', '--headless', '--help', '--version', '--ghost']
    .some((o) => args.includes(o)) || /[#&?]run=/.test(location.hash + location.search);
  let token = null;   // the board's answer to /api/start: token, seed, data, day
  let code = null;    // the game's run code so far
  let sent = false;   // the token is used once
  let board = null;   // the last board shown, and the player's row on it
  let mine = null;

  const ui = panel();
  const bar = document.getElementById('bar');
  const submitButton = button('board-submit', 'Submit to the board', () => submit());
  const boardButton = button('board-button', 'Board', () => {
    ui.root.hidden = !ui.root.hidden;
    if (!ui.root.hidden)
      show();
  });
  submitButton.hidden = true;
  boardButton.hidden = true;
  if (bar)
    bar.append(boardButton, submitButton);

  if (!own) {
    Module.preRun = Module.preRun || [];
    Module.preRun.push(() => {
      Module.addRunDependency('driftmark-board');
      const daily = kept.get('kind', 'daily') !== 'all';
      request('start', daily ? { daily: true } : {})
        .then((r) => {
          if (r.status === 200 && typeof r.body.token === 'string' &&
              Number.isSafeInteger(r.body.seed)) {
            token = r.body;
            // The token's seed, and the game's code written at every run's end.
            const line = Module.arguments || args;
            line.push('--seed', String(token.seed));
            const at = line.indexOf('--share');
            if (at >= 0)
              sharePath = line[at + 1];
            else
              line.push('--share', sharePath);
            boardButton.hidden = false;
          }
        })
        .catch(() => { /* no board: the game plays alone */ })
        .finally(() => Module.removeRunDependency('driftmark-board'));
    });
    setInterval(watchShare, 1000);
  }

  // The game rewrites the file whole at every run's end: a new code there is a run to submit.
  function watchShare() {
    if (!token || sent || !Module.FS)
      return;
    let text;
    try {
      text = new TextDecoder().decode(Module.FS.readFile(sharePath)).trim();
    } catch (e) {
      return;
    }
    if (text && text !== code) {
      code = text;
      submitButton.hidden = false;
    }
  }

  async function submit() {
    watchShare();
    const name = ui.name.value;
    if (!code || sent)
      return;
    if (!name) {
      ui.root.hidden = false;
      say('Your name on the board first (1 to 24 characters), then submit.');
      ui.name.focus();
      return;
    }
    const body = { token: token.token, run: code, name };
    const k = keys();
    if (k[name])
      body.key = k[name];
    say('Sending the run; the board plays it again…');
    let r;
    try {
      r = await request('runs', body, 20000);
    } catch (e) {
      say('The board did not answer; try again in a moment.');
      return;
    }
    if (r.status === 201) {
      sent = true;
      submitButton.hidden = true;
      if (typeof r.body.key === 'string') {
        k[name] = r.body.key;
        kept.set('keys', JSON.stringify(k));
      }
      mine = r.body.id;
      say(`Verified: ${Number(r.body.time).toFixed(2)} s, rank ${r.body.rank}. ` +
        'A new game gets a new token.');
      ui.root.hidden = false;
      show();
    } else {
      say(`The board refused the run: ${r.body.error || 'status ' + r.status}.`);
    }
  }

  // The board of the token (the day's or the all-time one), best first.
  async function show() {
    const query = new URLSearchParams();
    if (token)
      query.set('data', token.data);
    if (token && token.day)
      query.set('day', token.day);
    ui.heading.textContent = token && token.day ? `The board of ${token.day}` : 'The all-time board';
    let r;
    try {
      r = await request('board?' + query);
    } catch (e) {
      say('The board did not answer.');
      return;
    }
    if (r.status !== 200 || !Array.isArray(r.body.runs))
      return say(`The board could not be read: ${r.body.error || 'status ' + r.status}.`);
    board = r.body.runs;
    rows(board);
  }

  function rows(runs) {
    ui.list.replaceChildren();
    ui.rank.textContent = '';
    const name = ui.name.value;
    runs.forEach((row, i) => {
      const li = document.createElement('li');
      const a = document.createElement('a');
      const run = String(row.run);
      const at = run.search(/[#?&]run=/);
      const c = at < 0 ? run : run.slice(at + 5).split('&')[0];
      a.href = location.pathname + location.search + '#run=' + c;
      // Names are the players' own words: text, never markup.
      a.textContent = `${i + 1}. ${row.name} — ${Number(row.time).toFixed(2)} s`;
      a.title = `Watch this run (${row.date})`;
      // The same page at another hash: loaded again, so that the game starts as the watcher.
      a.addEventListener('click', (e) => {
        e.preventDefault();
        location.hash = 'run=' + c;
        location.reload();
      });
      li.append(a);
      if (row.id === mine || (name && row.name === name)) {
        li.className = 'mine';
        ui.rank.textContent = `Your rank: ${i + 1} of ${runs.length}.`;
      }
      ui.list.append(li);
    });
    if (!runs.length)
      ui.list.textContent = 'No runs yet.';
  }

  function say(text) {
    ui.status.textContent = text;
  }

  function button(id, label, onClick) {
    const b = document.createElement('button');
    b.type = 'button';
    b.id = id;
    b.textContent = label;
    b.addEventListener('click', onClick);
    return b;
  }

  // The panel: the player's name and board settings, what the board said, and its rows. Outside
  // the game's area, so that its fields take clicks and keys.
  function panel() {
    const root = document.createElement('section');
    root.id = 'board';
    root.hidden = true;
    const style = document.createElement('style');
    style.textContent = `
#board { position: fixed; z-index: 4; right: 8px; top: 8px; width: min(24em, 94vw);
  max-height: 90vh; overflow: auto; padding: 0.5em 0.8em; color: #e6e6e6;
  background: rgba(0, 0, 0, 0.9); border: 1px solid #8c8c8c; border-radius: 8px; }
#board[hidden], #board-submit[hidden], #board-button[hidden] { display: none; }
#board h2 { margin: 0.2em 0; font-size: 1.1em; color: #fff; }
#board ol { padding-left: 0; list-style: none; }
#board li.mine a { color: #ffd866; font-weight: bold; }
#board a { color: #9cf; }
#board label { display: block; margin: 0.3em 0; }`;
    document.head.append(style);
    const heading = document.createElement('h2');
    const field = (label, el) => {
      const l = document.createElement('label');
      l.append(label + ' ', el);
      return l;
    };
    const name = document.createElement('input');
    name.id = 'board-name';
    name.maxLength = 24;
    name.value = kept.get('name', '');
    name.addEventListener('change', () => kept.set('name', name.value));
    const kind = document.createElement('select');
    kind.id = 'board-kind';
    for (const [value, text] of [['daily', 'the day\'s board'], ['all', 'the all-time board']])
      kind.append(new Option(text, value, false, kept.get('kind', 'daily') === value));
    kind.addEventListener('change', () => kept.set('kind', kind.value));
    const url = document.createElement('input');
    url.id = 'board-url';
    url.placeholder = 'this page\'s own host';
    url.value = kept.get('url', '');
    url.addEventListener('change', () => kept.set('url', url.value.trim()));
    const submitHere = button('board-submit-here', 'Submit to the board', () => submit());
    const close = button('board-close', 'Close', () => { root.hidden = true; });
    const status = document.createElement('p');
    status.id = 'board-status';
    status.setAttribute('role', 'status');
    const rank = document.createElement('p');
    rank.id = 'board-rank';
    const list = document.createElement('ol');
    list.id = 'board-rows';
    const note = document.createElement('p');
    note.textContent = 'The board and its address apply from the next game.';
    root.append(heading, field('Your name', name), submitHere, status, rank, list,
      field('Play for', kind), field('The board\'s address', url), note, close);
    document.body.append(root);
    return { root, heading, name, status, rank, list };
  }
})();
