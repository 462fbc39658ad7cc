// Racing a run in Debian's chromium, headless: "Race this run" from a watched run, and "Race the
// best run" in the player's own game, start a game of the player's on the run's seed with the
// run drawn beside theirs; the ghost changes the room's pixels near it alone, and the game (its
// trace) not at all; the player's best is kept as in any game. A watched run's controls fit one
// row on a phone held sideways, and its settings, which nothing keeps, are not offered.
//   node --test race_test.mjs   with DRIFTMARK_WEB_DIR and DRIFTMARK_NATIVE, as browser_test.mjs.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { decodePng, over, pageSuite, player, readFile, trace, until } from './lib.mjs';

const suite = pageSuite('race');
const nativeRun = (args) =>
  spawnSync(suite.native, ['--headless', ...args], { encoding: 'utf8', timeout: 120000 });

// The run raced, made natively: the figure goes right from the middle and stands there.
const keys = path.join(suite.tmp, 'keys.txt');
fs.writeFileSync(keys, '20 down D\n80 up D\n');
function raced() {
  const file = path.join(suite.tmp, 'code.txt');
  const r = nativeRun(['--seed', '7', '--input', keys, '--frames', '600', '--share', file]);
  assert.equal(r.status, 0, r.stderr);
  return fs.readFileSync(file, 'utf8').trim();
}

async function open(address, view) {
  const context = await suite.browser.createBrowserContext();
  const page = await context.newPage();
  page.on('pageerror', (e) => console.error('page error:', e.message));
  if (view)
    await page.setViewport(view);
  await page.goto(suite.server.url + address, { waitUntil: 'load' });
  page.closeAll = () => context.close();
  return page;
}

test('a raced run changes the room only by its figure, and the game not at all', { timeout: 120000 }, async () => {
  const code = raced();
  const frames = 150;
  // The same seed headless, with the ghost and without: the picture and the trace of frame 150.
  const shot = async (address) => {
    const page = await open(address + `&headless=1&frames=${frames}&screenshot=1&trace=1&mute=1`);
    await over(page);
    assert.equal(await page.evaluate(() => window.driftmarkStats.over), 0);
    const png = await page.evaluate(() => Array.from(Module.FS.readFile('/out/screenshot.png')));
    const got = { picture: decodePng(Buffer.from(png)), trace: await readFile(page, '/out/trace.jsonl') };
    await page.closeAll();
    return got;
  };
  const on = await shot('?race=' + code), off = await shot('?seed=7');
  assert.equal(on.trace, off.trace, 'the trace is the same with the ghost');
  // Where the raced run's figure is at that frame, from its own trace.
  const t = nativeRun(['--seed', '7', '--input', keys, '--frames', String(frames), '--trace', '-']);
  const ghost = player(trace(t.stdout)[frames - 1]);
  const me = player(trace(off.trace)[frames - 1]);
  assert.ok(Math.abs(ghost.x - me.x) > 60, 'the ghost stands away from the player');
  let changed = 0;
  const { width, rgba } = on.picture;
  for (let i = 0; i < rgba.length; i += 4) {
    if (rgba.readUInt32BE(i) === off.picture.rgba.readUInt32BE(i))
      continue;
    ++changed;
    const x = (i / 4) % width, y = Math.floor(i / 4 / width);
    assert.ok(Math.abs(x - ghost.x) <= 24 && Math.abs(y - ghost.y) <= 24,
      `a pixel changed at ${x},${y}, away from the ghost at ${ghost.x},${ghost.y}`);
  }
  assert.ok(changed > 20, `the ghost's figure is drawn: ${changed} pixels`);
});

test('"Race this run" and "Race the best run" start the player\'s own game against the run', { timeout: 120000 }, async () => {
  const code = raced();
  const page = await open('#run=' + code + '&speed=max');
  await until(page, () => !document.getElementById('watch-race').hidden);
  await page.click('#watch-race');
  await until(page, () => location.search.startsWith('?race=') && window.driftmarkStats?.frames > 30);
  assert.equal(await page.evaluate(() => window.driftmarkWatch.mode), 'play');
  assert.equal(decodeURIComponent(await page.evaluate(() => location.search.slice(6))), code);
  // The game on the run's seed, racing the code the page wrote for it (no file from the address).
  const args = await page.evaluate(() => Module.arguments);
  assert.deepEqual(args.slice(args.indexOf('--ghost'), args.indexOf('--ghost') + 2),
    ['--ghost', '/in/race.txt']);
  assert.equal(await readFile(page, '/in/race.txt'), code);
  // The player's own game: its end keeps the best time and the best run, which it then offers
  // to race.
  await page.focus('#canvas');
  await page.keyboard.press('Escape');
  await over(page);
  assert.equal(await page.evaluate(() => window.driftmarkStats.over), 0);
  assert.match(await readFile(page, '/home/web_user/.local/share/driftmark/best-times.txt'),
    /[0-9a-f]{16}/);
  await until(page, () => !document.getElementById('race-best').hidden);
  const kept = await readFile(page, '/home/web_user/.local/share/driftmark/best-runs.txt');
  const best = /^[0-9a-f]{16}\s+(\S+)/m.exec(kept)?.[1];
  assert.ok(best, kept);
  await page.click('#race-best');
  await until(page, () => location.search.startsWith('?race=') &&
    window.driftmarkStats?.frames > 0);
  assert.equal(await readFile(page, '/in/race.txt'), best);
  await page.closeAll();
});

test('a watched run\'s controls fit one row on a phone held sideways, named, its settings not offered', { timeout: 60000 }, async () => {
  const page = await open('#run=' + raced(), { width: 844, height: 390, deviceScaleFactor: 3,
    isMobile: true, hasTouch: true });
  await until(page, () => !document.getElementById('watch-race').hidden);
  // As after the first touch: thumb-sized controls.
  await page.touchscreen.tap(200, 200);
  await until(page, () => document.body.classList.contains('touch'));
  const shown = await page.evaluate(() => [...document.querySelectorAll('#bar button')]
    .filter((b) => b.offsetParent !== null).map((b) => {
      const r = b.getBoundingClientRect();
      return { id: b.id, name: b.getAttribute('aria-label') || b.textContent.trim(),
        top: r.top, bottom: r.bottom, right: r.right };
    }));
  for (const id of ['watch-pause', 'watch-step', 'watch-speed-max', 'watch-play-seed',
    'watch-race', 'watch-share'])
    assert.ok(shown.some((b) => b.id === id), `${id} is shown`);
  assert.equal(new Set(shown.map((b) => b.top)).size, 1, `one row: ${JSON.stringify(shown)}`);
  assert.ok(shown.every((b) => b.right <= 844 && b.name.length > 1), JSON.stringify(shown));
  assert.equal(shown.find((b) => b.id === 'watch-race').name, 'Race this run');
  // The help says why there are no settings to change.
  assert.ok(await page.$eval('#settings', (f) => f.hidden));
  assert.match(await page.$eval('#settings-watching', (p) => p.textContent), /keeps no settings/);
  await page.closeAll();
});
