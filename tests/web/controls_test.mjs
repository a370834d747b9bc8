// The page's controls and what it gives every person, in the system's Chromium: touch on
// phones held either way, the buttons and the page's keys, pause that resumes exactly, reduced
// motion, the show's text for screen readers (and axe-core's check), and the page inside an
// iframe of a page served over loopback HTTP.
//   node controls_test.mjs MARQUEE WORKDIR
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';
import { digest, launchChromium, marquee, readPng, showPages } from './support.mjs';

const [binary, work] = process.argv.slice(2);
if (!binary || !work) throw new Error('usage: node controls_test.mjs MARQUEE WORKDIR');
fs.rmSync(work, { recursive: true, force: true });
fs.mkdirSync(work, { recursive: true });
const at = (...parts) => path.join(work, ...parts);
const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const axeSource = createRequire(path.join(root, 'package.json')).resolve('axe-core/axe.min.js');

let browser;
before(async () => {
  browser = await launchChromium();
});
after(async () => {
  await browser?.close();
});

const { baseManifest, variant, pack } = showPages(binary, at);
const builtinPage = pack('', 'builtin');
// Straight into the frame loop, where the show reads the keyboard at every frame.
const quickPage = pack(variant('quick', 'openTransition = 0'), 'quick');

const phones = [
  { name: 'portrait phone', viewport: { width: 390, height: 844 } },
  { name: 'landscape phone', viewport: { width: 844, height: 390 } },
];

async function openPage(url, options = {}) {
  const context = await browser.newContext({
    viewport: options.viewport || { width: 800, height: 600 },
    hasTouch: !!options.touch,
    isMobile: !!options.touch,
    reducedMotion: options.reducedMotion || 'no-preference',
  });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(url.startsWith('http') ? url : `file://${url}`);
  const close = async () => {
    await context.close();
    assert.deepEqual(errors, []);
  };
  return { page, close };
}
const waitFor = (page, fn, arg) => page.waitForFunction(fn, arg, { timeout: 30000 });
// Two animation frames of the page: a turn in which a running show would have moved on.
const twoFrames = (page) => page.evaluate(() => new Promise((r) =>
  requestAnimationFrame(() => requestAnimationFrame(r))));
// Shown: faded in all the way (the controls fade in and out).
const shown = (page, selector) => page.waitForFunction((s) =>
  Number(getComputedStyle(document.querySelector(s)).opacity) === 1, selector, { timeout: 10000 });

describe('touch', () => {
  for (const phone of phones) {
    test(`${phone.name}: 4:3 inside the screen, tap for sound, then a tap is the show's key`, async () => {
      const { page, close } = await openPage(quickPage, { viewport: phone.viewport, touch: true });
      await waitFor(page, () => window.marquee?.presented >= 20);
      const box = await page.$eval('#monitor', (c) => c.getBoundingClientRect().toJSON());
      const { width, height } = phone.viewport;
      // Fills the width (portrait) or the height (landscape), at 4:3, inside the window.
      if (width * 3 < height * 4) {
        assert.equal(box.width, width);
      } else {
        assert.equal(box.height, height);
      }
      assert.ok(Math.abs(box.width * 3 - box.height * 4) <= 4, `4:3: ${box.width}x${box.height}`);
      assert.ok(box.x >= 0 && box.y >= 0 && box.x + box.width <= width && box.y + box.height <= height);
      const scroll = await page.evaluate(() => [document.scrollingElement.scrollWidth,
        document.scrollingElement.scrollHeight]);
      assert.deepEqual(scroll, [width, height], 'nothing to scroll');
      assert.match(await page.getAttribute('meta[name=viewport]', 'content'), /viewport-fit=cover/);
      assert.equal(await page.$eval('body', (b) => getComputedStyle(b).touchAction), 'manipulation',
        'no zoom on double-tap');
      assert.equal(await page.textContent('#hint'), 'tap for sound');

      await page.tap('#monitor');
      await waitFor(page, () => marquee.soundOn);
      await shown(page, '#controls');
      assert.equal(await page.evaluate(() => marquee.state), 'running', 'the first tap was no key');
      await page.tap('#monitor');
      await waitFor(page, () => marquee.state === 'ended');
      assert.equal(await page.evaluate(() => marquee.exitCode), 0);
      await close();
    });
  }

  test('a long press shows the controls and is no key; a tap then is', async () => {
    const { page, close } = await openPage(quickPage, { viewport: phones[0].viewport, touch: true });
    await waitFor(page, () => window.marquee?.presented >= 20);
    await page.tap('#monitor');
    await waitFor(page, () => marquee.soundOn);
    // The touches carry their own times: a press of 800 ms with no waiting.
    const cdp = await page.context().newCDPSession(page);
    const box = await page.$eval('#monitor', (c) => c.getBoundingClientRect().toJSON());
    const point = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
    const touch = (type, timestamp) => cdp.send('Input.dispatchTouchEvent',
      { type, touchPoints: type === 'touchEnd' ? [] : [point], timestamp });
    const now = (await page.evaluate(() => Date.now())) / 1000;
    await touch('touchStart', now);
    await touch('touchEnd', now + 0.8);
    await twoFrames(page);
    await shown(page, '#controls');
    assert.equal(await page.evaluate(() => marquee.keysTyped || 0), 0, 'a long press is no key');
    assert.equal(await page.evaluate(() => marquee.state), 'running');
    await touch('touchStart', now + 1.0);
    await touch('touchEnd', now + 1.05);
    await waitFor(page, () => marquee.state === 'ended');
    assert.equal(await page.evaluate(() => marquee.keysTyped), 1);
    await close();
  });
});

describe('controls', () => {
  test('labelled buttons reached by Tab with a visible focus; end show types a key', async () => {
    const { page, close } = await openPage(quickPage, { query: '' });
    await waitFor(page, () => window.marquee?.presented >= 20);
    const names = [];
    for (let i = 0; i < 8; i++) {
      await page.keyboard.press('Tab');
      names.push(await page.evaluate(() => {
        const e = document.activeElement;
        const style = getComputedStyle(e);
        return `${e.id || e.tagName}:${style.outlineStyle !== 'none' ? 'outlined' : 'no outline'}`;
      }));
    }
    assert.deepEqual(names.slice(0, 8), ['monitor:outlined', 'play:outlined', 'mute:outlined',
      'volume:outlined', 'again:outlined', 'fullscreen:outlined', 'end:outlined', 'SUMMARY:outlined']);
    await shown(page, '#controls');
    // The gesture went to sound; the controls work the page, not the show.
    await page.focus('#end');
    await page.keyboard.press('Enter');
    await waitFor(page, () => marquee.state === 'ended');
    assert.equal(await page.textContent('#play'), 'play');
    await close();
  });

  test('k and Pause pause and play; the clock stands still meanwhile; mute and volume', async () => {
    const { page, close } = await openPage(`${builtinPage}?mute`);
    await waitFor(page, () => window.marquee?.presented >= 30);
    for (const key of ['KeyK', 'Pause']) {
      await page.keyboard.press(key);
      assert.equal(await page.evaluate(() => marquee.paused), true, `${key} pauses`);
      assert.equal(await page.textContent('#play'), 'play');
      // A picture due before the pause may still be drawn in the next frame; none after it.
      await twoFrames(page);
      const n = await page.evaluate(() => marquee.presented);
      await twoFrames(page);
      await twoFrames(page);
      assert.equal(await page.evaluate(() => marquee.presented), n, 'nothing moves while paused');
      await page.keyboard.press(key);
      assert.equal(await page.evaluate(() => marquee.paused), false);
      await waitFor(page, (m) => marquee.presented > m, n);
    }
    // Space on the focused picture while paused plays on rather than ending the show.
    await page.keyboard.press('KeyK');
    await page.focus('#monitor');
    await page.keyboard.press('Space');
    assert.equal(await page.evaluate(() => [marquee.paused, marquee.state].join()), 'false,running');
    assert.equal(await page.getAttribute('#mute', 'aria-pressed'), 'true', '?mute starts muted');
    await page.click('#mute');
    assert.equal(await page.evaluate(() => marquee.muted), false);
    assert.equal(await page.getAttribute('#mute', 'aria-pressed'), 'false');
    assert.equal(await page.textContent('#mute'), 'mute');
    await page.fill('#volume', '30');
    assert.equal(await page.evaluate(() => marquee.volume), 0.3);
    await close();
  });

  test('?loop starts the show again after its end, until Esc is held', async () => {
    const { page, close } = await openPage(`${quickPage}?loop&mute`);
    await waitFor(page, () => window.marquee?.presented >= 20);
    await page.keyboard.press('Enter');
    await waitFor(page, () => marquee.runs === 2 && marquee.state === 'running');
    await page.keyboard.down('Escape');
    await page.keyboard.down('Escape');
    await page.keyboard.up('Escape');
    await waitFor(page, () => marquee.state === 'ended');
    assert.equal(await page.evaluate(() => marquee.runs), 2);
    await close();
  });

  test('play again during the show starts it again from the DOS prompt', async () => {
    const { page, close } = await openPage(`${builtinPage}?mute`);
    await waitFor(page, () => window.marquee?.presented >= 60);
    await page.evaluate(() => { marquee.events = []; });
    await page.click('#again', { force: true });
    await waitFor(page, () => marquee.events.includes('play'));
    assert.equal(await page.evaluate(() => marquee.state), 'running');
    await close();
  });
});

// Runs the built-in show in virtual time, pausing at `pauses` (refresh numbers): each pause
// must hold everything still until play.
async function virtualRun(pauses) {
  const { page, close } = await openPage(`${builtinPage}#virtual&frames=200&pause=${pauses.join(',')}`);
  for (let i = 0; i < pauses.length; i++) {
    await page.waitForFunction(() => window.marquee?.paused, null, { timeout: 120000 });
    const held = await page.evaluate(() => [marquee.refreshes, marquee.digests.length]);
    assert.equal(held[0], pauses[i], 'paused at the refresh asked for');
    await twoFrames(page);
    await twoFrames(page);
    assert.deepEqual(await page.evaluate(() => [marquee.refreshes, marquee.digests.length]), held,
      `nothing moves while paused at refresh ${pauses[i]}`);
    await page.evaluate(() => window.postMessage('play', '*'));
  }
  await page.waitForFunction(() => ['done', 'error'].includes(window.marquee?.state), null,
    { timeout: 120000 });
  const result = await page.evaluate(() => ({
    state: marquee.state, error: marquee.error, digests: marquee.digests,
    samples: Array.from(marquee.samples),
  }));
  await close();
  assert.equal(result.state, 'done', result.error);
  return result;
}

test('pausing at random refreshes gives the refreshes and the sound of an unpaused run', async () => {
  const plain = await virtualRun([]);
  const n = plain.digests.length;
  const pauses = [...new Set(Array.from({ length: 4 }, () => 1 + Math.floor(Math.random() * (n - 2))))]
    .sort((a, b) => a - b);
  const paused = await virtualRun(pauses);
  assert.equal(paused.digests.length, n, `paused at ${pauses}`);
  assert.deepEqual(paused.digests, plain.digests, `paused at ${pauses}`);
  assert.equal(paused.samples.length, plain.samples.length);
  assert.ok(paused.samples.every((s, i) => s === plain.samples[i]), 'the same sound');
});

describe('the poster', () => {
  test('the first picture after the opening, in the page and with --poster-file beside it', async () => {
    const file = pack('', 'poster', ['--poster-file']);
    const png = readPng(at('poster.png'));
    assert.equal(`${png.width}x${png.height}`, '320x200');
    // The refresh after the opening transition of the built-in show's native run.
    const dir = at('opened');
    marquee(binary, ['render', '--frames', '1', '--start-ticks', '0', '--capture', 'frames', '--png', dir]);
    const opened = readPng(path.join(dir, 'opened.png'));
    assert.equal(digest(png.rgb), digest(opened.rgb), 'the picture the opening ends on');
    const inPage = fs.readFileSync(file, 'utf8').match(/<img id="poster" alt="" src="data:image\/png;base64,([^"]+)"/);
    assert.ok(inPage, 'the page carries the poster');
    assert.equal(digest(readPng(Buffer.from(inPage[1], 'base64')).rgb), digest(png.rgb));
    // --poster SECONDS: a picture later in the run, here one with text in the band.
    pack('', 'later', ['--poster', '9', '--poster-file']);
    assert.notEqual(digest(readPng(at('later.png')).rgb), digest(png.rgb));
    assert.throws(() => marquee(binary, ['pack', '--web', '--poster-file', '-o', '-']), /--poster-file/);
    assert.throws(() => marquee(binary, ['pack', '--poster', '3', '-o', at('x')]), /goes with --web/);
  });

  test('shown at once, before the player starts; gone with the first picture', async () => {
    const { page, close } = await openPage(`${builtinPage}?mute`);
    await waitFor(page, () => window.marquee?.presented > 0);
    assert.equal(await page.isVisible('#poster'), false);
    await close();
    // Without the page's script (as before it runs), the poster is up, 4:3 in the window.
    const context = await browser.newContext({ javaScriptEnabled: false, viewport: { width: 800, height: 300 } });
    const still = await context.newPage();
    await still.goto(`file://${builtinPage}`);
    const box = await still.$eval('#poster', (e) => e.getBoundingClientRect().toJSON());
    assert.deepEqual([box.x, box.y, box.width, box.height], [200, 0, 400, 300]);
    await context.close();
  });
});

describe('reduced motion', () => {
  test('starts paused on the poster with a play control; play starts it', async () => {
    const { page, close } = await openPage(builtinPage, { reducedMotion: 'reduce' });
    await waitFor(page, () => window.marquee?.state === 'waiting');
    assert.equal(await page.evaluate(() => marquee.presented), 0);
    assert.equal(await page.isVisible('#poster'), true, 'on the poster');
    assert.equal(await page.isVisible('#play'), true);
    await shown(page, '#controls');
    assert.equal(await page.textContent('#play'), 'play');
    await page.click('#play');
    await waitFor(page, () => marquee.state === 'running' && marquee.presented > 0);
    await close();
    // A click on the picture starts it too.
    const other = await openPage(`${builtinPage}?mute`, { reducedMotion: 'reduce' });
    await waitFor(other.page, () => window.marquee?.state === 'waiting');
    await other.page.click('#monitor');
    await waitFor(other.page, () => marquee.state === 'running');
    await other.close();
  });

  test('?autoplay plays at once all the same', async () => {
    const { page, close } = await openPage(`${builtinPage}?autoplay&mute`, { reducedMotion: 'reduce' });
    await waitFor(page, () => window.marquee?.state === 'running' && marquee.presented > 0);
    await close();
  });
});

describe('the show\'s text', () => {
  // A script whose text looks like markup and has characters beyond ASCII.
  fs.writeFileSync(at('base', 'markup.txt'),
    '[Tc 32]<img src=x onerror="window.injected=1"> caf\u00e9 \u2500 [Tf 0]<b>second</b> piece[END]');

  test('the built-in show\'s pieces are announced in order, each once, and shown whole', async () => {
    const pieces = JSON.parse(fs.readFileSync(builtinPage, 'utf8')
      .match(/<script type="application\/json" id="showtext">([^<]*)<\/script>/)[1]).map((p) => p[1]);
    assert.ok(pieces.length >= 5 && pieces[0] === '*** MARQUEE ***', pieces[0]);
    assert.ok(!pieces.some((p) => /\[|\]/.test(p)), 'commands are left out');
    const { page, close } = await openPage(`${builtinPage}#virtual&frames=1200`);
    // The announcements are a few seconds apart, whatever the run's speed.
    await page.waitForFunction(() => window.marquee?.state === 'done' && marquee.announced.length >= 2,
      null, { timeout: 120000 });
    const r = await page.evaluate(() => ({
      announced: marquee.announced,
      live: document.getElementById('live').getAttribute('aria-live'),
      role: document.getElementById('monitor').getAttribute('role'),
      label: document.getElementById('monitor').getAttribute('aria-label'),
      title: document.title,
      whole: [...document.querySelectorAll('#script p')].map((p) => p.textContent),
    }));
    await close();
    assert.equal(r.live, 'polite');
    assert.equal(r.role, 'img');
    assert.equal(r.label, 'marquee');
    assert.equal(r.title, 'marquee');
    assert.deepEqual(r.whole, pieces);
    // Coalesced: several pieces to an announcement, in the script's order, none twice.
    const said = r.announced.join(' ');
    const k = pieces.findIndex((p, i) => pieces.slice(0, i + 1).join(' ') === said);
    assert.ok(k >= 2, `announced the first pieces in order: ${JSON.stringify(r.announced)}`);
    assert.ok(r.announced.length < k + 1, 'coalesced');
  });

  test('text from the show goes into the page as text, never as markup', async () => {
    const manifest = at('base', 'markup.toml');
    fs.writeFileSync(manifest, baseManifest.replace('script = "script.txt"', 'script = "markup.txt"'));
    const file = pack(manifest, 'markup');
    const { page, close } = await openPage(`${file}?mute`);
    await waitFor(page, () => window.marquee?.state === 'running');
    const r = await page.evaluate(() => ({
      injected: window.injected === 1,
      images: document.querySelectorAll('#script img, #script b').length,
      whole: [...document.querySelectorAll('#script p')].map((p) => p.textContent),
    }));
    await close();
    assert.equal(r.injected, false);
    assert.equal(r.images, 0);
    // The script is stored in code page 437: the box-drawing line comes back as itself.
    assert.deepEqual(r.whole, ['<img src=x onerror="window.injected=1"> caf\u00e9 \u2500',
      '<b>second</b> piece']);
  });
});

describe('axe-core finds no violations', () => {
  const cases = [
    { name: 'desktop', options: {} },
    { name: 'portrait phone', options: { viewport: phones[0].viewport, touch: true } },
    { name: 'landscape phone, reduced motion', options: { viewport: phones[1].viewport, touch: true, reducedMotion: 'reduce' } },
  ];
  for (const c of cases) {
    test(c.name, async () => {
      const { page, close } = await openPage(builtinPage, c.options);
      await waitFor(page, () => ['running', 'waiting'].includes(window.marquee?.state));
      // Everything shown: the controls and the whole text.
      await page.focus('#play');
      await page.evaluate(() => { document.getElementById('text').open = true; });
      await page.addScriptTag({ path: axeSource });
      const result = await page.evaluate(() => axe.run(document));
      await close();
      const found = result.violations.map((v) =>
        `${v.id}: ${v.help} (${v.nodes.map((n) => n.target.join(' ')).join(', ')})`);
      assert.deepEqual(found, []);
    });
  }
});

// Files served over loopback HTTP; `special` may answer a request itself (true when it did).
function serve(files, special = () => false) {
  const server = http.createServer((req, res) => {
    if (special(req, res)) return;
    const name = decodeURIComponent(new URL(req.url, 'http://x').pathname.slice(1));
    const file = files[name];
    if (!file) {
      res.writeHead(404).end('not found');
      return;
    }
    res.writeHead(200, { 'content-type': file.type });
    res.end(file.body);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () =>
    resolve({ server, url: `http://127.0.0.1:${server.address().port}/` })));
}

test('inside an iframe: fills it, takes commands from its parent and tells it events', async () => {
  const host = `<!DOCTYPE html><html lang="en"><title>host</title><body style="margin:0">
<iframe id="show" src="show.html?mute" width="300" height="150" allowfullscreen title="show"
 style="border:0"></iframe>
<script>
window.events = [];
addEventListener('message', (e) => { if (e.data && e.data.source === 'marquee') events.push(e.data.event); });
window.send = (c) => document.getElementById('show').contentWindow.postMessage(c, '*');
</script></body></html>`;
  const { server, url } = await serve({
    'host.html': { type: 'text/html', body: host },
    'show.html': { type: 'text/html', body: fs.readFileSync(quickPage) },
  });
  try {
    const { page, close } = await openPage(`${url}host.html`);
    await waitFor(page, () => window.events.includes('play'));
    assert.deepEqual(await page.evaluate(() => events), ['ready', 'play']);
    const frame = page.frame({ url: /show\.html/ });
    const box = await frame.$eval('#monitor', (c) => c.getBoundingClientRect().toJSON());
    assert.deepEqual([box.x, box.y, box.width, box.height], [50, 0, 200, 150]);
    assert.deepEqual(await frame.evaluate(() => [document.scrollingElement.scrollWidth,
      document.scrollingElement.scrollHeight]), [300, 150]);
    await page.evaluate(() => { send('pause'); send('bogus'); send({ command: 'nothing' }); send('play'); });
    await waitFor(page, () => events.length >= 4);
    assert.deepEqual(await page.evaluate(() => events), ['ready', 'play', 'pause', 'play']);
    await page.evaluate(() => send('mute'));
    await waitFor(page, () => true);
    assert.equal(await frame.evaluate(() => marquee.muted), true);
    await frame.waitForFunction(() => marquee.presented >= 20, null, { timeout: 30000 });
    await frame.focus('#monitor');
    await page.keyboard.press('Enter');
    await waitFor(page, () => events.includes('ended'));
    await close();
  } finally {
    server.close();
  }
});

describe('the <marquee-show> element', () => {
  const script = at('marquee-show.js');
  marquee(binary, ['pack', '--web', '--element', '-o', script]);
  // ASCII alone: it reads the same whatever character set a server gives it.
  assert.ok(!/[^\x00-\x7f]/.test(fs.readFileSync(script, 'latin1')), 'the element\'s script is ASCII');
  const showA = at('a.show');
  const showB = at('b.show');
  marquee(binary, ['build', variant('quick-a', 'openTransition = 0'), '-o', showA]);
  marquee(binary, ['build', variant('quick-b', 'openTransition = 0\ntextEffect = 1\nbandY = 20'), '-o', showB]);
  const pageWith = (body) => `<!DOCTYPE html><html lang="en"><head><title>shows</title>
<script src="marquee-show.js"></script></head><body><main><h1>Shows</h1>${body}</main></body></html>`;
  let served;
  const stalled = [];
  before(async () => {
    served = await serve({
      'marquee-show.js': { type: 'text/javascript', body: fs.readFileSync(script) },
      'a.show': { type: 'application/octet-stream', body: fs.readFileSync(showA) },
      'b.show': { type: 'application/octet-stream', body: fs.readFileSync(showB) },
      'small.show': { type: 'application/octet-stream', body: Buffer.alloc(1000) },
      'large.show': { type: 'application/octet-stream', body: Buffer.alloc(200000) },
      'page.show': { type: 'text/html', body: '<!DOCTYPE html><p>Not found, but in a page</p>' },
      'two.html': { type: 'text/html', body: pageWith(
        '<marquee-show id="a" src="a.show" autoplay muted controls style="width:320px;height:240px"></marquee-show>' +
        '<marquee-show id="b" src="b.show" autoplay muted style="width:400px;height:300px"></marquee-show>') },
      'waiting.html': { type: 'text/html', body: pageWith(
        '<marquee-show id="w" src="a.show" muted controls title="Summer sale"></marquee-show>') },
      'empty.html': { type: 'text/html', body: pageWith('') },
    }, (req, res) => {
      // A server that answers and then sends nothing more.
      if (req.url === '/slow.show') {
        res.writeHead(200, { 'content-type': 'application/octet-stream' });
        res.write(Buffer.alloc(100));
        stalled.push(res);
        return true;
      }
      return false;
    });
  });
  after(() => {
    for (const res of stalled) res.destroy();
    served?.server.close();
  });

  test('two on one page play different shows; a key on one ends it alone', async () => {
    const { page, close } = await openPage(`${served.url}two.html`);
    await page.evaluate(() => {
      window.events = [];
      for (const el of document.querySelectorAll('marquee-show')) {
        for (const name of ['canplay', 'play', 'pause', 'ended', 'error']) {
          el.addEventListener(name, () => events.push(`${el.id}:${name}`));
        }
      }
    });
    await waitFor(page, () => [...document.querySelectorAll('marquee-show')].every((e) => e.state.presented >= 20));
    const pictures = await page.evaluate(() => [...document.querySelectorAll('marquee-show')].map((el) => {
      const c = el.shadowRoot.getElementById('monitor');
      const r = c.getBoundingClientRect();
      return { size: [r.width, r.height], controls: !el.shadowRoot.getElementById('controls').hidden };
    }));
    assert.deepEqual(pictures, [{ size: [320, 240], controls: true }, { size: [400, 300], controls: false }]);
    // Their pictures differ (another band row): compare the shows' own last pictures.
    const digests = await page.evaluate(() => [...document.querySelectorAll('marquee-show')].map((el) => {
      const c = el.shadowRoot.getElementById('monitor');
      const small = document.createElement('canvas');
      small.width = 32;
      small.height = 24;
      small.getContext('2d').drawImage(c, 0, 0, 32, 24);
      return Array.from(small.getContext('2d').getImageData(0, 0, 32, 24).data).join();
    }));
    assert.notEqual(digests[0], digests[1]);
    await page.evaluate(() => document.getElementById('a').shadowRoot.getElementById('monitor').focus());
    await page.keyboard.press('Enter');
    await waitFor(page, () => events.includes('a:ended'));
    assert.equal(await page.evaluate(() => document.getElementById('b').state.state), 'running');
    assert.equal(await page.evaluate(() => document.getElementById('a').ended), true);
    assert.deepEqual(await page.evaluate(() => events.filter((e) => e.startsWith('a:'))), ['a:ended']);
    await close();
  });

  test('without autoplay it waits on its poster for play(); like a <video>, it tells play and pause', async () => {
    const { page, close } = await openPage(`${served.url}waiting.html`);
    await waitFor(page, () => document.getElementById('w').state?.state === 'waiting');
    const r = await page.evaluate(() => {
      const el = document.getElementById('w');
      window.events = [];
      for (const name of ['play', 'pause']) el.addEventListener(name, () => events.push(name));
      return { paused: el.paused, label: el.shadowRoot.getElementById('monitor').getAttribute('aria-label') };
    });
    assert.deepEqual(r, { paused: true, label: 'Summer sale' });
    // The element reads the text from its show as the page's maker does: the same pieces.
    const pieces = JSON.parse(fs.readFileSync(builtinPage, 'utf8')
      .match(/<script type="application\/json" id="showtext">([^<]*)<\/script>/)[1]).map((p) => p[1]);
    assert.deepEqual(await page.evaluate(() => [...document.getElementById('w').shadowRoot
      .querySelectorAll('#script p')].map((p) => p.textContent)), pieces);
    // Its about is the page's: the notice, then the licences in full once opened.
    await page.evaluate(() => { document.getElementById('w').shadowRoot.getElementById('about').open = true; });
    await waitFor(page, () => /^marquee .*\n[^]*OTHER DEALINGS IN THE FONT SOFTWARE\.\s*$/.test(
      document.getElementById('w').shadowRoot.getElementById('notice').textContent));
    await page.evaluate(() => document.getElementById('w').play());
    await waitFor(page, () => document.getElementById('w').state.presented > 0);
    await page.evaluate(() => document.getElementById('w').pause());
    assert.deepEqual(await page.evaluate(() => [events, document.getElementById('w').paused]), [['play', 'pause'], true]);
    // Taken out of the page while playing, it pauses.
    await page.evaluate(() => document.getElementById('w').play());
    await page.evaluate(() => {
      const el = document.getElementById('w');
      const place = el.parentElement;
      el.remove();
      place.appendChild(el);
    });
    assert.deepEqual(await page.evaluate(() => [events, document.getElementById('w').paused]),
      [['play', 'pause', 'play', 'pause'], true]);
    await page.addScriptTag({ path: axeSource });
    const result = await page.evaluate(() => axe.run(document));
    assert.deepEqual(result.violations.map((v) => v.id), []);
    await close();
  });

  test('a src that fails, is slow, the wrong size or a page says so on the element', async () => {
    const cases = [
      ['missing.show', /cannot be fetched: the server answered 404/],
      ['page.show', /is a web page \(text\/html\), not a show/],
      ['small.show', /has 1000 bytes where a show has 128474/],
      ['large.show', /is larger than the 128474 bytes of a show/],
      ['slow.show', /took longer than 0.5 s to come/],
      ['', /has no src/],
    ];
    const { page, close } = await openPage(`${served.url}empty.html`);
    await page.evaluate((srcs) => {
      customElements.get('marquee-show').fetchTimeoutMs = 500;
      for (const src of srcs) {
        const el = document.createElement('marquee-show');
        if (src) el.setAttribute('src', src);
        el.setAttribute('autoplay', '');
        document.body.appendChild(el);
      }
    }, cases.map((c) => c[0]));
    await waitFor(page, () => [...document.querySelectorAll('marquee-show')].every((e) => e.state.state === 'error'));
    const messages = await page.evaluate(() => [...document.querySelectorAll('marquee-show')].map((el) => {
      const m = el.shadowRoot.getElementById('message');
      return { shown: !m.hidden, text: m.textContent, error: el.error };
    }));
    cases.forEach(([src, pattern], i) => {
      assert.equal(messages[i].shown, true, src);
      assert.match(messages[i].text, pattern, src);
      assert.equal(messages[i].error, messages[i].text);
    });
    await close();
  });
});
