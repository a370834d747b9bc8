// The gallery `marquee catalog` writes (index.html), in the system's Chromium from file://:
// the search finds a show by a word of its text, and the text, titles and [about] fields of a
// show, however much HTML or script they hold, show as text and never run.
//   node catalog_test.mjs MARQUEE WORKDIR
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { launchChromium, marquee } from './support.mjs';

const [binary, work] = process.argv.slice(2);
if (!binary || !work) throw new Error('usage: node catalog_test.mjs MARQUEE WORKDIR');
fs.rmSync(work, { recursive: true, force: true });
fs.mkdirSync(work, { recursive: true });
const at = (...parts) => path.join(work, ...parts);

// Classic injections: each would run (and set window.pwned, or open a dialog) if it became markup.
const injections = [
  '</script><script>window.pwned=1</script>',
  '<img src=x onerror="window.pwned=2">',
  '"><svg onload="window.pwned=3">',
  "'; window.pwned=4; '",
];

marquee(binary, ['unpack', '-o', at('base')]);
const manifest = fs.readFileSync(at('base', 'show.toml'), 'utf8');
fs.mkdirSync(at('src'));
const shows = [
  { name: 'harbour', script: 'Welcome to the Harbour BBS, call 555-0199' },
  { name: 'tricks', script: `Tricks ${injections[0]} ${injections[1]}` },
  { name: 'plain', script: 'Nothing but a lighthouse' },
];
for (const s of shows) {
  fs.writeFileSync(at('base', `${s.name}.txt`), `${s.script}     [END]`);
  fs.writeFileSync(at('base', `${s.name}.toml`),
    manifest.replace(/^script = .*$/m, `script = "${s.name}.txt"`));
  marquee(binary, ['build', at('base', `${s.name}.toml`), '-o', at('src', `${s.name}.show`)]);
}
// The sidecar's fields go into the page too.
fs.writeFileSync(at('src', 'plain.toml'), `[about]\ntitle = ${JSON.stringify(injections[2])}\n` +
  `author = ${JSON.stringify(injections[3])}\n`);
marquee(binary, ['catalog', at('src'), '-o', at('site'), '-j', '2']);

let browser;
before(async () => {
  // Chromium cannot draw a form control with no font at all: the font tests' own small
  // DejaVu fixture, alone in a folder of the test's own, so that no font of the machine is read.
  fs.mkdirSync(at('fonts'));
  fs.copyFileSync(path.join(path.dirname(fileURLToPath(import.meta.url)),
    '../author/fixtures/fonts/DejaVuSansMono-cp437-subset.ttf'), at('fonts', 'DejaVuSansMono.ttf'));
  fs.writeFileSync(at('fonts.conf'), '<?xml version="1.0"?>\n<!DOCTYPE fontconfig SYSTEM ' +
    `"urn:fontconfig:fonts.dtd">\n<fontconfig><dir>${at('fonts')}</dir></fontconfig>\n`);
  browser = await launchChromium({ fontconfig: at('fonts.conf') });
});
after(async () => {
  await browser?.close();
});

async function open(file) {
  const page = await browser.newPage();
  const problems = [];
  page.on('pageerror', (e) => problems.push(e.message));
  page.on('dialog', async (d) => {
    problems.push(`dialog: ${d.message()}`);
    await d.dismiss();
  });
  page.on('console', (m) => {
    if (m.type() === 'error') problems.push(m.text());
  });
  // Offline: any request that leaves the disk fails the test.
  await page.route(/^(?!file:)/, (route) => {
    problems.push(`network: ${route.request().url()}`);
    route.abort();
  });
  await page.goto(pathToFileURL(file).href);
  return { page, problems };
}

const visibleTitles = (page) => page.$$eval('#shows > li:not([hidden]) h2',
  (hs) => hs.map((h) => h.textContent));

test('the gallery lists every show with its thumbnail, offline', async () => {
  const { page, problems } = await open(at('site', 'index.html'));
  assert.deepEqual((await visibleTitles(page)).sort(), [injections[2], 'harbour', 'tricks'].sort());
  const sizes = await page.$$eval('#shows img', (imgs) => Promise.all(imgs.map((i) =>
    i.decode().then(() => `${i.naturalWidth}x${i.naturalHeight}`, () => 'broken'))));
  assert.deepEqual(sizes, ['200x150', '200x150', '200x150']);
  assert.deepEqual(problems, []);
  await page.close();
});

test('the search finds a show by a word of its text, and by its settings', async () => {
  const { page, problems } = await open(at('site', 'index.html'));
  await page.fill('#search', 'harbour');
  assert.deepEqual(await visibleTitles(page), ['harbour']);
  await page.fill('#search', 'LIGHTHOUSE');
  assert.deepEqual(await visibleTitles(page), [injections[2]]);
  await page.fill('#search', 'fadeIn lighthouse');
  assert.deepEqual(await visibleTitles(page), [injections[2]]);
  await page.fill('#search', 'nowhere-to-be-found');
  assert.deepEqual(await visibleTitles(page), []);
  assert.equal(await page.isVisible('#none'), true);
  await page.fill('#search', '');
  assert.equal((await visibleTitles(page)).length, 3);
  assert.deepEqual(problems, []);
  await page.close();
});

test('HTML in a show\'s text, title or [about] shows as text and never runs', async () => {
  const { page, problems } = await open(at('site', 'index.html'));
  // A search for the markup itself finds it as the text it is.
  await page.fill('#search', '<img');
  assert.deepEqual(await visibleTitles(page), ['tricks']);
  const text = await page.textContent('#shows');
  assert.ok(text.includes(injections[3]), 'the author is shown as written');
  assert.equal(await page.evaluate(() => window.pwned), undefined);
  // Only the page's own elements: one script, the thumbnails' images, no svg.
  assert.equal(await page.$$eval('script', (s) => s.length), 1);
  assert.equal(await page.$$eval('svg', (s) => s.length), 0);
  assert.equal(await page.$$eval('img', (s) => s.length), 3);
  assert.deepEqual(problems, []);
  await page.close();
});

test('each entry opens the show\'s own page, whose title is the show\'s, as text', async () => {
  const { page, problems } = await open(at('site', 'index.html'));
  const href = await page.$$eval('#shows h2 a', (as, title) =>
    as.find((a) => a.textContent === title)?.href, injections[2]);
  assert.match(href, /\/shows\/[0-9a-f]{16}\/show\.html$/);
  await page.close();
  const show = await open(new URL(href).pathname);
  assert.equal(await show.page.title(), injections[2]);
  assert.equal(await show.page.evaluate(() => window.pwned), undefined);
  assert.deepEqual(show.problems.filter((p) => /pwned|dialog|network/.test(p)), []);
  await show.page.close();
  assert.deepEqual(problems, []);
});
