// The sound's CPU in play (a benchmark, not a test): the page on the mobile viewport in headless
// chromium with its CPU slowed four times and its audio let to run without a gesture (the output
// itself muted). Over SECONDS of play once the first frame is in, the time SDL's audio callback
// takes (the mixer: the music decoded as it streams, the chunks mixed), which runs on the page's
// main thread, and the time that thread is busy in all as chromium counts it (the frames, the
// page, the callback), with the sound and muted. Each as milliseconds a second of play, the
// median of RUNS; and, from the same loads, the time from the first frame to the second, as
// which the sound opens (its device woken, its sounds loaded).
//   node bench_play_cpu.mjs WEB_DIR [SECONDS [RUNS]]
import { launch, listenToTheSound, serve } from './lib.mjs';

const dir = process.argv[2];
const seconds = Number(process.argv[3] || 10);
const runs = Number(process.argv[4] || 3);
const server = await serve(dir);
const browser = await launch(['--autoplay-policy=no-user-gesture-required']);

async function play(query) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.setViewport({ width: 390, height: 844, deviceScaleFactor: 3, isMobile: true,
    hasTouch: true });
  await listenToTheSound(page);
  const cdp = await page.createCDPSession();
  await cdp.send('Emulation.setCPUThrottlingRate', { rate: 4 });
  await cdp.send('Performance.enable');
  await page.goto(server.url + query, { waitUntil: 'load' });
  await page.waitForFunction(() => window.driftmarkStats.firstFrame !== null,
    { timeout: 60000, polling: 50 });
  await new Promise((ok) => setTimeout(ok, 2000));
  const second = await page.evaluate(() => window.driftmarkStats.frameTimes[1] -
    window.driftmarkStats.frameTimes[0]);
  const sample = async () => ({
    task: (await cdp.send('Performance.getMetrics')).metrics
      .find((m) => m.name === 'TaskDuration').value * 1000,
    audio: await page.evaluate(() => window.driftmarkAudio.reduce((a, b) => a + b.ms, 0)),
    wall: Date.now(),
  });
  const a = await sample();
  await new Promise((ok) => setTimeout(ok, seconds * 1000));
  const b = await sample();
  await context.close();
  const s = (b.wall - a.wall) / 1000;
  return { busy: (b.task - a.task) / s, audio: (b.audio - a.audio) / s, second };
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
for (const [name, query] of [['muted', '?mute=1&'], ['sound on', '?']]) {
  const got = [];
  for (let i = 0; i < runs; ++i)
    got.push(await play(`${query}seed=${i + 1}`));
  console.log(`${name}: the audio callback ${median(got.map((r) => r.audio)).toFixed(1)} ms, ` +
    `the main thread ${median(got.map((r) => r.busy)).toFixed(0)} ms, a second of play; ` +
    `the first frame to the second ${median(got.map((r) => r.second)).toFixed(0)} ms ` +
    `(median of ${runs}, ${seconds} s each, 4x CPU throttling)`);
}
await browser.close();
await server.close();
