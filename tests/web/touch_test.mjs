// The page on other screens, in Debian's chromium with touch emulation: the room whole in
// phones, frames and a laptop; the touch stick and hold move and focus the figure, and a touch
// run replays natively; what the address may and may not ask, and what the page says back.
//   node --test touch_test.mjs   with DRIFTMARK_WEB_DIR and DRIFTMARK_NATIVE, as browser_test.mjs.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { over, pageSuite, player, readFile, trace, until } from './lib.mjs';

const suite = pageSuite('touch');
const { native, tmp } = suite;

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const running = (page) => until(page, () => window.driftmarkStats.frames > 5);

// A page of its own browser context (storage that starts empty), at a viewport; at `query`
// of the game's, or empty.
async function open(query, view = { width: 844, height: 390, dpr: 3, touch: true }) {
  const context = await suite.browser.createBrowserContext();
  const page = await context.newPage();
  page.on('pageerror', (e) => console.error('page error:', e.message));
  await page.setViewport({ width: view.width, height: view.height,
    deviceScaleFactor: view.dpr ?? 1, isMobile: !!view.touch, hasTouch: !!view.touch });
  if (query !== null)
    await page.goto(suite.server.url + query, { waitUntil: 'load' });
  page.closeAll = () => context.close();
  return page;
}

test('the room shows whole at the largest scale that fits, and swipes scroll nothing', { timeout: 120000 }, async () => {
  const views = [
    { name: 'phone, portrait', width: 390, height: 844, dpr: 3, touch: true, scale: 390 / 640 },
    { name: 'phone, landscape', width: 844, height: 390, dpr: 3, touch: true, scale: 1 },
    { name: 'a host\'s frame of the room\'s size', width: 640, height: 360, frame: true, scale: 1 },
    { name: 'a host\'s 960x600 frame', width: 960, height: 600, frame: true, scale: 1 },
    { name: 'a laptop', width: 1366, height: 768, scale: 2 },
    { name: 'the smallest', width: 320, height: 180, scale: 0.5 },
  ];
  for (const v of views) {
    let page, target;
    if (v.frame) {
      // A host's page: the game in an iframe with the attributes the docs name.
      page = await open(null, { width: v.width + 200, height: v.height + 200 });
      await page.setContent(`<body style="margin:0"><iframe src="${suite.server.url}?mute=1"
        width="${v.width}" height="${v.height}" style="border:0;display:block"
        allow="fullscreen; gamepad; autoplay"></iframe></body>`, { waitUntil: 'load' });
      target = await (await page.$('iframe')).contentFrame();
    } else {
      page = await open('?mute=1', v);
      target = page;
    }
    await until(target, () => window.driftmarkStats?.frames > 5);
    if (v.touch) {
      // Swipes over the room and over the margins, up, down and sideways.
      for (const [x0, y0, x1, y1] of [[v.width / 2, v.height * 0.8, v.width / 2, 5],
        [v.width / 2, 5, v.width / 2, v.height - 5], [v.width - 5, v.height / 2, 5, v.height / 2]]) {
        const t = await page.touchscreen.touchStart(x0, y0);
        for (let k = 1; k <= 5; ++k)
          await t.move(x0 + (x1 - x0) * k / 5, y0 + (y1 - y0) * k / 5);
        await t.end();
      }
    } else {
      await page.mouse.move(v.width / 2, v.height / 2);
      await page.mouse.wheel({ deltaY: 600 });
      await page.keyboard.press('PageDown');
    }
    await sleep(200);
    const got = await target.evaluate(() => {
      const r = document.getElementById('canvas').getBoundingClientRect();
      return { x: r.x, y: r.y, w: r.width, h: r.height, vw: innerWidth, vh: innerHeight,
        scale: window.driftmarkScale, scroll: [scrollX, scrollY,
          document.scrollingElement.scrollTop, document.getElementById('game').scrollTop],
        docH: document.documentElement.scrollHeight };
    });
    assert.ok(Math.abs(got.scale - v.scale) < 1e-9, `${v.name}: scale ${got.scale}, not ${v.scale}`);
    assert.ok(Math.abs(got.w - 640 * v.scale) <= 0.5 && Math.abs(got.h - 360 * v.scale) <= 0.5,
      `${v.name}: the room is shown ${got.w}x${got.h}`);
    assert.ok(got.x >= 0 && got.y >= 0 && got.x + got.w <= got.vw + 0.01 &&
      got.y + got.h <= got.vh + 0.01, `${v.name}: the room ${JSON.stringify(got)} is cut off`);
    assert.deepEqual(got.scroll, [0, 0, 0, 0], `${v.name}: the page scrolled`);
    assert.ok(got.docH <= got.vh, `${v.name}: the page is ${got.docH} high in ${got.vh}`);
    if (v.scale === 1 && v.width === 640)
      assert.deepEqual([got.x, got.y], [0, 0], 'the room fills a frame of its own size');
    await page.closeAll();
  }
});

test('turning the phone relays the room without a reload', { timeout: 60000 }, async () => {
  const page = await open('?mute=1', { width: 390, height: 844, dpr: 3, touch: true });
  await running(page);
  await page.evaluate(() => { window.sameLoad = true; });
  await page.setViewport({ width: 844, height: 390, deviceScaleFactor: 3, isMobile: true,
    hasTouch: true });
  await until(page, () => window.driftmarkScale === 1);
  const r = await page.$eval('#canvas', (c) => c.getBoundingClientRect().toJSON());
  assert.deepEqual([r.x, r.y, r.width, r.height], [102, 15, 640, 360]);
  assert.equal(await page.evaluate(() => window.sameLoad), true);
  await page.closeAll();
});


test('the touch stick moves the figure each of eight ways, a hold focuses, and the run replays natively', { timeout: 180000 }, async () => {
  const page = await open('?seed=11&record=1&trace=1&mute=1');
  await running(page);
  // Touch shows the controls; before it they are hidden.
  assert.equal(await page.$eval('#restart-button', (b) => getComputedStyle(b).display), 'none');
  const at = [220, 200];  // on the left half, where the thumb lands
  // Each way and then its opposite, so that the figure stays near the room's middle.
  const ways = [['right', 1, 0], ['left', -1, 0], ['down', 0, 1], ['up', 0, -1],
    ['down-right', 1, 1], ['up-left', -1, -1], ['down-left', -1, 1], ['up-right', 1, -1]];
  const windows = [];
  const frame = () => page.evaluate(() => window.driftmarkStats.frames);
  // A drag held for a while, and the frames it held; again if a line ended the run meanwhile
  // (the picture stands still for a second then, and the room starts again).
  for (const [name, dx, dy] of ways) {
    for (let attempt = 0; ; ++attempt) {
      // Another try starts later, where the lines are elsewhere.
      await sleep(attempt * 450);
      const t = await page.touchscreen.touchStart(at[0], at[1]);
      await t.move(at[0] + dx * 25, at[1] + dy * 25);
      await t.move(at[0] + dx * 70, at[1] + dy * 70);  // past the stick's edge
      const first = await frame();
      await sleep(250);
      const last = await frame();
      await t.end();
      await sleep(100);
      if (last - first >= 10 || attempt === 4) {
        windows.push({ name, dx, dy, first: first + 2, last: last - 1 });
        break;
      }
    }
  }
  assert.notEqual(await page.$eval('#restart-button', (b) => getComputedStyle(b).display),
    'none', 'the touch controls show');
  // A thumb inside the dead zone moves nothing.
  {
    const t = await page.touchscreen.touchStart(at[0], at[1]);
    await t.move(at[0] + 8, at[1] - 6);
    const first = await frame();
    await sleep(300);
    const last = await frame();
    await t.end();
    windows.push({ name: 'the dead zone', dx: 0, dy: 0, first: first + 2, last: last - 1 });
  }
  // Move and focus together: the stick on the left, a hold on the right half.
  const stick = await page.touchscreen.touchStart(at[0], at[1]);
  await stick.move(at[0] + 60, at[1]);
  const hold = await page.touchscreen.touchStart(700, 250);
  const first = await frame();
  await sleep(400);
  const last = await frame();
  await hold.end();
  await stick.end();
  windows.push({ name: 'right with focus', dx: 1, dy: 0, focus: true, first: first + 2,
    last: last - 1 });
  await sleep(100);
  // The bits go back to none when every thumb is up.
  assert.equal(await page.evaluate(() => Module.driftmarkTouchKeys), 0);
  // A key hides the controls again; the page's "End the game" ends it.
  await page.keyboard.press('Shift');
  assert.equal(await page.$eval('#restart-button', (b) => getComputedStyle(b).display), 'none');
  await page.$eval('#end-button', (b) => b.click());
  await over(page);

  const pageTrace = await readFile(page, '/out/trace.jsonl');
  const frames = new Map(trace(pageTrace).map((f) => [f.frame, f]));
  for (const w of windows) {
    let moved = [0, 0], wrong = 0, steps = 0, unfocused = 0;
    for (let n = w.first; n <= w.last; ++n) {
      const a = frames.get(n - 1), b = frames.get(n);
      if (!a || !b || b.change || a.change || !player(a) || !player(b))
        continue;
      const mx = Math.sign(player(b).x - player(a).x), my = Math.sign(player(b).y - player(a).y);
      ++steps;
      if ((mx !== 0 && mx !== w.dx) || (my !== 0 && my !== w.dy))
        ++wrong;
      if (mx !== 0)
        ++moved[0];
      if (my !== 0)
        ++moved[1];
      if (w.focus && !(player(b).image_xscale < 1))
        ++unfocused;
    }
    assert.ok(steps >= 5, `${w.name}: ${steps} frames to judge by`);
    assert.equal(wrong, 0, `${w.name}: a frame moved another way`);
    assert.equal(moved[0] > 0, w.dx !== 0, `${w.name}: across, ${moved[0]} frames moved`);
    assert.equal(moved[1] > 0, w.dy !== 0, `${w.name}: down, ${moved[1]} frames moved`);
    if (w.focus)
      assert.ok(unfocused <= 10, `${w.name}: ${unfocused} frames without focus`);
  }

  // The touch run's recording, replayed natively: the page's trace byte for byte.
  const rec = path.join(tmp, 'touch-rec.txt'), nativeTrace = path.join(tmp, 'touch.jsonl');
  fs.writeFileSync(rec, await readFile(page, '/out/recording.txt'));
  const r = spawnSync(native, ['--headless', '--replay', rec, '--trace', nativeTrace],
    { encoding: 'utf8', timeout: 60000 });
  assert.equal(r.status, 0, r.stderr);
  assert.equal(fs.readFileSync(nativeTrace, 'utf8'), pageTrace);
  await page.closeAll();
});

test('the touch buttons restart and go full screen', { timeout: 60000 }, async () => {
  const page = await open('?seed=3&record=1&mute=1');
  await running(page);
  const t = await page.touchscreen.touchStart(700, 200);
  await t.end();
  await page.tap('#restart-button');
  await page.tap('#fullscreen-button');
  await until(page, () => document.fullscreenElement?.id === 'game');
  await sleep(200);
  await page.keyboard.press('Escape');
  await over(page);
  assert.match(await readFile(page, '/out/recording.txt'), /^\d+ (down|tap) R$/m,
    'the restart button pressed R');
  await page.closeAll();
});
