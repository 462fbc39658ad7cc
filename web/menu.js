// What the page tells and lets the player set: the one-line goal and the controls of the device
// in use on a first visit, the help again on demand, full screen, a recording, and the game's
// own settings (volume, mute, keys of one's own), written to its settings file where the game
// reads it at its next start.
'use strict';
(function () {
  const $ = (id) => document.getElementById(id);
  const game = $('game'), help = $('help'), intro = $('intro');
  const params = new URLSearchParams(location.search);
  const stats = window.driftmarkStats;

  // The controls of the device in use: touch from the first touch (or a touch screen's first
  // look), a pad from its first report, keys from the first key.
  const controls = {
    keys: 'W A S D or arrows move · hold Space to focus · R restarts · P full screen',
    touch: 'Drag on the left half to move · hold the right half to focus',
    pad: 'D-pad or left stick moves · hold the south button to focus · Start restarts',
  };
  let device = matchMedia('(pointer: coarse)').matches ? 'touch' : 'keys';
  function useDevice(d) {
    device = d;
    $('intro-controls').textContent = controls[d];
    const names = { keys: 'Keys', touch: 'Touch', pad: 'Pads' };
    for (const dt of document.querySelectorAll('#controls dt')) {
      const current = dt.textContent === names[d];
      dt.classList.toggle('current', current);
      dt.nextElementSibling.classList.toggle('current', current);
    }
    layout();
  }
  window.driftmarkDevice = useDevice;
  window.addEventListener('gamepadconnected', () => useDevice('pad'));
  window.addEventListener('keydown', () => {
    if (device !== 'keys')
      useDevice('keys');
  });

  // The goal and the controls over the room's top margin where it has one, else over the
  // room's foot; shown on a first visit until a little after the first move.
  function layout() {
    const room = window.driftmarkRoom;
    if (!room || intro.hidden)
      return;
    intro.style.left = room.left + 'px';
    intro.style.width = room.width + 'px';
    const h = intro.offsetHeight;
    intro.style.top = (room.top >= h ? room.top - h : room.top + room.height - h) + 'px';
  }
  window.driftmarkLayout = layout;
  const seenKey = 'driftmark-seen';
  let seen = true;
  try {
    seen = localStorage.getItem(seenKey) !== null;
  } catch (e) {
    // No storage: the goal shows each time.
    seen = false;
  }
  const watching = ['replay', 'help', 'version', 'run'].some((n) => params.has(n)) ||
    new URLSearchParams(location.hash.slice(1)).has('run');
  function hideIntro() {
    intro.hidden = true;
    try {
      localStorage.setItem(seenKey, '1');
    } catch (e) {
      // Shown again next time.
    }
  }
  if (!seen && !watching) {
    intro.hidden = false;
    let timer = null;
    const moved = () => {
      if (timer === null)
        timer = setTimeout(hideIntro, 5000);
    };
    window.addEventListener('keydown', moved);
    game.addEventListener('touchstart', moved);
    window.addEventListener('gamepadconnected', moved);
  }
  useDevice(device);

  // The help: opened by its button (and by ?help), closed by its own.
  function showHelp() {
    hideIntro();
    $('help-goal').textContent = $('goal').textContent;
    readSettings();
    help.hidden = false;
    ($('play') ?? $('help-close')).focus();
  }
  window.driftmarkShowHelp = showHelp;
  $('help-button').addEventListener('click', () => (help.hidden ? showHelp() : closeHelp()));
  function closeHelp() {
    help.hidden = true;
    $('canvas').focus({ preventScroll: true });
  }
  $('help-close').addEventListener('click', closeHelp);

  // Full screen for the game, where the browser (or the host's frame) allows it.
  const fullscreen = $('fullscreen-button');
  fullscreen.hidden = !document.fullscreenEnabled;
  fullscreen.addEventListener('click', () => {
    if (document.fullscreenElement)
      document.exitFullscreen().catch(() => {});
    else
      game.requestFullscreen().catch(() => {});
  });

  // A recording: a new run that the game records, offered for download at its end (Escape, or
  // "End the game" where there is no keyboard).
  $('record-button').addEventListener('click', () => {
    const next = new URLSearchParams(params);
    for (const n of ['replay', 'frames', 'help', 'version'])
      next.delete(n);
    next.set('record', '1');
    location.assign(location.pathname + '?' + next + location.hash);
  });
  // A press in the frame that starts the room again after a touch of a line is no press (the
  // frame ends before the keys' events), as with a key: the page presses again until the game
  // has ended.
  $('end-button').addEventListener('click', () => {
    closeHelp();
    let tries = 0;
    const press = () => {
      if (stats.over !== null || tries++ === 4)
        return;
      window.driftmarkPress(window.driftmarkTouchBits.quit);
      setTimeout(press, 1500);
    };
    press();
  });

  // The settings, in the game's own file: the volume and mute lines at its top level and the
  // [keys] table are written anew, every other line is kept as it is.
  const settingsPath = '/home/web_user/.config/driftmark/settings.toml';
  const gameKeys = ['up', 'down', 'left', 'right', 'focus', 'restart', 'fullscreen', 'quit', 'none'];
  let bindings = [];
  const volume = $('set-volume'), mute = $('set-mute');
  const showVolume = () => { $('set-volume-value').textContent = volume.value + ' %'; };
  volume.addEventListener('input', showVolume);

  function settingsText() {
    try {
      return new TextDecoder().decode(Module.FS.readFile(settingsPath));
    } catch (e) {
      return '';
    }
  }
  // Parses what the form shows; what the game does not take it says at its start.
  function readSettings() {
    const lines = settingsText().split('\n');
    let table = '';
    let v = 100, m = false;
    bindings = [];
    for (const line of lines) {
      const header = line.match(/^\s*\[\s*([^\]]*?)\s*\]/);
      if (header) {
        table = header[1];
        continue;
      }
      let g;
      if (table === '' && (g = line.match(/^\s*volume\s*=\s*(\d+)/)))
        v = Number(g[1]);
      else if (table === '' && (g = line.match(/^\s*mute\s*=\s*(true|false)/)))
        m = g[1] === 'true';
      else if (table === 'keys' && (g = line.match(/^\s*(?:"((?:[^"\\]|\\.)*)"|([A-Za-z0-9_-]+))\s*=\s*"([a-z]+)"/)))
        bindings.push({ key: g[1] !== undefined ? JSON.parse('"' + g[1] + '"') : g[2], to: g[3] });
    }
    volume.value = String(Math.min(100, Math.max(0, v)));
    mute.checked = m;
    showVolume();
    showBindings();
  }
  function showBindings() {
    const list = $('bindings');
    list.textContent = '';
    if (bindings.length === 0)
      list.textContent = 'none. ';
    bindings.forEach((b, i) => {
      const span = document.createElement('span');
      span.className = 'binding';
      const select = document.createElement('select');
      select.setAttribute('aria-label', 'What ' + b.key + ' does');
      for (const k of gameKeys)
        select.append(new Option(k, k, false, k === b.to));
      select.addEventListener('change', () => { b.to = select.value; });
      const remove = document.createElement('button');
      remove.type = 'button';
      remove.textContent = 'Remove';
      remove.setAttribute('aria-label', 'Remove ' + b.key);
      remove.addEventListener('click', () => {
        bindings.splice(i, 1);
        showBindings();
      });
      span.append(b.key + ' ', select, ' ', remove);
      list.append(span);
    });
  }
  // The key's name as the game's settings name keys (SDL's names).
  const names = { ShiftLeft: 'Left Shift', ShiftRight: 'Right Shift', ControlLeft: 'Left Ctrl',
    ControlRight: 'Right Ctrl', AltLeft: 'Left Alt', AltRight: 'Right Alt', MetaLeft: 'Left GUI',
    MetaRight: 'Right GUI', Space: 'Space', Enter: 'Return', Tab: 'Tab', Backspace: 'Backspace',
    ArrowLeft: 'Left', ArrowRight: 'Right', ArrowUp: 'Up', ArrowDown: 'Down', Insert: 'Insert',
    Delete: 'Delete', Home: 'Home', End: 'End', PageUp: 'PageUp', PageDown: 'PageDown',
    Minus: '-', Equal: '=', BracketLeft: '[', BracketRight: ']', Semicolon: ';', Quote: '\'',
    Comma: ',', Period: '.', Slash: '/', Backslash: '\\', Backquote: '`', CapsLock: 'CapsLock',
    NumpadEnter: 'Keypad Enter', NumpadAdd: 'Keypad +', NumpadSubtract: 'Keypad -',
    NumpadMultiply: 'Keypad *', NumpadDivide: 'Keypad /', NumpadDecimal: 'Keypad .' };
  function keyName(code) {
    let m;
    if ((m = code.match(/^Key([A-Z])$/)) || (m = code.match(/^Digit(\d)$/)))
      return m[1];
    if (/^F\d{1,2}$/.test(code))
      return code;
    if ((m = code.match(/^Numpad(\d)$/)))
      return 'Keypad ' + m[1];
    return names[code] ?? null;
  }
  const add = $('add-binding');
  add.addEventListener('click', () => {
    add.textContent = 'Press a key…';
    const take = (e) => {
      e.preventDefault();
      e.stopPropagation();
      window.removeEventListener('keydown', take, true);
      add.textContent = 'Add a key';
      const key = keyName(e.code);
      if (key === null) {
        $('settings-status').textContent = `The game cannot name the key ${e.code}.`;
        return;
      }
      bindings = bindings.filter((b) => b.key.toLowerCase() !== key.toLowerCase());
      bindings.push({ key, to: 'focus' });
      showBindings();
    };
    window.addEventListener('keydown', take, true);
  });

  function writeSettings() {
    const out = [];
    let table = '', placed = false;
    const top = [`volume = ${Number(volume.value)}`, `mute = ${mute.checked}`];
    for (const line of settingsText().split('\n')) {
      const header = line.match(/^\s*\[\s*([^\]]*?)\s*\]/);
      if (header) {
        if (!placed) {
          out.push(...top);
          placed = true;
        }
        table = header[1];
      }
      if (table === 'keys')
        continue;
      if (table === '' && /^\s*(volume|mute)\s*=/.test(line))
        continue;
      out.push(line);
    }
    while (out.length && out[out.length - 1] === '')
      out.pop();
    if (!placed)
      out.push(...top);
    if (bindings.length) {
      out.push('', '[keys]');
      for (const b of bindings)
        out.push(`${JSON.stringify(b.key)} = ${JSON.stringify(b.to)}`);
    }
    return out.join('\n') + '\n';
  }
  $('settings').addEventListener('submit', async (e) => {
    e.preventDefault();
    const say = (t) => { $('settings-status').textContent = t; };
    try {
      Module.FS.mkdirTree(settingsPath.slice(0, settingsPath.lastIndexOf('/')));
      Module.FS.writeFile(settingsPath, writeSettings());
      if (!(await window.driftmarkSync())) {
        say('This browser keeps no files for the site (a private window?): the settings last ' +
            'this visit only.');
        return;
      }
    } catch (err) {
      say('The settings could not be saved: ' + err);
      return;
    }
    say('Saved.');
    location.reload();
  });
})();
