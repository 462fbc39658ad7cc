// The page with its board, in Debian's chromium: served by driftmark-board (the Linux build's,
// beside DRIFTMARK_NATIVE), a game gets a token and plays its seed; after a run, "Submit to the
// board" sends the run, the board plays it again and shows the row, its name as text, and the
// row's link watches the run. Served by a host without a board, the page plays alone.
//   node --test board_test.mjs   with DRIFTMARK_WEB_DIR and DRIFTMARK_NATIVE, as browser_test.mjs.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { pageSuite, until } from './lib.mjs';

const suite = pageSuite('board');
const boardExe = path.join(path.dirname(suite.native), 'driftmark-board');
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
let board = null;

// driftmark-board serving the page, on SQLite in the test's folder; its address once it listens.
before(async () => {
  assert.ok(fs.existsSync(boardExe), `${boardExe}: the board, built beside the game`);
  board = spawn(boardExe, ['--web', suite.webDir, '--db', path.join(suite.tmp, 'board.sqlite'),
    '--secret', path.join(suite.tmp, 'secret'), '--listen', '127.0.0.1:0'],
  { stdio: ['ignore', 'pipe', 'inherit'] });
  board.url = await new Promise((ok, no) => {
    let said = '';
    const timer = setTimeout(() => no(new Error('the board did not listen: ' + said)), 20000);
    board.stdout.on('data', (d) => {
      said += d;
      const m = said.match(/listening on (http:\/\/127\.0\.0\.1:\d+\/)/);
      if (m) {
        clearTimeout(timer);
        ok(m[1]);
      }
    });
  });
});
after(() => board?.kill());

async function open(url) {
  const context = await suite.browser.createBrowserContext();
  const page = await context.newPage();
  page.on('pageerror', (e) => console.error('page error:', e.message));
  await page.goto(url, { waitUntil: 'load' });
  page.closeAll = () => context.close();
  return page;
}

test('a run submitted from the page is played again, shown by name and watched by its link', { timeout: 120000 }, async () => {
  const page = await open(board.url + '?mute=1');
  await until(page, () => window.driftmarkStats.frames > 5);
  const args = await page.evaluate(() => window.Module.arguments);
  assert.ok(args.includes('--seed') && args.includes('--share'), `the token's seed: ${args}`);
  // A run of a second or so, ended by R: the game writes its code.
  await sleep(1500);
  await page.keyboard.press('KeyR');
  await until(page, () => !document.getElementById('board-submit').hidden);
  const name = '<b>Zoë</b> & co';
  await page.click('#board-button');
  await page.type('#board-name', name);
  await page.click('#board-submit-here');
  await until(page, () => document.getElementById('board-status').textContent.startsWith('Verified'));
  await until(page, () => document.querySelector('#board-rows li.mine a') !== null);
  const row = await page.evaluate(() => {
    const a = document.querySelector('#board-rows li.mine a');
    return { text: a.textContent, href: a.getAttribute('href'),
      markup: document.querySelectorAll('#board-rows b').length,
      rank: document.getElementById('board-rank').textContent };
  });
  assert.ok(row.text.includes(name), row.text);
  assert.equal(row.markup, 0, 'a name is never markup');
  assert.match(row.rank, /Your rank: 1 of 1/);
  assert.match(row.href, /#run=[0-9A-Za-z_.-]+$/);
  // The row's link watches the run: the page again, at the run's address.
  await page.click('#board-rows li.mine a');
  await until(page, () => location.hash.startsWith('#run=') && window.driftmarkStats?.frames > 0);
  if (fs.existsSync(path.join(suite.webDir, 'watch.js')))
    await until(page, () => document.body.innerText.includes('Verified'), undefined, 60000);
  await page.closeAll();
});

test('from a host without a board the page plays alone', { timeout: 60000 }, async () => {
  const page = await open(suite.server.url + '?mute=1');
  await until(page, () => window.driftmarkStats.frames > 5);
  const state = await page.evaluate(() => ({ args: window.Module.arguments,
    button: document.getElementById('board-button').hidden }));
  assert.ok(!state.args.includes('--seed'), `${state.args}`);
  assert.ok(state.button, 'no board to show');
  await page.closeAll();
});
