// What the browser tests and the benchmark share: the system's Chromium through playwright-core,
// marquee's own commands, and readers for what they write (PNG, WAV).
import { execFileSync } from 'node:child_process';
import { createRequire } from 'node:module';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

export function loadPlaywright() {
  const require = createRequire(path.join(root, 'package.json'));
  try {
    return require('playwright-core');
  } catch (e) {
    throw new Error(`playwright-core is not installed in ${root}/node_modules: run \`make setup\` ` +
      '(it runs `npm ci` from the lock file)');
  }
}

export function findChromium() {
  for (const dir of (process.env.PATH || '').split(':')) {
    for (const name of ['chromium', 'chromium-browser']) {
      const p = path.join(dir, name);
      try {
        fs.accessSync(p, fs.constants.X_OK);
        return p;
      } catch {}
    }
  }
  throw new Error('no chromium on PATH: run `make setup` (Debian package chromium)');
}

// One headless Chromium that reaches no network: the flags keep it from trying hosts a
// closed network refuses. playwright-core gives it a fresh profile of its own, and it gets a
// home of its own too (for its crash reports and the desktop's settings), removed with it,
// and no font folders (what is compared is the player's canvas, not the system's fonts).
// `fontconfig`: another fontconfig file than the one with no fonts, for a page that draws
// form controls (Chromium cannot draw them with no font at all).
export async function launchChromium({ fontconfig } = {}) {
  const { chromium } = loadPlaywright();
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'marquee-chromium-'));
  let browser;
  try {
    browser = await chromium.launch({
      executablePath: findChromium(),
      headless: true,
      env: { ...process.env, HOME: home, FONTCONFIG_FILE: fontconfig || path.join(root, 'tests/support/no-fonts.conf') },
      // The sandbox needs a user that is not root; as root Chromium runs without it.
      chromiumSandbox: process.getuid() !== 0,
      args: ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
        '--disable-component-update', '--disable-sync', '--autoplay-policy=user-gesture-required'],
    });
  } catch (e) {
    fs.rmSync(home, { recursive: true, force: true });
    // A user's Chromium sandboxes itself in user namespaces, which a chroot or a container may
    // not give; its setuid helper cannot stand in under make test's tracer either.
    if (process.getuid() !== 0 && /sandbox/i.test(e.message)) {
      throw new Error('Chromium cannot start its sandbox for this user here: the kernel gives ' +
        'no user namespaces (as in a chroot or some containers). Run the browser tests where ' +
        'user namespaces are allowed, or as root, where Chromium runs without a sandbox.\n' +
        e.message);
    }
    throw e;
  }
  browser.on('disconnected', () => fs.rmSync(home, { recursive: true, force: true }));
  return browser;
}

// The built-in show unpacked into at('base'), manifests of it that change one thing each, and
// one-file pages packed from them: what the page tests make their cases from.
export function showPages(binary, at) {
  marquee(binary, ['unpack', '-o', at('base')]);
  const baseManifest = fs.readFileSync(at('base', 'show.toml'), 'utf8');
  const variant = (name, fields) => {
    const file = at('base', `${name}.toml`);
    fs.writeFileSync(file, `${fields}\n${baseManifest}`);
    return file;
  };
  const pack = (show, name, extra = []) => {
    const out = at(`${name}.html`);
    marquee(binary, ['pack', ...(show ? [show] : []), '--web', '-o', out, ...extra]);
    return out;
  };
  return { baseManifest, variant, pack };
}

export function marquee(binary, args) {
  return execFileSync(binary, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
}

// A PNG as marquee and Chromium write them (not interlaced): 8-bit RGB or RGBA, or indexed at
// 1, 2, 4 or 8 bits a pixel (marquee's refresh captures), as RGB.
export function readPng(file) {
  const data = typeof file === 'string' ? fs.readFileSync(file) : file;
  let at = 8;
  let width = 0, height = 0, type = 0, depth = 8;
  let palette = null;
  const idat = [];
  while (at < data.length) {
    const n = data.readUInt32BE(at);
    const kind = data.toString('latin1', at + 4, at + 8);
    if (kind === 'IHDR') {
      width = data.readUInt32BE(at + 8);
      height = data.readUInt32BE(at + 12);
      depth = data[at + 16];
      type = data[at + 17];
      const ok = type === 3 ? [1, 2, 4, 8].includes(depth) : (type === 2 || type === 6) && depth === 8;
      if (!ok || data[at + 20] !== 0) {
        throw new Error('readPng: only 8-bit RGB/RGBA or indexed, without interlace');
      }
    } else if (kind === 'PLTE') {
      palette = data.subarray(at + 8, at + 8 + n);
    } else if (kind === 'IDAT') {
      idat.push(data.subarray(at + 8, at + 8 + n));
    }
    at += 12 + n;
  }
  const bpp = type === 6 ? 4 : type === 2 ? 3 : 1;  // bytes a pixel for the filters (at least 1)
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = type === 3 ? Math.ceil((width * depth) / 8) : width * bpp;
  const pixels = new Uint8Array(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    const out = pixels.subarray(y * stride, (y + 1) * stride);
    const up = y > 0 ? pixels.subarray((y - 1) * stride, y * stride) : new Uint8Array(stride);
    for (let x = 0; x < stride; x++) {
      const a = x >= bpp ? out[x - bpp] : 0;
      const b = up[x];
      const c = x >= bpp ? up[x - bpp] : 0;
      let v = line[x];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c;
        const pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      out[x] = v & 255;
    }
  }
  const rgb = new Uint8Array(width * height * 3);
  if (type === 3) {
    const perByte = 8 / depth, mask = (1 << depth) - 1;
    for (let y = 0; y < height; y++) {
      for (let x = 0; x < width; x++) {
        const byte = pixels[y * stride + Math.floor(x / perByte)];
        const index = (byte >> ((perByte - 1 - (x % perByte)) * depth)) & mask;
        rgb.set(palette.subarray(index * 3, index * 3 + 3), (y * width + x) * 3);
      }
    }
    return { width, height, rgb };
  }
  if (bpp === 3) return { width, height, rgb: pixels };
  for (let i = 0, j = 0; i < pixels.length; i += 4, j += 3) {
    rgb[j] = pixels[i];
    rgb[j + 1] = pixels[i + 1];
    rgb[j + 2] = pixels[i + 2];
  }
  return { width, height, rgb };
}

// The page's digest of a refresh: FNV-1a over its RGB bytes taken as little-endian words.
export function digest(rgb) {
  const words = new Uint32Array(rgb.buffer, rgb.byteOffset, rgb.length >> 2);
  let h = 0x811c9dc5;
  for (let i = 0; i < words.length; i++) h = Math.imul(h ^ words[i], 0x01000193);
  return h >>> 0;
}

// A 16-bit mono WAV's samples.
export function readWav(file) {
  const data = fs.readFileSync(file);
  let at = 12;
  while (at < data.length) {
    const kind = data.toString('latin1', at, at + 4);
    const n = data.readUInt32LE(at + 4);
    if (kind === 'data') {
      const bytes = data.subarray(at + 8, at + 8 + n);
      return new Int16Array(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.length));
    }
    at += 8 + n + (n & 1);
  }
  throw new Error(`${file}: no data chunk`);
}
