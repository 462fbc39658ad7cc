// The page installed and offline, and the web zip as a host serves it: the manifest and its
// icons, play with the network off after one visit, a new version at the next visit, and the
// zip played from a folder of a host's site in a frame.
//   node --test offline_test.mjs   with DRIFTMARK_WEB_DIR and DRIFTMARK_NATIVE, as browser_test.mjs,
//   and DRIFTMARK_ZIP_DIR, the web zip unpacked (its case is skipped without it).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { decodePng, pageSuite, serve, until } from './lib.mjs';

const suite = pageSuite('offline');
const zipDir = process.env.DRIFTMARK_ZIP_DIR || '';
const running = (page) => until(page, () => window.driftmarkStats?.frames > 5);
// The page's worker in charge, its files kept.
const installed = (page) => until(page, async () => {
  const r = await window.driftmarkOffline;
  return r?.active?.state === 'activated' && navigator.serviceWorker.controller !== null;
}, undefined, 30000);

test('the manifest names the game, its icons made at 192 and 512 pixels, and how it shows', async () => {
  const dir = suite.webDir;
  const manifest = JSON.parse(fs.readFileSync(path.join(dir, 'manifest.webmanifest'), 'utf8'));
  assert.equal(manifest.name, 'Driftmark');
  for (const key of ['display', 'orientation', 'theme_color', 'start_url'])
    assert.ok(manifest[key], key);
  const sizes = manifest.icons.map((icon) => {
    const png = decodePng(fs.readFileSync(path.join(dir, icon.src)));
    assert.equal(icon.sizes, `${png.width}x${png.height}`, icon.src);
    return png.width;
  });
  assert.deepEqual(sizes, [192, 512]);
  const html = fs.readFileSync(path.join(dir, 'index.html'), 'utf8');
  assert.match(html, /<link rel="manifest" href="manifest.webmanifest">/);
});

test('after one visit the page plays with the network off, and a new version comes at the next visit', { timeout: 120000 }, async () => {
  // A copy of the page, which the test then publishes again changed.
  const dir = fs.mkdtempSync(path.join(suite.tmp, 'site-'));
  fs.cpSync(suite.webDir, dir, { recursive: true });
  const site = await serve(dir, { prefix: '/games/driftmark/' });
  const context = await suite.browser.createBrowserContext();
  try {
    const page = await context.newPage();
    page.on('pageerror', (e) => console.error('page error:', e.message));
    await page.goto(site.url + '?mute=1', { waitUntil: 'load' });
    await running(page);
    await installed(page);
    const first = await page.evaluate(() => caches.keys());
    assert.equal(first.length, 1);

    await page.setOfflineMode(true);
    await page.goto(site.url + '?mute=1&seed=3', { waitUntil: 'load' });
    await running(page);
    assert.deepEqual((await page.evaluate(() => window.driftmarkStats)).errors, []);
    await page.setOfflineMode(false);

    // A new version published: the next visit plays it, and the old files' cache goes.
    const css = path.join(dir, 'page.css'), sw = path.join(dir, 'sw.js');
    fs.appendFileSync(css, '\n#game { outline: 1px solid rgb(1, 2, 3); }\n');
    fs.writeFileSync(sw, fs.readFileSync(sw, 'utf8').replace(/const version = '[^']*'/,
      'const version = \'the next one\''));
    await page.goto(site.url + '?mute=1', { waitUntil: 'load' });
    await running(page);
    assert.equal(await page.$eval('#game', (e) => getComputedStyle(e).outlineColor), 'rgb(1, 2, 3)');
    await until(page, (old) => caches.keys().then((k) => k.length === 1 && k[0] !== old), first[0]);
    // And that version plays offline too.
    await page.setOfflineMode(true);
    await page.reload({ waitUntil: 'load' });
    await running(page);
    assert.equal(await page.$eval('#game', (e) => getComputedStyle(e).outlineColor), 'rgb(1, 2, 3)');
  } finally {
    await context.close();
    await site.close();
  }
});

test('the web zip plays from a folder of a host\'s site, in a frame that may go full screen', { skip: !zipDir && 'no DRIFTMARK_ZIP_DIR', timeout: 90000 }, async () => {
  const site = await serve(zipDir, { prefix: '/html/12345/' });
  const context = await suite.browser.createBrowserContext();
  try {
    const page = await context.newPage();
    page.on('pageerror', (e) => console.error('page error:', e.message));
    await page.setViewport({ width: 900, height: 600 });
    await page.setContent(`<body style="margin:0"><iframe src="${site.url}index.html?mute=1"
      width="640" height="360" style="border:0" allow="fullscreen; gamepad; autoplay"
      allowfullscreen></iframe></body>`, { waitUntil: 'load' });
    const frame = await (await page.$('iframe')).contentFrame();
    await running(frame);
    assert.equal(await frame.evaluate(() => document.fullscreenEnabled), true);
    const r = await frame.$eval('#canvas', (c) => c.getBoundingClientRect().toJSON());
    assert.deepEqual([r.x, r.y, r.width, r.height], [0, 0, 640, 360]);
    await frame.click('#fullscreen-button');
    await until(frame, () => document.fullscreenElement?.id === 'game');
  } finally {
    await context.close();
    await site.close();
  }
});
