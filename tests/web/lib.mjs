// What the browser test and the benchmark share: the page served on 127.0.0.1 only, Debian's
// chromium started headless, and PNG pictures read back into pixels.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import assert from 'node:assert/strict';
import { after, before } from 'node:test';
import puppeteer from 'puppeteer-core';

const types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css',
  '.wasm': 'application/wasm', '.data': 'application/octet-stream', '.png': 'image/png',
  '.txt': 'text/plain', '.webmanifest': 'application/manifest+json',
};

// Serves the files of `dir` (and nothing outside it) on 127.0.0.1, on a port of the system's,
// under the address's path `prefix` (as a host serves a game from a folder of its own).
export async function serve(dir, { prefix = '/' } = {}) {
  const root = fs.realpathSync(dir);
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    if (!url.pathname.startsWith(prefix)) {
      res.writeHead(404).end();
      return;
    }
    let file = path.join(root, decodeURIComponent(url.pathname.slice(prefix.length - 1)));
    if (url.pathname.endsWith('/'))
      file = path.join(file, 'index.html');
    if (!file.startsWith(root + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, {
      'Content-Type': types[path.extname(file)] || 'application/octet-stream',
      'Cache-Control': 'no-store',
    });
    fs.createReadStream(file).pipe(res);
  });
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  return {
    url: `http://127.0.0.1:${server.address().port}${prefix}`,
    close: () => new Promise((ok) => { server.closeAllConnections(); server.close(ok); }),
  };
}

// Debian's chromium (or $CHROMIUM), headless, with a profile of its own; the flags keep it off
// the network this machine does not have. The sandbox is left on unless running as root.
export async function launch(extraArgs = []) {
  const exe = process.env.CHROMIUM ||
    execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'driftmark-chromium-'));
  const args = ['--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--disable-default-apps', '--mute-audio', ...extraArgs];
  if (process.getuid?.() === 0)
    args.push('--no-sandbox');
  const browser = await puppeteer.launch({
    executablePath: exe, headless: true, userDataDir: profile, args,
    defaultViewport: { width: 1400, height: 900 },
  });
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    fs.rmSync(profile, { recursive: true, force: true });
  };
  return browser;
}

// An 8-bit RGB or RGBA PNG, not interlaced, as {width, height, rgba}.
export function decodePng(buf) {
  if (buf.readUInt32BE(0) !== 0x89504e47)
    throw new Error('not a PNG');
  let off = 8, width = 0, height = 0, type = 0;
  const idat = [];
  while (off < buf.length) {
    const len = buf.readUInt32BE(off);
    const kind = buf.toString('latin1', off + 4, off + 8);
    const data = buf.subarray(off + 8, off + 8 + len);
    if (kind === 'IHDR') {
      width = data.readUInt32BE(0);
      height = data.readUInt32BE(4);
      type = data[9];
      if (data[8] !== 8 || data[12] !== 0 || (type !== 2 && type !== 6))
        throw new Error('an 8-bit RGB(A) PNG, not interlaced, was expected');
    } else if (kind === 'IDAT') {
      idat.push(data);
    }
    off += 12 + len;
  }
  const bpp = type === 6 ? 4 : 3;
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = width * bpp;
  const px = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const f = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; ++x) {
      const a = x >= bpp ? px[y * stride + x - bpp] : 0;
      const b = y > 0 ? px[(y - 1) * stride + x] : 0;
      const c = x >= bpp && y > 0 ? px[(y - 1) * stride + x - bpp] : 0;
      let v = line[x];
      if (f === 1) v += a;
      else if (f === 2) v += b;
      else if (f === 3) v += (a + b) >> 1;
      else if (f === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      px[y * stride + x] = v & 255;
    }
  }
  const rgba = Buffer.alloc(width * height * 4, 255);
  for (let i = 0; i < width * height; ++i)
    for (let k = 0; k < 3; ++k)
      rgba[i * 4 + k] = px[i * bpp + k];
  return { width, height, rgba };
}

// The first pixel where `shown` differs from `picture` scaled up `scale` times by repetition
// (alpha left out), or null when they are equal.
export function firstDifference(picture, shown, scale) {
  if (shown.width !== picture.width * scale || shown.height !== picture.height * scale)
    return { size: `${shown.width}x${shown.height}, not ${picture.width * scale}x${picture.height * scale}` };
  for (let y = 0; y < shown.height; ++y) {
    for (let x = 0; x < shown.width; ++x) {
      const s = (y * shown.width + x) * 4;
      const p = (Math.floor(y / scale) * picture.width + Math.floor(x / scale)) * 4;
      for (let k = 0; k < 3; ++k) {
        if (shown.rgba[s + k] !== picture.rgba[p + k])
          return { x, y, shown: [...shown.rgba.subarray(s, s + 3)],
            native: [...picture.rgba.subarray(p, p + 3)] };
      }
    }
  }
  return null;
}

// What a test file of the page starts from: the built page (DRIFTMARK_WEB_DIR) and the Linux game
// (DRIFTMARK_NATIVE) from the environment, a scratch folder, and for its tests the page served
// and chromium started (`server` and `browser`, set before the first test).
export function pageSuite(name) {
  const suite = { webDir: process.env.DRIFTMARK_WEB_DIR, native: process.env.DRIFTMARK_NATIVE };
  assert.ok(suite.webDir && fs.existsSync(path.join(suite.webDir, 'index.html')),
    'DRIFTMARK_WEB_DIR: the page');
  assert.ok(suite.native && fs.existsSync(suite.native), 'DRIFTMARK_NATIVE: the Linux game');
  suite.tmp = fs.mkdtempSync(path.join(os.tmpdir(), `driftmark-${name}-`));
  before(async () => {
    suite.server = await serve(suite.webDir);
    suite.browser = await launch();
  });
  after(async () => {
    await suite.browser?.close();
    await suite.server?.close();
    fs.rmSync(suite.tmp, { recursive: true, force: true });
  });
  return suite;
}

// Waits, polling, for `fn` (run in the page with `arg`) to be true; at most `timeout` ms.
export const until = (page, fn, arg, timeout = 20000) =>
  page.waitForFunction(fn, { timeout, polling: 50 }, arg);
// Before the page's scripts run: each block that SDL's audio callback fills, as it leaves for the
// speakers (muted by the browser's flag, still rendered), goes into window.driftmarkAudio: when
// it was made, the sum of squares of its first channel and its samples, and the milliseconds
// the callback took (which runs on the page's main thread).
export const listenToTheSound = (page) => page.evaluateOnNewDocument(() => {
  const blocks = window.driftmarkAudio = [];
  const make = AudioContext.prototype.createScriptProcessor;
  const slot = Object.getOwnPropertyDescriptor(ScriptProcessorNode.prototype, 'onaudioprocess');
  AudioContext.prototype.createScriptProcessor = function (...args) {
    const node = make.apply(this, args);
    Object.defineProperty(node, 'onaudioprocess', {
      get: () => slot.get.call(node),
      set: (f) => slot.set.call(node, f && ((e) => {
        const t = performance.now();
        f(e);
        const ms = performance.now() - t;
        const d = e.outputBuffer.getChannelData(0);
        let sum = 0;
        for (const v of d) sum += v * v;
        blocks.push({ t, sum, n: d.length, ms });
      })),
    });
    return node;
  };
});
// Waits for the run in the page to be over, however it ended.
export const over = (page) =>
  until(page, () => window.driftmarkStats.over !== null, undefined, 60000);
// A file of the page game's, as text; null when there is none.
export const readFile = (page, name) => page.evaluate((n) => {
  try {
    return new TextDecoder().decode(Module.FS.readFile(n));
  } catch (e) {
    return null;
  }
}, name);
// A trace's frames, and the player in one of them.
export const trace = (text) => text.trim().split('\n').map((l) => JSON.parse(l));
export const player = (frame) => frame.instances.find((i) => i.object === 'obj_player');
