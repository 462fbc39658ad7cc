// The time to the first frame on a phone-class CPU (a benchmark, not a test): the page on the
// mobile viewport (390x844, touch, a device pixel ratio of 3) in headless chromium with its CPU
// slowed four times, from the navigation's start to the game's first frame, in a fresh browser
// context each time (nothing cached, so the files come over the loopback) and again with the
// page's files already kept by its service worker. Prints the median and the slowest of RUNS.
// Given several builds' pages, it loads them in turns, a run of each after the other, so that a
// shared machine's changing load weighs on them alike.
//   node bench_first_frame.mjs WEB_DIR... [RUNS]     (DRIFTMARK_BENCH_MUTE=1: without the sound)
import { launch, serve } from './lib.mjs';

const args = process.argv.slice(2);
const runs = /^\d+$/.test(args.at(-1)) && args.length > 1 ? Number(args.pop()) : 7;
const dirs = args;
// With the sound (as a player has it: the mixer opens and decodes the sounds), or ?mute=1.
const query = process.env.DRIFTMARK_BENCH_MUTE ? '?mute=1' : '?';
const servers = await Promise.all(dirs.map((dir) => serve(dir)));
const browser = await launch();

async function firstFrame(page, url) {
  await page.goto(url, { waitUntil: 'load' });
  await page.waitForFunction(() => window.driftmarkStats.firstFrame !== null,
    { timeout: 60000, polling: 20 });
  return page.evaluate(() => window.driftmarkStats.firstFrame);
}

const times = dirs.map(() => ({ cold: [], warm: [] }));
for (let i = 0; i < runs; ++i) {
  for (const [k, server] of servers.entries()) {
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    await page.setViewport({ width: 390, height: 844, deviceScaleFactor: 3, isMobile: true,
      hasTouch: true });
    const cdp = await page.createCDPSession();
    await cdp.send('Emulation.setCPUThrottlingRate', { rate: 4 });
    times[k].cold.push(await firstFrame(page, server.url + query));
    await page.evaluate(() => window.driftmarkOffline);
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null,
      { timeout: 30000 });
    times[k].warm.push(await firstFrame(page, server.url + query + '&seed=2'));
    await context.close();
  }
}
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const show = (xs) => `median ${median(xs).toFixed(0)} ms, slowest ${Math.max(...xs).toFixed(0)} ms`;
for (const [k, dir] of dirs.entries()) {
  console.log(`${dirs.length > 1 ? dir + ': ' : ''}first frame, 4x CPU throttling, 390x844: ` +
    `first visit ${show(times[k].cold)}; next visit ${show(times[k].warm)} (${runs} runs)`);
}
await browser.close();
for (const server of servers)
  await server.close();
