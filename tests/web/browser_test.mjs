// The page game in Debian's chromium, headless: its picture against the native one, live keys
// and their recording replayed natively, full screen, a hidden tab, the player's files kept across
// loads and across two tabs, and the options' refusals.
//   node --test browser_test.mjs   with DRIFTMARK_WEB_DIR (the page's folder, as built) and
//   DRIFTMARK_NATIVE (the Linux game, which makes and checks the references).
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { decodePng, firstDifference, listenToTheSound, over, pageSuite, player, readFile, trace, until } from './lib.mjs';

const suite = pageSuite('web');
const { native, tmp } = suite;

// A page of the game at `query`; `replay` is handed over as the page hands over a chosen
// recording, from a page of the site loaded before.
async function open(query, { replay = null } = {}) {
  const page = await suite.browser.newPage();
  page.on('pageerror', (e) => console.error('page error:', e.message));
  if (replay !== null) {
    await page.goto(suite.server.url + '?frames=1&mute=1', { waitUntil: 'load' });
    await page.evaluate((t) => window.driftmarkHandover.put(
      { name: 'replay.txt', bytes: new TextEncoder().encode(t) }), replay);
  }
  await page.goto(suite.server.url + query, { waitUntil: 'load' });
  return page;
}
const stats = (page) => page.evaluate(() => window.driftmarkStats);
function nativeRun(args) {
  return spawnSync(native, ['--headless', ...args], { encoding: 'utf8', timeout: 60000 });
}

test('a scripted run in the page shows the native picture at the page\'s scale', { timeout: 90000 }, async () => {
  // The keys of the README's screenshot, recorded natively, replayed in the page.
  const keys = path.join(tmp, 'shot.txt'), rec = path.join(tmp, 'shot-rec.txt');
  const png = path.join(tmp, 'native.png');
  fs.writeFileSync(keys, '1 down D\n40 up D\n41 down W\n70 up W\n90 down Space\n');
  const made = nativeRun(['--seed', '7', '--input', keys, '--frames', '130', '--record', rec,
    '--screenshot', png]);
  assert.equal(made.status, 0, made.stderr);
  const page = await open('?replay=1&frames=130', { replay: fs.readFileSync(rec, 'utf8') });
  await over(page);
  const s = await stats(page);
  assert.equal(s.over, 0, `the replay in the page: ${s.errors.join(' ')}`);
  assert.equal(s.frames, 130);
  assert.equal(await page.title(), 'Driftmark');

  // The largest whole scale that fits the page's game area, centred, on black.
  const layout = await page.evaluate(() => {
    const c = document.getElementById('canvas'), g = document.getElementById('game');
    const r = c.getBoundingClientRect(), a = g.getBoundingClientRect();
    return { scale: window.driftmarkScale, w: c.width, h: c.height, r: [r.x, r.y, r.width, r.height],
      area: [a.x, a.y, a.width, a.height], rendering: getComputedStyle(c).imageRendering,
      background: getComputedStyle(g).backgroundColor };
  });
  const [ax, ay, aw, ah] = layout.area;
  const fits = Math.floor(Math.min(aw / layout.w, ah / layout.h));
  assert.equal(layout.scale, fits);
  assert.ok(fits >= 2, `a 1400x900 page shows the room at least twice its size, not ${fits}`);
  assert.deepEqual(layout.r.slice(2), [layout.w * fits, layout.h * fits]);
  assert.ok(Math.abs(layout.r[0] - (ax + (aw - layout.r[2]) / 2)) <= 1, 'centred across');
  assert.ok(Math.abs(layout.r[1] - (ay + (ah - layout.r[3]) / 2)) <= 1, 'centred down');
  assert.equal(layout.rendering, 'pixelated');
  assert.equal(layout.background, 'rgb(0, 0, 0)');

  // What the page shows, pixel for pixel: the native screenshot, each pixel fits x fits (the
  // page's panel at the end, over the room, set aside).
  await page.addStyleTag({ content: '#status, #bar, #intro { visibility: hidden; }' });
  const shown = decodePng(Buffer.from(await (await page.$('#canvas')).screenshot({ type: 'png' })));
  const diff = firstDifference(decodePng(fs.readFileSync(png)), shown, fits);
  assert.equal(diff, null, `the page's picture differs from the native one: ${JSON.stringify(diff)}`);
  // And the picture the page's game saves is the native file itself.
  await page.close();
  const shotPage = await open('?replay=1&frames=130&screenshot=1', { replay: fs.readFileSync(rec, 'utf8') });
  await over(shotPage);
  const saved = await shotPage.evaluate(() => Array.from(Module.FS.readFile('/out/screenshot.png')));
  assert.deepEqual(Buffer.from(saved), fs.readFileSync(png));
  assert.ok(await shotPage.$('#download-screenshot'), 'the screenshot is offered for download');
  await shotPage.close();
});

test('live keys move, focus, touch, restart and quit, and their recording replays natively', { timeout: 120000 }, async () => {
  const page = await open('?seed=7&record=1&trace=1');
  await until(page, () => window.driftmarkStats.frames > 5);
  // The focus is the canvas's from the start; arrows do not scroll the page.
  assert.equal(await page.evaluate(() => document.activeElement.id), 'canvas');
  await page.keyboard.down('KeyD');
  await new Promise((r) => setTimeout(r, 400));
  await page.keyboard.up('KeyD');
  await page.keyboard.down('Space');
  await new Promise((r) => setTimeout(r, 500));
  await page.keyboard.up('Space');
  await page.keyboard.press('ArrowDown');
  assert.equal(await page.evaluate(() => window.scrollY), 0);
  // A line comes through the player standing still: the freeze, one frame a second, and then
  // the new run.
  await until(page, () => {
    const t = window.driftmarkStats.frameTimes;
    const gap = t.findIndex((v, i) => i > 0 && v - t[i - 1] > 700);
    return gap > 0 && t.length > gap + 30;
  });
  await page.keyboard.press('KeyR');
  await new Promise((r) => setTimeout(r, 300));
  // A click elsewhere on the page gives the keys back to the game.
  await page.evaluate(() => document.activeElement.blur());
  await page.click('#game');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'canvas');
  await page.keyboard.press('Escape');
  await over(page);
  const s = await stats(page);
  assert.equal(s.over, 0, s.errors.join(' '));
  assert.match(await page.$eval('#status', (e) => e.textContent), /ended/);
  assert.ok(await page.$('#play-again'));
  assert.ok(await page.$('#download-record'));

  const pageTrace = await readFile(page, '/out/trace.jsonl');
  const rec = await readFile(page, '/out/recording.txt');
  const frames = trace(pageTrace);
  const x0 = player(frames[0]).x;
  assert.ok(frames.some((f) => player(f) && player(f).x > x0 + 20), 'D moved the player right');
  assert.ok(frames.some((f) => player(f) && player(f).image_xscale < 1), 'Space focused');
  assert.ok(frames.some((f) => f.speed < 2), 'a line touched the player');
  const rDown = rec.split('\n').find((l) => / (down|tap) R$/.test(l));
  assert.ok(rDown, 'R is in the recording');
  const rFrame = Number(rDown.split(' ')[0]);
  assert.equal(frames.find((f) => f.frame === rFrame).change, 'restart', 'R restarted');
  assert.equal(frames[frames.length - 1].change, 'end', 'Escape ended the game');

  // The page's recording, replayed by the native game, runs to the same trace.
  const recFile = path.join(tmp, 'live-rec.txt'), nativeTrace = path.join(tmp, 'live.jsonl');
  fs.writeFileSync(recFile, rec);
  const r = nativeRun(['--replay', recFile, '--trace', nativeTrace]);
  assert.equal(r.status, 0, r.stderr);
  assert.equal(fs.readFileSync(nativeTrace, 'utf8'), pageTrace);
  await page.close();
});

test('a pad through the browser\'s gamepad support moves, focuses, restarts and quits as on the desktop', { timeout: 90000 }, async () => {
  const page = await suite.browser.newPage();
  // A pad of the standard mapping, as the browser reports one; the test moves its parts.
  await page.evaluateOnNewDocument(() => {
    const pad = {
      id: 'Test pad (STANDARD GAMEPAD)', index: 0, connected: true, mapping: 'standard',
      timestamp: 1, axes: [0, 0, 0, 0],
      buttons: Array.from({ length: 17 }, () => ({ pressed: false, value: 0 })),
    };
    navigator.getGamepads = () => [pad];
    window.testPad = (buttons) => {
      pad.buttons.forEach((b, i) => {
        b.pressed = buttons.includes(i);
        b.value = b.pressed ? 1 : 0;
      });
      pad.timestamp += 1;
    };
  });
  await page.goto(suite.server.url + '?seed=7&record=1&trace=1&mute=1', { waitUntil: 'load' });
  await until(page, () => window.driftmarkStats.frames > 5);
  const hold = async (buttons, ms) => {
    await page.evaluate((b) => window.testPad(b), buttons);
    await new Promise((r) => setTimeout(r, ms));
    await page.evaluate(() => window.testPad([]));
    await new Promise((r) => setTimeout(r, 100));
  };
  await hold([15], 400);    // the d-pad's right
  await hold([0], 400);     // the south button: focus
  await hold([9], 100);     // Start: restart
  await hold([8, 9], 100);  // Back and Start: quit
  await over(page);
  const s = await stats(page);
  assert.equal(s.over, 0, s.errors.join(' '));
  const frames = trace(await readFile(page, '/out/trace.jsonl'));
  const x0 = player(frames[0]).x;
  assert.ok(frames.some((f) => player(f) && player(f).x > x0 + 20), 'the d-pad moved the player');
  assert.ok(frames.some((f) => player(f) && player(f).image_xscale < 1), 'the south button focused');
  assert.ok(frames.some((f) => f.change === 'restart'), 'Start restarted');
  assert.equal(frames[frames.length - 1].change, 'end', 'Back and Start quit');
  // Recorded as the keys they stand for, so the native game replays it.
  const recFile = path.join(tmp, 'pad-rec.txt'), nativeTrace = path.join(tmp, 'pad.jsonl');
  fs.writeFileSync(recFile, await readFile(page, '/out/recording.txt'));
  const r = nativeRun(['--replay', recFile, '--trace', nativeTrace]);
  assert.equal(r.status, 0, r.stderr);
  assert.equal(fs.readFileSync(nativeTrace, 'utf8'), await readFile(page, '/out/trace.jsonl'));
  await page.close();
});

test('P enters and leaves full screen, and leaving it from the page is the game\'s mode change', { timeout: 90000 }, async () => {
  const page = await open('?seed=3&trace=1&mute=1');
  await until(page, () => window.driftmarkStats.frames > 5);
  const fullscreen = () => page.evaluate(() => document.fullscreenElement?.id ?? null);
  await page.keyboard.press('KeyP');
  await until(page, () => document.fullscreenElement !== null);
  assert.equal(await fullscreen(), 'game');
  await new Promise((r) => setTimeout(r, 200));
  await page.keyboard.press('KeyP');
  await until(page, () => document.fullscreenElement === null);
  await new Promise((r) => setTimeout(r, 200));
  await page.keyboard.press('KeyP');
  await until(page, () => document.fullscreenElement !== null);
  // The scale follows the screen's size.
  await until(page, () => {
    const g = document.getElementById('game');
    return window.driftmarkScale ===
      Math.max(1, Math.floor(Math.min(g.clientWidth / 640, g.clientHeight / 360)));
  });
  await new Promise((r) => setTimeout(r, 200));
  // Full screen left the browser's way (its own Escape), not by P.
  await page.evaluate(() => document.exitFullscreen());
  await until(page, () => document.fullscreenElement === null);
  await new Promise((r) => setTimeout(r, 200));
  await page.keyboard.press('Escape');
  await over(page);
  const modes = [];
  for (const f of trace(await readFile(page, '/out/trace.jsonl'))) {
    if (modes.length === 0 || modes[modes.length - 1] !== f.fullscreen)
      modes.push(f.fullscreen);
  }
  assert.deepEqual(modes, [false, true, false, true, false]);
  await page.close();
});

test('a hidden tab runs no frames and its return runs no burst of them', { timeout: 90000 }, async () => {
  const page = await open('?seed=5&mute=1');
  await until(page, () => window.driftmarkStats.frames > 60);
  const cdp = await page.createCDPSession();
  // Another tab in front hides this one; as a page frozen in the background, nothing runs.
  const other = await suite.browser.newPage();
  await other.bringToFront();
  await cdp.send('Page.setWebLifecycleState', { state: 'frozen' });
  const hidden = await stats(page);
  await new Promise((r) => setTimeout(r, 3000));
  await cdp.send('Page.setWebLifecycleState', { state: 'active' });
  await page.bringToFront();
  const back = await until(page, (n) => window.driftmarkStats.perAnimationFrame.length > n + 60,
    hidden.perAnimationFrame.length).then(() => stats(page));
  const during = back.frameTimes.filter((t) => t > hidden.lastFrame + 200 && t < hidden.lastFrame + 2800);
  assert.equal(during.length, 0, 'no frames ran while the tab was hidden');
  // After the return the frames keep their rate from there: none of the hidden seconds is made
  // up, and no animation frame runs more than three (the browser's callbacks come irregularly,
  // on a busy machine by tens of milliseconds, and a late one runs the frames due by then; one
  // later than 50 ms runs a single frame, so three is the most).
  const afterReturn = back.perAnimationFrame.slice(hidden.perAnimationFrame.length);
  assert.ok(Math.max(...afterReturn) <= 3, `frames each animation frame: ${afterReturn}`);
  const resumed = back.frameTimes.filter((t) => t > hidden.lastFrame + 200);
  const seconds = (resumed[resumed.length - 1] - resumed[0]) / 1000;
  assert.ok(resumed.length <= seconds * 60 + 3,
    `${resumed.length} frames in the ${seconds.toFixed(2)} s after the return`);
  await other.close();
  await page.close();
});

test('the page plays its music on and on, with no sound refused', { timeout: 90000 }, async () => {
  const page = await suite.browser.newPage();
  await listenToTheSound(page);
  // No keys: the player stands still where it starts, and a key would wake the audio anyway.
  await page.goto(suite.server.url + '?seed=3', { waitUntil: 'load' });
  await until(page, () => window.driftmarkStats.firstFrame !== null, undefined, 60000);
  await page.keyboard.press('Shift');  // the gesture a browser may want before it plays
  // Three seconds of sound, in windows of a second: the failure sound lasts 0.7 s, the music
  // the whole time.
  const windows = [];
  for (let i = 0; i < 3; ++i) {
    const from = await page.evaluate(() => performance.now());
    await until(page, (t) => window.driftmarkAudio.some((b) => b.t > t + 1000), from);
    windows.push(await page.evaluate((t) => {
      const blocks = window.driftmarkAudio.filter((b) => b.t > t && b.t <= t + 1000);
      const sum = blocks.reduce((a, b) => a + b.sum, 0), n = blocks.reduce((a, b) => a + b.n, 0);
      return Math.sqrt(sum / n);
    }, from));
  }
  const s = await stats(page);
  assert.deepEqual(s.errors, [], 'the sound opened, every sound taken');
  assert.ok(windows.every((rms) => rms > 0.02),
    `the loudness of each second (of full scale): ${windows.map((r) => r.toFixed(3))}`);
  await page.close();
});

test('the settings and the best time are kept from one load of the page to the next', { timeout: 120000 }, async () => {
  // A browser context of its own, whose storage starts empty and is no other test's.
  const context = await suite.browser.createBrowserContext();
  const page = await context.newPage();
  page.on('pageerror', (e) => console.error('page error:', e.message));
  const settings = '/home/web_user/.config/driftmark/settings.toml';
  const best = '/home/web_user/.local/share/driftmark/best-times.txt';
  await page.goto(suite.server.url + '?seed=7&mute=1', { waitUntil: 'load' });
  await until(page, () => window.driftmarkStats.frames > 5);
  // The first load writes the settings with their defaults. A line through the player standing
  // still ends the first run, whose time is the best so far: both are kept.
  await until(page, () => window.driftmarkStats.kept >= 2, undefined, 60000);
  const before = { settings: await readFile(page, settings), best: await readFile(page, best) };
  assert.match(before.settings ?? '', /volume/);
  assert.match(before.best ?? '', /^[0-9a-f]{16} /m);
  // Loaded again, the game finds both before its first frame.
  await page.reload({ waitUntil: 'load' });
  await until(page, () => window.driftmarkStats.frames > 0);
  assert.equal(await readFile(page, best), before.best);
  assert.equal(await readFile(page, settings), before.settings);
  await context.close();
});

test('two tabs of one site keep the longer best time of each game data, with its run', { timeout: 120000 }, async () => {
  const context = await suite.browser.createBrowserContext();
  const folder = '/home/web_user/.local/share/driftmark/';
  const tabs = [];
  for (const i of [0, 1]) {
    const tab = await context.newPage();
    tab.on('pageerror', (e) => console.error('page error:', e.message));
    await tab.goto(suite.server.url + '?seed=7&mute=1', { waitUntil: 'load' });
    await until(tab, () => window.driftmarkStats.frames > 5);
    tabs.push(tab);
    // The first tab's first run writes the settings and the game's best of its own.
    if (i === 0)
      await until(tab, () => window.driftmarkStats.kept >= 2, undefined, 60000);
  }
  // Each tab read the storage in before the other wrote: the first has the longer time of one
  // game data, the second of another, and the second writes last.
  const a = 'aaaaaaaaaaaaaaaa', b = 'bbbbbbbbbbbbbbbb';
  const bests = [
    { times: `# kept\n${a} 4.7\n${b} 1.25\n`, runs: `# runs\n${a} first-a\n${b} first-b\n` },
    { times: `# kept\n${a} 2.47\n${b} 3.5\n`, runs: `# runs\n${a} second-a\n${b} second-b\n` },
  ];
  for (const [i, tab] of tabs.entries()) {
    // Written as the game writes a best: the files whole, then the page is told.
    const kept = await tab.evaluate((dir, best) => {
      Module.FS.writeFile(dir + 'best-times.txt', best.times);
      Module.FS.writeFile(dir + 'best-runs.txt', best.runs);
      Module.driftmarkSaved();
      return window.driftmarkStats.kept;
    }, folder, bests[i]);
    await until(tab, (k) => window.driftmarkStats.kept > k, kept);
  }
  await tabs[0].bringToFront();
  await tabs[0].reload({ waitUntil: 'load' });
  await until(tabs[0], () => window.driftmarkStats.frames > 0);
  const lines = async (name) => (await readFile(tabs[0], folder + name)).split('\n');
  const times = await lines('best-times.txt'), runs = await lines('best-runs.txt');
  assert.equal(times[0], '# kept');
  assert.ok(times.includes(`${a} 4.7`) && times.includes(`${b} 3.5`), times.join('\n'));
  assert.ok(runs.includes(`${a} first-a`) && runs.includes(`${b} second-b`), runs.join('\n'));
  assert.equal(times.filter((l) => l.startsWith(a) || l.startsWith(b)).length, 2);
  await context.close();
});

test('options come from the address through the game\'s own parser and its refusals', { timeout: 60000 }, async () => {
  const cases = [
    ['?seed=abc', /--seed: a whole number from 0 to \d+, not 'abc'/],
    ['?volume=101', /--volume: a whole number from 0 to 100, not '101'/],
    ['?colour=red', /colour/],
  ];
  for (const [query, message] of cases) {
    const page = await open(query);
    await over(page);
    const s = await stats(page);
    assert.equal(s.over, 2, query);
    assert.match(await page.$eval('#status', (e) => e.textContent), message, query);
    await page.close();
  }
  // And the native game refuses them in the same words.
  const r = nativeRun(['--seed', 'abc']);
  assert.match(r.stderr, /--seed: a whole number from 0 to \d+, not 'abc'/);
});
