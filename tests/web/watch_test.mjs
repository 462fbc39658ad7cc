// Runs as links in Debian's chromium, headless: a link opens, plays at speed=4 and is verified,
// with the player's storage left alone; tampered links are not verified and say why, stopped
// where they differ; a run played in the page with the keys gives links that the Linux game
// verifies; every control of a watched run works from the keyboard.
//   node --test watch_test.mjs   with DRIFTMARK_WEB_DIR and DRIFTMARK_NATIVE, as browser_test.mjs.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { after, before, test } from 'node:test';
import { launch, serve } from './lib.mjs';

const webDir = process.env.DRIFTMARK_WEB_DIR;
const native = process.env.DRIFTMARK_NATIVE;
assert.ok(webDir && fs.existsSync(path.join(webDir, 'watch.js')), 'DRIFTMARK_WEB_DIR: the page');
assert.ok(native && fs.existsSync(native), 'DRIFTMARK_NATIVE: the Linux game');
const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'driftmark-watch-'));

let server, browser;
before(async () => {
  server = await serve(webDir);
  browser = await launch();
});
after(async () => {
  await browser?.close();
  await server?.close();
  fs.rmSync(tmp, { recursive: true, force: true });
});

const nativeRun = (args) =>
  spawnSync(native, ['--headless', ...args], { encoding: 'utf8', timeout: 120000 });
const until = (page, fn, arg, timeout = 30000) =>
  page.waitForFunction(fn, { timeout, polling: 50 }, arg);
// The page may be between documents when polled (a link opened in place), before watch.js ran.
const verdict = (page) =>
  until(page, () => (window.driftmarkWatch?.verdict ?? null) !== null, undefined, 90000)
  .then(() => page.evaluate(() => window.driftmarkWatch.verdict));

// A page in a browser context of its own (its storage empty, no other test's), allowed to copy.
async function fresh() {
  const context = await browser.createBrowserContext();
  await context.overridePermissions(server.url, ['clipboard-read', 'clipboard-write',
    'clipboard-sanitized-write']);
  const page = await context.newPage();
  page.on('pageerror', (e) => console.error('page error:', e.message));
  page.on('dialog', (d) => assert.fail(`the page asked something: ${d.message()}`));
  return { context, page };
}

// A run made natively from a script of keys: its code, and the line its replay prints.
function made(name, keys, frames, seed = 7) {
  const script = path.join(tmp, name + '-keys.txt'), code = path.join(tmp, name + '-code.txt');
  fs.writeFileSync(script, keys);
  const r = nativeRun(['--seed', String(seed), '--input', script, '--frames', String(frames),
    '--share', code]);
  assert.equal(r.status, 0, r.stderr);
  const text = fs.readFileSync(code, 'utf8').trim();
  const check = nativeRun(['--replay', text]);
  assert.equal(check.status, 0, check.stderr);
  return { code: text, line: check.stdout.trim() };
}

// The keys of a player who moves about and focuses, over about 30 s: lines touch now and then.
const wandering = Array.from({ length: 40 }, (_, i) => {
  const key = ['D', 'S', 'A', 'W'][i % 4];
  return `${20 + i * 45} down ${key}\n${50 + i * 45} up ${key}\n` +
    (i % 5 === 0 ? `${30 + i * 45} down Space\n${44 + i * 45} up Space\n` : '');
}).join('');

// A code's payload, changed by `edit`, written again with its checksum made good: a code that
// reads, for another run than the one it claims.
function rewritten(code, edit) {
  const text = code.slice(2).replace(/-/g, '+').replace(/_/g, '/');
  const payload = Buffer.from(zlib.inflateRawSync(Buffer.from(text, 'base64')));
  const body = edit(payload.subarray(0, payload.length - 4));
  const crc = Buffer.alloc(4);
  crc.writeUInt32LE(crc32(body));
  const out = zlib.deflateRawSync(Buffer.concat([body, crc]), { level: 9 });
  return '1.' + out.toString('base64').replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}
function crc32(bytes) {
  let c = ~0;
  for (const b of bytes) {
    c ^= b;
    for (let k = 0; k < 8; ++k)
      c = (c >>> 1) ^ (0xedb88320 & -(c & 1));
  }
  return ~c >>> 0;
}
// The payload's fields before the checks: the varints' ends, for the edits below.
function varintEnds(payload, count) {
  const ends = [];
  for (let at = 0; ends.length < count; ++at)
    if (payload[at] < 0x80)
      ends.push(at + 1);
  return ends;
}

test('a link plays in the page at speed=4 and is verified, the player\'s storage untouched', { timeout: 150000 }, async () => {
  const run = made('watched', wandering, 1800);
  assert.match(run.line, /^Verified: /);
  const { context, page } = await fresh();
  // What the player keeps in the page's storage before: the watched run changes none of it.
  await page.goto(server.url + '?seed=7&mute=1', { waitUntil: 'load' });
  await until(page, () => window.driftmarkStats.frames > 5);
  await page.evaluate(() => localStorage.setItem('driftmark-runs', '[{"code":"mine"}]'));
  const storeBefore = await page.evaluate(() => JSON.stringify(localStorage));

  await page.goto(server.url + '#run=' + run.code + '&speed=4', { waitUntil: 'load' });
  // It plays at once, nothing asked; its music is silent until a click.
  await until(page, () => window.driftmarkStats.frames > 30);
  const silent = await page.evaluate(() => Module.SDL2?.audioContext?.state);
  assert.notEqual(silent, 'running', 'the music is silent before a click');
  await page.keyboard.press('Tab');
  assert.notEqual(await page.evaluate(() => Module.SDL2?.audioContext?.state), 'running',
    'a key does not wake the music');
  await page.click('#game');
  await until(page, () => Module.SDL2.audioContext.state === 'running');

  assert.equal(await verdict(page), run.line);
  assert.match(await page.$eval('#verdict', (e) => e.textContent), /^Verified: best time [0-9.]+, 1800 frames$/);
  const s = await page.evaluate(() => window.driftmarkStats);
  assert.equal(s.frames, 1800);
  assert.equal(s.over, 0);
  // Four times the rate: most animation frames ran four frames (a loaded machine's late ones
  // more, the freezes' ones none).
  const busy = s.perAnimationFrame.filter((n) => n > 0).sort((a, b) => a - b);
  assert.ok(busy[Math.floor(busy.length / 2)] >= 4, `frames each animation frame: ${busy}`);
  assert.equal(await page.evaluate(() => JSON.stringify(localStorage)), storeBefore);
  // The player's files were not even read in: the game's home folder is empty.
  assert.deepEqual(await page.evaluate(() => Module.FS.readdir('/home/web_user')), ['.', '..']);
  await context.close();
});

test('a tampered link is not verified, says why as the Linux game does, and stops where it differs', { timeout: 240000 }, async () => {
  // A minute and a half: a check hash at the minute, where another run is found out and stops.
  const run = made('tampered', wandering, 5400);
  const middle = 2 + Math.floor((run.code.length - 2) / 2);
  const other = run.code[middle] === 'A' ? 'B' : 'A';
  const cases = [
    ['a changed character', run.code.slice(0, middle) + other + run.code.slice(middle + 1), 2],
    ['a truncated code', run.code.slice(0, run.code.length - 9), 2],
    // The seed's varint (the first field), one more: the same keys from another seed.
    ['an edited seed', rewritten(run.code, (p) => {
      const q = Buffer.from(p);
      q[0] = (q[0] & 0x80) | ((q[0] & 0x7f) ^ 1);
      return q;
    }), 3],
    // The data's hash (the second field) changed in its lowest bits.
    ['another game data', rewritten(run.code, (p) => {
      const q = Buffer.from(p);
      const [seedEnd] = varintEnds(q, 1);
      q[seedEnd] ^= 1;
      return q;
    }), 3],
  ];
  for (const [what, code, status] of cases) {
    const r = nativeRun(['--replay', code]);
    assert.equal(r.status, status, `${what}: ${r.stderr}`);
    const reason = /driftmark: (Not verified: .*)/.exec(r.stderr)?.[1];
    assert.ok(reason, `${what}: the Linux game's line: ${r.stderr}`);
    const { context, page } = await fresh();
    await page.goto(server.url + '#run=' + code + '&speed=max', { waitUntil: 'load' });
    const said = await verdict(page);
    assert.ok(said.startsWith(reason), `${what}: the page says "${said}", not "${reason}"`);
    const s = await page.evaluate(() => window.driftmarkStats);
    assert.equal(s.over, status, what);
    const at = /differs at frame (\d+)/.exec(reason);
    if (at) {
      assert.ok(Number(at[1]) < 5400, `${what}: found out before its end`);
      assert.equal(s.frames, Number(at[1]), `${what}: stopped where it differs`);
      assert.match(said, new RegExp(`stopped at frame ${at[1]}`), what);
    }
    await context.close();
  }
});

test('a run played in the page with the keys gives links that the Linux game verifies', { timeout: 180000 }, async () => {
  const { context, page } = await fresh();
  await page.goto(server.url + '?seed=7&mute=1', { waitUntil: 'load' });
  await until(page, () => window.driftmarkStats.frames > 5);
  assert.ok(await page.$eval('#share-run', (b) => b.hidden), 'nothing to share before a run ends');
  await page.keyboard.down('KeyD');
  await new Promise((r) => setTimeout(r, 300));
  await page.keyboard.up('KeyD');
  // A line through the player standing still ends the run; its link is offered.
  await until(page, () => !document.getElementById('share-run').hidden, undefined, 60000);
  await page.keyboard.press('KeyR');
  await new Promise((r) => setTimeout(r, 300));
  await page.keyboard.press('Escape');
  await until(page, () => window.driftmarkStats.over !== null);
  await until(page, (n) => window.driftmarkWatch?.runs > 1, undefined, 10000);

  const copied = async (id) => {
    await page.click(id);
    await until(page, () => !document.getElementById('run-link').hidden);
    const link = await page.evaluate(() => navigator.clipboard.readText());
    assert.equal(link, await page.$eval('#run-link', (e) => e.value));
    return link;
  };
  const link = await copied('#share-run');
  assert.ok(link.startsWith(server.url + '#run=1.'), link);
  const r = nativeRun(['--replay', link]);
  assert.equal(r.status, 0, r.stderr);
  assert.match(r.stdout, /^Verified: best time [0-9.]+, \d+ frames$/m);
  const frames = Number(/, (\d+) frames/.exec(r.stdout)[1]);
  assert.equal(frames, await page.evaluate(() => window.driftmarkStats.frames));
  const best = await copied('#share-best');
  assert.equal(nativeRun(['--replay', best]).status, 0);
  // The page keeps the run among its last few.
  const kept = await page.evaluate(() => JSON.parse(localStorage.getItem('driftmark-runs')));
  assert.equal(kept[0].code, link.split('#run=')[1]);
  // The link pasted into the page's own address bar (only its hash changes) plays it there.
  await page.evaluate((h) => { location.hash = h; }, link.split('#')[1] + '&speed=max');
  assert.equal(await verdict(page), r.stdout.trim());
  await context.close();
});

test('every control of a watched run works from the keyboard', { timeout: 120000 }, async () => {
  const run = made('keyboard', wandering, 3600);
  const { context, page } = await fresh();
  await page.goto(server.url + '#run=' + run.code, { waitUntil: 'load' });
  await until(page, () => window.driftmarkStats.frames > 10);
  // Tab from the room reaches each control in turn.
  const controls = ['watch-pause', 'watch-step', 'watch-speed-1', 'watch-speed-2', 'watch-speed-4',
    'watch-speed-max', 'watch-play-seed', 'watch-race', 'watch-share'];
  const reached = new Set();
  await page.focus('#canvas');
  for (let i = 0; i < 40 && !controls.every((c) => reached.has(c)); ++i) {
    await page.keyboard.press('Tab');
    reached.add(await page.evaluate(() => document.activeElement.id));
  }
  assert.deepEqual(controls.filter((c) => !reached.has(c)), [], 'controls Tab never reached');

  const frames = () => page.evaluate(() => window.driftmarkStats.frames);
  const press = async (id, key = 'Enter') => {
    await page.focus('#' + id);
    await page.keyboard.press(key);
  };
  // Pause stops the frames; Step runs one, and one more.
  await press('watch-pause');
  await new Promise((r) => setTimeout(r, 200));
  const paused = await frames();
  await new Promise((r) => setTimeout(r, 300));
  assert.equal(await frames(), paused, 'paused');
  await press('watch-step', 'Space');
  await until(page, (n) => window.driftmarkStats.frames === n + 1, paused);
  await press('watch-step');
  await until(page, (n) => window.driftmarkStats.frames === n + 2, paused);
  // A speed plays on at that speed.
  await press('watch-speed-2');
  await until(page, (n) => window.driftmarkStats.frames > n + 30, paused);
  assert.equal(await page.evaluate(() => Module.driftmarkSpeed), 2);
  await press('watch-speed-max');
  assert.equal(await page.evaluate(() => Module.driftmarkSpeed), Infinity);
  // The room's own keys: Space pauses, the full stop steps.
  await page.focus('#canvas');
  await page.keyboard.press('Space');
  assert.equal(await page.evaluate(() => Module.driftmarkSpeed), 0);
  // Share copies the link again.
  await press('watch-share');
  await until(page, () => !document.getElementById('run-link').hidden);
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()),
    server.url + '#run=' + run.code);
  // Play this seed starts the player's own game on the run's seed.
  await press('watch-play-seed');
  await until(page, () => location.search === '?seed=7' && window.driftmarkStats?.frames > 0);
  assert.equal(await page.evaluate(() => window.driftmarkWatch.mode), 'play');
  await context.close();
});
