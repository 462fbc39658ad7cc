// How fast a watched run plays at each of the page's speeds, in Debian's chromium, headless: a
// run made natively (seed 7, no keys, ten minutes, so lines touch the still player every few
// seconds), its frames a second outside the freezes after a touch, the frames an animation frame
// runs (the median), and the whole frame's CPU time (the median).
//   node tests/web/watch_bench.mjs WEB_DIR NATIVE_GAME [SECONDS]   (SECONDS a speed, default 5)
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { launch, serve } from './lib.mjs';

const [webDir, native, secondsArg] = process.argv.slice(2);
if (!webDir || !native) {
  console.error('usage: node watch_bench.mjs WEB_DIR NATIVE_GAME [SECONDS]');
  process.exit(2);
}
const seconds = Number(secondsArg || 5);
const file = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'driftmark-watch-bench-')), 'code');
const made = spawnSync(native, ['--headless', '--seed', '7', '--frames', '36000', '--share', file],
  { encoding: 'utf8' });
if (made.status !== 0) {
  console.error(made.stderr);
  process.exit(1);
}
const code = fs.readFileSync(file, 'utf8').trim();
const median = (xs) => [...xs].sort((a, b) => a - b)[xs.length >> 1];

const server = await serve(webDir);
const browser = await launch();
console.log('| speed | frames a second outside freezes | frames an animation frame | CPU a frame |');
console.log('| --- | --- | --- | --- |');
for (const speed of ['1', '2', '4', 'max']) {
  const page = await browser.newPage();
  await page.goto(`${server.url}#run=${code}&speed=${speed}&mute=1`, { waitUntil: 'load' });
  await page.waitForFunction(() => window.driftmarkStats.frames > 30, { timeout: 30000 });
  const from = await page.evaluate(() => performance.now());
  await new Promise((r) => setTimeout(r, seconds * 1000));
  const s = await page.evaluate(() => window.driftmarkStats);
  const at = s.frameTimes.findIndex((t) => t >= from);
  let frames = 0, span = 0;
  for (let i = at + 1; i < s.frameTimes.length; ++i) {
    const gap = s.frameTimes[i] - s.frameTimes[i - 1];
    if (gap < 100) {
      frames += 1;
      span += gap;
    }
  }
  const ran = s.perAnimationFrame.slice(-300).filter((n) => n > 0);
  console.log(`| ${speed} | ${(frames * 1000 / span).toFixed(1)} | ${median(ran)} | ` +
    `${median(s.cpuMs.slice(at)).toFixed(2)} ms |`);
  await page.close();
}
await browser.close();
await server.close();
fs.rmSync(path.dirname(file), { recursive: true, force: true });
