// The page's CPU in play, with the sound and without (a benchmark, not a test): the page on the
// mobile viewport in headless chromium with its CPU slowed four times, its audio let to run
// without a gesture (the output itself muted), and the time the page's main thread was busy
// over SECONDS of play once the first frame is in, as chromium counts it (its tasks: the frames,
// and the sound's callback, which runs on that thread too). Prints each as milliseconds of the
// main thread a second of play, the median of RUNS.
//   node bench_play_cpu.mjs WEB_DIR [SECONDS [RUNS]]
import { launch, serve } from './lib.mjs';

const dir = process.argv[2];
const seconds = Number(process.argv[3] || 10);
const runs = Number(process.argv[4] || 3);
const server = await serve(dir);
const browser = await launch(['--autoplay-policy=no-user-gesture-required']);

async function busyPerSecond(query) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.setViewport({ width: 390, height: 844, deviceScaleFactor: 3, isMobile: true,
    hasTouch: true });
  const cdp = await page.createCDPSession();
  await cdp.send('Emulation.setCPUThrottlingRate', { rate: 4 });
  await cdp.send('Performance.enable');
  await page.goto(server.url + query, { waitUntil: 'load' });
  await page.waitForFunction(() => window.driftmarkStats.firstFrame !== null,
    { timeout: 60000, polling: 50 });
  await new Promise((ok) => setTimeout(ok, 2000));
  const audio = await page.evaluate(() => window.Module?.SDL2?.audioContext?.state ?? 'none');
  const task = async () => (await cdp.send('Performance.getMetrics')).metrics
    .find((m) => m.name === 'TaskDuration').value;
  const t0 = await task();
  const w0 = Date.now();
  await new Promise((ok) => setTimeout(ok, seconds * 1000));
  const busy = (await task()) - t0;
  const wall = (Date.now() - w0) / 1000;
  await context.close();
  return { ms: (busy * 1000) / wall, audio };
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
for (const [name, query] of [['muted', '?mute=1'], ['sound on', '?']]) {
  const got = [];
  let audio = '';
  for (let i = 0; i < runs; ++i) {
    const r = await busyPerSecond(query + (query === '?' ? '' : '&') + `seed=${i + 1}`);
    got.push(r.ms);
    audio = r.audio;
  }
  console.log(`${name}: main thread busy ${median(got).toFixed(1)} ms a second of play ` +
    `(median of ${runs}, ${seconds} s each, 4x CPU throttling; audio ${audio})`);
}
await browser.close();
await server.close();
