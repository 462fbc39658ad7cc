// Benchmarks of the page game in headless chromium (figures, not a test): frames a second and
// their spread over a minute at several animation-frame rates (the page's timer-driven ones, and
// the browser's own), CPU time a frame, time to the first frame, and the download's size.
//   node bench.mjs WEB_DIR [SECONDS]     (DRIFTMARK_BENCH_HZ="30 60" to choose the rates)
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { launch, serve } from './lib.mjs';

const dir = process.argv[2];
const seconds = Number(process.argv[3] || 60);
const rates = (process.env.DRIFTMARK_BENCH_HZ || 'browser 30 59.94 60 120 144').split(/\s+/);

function quantile(xs, q) {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.floor(q * s.length))];
}

// Frames a second at speed 60, over the whole run: each freeze after a touch (one frame a
// second) is taken out as its frame and its second, so the figure rests only on the first and the
// last frame's times. The spread: the same in windows of about a second between freezes.
function rates60(times) {
  let freezes = 0;
  const perSecond = [];
  let windowStart = times[0], inWindow = 0;
  for (let i = 1; i < times.length; ++i) {
    if (times[i] - times[i - 1] > 500) {
      freezes += 1;
      windowStart = times[i];
      inWindow = 0;
      continue;
    }
    inWindow += 1;
    if (times[i] - windowStart >= 1000) {
      perSecond.push(inWindow * 1000 / (times[i] - windowStart));
      windowStart = times[i];
      inWindow = 0;
    }
  }
  const span = times[times.length - 1] - times[0] - freezes * 1000;
  return { mean: (times.length - 1 - freezes) * 1000 / span, perSecond, freezes };
}

const server = await serve(dir);
const browser = await launch();
console.log(`| animation frames | frames a second | off 60 | per-second min..max | CPU a frame median / p99 | first frame | late starts |`);
console.log(`| --- | --- | --- | --- | --- | --- | --- |`);
for (const hz of rates) {
  const page = await browser.newPage();
  const query = `?seed=1&mute=1${hz === 'browser' ? '' : `&hz=${hz}`}`;
  await page.goto(server.url + query, { waitUntil: 'load' });
  await page.waitForFunction(() => window.driftmarkStats.frames > 0, { timeout: 30000 });
  await new Promise((r) => setTimeout(r, seconds * 1000));
  const s = await page.evaluate(() => {
    const st = window.driftmarkStats;
    return { times: st.frameTimes, cpu: st.cpuMs, first: st.firstFrame, late: st.lateStarts };
  });
  await page.close();
  const r = rates60(s.times.slice(1));
  const off = (r.mean / 60 - 1) * 100;
  console.log(`| ${hz === 'browser' ? "the browser's own" : hz + ' Hz (timer)'} | ${r.mean.toFixed(3)} | ` +
    `${off >= 0 ? '+' : ''}${off.toFixed(3)} % | ${Math.min(...r.perSecond).toFixed(2)}..` +
    `${Math.max(...r.perSecond).toFixed(2)} | ${quantile(s.cpu, 0.5).toFixed(2)} / ` +
    `${quantile(s.cpu, 0.99).toFixed(2)} ms | ${s.first.toFixed(0)} ms | ${s.late} |`);
}
await browser.close();
await server.close();

let raw = 0, gz = 0;
const sizes = [];
for (const f of ['driftmark.wasm', 'driftmark.js', 'driftmark.data', 'index.html', 'page.js', 'page.css']) {
  const b = fs.readFileSync(path.join(dir, f));
  const g = zlib.gzipSync(b, { level: 9 }).length;
  raw += b.length;
  gz += g;
  sizes.push(`${f} ${b.length} (${g} gzipped)`);
}
console.log(`\nDownload: ${sizes.join(', ')}; in all ${raw} bytes, ${gz} gzipped`);
