// The page as a player reads it and as a link may ask it: what the address may not name, the
// recordings chosen in the page (large ones and refused ones), the help, what "Play" starts,
// the settings set in the page, the first visit's goal and the text's contrast.
//   node --test address_test.mjs   with DRIFTMARK_WEB_DIR and DRIFTMARK_NATIVE, as browser_test.mjs.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { over, pageSuite, readFile, until } from './lib.mjs';

const suite = pageSuite('address');
const { native, tmp } = suite;
const running = (page) => until(page, () => window.driftmarkStats.frames > 5);
const statusText = (page) => page.$eval('#status', (e) => e.textContent);
const query = (page) => page.evaluate(() => location.search);

// A page in a browser context of its own (storage that starts empty).
async function open(q, view = { width: 1366, height: 768 }) {
  const context = await suite.browser.createBrowserContext();
  const page = await context.newPage();
  page.on('pageerror', (e) => console.error('page error:', e.message));
  await page.setViewport({ width: view.width, height: view.height, deviceScaleFactor: view.dpr ?? 1,
    isMobile: !!view.touch, hasTouch: !!view.touch });
  await page.goto(suite.server.url + q, { waitUntil: 'load' });
  page.closeAll = () => context.close();
  return page;
}
// The player chooses `file` with "Replay a recording"; the page loads again to replay it.
async function choose(page, file) {
  const input = await page.$('#replay-file');
  await Promise.all([page.waitForNavigation({ waitUntil: 'load' }), input.uploadFile(file)]);
}
function nativeRun(args) {
  const r = spawnSync(native, ['--headless', ...args], { encoding: 'utf8', timeout: 60000 });
  assert.equal(r.status, 0, r.stderr);
}

test('the address names no file of the page\'s storage, and a refused one starts without it', { timeout: 90000 }, async () => {
  const settings = '/home/web_user/.config/driftmark/settings.toml';
  const best = '/home/web_user/.local/share/driftmark/best-times.txt';
  const cases = [
    [`?seed=7&best=${settings}`, 'best'],
    [`?seed=7&settings=${best}`, 'settings'],
    ['?seed=7&data=/home/web_user', 'data'],
    [`?seed=7&input=${settings}`, 'input'],
    [`?seed=7&record=${settings}`, 'record'],
    [`?seed=7&trace=${best}`, 'trace'],
    [`?seed=7&screenshot=${settings}`, 'screenshot'],
    ['?seed=7&replay=/in/replay.txt', 'replay'],
    // A raced run's code goes to the game in a file of the page's: a name is no code.
    [`?seed=7&race=${best}`, 'race'],
    ['?seed=7&colour=red', 'colour'],
  ];
  for (const [q, name] of cases) {
    const page = await open(q);
    await over(page);
    const s = await page.evaluate(() => window.driftmarkStats);
    assert.equal(s.over, 2, q);
    assert.match(await statusText(page), new RegExp(`\\?${name}\\b`), q);
    assert.equal(await page.evaluate(() => window.driftmarkArgs.some((a) => a.startsWith('/home'))),
      false, `${q}: a file of the storage reached the game`);
    // The offer: the same address without the refused option, and the game starts.
    await Promise.all([page.waitForNavigation({ waitUntil: 'load' }), page.click('#start-without')]);
    assert.equal(await query(page), '?seed=7', q);
    await running(page);
    await page.closeAll();
  }
  // The game's own refusal names its option, which the offer leaves out.
  const page = await open('?volume=101&mute=1');
  await over(page);
  assert.match(await statusText(page), /--volume: a whole number from 0 to 100, not '101'/);
  await Promise.all([page.waitForNavigation({ waitUntil: 'load' }), page.click('#start-without')]);
  assert.equal(await query(page), '?mute=1');
  await running(page);
  await page.closeAll();
});

test('a recording chosen in the page replays however large, and a refused one is named as chosen', { timeout: 120000 }, async () => {
  // A recording the game wrote, of 5.8 MB: a key down and up at every frame.
  const keys = path.join(tmp, 'many-keys.txt'), big = path.join(tmp, 'long-run.txt');
  const lines = [];
  for (let n = 1; n <= 440000; n += 2)
    lines.push(`${n} down D`, `${n + 1} up D`);
  fs.writeFileSync(keys, lines.join('\n') + '\n');
  nativeRun(['--seed', '1', '--input', keys, '--frames', '440002', '--record', big]);
  assert.ok(fs.statSync(big).size > 5.3e6);
  const page = await open('?mute=1');
  await choose(page, big);
  assert.equal(await query(page), '?mute=1&replay=1');
  await until(page, () => window.driftmarkStats.frames > 30 || window.driftmarkStats.over !== null);
  const s = await page.evaluate(() => window.driftmarkStats);
  assert.equal(s.over, null, s.errors.join(' '));
  assert.equal(await page.evaluate(() => Module.FS.stat('/in/replay.txt').size), fs.statSync(big).size);

  // One the game refuses: named by the file chosen, and "Start without" plays a game.
  const bad = path.join(tmp, 'my-run.txt');
  fs.writeFileSync(bad, 'seed 1\nfullscreen off\n12 sideways D\n');
  await choose(page, bad);
  await over(page);
  const text = await statusText(page);
  assert.match(text, /my-run\.txt/);
  assert.doesNotMatch(text, /\/in\/replay\.txt/);
  await Promise.all([page.waitForNavigation({ waitUntil: 'load' }), page.click('#start-without')]);
  assert.equal(await query(page), '?mute=1');
  await running(page);
  await page.closeAll();

  // Nothing handed over (another browser, a link shared): the page says so.
  const none = await open('?replay=1&mute=1');
  await over(none);
  assert.match(await statusText(none), /no recording to replay/);
  await none.closeAll();
});

test('after a replay "Play" starts a game of the player\'s own; ?help shows the help in the page', { timeout: 90000 }, async () => {
  const rec = path.join(tmp, 'short.txt');
  nativeRun(['--seed', '4', '--frames', '40', '--record', rec]);
  const page = await open('?mute=1&frames=40');
  await choose(page, rec);
  await over(page);
  assert.equal((await page.evaluate(() => window.driftmarkStats)).over, 0);
  assert.match(await statusText(page), /replay has ended/);
  await Promise.all([page.waitForNavigation({ waitUntil: 'load' }), page.click('#play')]);
  assert.equal(await query(page), '?mute=1');
  await running(page);
  assert.ok(!(await page.evaluate(() => window.driftmarkArgs.includes('--replay'))));
  await page.closeAll();

  const help = await open('?help');
  await over(help);
  assert.equal(await help.$eval('#help', (e) => e.hidden), false, 'the help is shown');
  assert.match(await help.$eval('#game-help-text', (e) => e.textContent), /--seed N/);
  assert.doesNotMatch(await statusText(help), /has ended/);
  await Promise.all([help.waitForNavigation({ waitUntil: 'load' }), help.click('#play')]);
  assert.equal(await query(help), '');
  await running(help);
  await help.closeAll();
});

test('the settings are set in the page, kept, and read by the game at its next start', { timeout: 90000 }, async () => {
  const page = await open('?seed=2');
  await running(page);
  await until(page, () => window.driftmarkStats.kept >= 1);
  await page.click('#help-button');
  await page.$eval('#set-volume', (e) => {
    e.value = '35';
    e.dispatchEvent(new Event('input'));
  });
  await page.click('#set-mute');
  await page.click('#add-binding');
  await page.keyboard.press('KeyJ');
  await page.select('#bindings select', 'left');
  await Promise.all([page.waitForNavigation({ waitUntil: 'load' }), page.click('#save-settings')]);
  await running(page);
  const text = await readFile(page, '/home/web_user/.config/driftmark/settings.toml');
  assert.match(text, /^volume = 35$/m);
  assert.match(text, /^mute = true$/m);
  assert.match(text, /^\[keys\]\n"J" = "left"$/m);
  assert.match(text, /^# /m, 'the file\'s comments are kept');
  assert.deepEqual((await page.evaluate(() => window.driftmarkStats)).errors, [],
    'the game took every setting');
  // The form shows them again.
  await page.click('#help-button');
  assert.equal(await page.$eval('#set-volume', (e) => e.value), '35');
  assert.equal(await page.$eval('#set-mute', (e) => e.checked), true);
  assert.equal(await page.$eval('#bindings select', (e) => e.value), 'left');
  await page.closeAll();
});

// The contrast of two sRGB colours, as WCAG defines it.
function contrast(a, b) {
  const lum = ([r, g, b]) => {
    const f = (c) => (c /= 255) <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
    return 0.2126 * f(r) + 0.7152 * f(g) + 0.0722 * f(b);
  };
  const [x, y] = [lum(a), lum(b)].sort((p, q) => q - p);
  return (x + 0.05) / (y + 0.05);
}

test('a first visit shows the goal and the device\'s controls, and every text has contrast', { timeout: 90000 }, async () => {
  for (const [view, controls] of [[{ width: 1366, height: 768 }, /Space/],
    [{ width: 390, height: 844, dpr: 3, touch: true }, /left half/]]) {
    const page = await open('?mute=1', view);
    await running(page);
    assert.equal(await page.$eval('#intro', (e) => e.hidden), false);
    assert.match(await page.$eval('#intro', (e) => e.textContent), /Dodge the sweeping lines/);
    assert.match(await page.$eval('#intro', (e) => e.textContent), controls);
    // The help opens again on demand, with the help panel's text shown too.
    await page.click('#help-button');
    // Each text on the page: its colour against what lies behind it, the room's light grey
    // (240) where it lies over the room, else black; a translucent background is laid over that.
    const samples = await page.evaluate(() => {
      const room = document.getElementById('canvas').getBoundingClientRect();
      const rgba = (c) => (c.match(/[\d.]+/g) || []).map(Number);
      const out = [];
      for (const el of document.querySelectorAll('#game *')) {
        const own = [...el.childNodes].some((n) => n.nodeType === 3 && n.textContent.trim());
        const r = el.getBoundingClientRect();
        if (!own || r.width === 0 || getComputedStyle(el).visibility === 'hidden')
          continue;
        const layers = [];
        for (let e = el; e && e.id !== 'game'; e = e.parentElement)
          layers.unshift(rgba(getComputedStyle(e).backgroundColor));
        const overRoom = r.right > room.left && r.left < room.right && r.bottom > room.top &&
          r.top < room.bottom;
        out.push({ id: el.id || el.tagName, text: el.textContent.trim().slice(0, 30),
          colour: rgba(getComputedStyle(el).color), layers, overRoom });
      }
      return out;
    });
    assert.ok(samples.length > 10);
    for (const s of samples) {
      let back = s.overRoom ? [240, 240, 240] : [0, 0, 0];
      for (const [r, g, b, a = 1] of s.layers)
        back = back.map((v, k) => v * (1 - a) + [r, g, b][k] * a);
      const c = contrast(s.colour.slice(0, 3), back);
      assert.ok(c >= 4.5, `"${s.text}" (${s.id}): contrast ${c.toFixed(2)}`);
    }
    await page.closeAll();
  }
});
