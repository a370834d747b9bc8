// The page `marquee pack --web` writes, in a real browser (the system's Chromium, started once
// for every test here): its deterministic mode against `marquee render`, the live page from
// file://, the sound gesture, the keys, and damaged pages.
//   node page_test.mjs MARQUEE WORKDIR
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { digest, launchChromium, marquee, readPng, readWav, showPages } from './support.mjs';

const [binary, work] = process.argv.slice(2);
if (!binary || !work) throw new Error('usage: node page_test.mjs MARQUEE WORKDIR');
fs.rmSync(work, { recursive: true, force: true });
fs.mkdirSync(work, { recursive: true });
const at = (...parts) => path.join(work, ...parts);

let browser;
before(async () => {
  browser = await launchChromium();
});
after(async () => {
  await browser?.close();
});

// The built-in show's files, and manifests that change one thing each.
const { variant, pack } = showPages(binary, at);
const builtinPage = pack('', 'builtin');
// Straight into the frame loop, where the show reads the keyboard at every frame.
const quickPage = pack(variant('quick', 'openTransition = 0'), 'quick');

// Every refresh of `marquee render --capture refreshes` as digests; the pixels of `keep`.
function nativeRefreshes(show, frames, name, extra = []) {
  const dir = at(`${name}-refreshes`);
  const out = marquee(binary, ['render', ...(show ? [show] : []), '--frames', String(frames),
    '--start-ticks', '0', '--capture', 'refreshes', '--png', dir, ...extra]);
  const files = fs.readdirSync(dir).filter((f) => f.startsWith('refresh-')).sort();
  const refreshes = files.map((f) => {
    const png = readPng(path.join(dir, f));
    return { digest: digest(png.rgb), size: `${png.width}x${png.height}`, png };
  });
  return { summary: out, refreshes, dir };
}

async function openPage(file, hash = '', options = {}) {
  const page = await browser.newPage({ viewport: options.viewport || { width: 640, height: 480 } });
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(`file://${file}${options.query || ''}${hash}`);
  return { page, errors };
}

// Typed arrays leave the page as base64: far cheaper than as JSON numbers.
const base64InPage = `(a) => {
  const bytes = new Uint8Array(a.buffer, a.byteOffset, a.byteLength);
  let s = '';
  for (let i = 0; i < bytes.length; i += 0x8000) {
    s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
  }
  return btoa(s);
}`;
const fromBase64 = (text, Type) => {
  const bytes = Buffer.from(text, 'base64');
  return new Type(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.length));
};

async function runVirtual(file, frames, keep) {
  const { page, errors } = await openPage(file, `#virtual&frames=${frames}&keep=${keep.join(',')}`);
  await page.waitForFunction(() => ['done', 'error'].includes(window.marquee?.state), null,
    { timeout: 120000 });
  const result = await page.evaluate(([kept, b64]) => {
    const toBase64 = eval(b64);
    return {
      state: marquee.state,
      error: marquee.error,
      exitCode: marquee.exitCode,
      digests: marquee.digests,
      sizes: marquee.sizes,
      kept: Object.fromEntries(kept.map((k) => [k, toBase64(marquee.kept[k] || new Uint8Array())])),
      samples: toBase64(marquee.samples),
      played: toBase64(marquee.played),
    };
  }, [keep, base64InPage]);
  await page.close();
  assert.deepEqual(errors, []);
  for (const k of keep) result.kept[k] = fromBase64(result.kept[k], Uint8Array);
  result.samples = fromBase64(result.samples, Int16Array);
  result.played = fromBase64(result.played, Float32Array);
  return result;
}

function firstDifference(a, b) {
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return i;
  return -1;
}

describe('#virtual gives the refreshes of marquee render --capture refreshes', () => {
  const cases = [
    { name: 'built-in', show: '', frames: 350 },
    { name: 'text fade-out', fields: 'textEffect = 1', frames: 12 },
    { name: 'font slide right', fields: 'textEffect = 2', frames: 12 },
    { name: 'font slide left', fields: 'textEffect = 3', frames: 12 },
    { name: 'closing by transition 4', fields: 'closeTransition = 4', frames: 12 },
  ];
  for (const c of cases) {
    test(c.name, async () => {
      const id = c.name.replace(/\W+/g, '-');
      const show = c.fields ? variant(id, c.fields) : '';
      const native = nativeRefreshes(show, c.frames, id);
      const n = native.refreshes.length;
      const keep = [1, Math.ceil(n / 3), Math.ceil((2 * n) / 3), n];
      const web = await runVirtual(show ? pack(show, id) : builtinPage, c.frames, keep);
      assert.equal(web.state, 'done', web.error);
      assert.equal(web.exitCode, 0);
      assert.equal(web.digests.length, n, 'the same number of refreshes');
      for (let i = 0; i < n; i++) {
        const r = native.refreshes[i];
        assert.equal(web.sizes[i], r.size, `refresh ${i + 1}: the same mode`);
        assert.equal(web.digests[i], r.digest, `refresh ${i + 1}: the same pixels`);
      }
      for (const k of keep) {
        const expected = native.refreshes[k - 1].png.rgb;
        const got = web.kept[k];
        assert.equal(got.length, expected.length);
        const d = firstDifference(got, expected);
        assert.equal(d, -1, `refresh ${k}: byte ${d} differs`);
      }
    });
  }
});

describe('sound', () => {
  test('the page synthesises and plays what marquee render --wav writes', async () => {
    const wavFile = at('builtin.wav');
    const out = marquee(binary, ['render', '--start-ticks', '0', '--from', '0', '--wav', wavFile]);
    const wav = readWav(wavFile);
    const { samples, played, error } = await runVirtual(builtinPage, 350, []);
    assert.equal(error, '');
    assert.equal(played.length, samples.length);
    assert.ok(wav.some((s) => s !== 0), 'the stretch holds sound');

    // The WAV starts at the end of the first refresh, the page's samples at virtual time 0.
    // The WAV's last frame comes after the closing, where the recorder stops listening to the
    // speaker and holds its tone; the page plays on through the shutdown. Up to there the
    // same synthesis on the same events gives the same integers: no tolerance.
    const compared = wav.subarray(0, wav.length - Math.ceil(48000 / 70.086));
    const from = Number(/from ([0-9.]+) s/.exec(out)[1]);
    const guess = Math.round(from * 48000);
    let offset = -1;
    for (let o = Math.max(0, guess - 100); o <= guess + 100 && offset < 0; o++) {
      if (firstDifference(compared, samples.subarray(o, o + compared.length)) === -1) offset = o;
    }
    assert.ok(offset >= 0, 'the WAV holds the page\'s samples from the first refresh on');
    // The audio thread plays each sample as the float it stands for, which holds every 16-bit
    // value exactly: only the rounding back to 16 bits may differ, by one step.
    let worst = 0;
    for (let i = 0; i < compared.length; i++) {
      worst = Math.max(worst, Math.abs(Math.round(played[offset + i] * 32768) - compared[i]));
    }
    assert.ok(worst <= 1, `played sound within one step of the WAV (worst ${worst})`);
  });
});

// The picture at the centre of each monitor pixel, from a screenshot of the page: the sharp
// scaler keeps those unblended wherever a pixel is at least two screen pixels wide.
function centres(shot, box, width, height) {
  const rgb = new Uint8Array(width * height * 3);
  for (let y = 0; y < height; y++) {
    const sy = Math.floor(box.y + ((y + 0.5) * box.height) / height);
    for (let x = 0; x < width; x++) {
      const sx = Math.floor(box.x + ((x + 0.5) * box.width) / width);
      const from = (sy * shot.width + sx) * 3;
      rgb.set(shot.rgb.subarray(from, from + 3), (y * width + x) * 3);
    }
  }
  return rgb;
}

// A screenshot of the live page, which is some refresh of the native run: found by the
// digest of the picture at the monitor pixels' centres.
async function screenshotRefresh(page, native) {
  const size = await page.evaluate(() => marquee.size);
  const shot = readPng(await page.screenshot());
  const box = await page.evaluate(() => {
    const r = document.getElementById('monitor').getBoundingClientRect();
    return { x: r.x, y: r.y, width: r.width, height: r.height };
  });
  const [width, height] = size.split('x').map(Number);
  const d = digest(centres(shot, box, width, height));
  const k = native.refreshes.findIndex((r) => r.size === size && r.digest === d);
  assert.ok(k >= 0, `the ${size} screenshot is a refresh of marquee render`);
  return { refresh: k + 1, shot, box, size };
}

describe('the live page', () => {
  test('opens from file:// and shows the DOS prompt, then the show, sharp at 4:3', async () => {
    // A DOS screen of its own and the fade-out: the prompt stays up for a second.
    fs.writeFileSync(at('screen.ans'), '\x1b[2J\x1b[1;33mC:\\SHOWS>\x1b[0m marquee\r\n');
    const show = variant('live', 'textEffect = 1\ntitle = "Live <b>show</b> & co"');
    const screen = ['--text-screen', at('screen.ans')];
    const native = nativeRefreshes(show, 120, 'live', screen);
    const { page, errors } = await openPage(pack(show, 'live', screen), '#ticks=0',
      { viewport: { width: 1700, height: 1200 }, query: '?mute' });
    await page.waitForFunction(() => window.marquee?.presented >= 1, null, { timeout: 20000 });
    const prompt = await screenshotRefresh(page, native);
    assert.equal(prompt.size, '720x400', 'the DOS prompt in text mode');
    assert.deepEqual(prompt.box, { x: 50, y: 0, width: 1600, height: 1200 });
    // Black bars beside the 4:3 picture.
    for (const x of [0, 49, 1650, 1699]) {
      const i = (600 * prompt.shot.width + x) * 3;
      assert.deepEqual(Array.from(prompt.shot.rgb.subarray(i, i + 3)), [0, 0, 0]);
    }
    await page.waitForFunction(() => marquee.size === '320x200' && marquee.presented >= 100, null,
      { timeout: 20000 });
    const shown = await screenshotRefresh(page, native);
    assert.equal(shown.size, '320x200', 'the show in mode 13h');
    assert.equal(await page.title(), 'Live <b>show</b> & co');
    assert.equal(await page.getAttribute('#monitor', 'aria-label'), 'Live <b>show</b> & co');
    await page.close();
    assert.deepEqual(errors, []);
  });

  test('redraws only the rows that changed, and they add up to the whole picture', async () => {
    const { page, errors } = await openPage(builtinPage, '', { query: '?mute' });
    // Past the opening, into the frame loop, where a picture changes a few bands of rows.
    await page.waitForFunction(() => window.marquee?.presented >= 200, null, { timeout: 30000 });
    const from = await page.evaluate(() => [marquee.presented, marquee.rowsPresented]);
    await page.waitForFunction((n) => marquee.presented >= n + 100, from[0], { timeout: 30000 });
    // In one turn of the page, so that no picture comes between the two reads.
    const r = await page.evaluate(([presented, rowsPresented]) => {
      const c = document.getElementById('monitor');
      const g = c.getContext('2d');
      const read = () => g.getImageData(0, 0, c.width, c.height).data;
      const drawn = read();
      const rows = (marquee.rowsPresented - rowsPresented) / (marquee.presented - presented);
      marquee.redraw();
      const whole = read();
      let differs = -1;
      for (let i = 0; i < whole.length && differs < 0; i++) if (whole[i] !== drawn[i]) differs = i;
      return { differs, rows, height: c.height, state: marquee.state };
    }, from);
    assert.equal(r.state, 'running');
    assert.ok(r.rows < r.height / 2, `a picture redraws ${r.rows.toFixed(0)} of ${r.height} rows`);
    assert.equal(r.differs, -1, `byte ${r.differs} differs from the whole picture drawn again`);
    await page.close();
    assert.deepEqual(errors, []);
  });

  test('the first key turns sound on and is not passed on; the next ends the show', async () => {
    const { page, errors } = await openPage(quickPage);
    await page.waitForFunction(() => window.marquee?.state === 'running', null, { timeout: 20000 });
    assert.equal(await page.isVisible('#hint'), true, 'a hint asks for a gesture');
    await page.waitForFunction(() => marquee.presented >= 40, null, { timeout: 20000 });
    assert.equal(await page.evaluate(() => marquee.soundOn), false);
    await page.keyboard.press('KeyA');
    await page.waitForFunction(() => marquee.soundOn, null, { timeout: 10000 });
    const gestureAt = await page.evaluate(() => marquee.presented);
    await page.waitForFunction((n) => marquee.presented >= n + 40, gestureAt, { timeout: 10000 });
    assert.equal(await page.evaluate(() => marquee.state), 'running', 'the gesture was no key');
    await page.keyboard.press('Space');
    await page.waitForFunction(() => marquee.state === 'ended', null, { timeout: 20000 });
    assert.equal(await page.evaluate(() => marquee.exitCode), 0);
    assert.equal(await page.isVisible('#again'), true, 'a play-again control');
    await page.click('#again');
    await page.waitForFunction(() => marquee.state === 'running', null, { timeout: 10000 });
    await page.close();
    assert.deepEqual(errors, []);
  });

  test('?mute asks for no gesture: the first key goes to the show', async () => {
    const { page, errors } = await openPage(quickPage, '', { query: '?mute' });
    await page.waitForFunction(() => window.marquee?.state === 'running', null, { timeout: 20000 });
    assert.equal(await page.isVisible('#hint'), false);
    await page.waitForFunction(() => marquee.presented >= 40, null, { timeout: 20000 });
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => marquee.state === 'ended', null, { timeout: 20000 });
    assert.equal(await page.evaluate(() => marquee.soundOn), false);
    await page.close();
    assert.deepEqual(errors, []);
  });
});

// ?reduceflashing holds back a background switched between black and white seven times a
// second: in #virtual, whose refreshes are then those the page shows, and live. What is
// counted is the top left pixel's swings between black and white, at most six (three flashes)
// in any second of 70 refreshes.
test('?reduceflashing holds back what would flash, in #virtual and live', async () => {
  fs.mkdirSync(at('flash'), { recursive: true });
  fs.writeFileSync(at('flash', 'script.txt'), '[Tf 0][Pc 1,63,63,63][Tc 1]' +
    '[Pc 0,63,63,63][Sw 5][Pc 0,0,0,0][Sw 5]'.repeat(6) + 'Hello          [END]');
  fs.writeFileSync(at('flash', 'show.toml'), 'script = "script.txt"\nopenTransition = 0\n');
  const file = pack(at('flash', 'show.toml'), 'flash');
  const mostSwings = (values, window) => {
    const swings = [];
    for (let i = 1; i < values.length; i++) if (Math.abs(values[i] - values[i - 1]) > 127) swings.push(i);
    let most = 0;
    for (let i = 0; i < swings.length; i++) {
      most = Math.max(most, swings.filter((s) => s >= swings[i] && s < swings[i] + window).length);
    }
    return most;
  };
  const keep = Array.from({ length: 200 }, (_, i) => 40 + i);
  const swings = {};
  for (const query of ['', '?reduceflashing']) {
    const { page, errors } = await openPage(file, `#virtual&frames=1000&keep=${keep.join(',')}`, { query });
    await page.waitForFunction(() => ['done', 'error'].includes(window.marquee?.state), null, { timeout: 120000 });
    const values = await page.evaluate((k) => k.map((i) => marquee.kept[i][0]), keep);
    swings[query] = mostSwings(values, 70);
    await page.close();
    assert.deepEqual(errors, []);
  }
  assert.ok(swings[''] > 6, `as it is, ${swings['']} swings in a second`);
  assert.ok(swings['?reduceflashing'] <= 6 && swings['?reduceflashing'] >= 2,
    `reduced, ${swings['?reduceflashing']} swings in a second`);

  // Live, the canvas read at every animation frame until the show is past its flashing.
  const { page, errors } = await openPage(file, '', { query: '?mute&reduceflashing' });
  const seen = await page.evaluate(() => new Promise((resolve) => {
    const c = document.getElementById('monitor');
    const g = c.getContext('2d', { willReadFrequently: true });
    const seen = [];
    const frame = (t) => {
      if (window.marquee?.size === '320x200') seen.push([t, g.getImageData(0, 0, 1, 1).data[0]]);
      if (seen.length > 0 && t - seen[0][0] > 7000) resolve(seen);
      else requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
  }));
  await page.close();
  assert.deepEqual(errors, []);
  let most = 0;
  let all = 0;
  for (let i = 1; i < seen.length; i++) {
    if (Math.abs(seen[i][1] - seen[i - 1][1]) <= 127) continue;
    all++;
    const from = seen[i][0];
    let n = 0;
    // A little under a second: the frames' times stray from the refreshes' by a frame.
    for (let j = i; j < seen.length && seen[j][0] < from + 950; j++) {
      if (Math.abs(seen[j][1] - seen[j - 1][1]) > 127) n++;
    }
    most = Math.max(most, n);
  }
  assert.ok(all >= 2 && most <= 6, `live, ${all} swings, ${most} in a second at most`);
});

// "about" holds the notice as text; the licences in full come in when it is first opened, or
// where their part is damaged, why not, while the show plays on.
test('about shows the licences in full once opened, or why it cannot', async () => {
  const damaged = at('damaged-licences.html');
  fs.writeFileSync(damaged, fs.readFileSync(builtinPage, 'utf8').replace(
    /(id="licences"[^>]*>)([^<]{300})/, (m, a, data) => a + data.slice(0, 200) + 'A'.repeat(100)));
  for (const [file, after] of [[builtinPage, /OTHER DEALINGS IN THE FONT SOFTWARE\.\s*$/],
    [damaged, /\nThe licences in full cannot be shown: The text of the licences in this page is damaged/]]) {
    const { page, errors } = await openPage(file, '', { query: '?mute' });
    await page.waitForFunction(() => window.marquee?.state === 'running', null, { timeout: 20000 });
    const notice = () => page.textContent('#notice');
    assert.match(await notice(), /^marquee [^\n]*\nCopyright \(c\) 2027 the marquee developers, under the MIT licence\.\n/);
    assert.doesNotMatch(await notice(), /Permission is hereby granted/);
    await page.evaluate(() => { document.getElementById('about').open = true; });
    await page.waitForFunction(() => /\n(-{8}|The licences)/.test(document.getElementById('notice').textContent),
      null, { timeout: 10000 });
    assert.match(await notice(), after);
    assert.equal(await page.evaluate(() => marquee.state), 'running');
    await page.close();
    assert.deepEqual(errors, []);
  }
});

// A zlib stream of `bytes` zero bytes (a multiple of 64 MiB), made without holding them all:
// pieces that end on a byte, one after another, then an empty last block and the checksum.
function zeroBomb(bytes) {
  const piece = 64 << 20;
  const segment = zlib.deflateRawSync(Buffer.alloc(piece),
    { level: 9, finishFlush: zlib.constants.Z_SYNC_FLUSH });
  const adler = Buffer.alloc(4);
  adler.writeUInt32BE((bytes % 65521) * 65536 + 1);
  return Buffer.concat([Buffer.from([0x78, 0xda]), ...Array(bytes / piece).fill(segment),
    Buffer.from([0x03, 0x00]), adler]);
}

describe('a damaged page says what is wrong', () => {
  const good = () => fs.readFileSync(builtinPage, 'utf8');
  const showData = /(<script type="application\/octet-stream" id="show">)([^<]*)(<\/script>)/;
  const cases = [
    {
      name: 'a corrupted show',
      edit: (html) => html.replace(showData, (m, a, data, b) =>
        a + data.slice(0, 100) + 'AAAA' + data.slice(104) + b),
      message: /show in this page is damaged/,
    },
    {
      name: 'a show cut short',
      edit: (html) => html.replace(showData, (m, a, data, b) => a + data.slice(0, 400) + b),
      message: /show in this page is damaged/,
    },
    {
      name: 'a show of the wrong size',
      edit: (html) => html.replace(showData, (m, a, data, b) =>
        a + zlib.deflateSync(Buffer.alloc(1000, 7)).toString('base64') + b),
      message: /has 1000 bytes where it should have exactly 128474/,
    },
    {
      name: 'a damaged player',
      edit: (html) => html.replace(/(id="player"[^>]*>)([^<]{200})/, (m, a, data) =>
        a + data.slice(0, 150) + 'A'.repeat(50)),
      message: /player in this page/,
    },
    {
      name: 'a show that would inflate to 1 GiB',
      edit: (html) => html.replace(showData, (m, a, data, b) =>
        a + zeroBomb(1 << 30).toString('base64') + b),
      message: /show in this page holds more than the 128474 bytes it should have exactly/,
    },
    {
      name: 'a player that would inflate to 1 GiB',
      edit: (html) => html.replace(/(id="player"[^>]*>)([^<]*)/, (m, a) =>
        a + zeroBomb(1 << 30).toString('base64')),
      message: /player in this page holds more than the [0-9]+ bytes it should have exactly/,
    },
    {
      name: 'a player without its size',
      edit: (html) => html.replace(/(id="player") data-bytes="[0-9]*"/, '$1'),
      message: /player in this page is damaged: its size is missing/,
    },
    {
      name: 'a syntax error in the page\'s script',
      edit: (html) => {
        const at = html.lastIndexOf('<script>') + '<script>'.length;
        return html.slice(0, at) + ')' + html.slice(at);
      },
      message: /This page is damaged: its script does not run \(.*SyntaxError/,
    },
    {
      name: 'a syntax error in the player\'s loader',
      edit: (html) => html.replace(/(id="loader" data-bytes=")[0-9]+(">)([^<]*)/, (m, a, b, data) => {
        const code = Buffer.concat([Buffer.from(')'), zlib.inflateSync(Buffer.from(data, 'base64'))]);
        return a + code.length + b + zlib.deflateSync(code).toString('base64');
      }),
      message: /This page is damaged: the loader of its player does not run/,
    },
    {
      name: 'a damaged loader',
      edit: (html) => html.replace(/(id="loader"[^>]*>)([^<]{200})/, (m, a, data) =>
        a + data.slice(0, 150) + 'A'.repeat(50)),
      message: /player's loader in this page is damaged/,
    },
    {
      name: 'a browser whose WebAssembly has no vectors',
      edit: (html) => html.replace('<head>', '<head><script>WebAssembly.validate = () => false;</script>'),
      message: /too old to play the show: it needs WebAssembly with vectors/,
    },
  ];
  for (const c of cases) {
    test(c.name, async () => {
      const file = at(`${c.name.replace(/\W+/g, '-')}.html`);
      const edited = c.edit(good());
      assert.notEqual(edited, good(), 'the edit changed the page');
      fs.writeFileSync(file, edited);
      const { page } = await openPage(file, '', { query: '?mute' });
      await page.waitForFunction(() => window.marquee?.state === 'error', null, { timeout: 20000 });
      assert.equal(await page.isVisible('#message'), true);
      assert.match(await page.textContent('#message'), c.message);
      await page.close();
    });
  }
});

// The page's own script comes last, so a page cut short anywhere lacks it: whatever part is
// missing, the message the page carries from its first bytes, or one its first script makes,
// says so. Only a cut inside that first script (the first few hundred bytes) leaves nothing to
// say it; a cut after the page's script has run loses only closing tags, and the show plays.
// (Displayed, not visible: without fonts, text alone has no height.)
test('without JavaScript the page asks for it and says nothing of damage', async () => {
  const page = await browser.newPage({ javaScriptEnabled: false });
  await page.goto(`file://${builtinPage}`);
  const display = (id) => page.evaluate((i) => {
    const e = document.getElementById(i);
    return e ? getComputedStyle(e).display : 'absent';
  }, id);
  assert.equal(await display('nojs'), 'block');
  assert.equal(await display('message'), 'none');
  await page.close();
});

describe('a page cut short anywhere says it is damaged', () => {
  const html = fs.readFileSync(builtinPage);
  const text = html.toString('latin1');
  const firstScriptEnd = text.indexOf('</script>') + '</script>'.length;
  const lastScript = text.lastIndexOf('<script>');
  const lastScriptEnd = text.lastIndexOf('</script>');
  const cuts = [];
  for (let percent = 5; percent < 100; percent += 5) {
    cuts.push({ name: `at ${percent} %`, at: Math.floor((html.length * percent) / 100) });
  }
  // Each part: its opening tag, and halfway to the next part.
  const parts = [
    ['the rest of the head', firstScriptEnd],
    ['the title', text.indexOf('<title>')],
    ['the style sheet', text.indexOf('<style>')],
    ['the head without script', text.indexOf('<noscript>')],
    ['the message', text.indexOf('<div id="message"')],
    ['the picture', text.indexOf('<canvas')],
    ['the controls', text.indexOf('<div id="controls"')],
    ['the show', text.indexOf('id="show"')],
    ['the DOS screen', text.indexOf('id="screen"')],
    ['the player', text.indexOf('id="player"')],
    ['the speaker\'s code', text.indexOf('id="speaker"')],
    ['the player\'s loader', text.indexOf('id="loader"')],
    ['the page\'s script', lastScript],
    ['the page\'s script\'s end tag', lastScriptEnd],
    ['', lastScriptEnd + '</script>'.length],
  ];
  for (let i = 0; i + 1 < parts.length; i++) {
    const [name, from] = parts[i];
    assert.ok(from > 0 && parts[i + 1][1] > from, name);
    cuts.push({ name: `in ${name}, at its start`, at: from + 3 });
    cuts.push({ name: `in ${name}, halfway`, at: Math.floor((from + parts[i + 1][1]) / 2) });
  }
  cuts.push({ name: 'in the end tags after the page\'s script', at: html.length - 5, plays: true });

  for (const c of cuts) {
    test(c.name, async () => {
      const file = at(`cut-${c.at}.html`);
      fs.writeFileSync(file, html.subarray(0, c.at));
      const { page } = await openPage(file, '', { query: '?mute' });
      await page.waitForFunction(() => ['error', 'running'].includes(window.marquee?.state), null,
        { timeout: 20000 });
      if (c.plays) {
        assert.equal(await page.evaluate(() => marquee.state), 'running');
        assert.equal(await page.isVisible('#message'), false);
      } else {
        assert.equal(await page.evaluate(() => marquee.state), 'error');
        assert.equal(await page.isVisible('#message'), true);
        assert.match(await page.textContent('#message'),
          /^This page is damaged: the file was cut short, only part of it is here\. The show cannot play/);
      }
      await page.close();
    });
  }
});
