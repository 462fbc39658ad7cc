// The touch controls: a floating stick on the left half of the screen, a hold on the right half
// to focus, and buttons. What they hold goes to the game as one number of key bits
// (Module.driftmarkTouchKeys), which the game reads at each frame's sampling as one more pad: so
// a touch run records and replays as a keyboard or pad run does. They show at the first touch
// and hide again at a key press; the room's pixels are never drawn on, the stick and the holds
// are elements over it.
'use strict';
(function () {
  const game = document.getElementById('game');
  const layer = document.getElementById('touch');
  const canvas = document.getElementById('canvas');
  // The bits the game reads; the same order as the game's table of them.
  const bit = { left: 1, up: 2, right: 4, down: 8, focus: 16, restart: 32, quit: 64 };
  // The stick's eight ways by sector, clockwise from the right (the screen's y grows down).
  const ways = [bit.right, bit.right | bit.down, bit.down, bit.down | bit.left, bit.left,
    bit.left | bit.up, bit.up, bit.up | bit.right];
  // Sizes in CSS pixels: a stick of about 2 cm, a knob and a hold mark of a thumb (9 mm or so).
  const radius = 64, knobSize = 56, deadZone = 16;

  let stick = null;         // {id, x, y, bits, base, knob}
  const holds = new Map();  // touch id -> the hold's mark
  let pulsed = 0;           // keys held by the buttons
  const keys = () => (stick ? stick.bits : 0) | (holds.size ? bit.focus : 0) | pulsed;
  function publish() {
    window.Module.driftmarkTouchKeys = keys();
  }

  function mark(cls, x, y, size) {
    const el = document.createElement('div');
    el.className = cls;
    el.style.width = el.style.height = size + 'px';
    place(el, x, y, size);
    layer.append(el);
    return el;
  }
  function place(el, x, y, size) {
    const r = layer.getBoundingClientRect();
    el.style.left = (x - r.left - size / 2) + 'px';
    el.style.top = (y - r.top - size / 2) + 'px';
  }

  // The way the thumb points from where it landed: none inside the dead zone, else the nearest
  // of the eight.
  function way(dx, dy) {
    if (Math.hypot(dx, dy) < deadZone)
      return 0;
    const sector = Math.round(Math.atan2(dy, dx) / (Math.PI / 4));
    return ways[(sector % 8 + 8) % 8];
  }
  function moveStick(t) {
    const dx = t.clientX - stick.x, dy = t.clientY - stick.y;
    stick.bits = way(dx, dy);
    const d = Math.hypot(dx, dy), k = d > radius ? radius / d : 1;
    place(stick.knob, stick.x + dx * k, stick.y + dy * k, knobSize);
  }

  function showTouch(on) {
    document.body.classList.toggle('touch', on);
    if (window.driftmarkDevice)
      window.driftmarkDevice(on ? 'touch' : 'keys');
  }

  layer.addEventListener('touchstart', (e) => {
    e.preventDefault();
    // The keys stay the game's, as after a click on it.
    if (document.activeElement !== canvas)
      canvas.focus({ preventScroll: true });
    if (!document.body.classList.contains('touch'))
      showTouch(true);
    const half = layer.getBoundingClientRect().left + layer.clientWidth / 2;
    for (const t of e.changedTouches) {
      if (t.clientX < half && stick === null) {
        stick = { id: t.identifier, x: t.clientX, y: t.clientY, bits: 0,
          base: mark('stick', t.clientX, t.clientY, radius * 2),
          knob: mark('knob', t.clientX, t.clientY, knobSize) };
      } else if (t.clientX >= half) {
        holds.set(t.identifier, mark('hold', t.clientX, t.clientY, knobSize + 16));
      }
    }
    publish();
  }, { passive: false });
  layer.addEventListener('touchmove', (e) => {
    e.preventDefault();
    for (const t of e.changedTouches) {
      if (stick && t.identifier === stick.id)
        moveStick(t);
      else if (holds.has(t.identifier))
        place(holds.get(t.identifier), t.clientX, t.clientY, knobSize + 16);
    }
    publish();
  }, { passive: false });
  const lift = (e) => {
    e.preventDefault();
    for (const t of e.changedTouches) {
      if (stick && t.identifier === stick.id) {
        stick.base.remove();
        stick.knob.remove();
        stick = null;
      } else if (holds.has(t.identifier)) {
        holds.get(t.identifier).remove();
        holds.delete(t.identifier);
      }
    }
    publish();
  };
  layer.addEventListener('touchend', lift, { passive: false });
  layer.addEventListener('touchcancel', lift, { passive: false });

  // A button holds its key while pressed, and until the game has read it at a frame's
  // sampling, so that a quick tap is still seen (the next frame may be a second away).
  const reads = () => window.Module.driftmarkTouchReads | 0;
  function hold(b) {
    pulsed |= b;
    publish();
    const since = reads();
    return () => {
      const release = () => {
        if (reads() <= since)
          return setTimeout(release, 16);
        pulsed &= ~b;
        publish();
      };
      release();
    };
  }
  // `b` held by the button `el` while it is pressed (by touch, mouse or pen), or briefly when
  // the keyboard clicks it.
  function holdButton(el, b) {
    let release = null;
    el.addEventListener('pointerdown', (e) => {
      e.preventDefault();
      release?.();
      release = hold(b);
    });
    const up = () => {
      release?.();
      release = null;
    };
    el.addEventListener('pointerup', up);
    el.addEventListener('pointercancel', up);
    el.addEventListener('pointerleave', up);
    el.addEventListener('click', (e) => {
      if (e.detail === 0)
        hold(b)();
    });
  }
  holdButton(document.getElementById('restart-button'), bit.restart);
  window.driftmarkTouchBits = bit;
  window.driftmarkPress = (b) => hold(b)();

  // A key press hides the controls again; the focus lost (another tab, a call) lets go of all.
  window.addEventListener('keydown', () => {
    if (document.body.classList.contains('touch'))
      showTouch(false);
  });
  window.addEventListener('blur', () => {
    lift({ preventDefault() {}, changedTouches: [...holds.keys(), stick?.id]
      .filter((id) => id !== undefined).map((identifier) => ({ identifier })) });
  });
  // No long-press menu, selection or page gestures over the game.
  for (const type of ['contextmenu', 'selectstart', 'gesturestart', 'dblclick'])
    game.addEventListener(type, (e) => {
      if (!e.target.closest('#help, #status'))
        e.preventDefault();
    });
})();
