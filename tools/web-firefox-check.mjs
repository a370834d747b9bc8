// Runs a packed page's #virtual mode in a Firefox and compares every refresh with `marquee render
// --capture refreshes`, as the Chromium tests do. playwright-core drives only its own Firefox
// build, so this speaks WebDriver BiDi, which a stock Firefox (128 and later) serves itself:
//
//   firefox --headless --remote-debugging-port 9222 &
//   node tools/web-firefox-check.mjs MARQUEE PAGE.html [FRAMES] [ws://127.0.0.1:9222/session]
//
// PAGE.html is `marquee pack --web` of the built-in show, as Firefox sees the path. The run
// pauses at refresh 100 and plays on (the refreshes must not change), and the controls and the
// live text are looked at too. A check by hand for the browsers the tests do not run; not part
// of `make test`.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';
import { digest, marquee, readPng } from '../tests/web/support.mjs';

const [binary, page, framesArg, endpoint = 'ws://127.0.0.1:9222/session'] = process.argv.slice(2);
if (!binary || !page || ['-h', '--help'].includes(binary)) {
  console.error('usage: node tools/web-firefox-check.mjs MARQUEE PAGE.html [FRAMES] [BIDI-URL]');
  process.exit(2);
}
const frames = Number(framesArg || 350);

const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'marquee-firefox-'));
let native;
try {
  marquee(binary, ['render', '--frames', String(frames), '--start-ticks', '0', '--capture', 'refreshes',
    '--png', dir]);
  native = fs.readdirSync(dir).filter((f) => f.startsWith('refresh-')).sort()
    .map((f) => digest(readPng(path.join(dir, f)).rgb));
} finally {
  fs.rmSync(dir, { recursive: true, force: true });
}

// playwright-core carries a WebSocket client that runs on Node 18, which has none of its own.
const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const { ws: WebSocket } = createRequire(path.join(root, 'package.json'))('playwright-core/lib/utilsBundle');
const socket = new WebSocket(endpoint);
let lastId = 0;
const waiting = new Map();
socket.on('message', (text) => {
  const reply = JSON.parse(text);
  if (waiting.has(reply.id)) {
    waiting.get(reply.id)(reply);
    waiting.delete(reply.id);
  }
});
const send = (method, params) => new Promise((resolve, reject) => {
  const id = ++lastId;
  waiting.set(id, (reply) => (reply.error ? reject(new Error(`${method}: ${reply.message}`)) : resolve(reply.result)));
  socket.send(JSON.stringify({ id, method, params }));
});
await new Promise((resolve, reject) => {
  socket.on('open', resolve);
  socket.on('error', (e) => reject(new Error(`${endpoint}: ${e.message}`)));
});

const session = await send('session.new', { capabilities: {} });
const { contexts } = await send('browsingContext.getTree', {});
const context = contexts[0].context;
await send('browsingContext.navigate', { context,
  url: `file://${path.resolve(page)}#virtual&frames=${frames}&pause=100`, wait: 'complete' });
const read = 'JSON.stringify({ state: window.marquee?.state, error: window.marquee?.error, ' +
  'digests: window.marquee?.digests, samples: window.marquee?.played?.length, ' +
  'paused: window.marquee?.paused, refreshes: window.marquee?.refreshes, ' +
  'announced: window.marquee?.announced?.length, ' +
  'buttons: [...document.querySelectorAll("#controls button, #controls input")].map((b) => ' +
  'b.id + "=" + (b.textContent || b.type)).join(" "), ' +
  'text: document.querySelectorAll("#script p").length, live: document.getElementById("live")?.getAttribute("aria-live") })';
const evaluate = async (expression) =>
  (await send('script.evaluate', { expression, target: { context }, awaitPromise: false })).result;
let web = {};
let pausedAt = null;
for (const start = Date.now(); !(['done', 'error'].includes(web.state) && web.announced > 0) &&
  Date.now() - start < 120000;) {
  await new Promise((resolve) => setTimeout(resolve, 250));
  web = JSON.parse((await evaluate(read)).value);
  if (web.paused && pausedAt === null) {
    pausedAt = web.refreshes;
    await new Promise((resolve) => setTimeout(resolve, 500));
    const still = JSON.parse((await evaluate(read)).value);
    if (still.refreshes !== pausedAt) console.log(`moved on while paused: ${pausedAt} to ${still.refreshes}`);
    await evaluate('marquee.play()');
  }
}
await send('session.end', {});
socket.close();

const digests = web.digests || [];
const differing = native.findIndex((d, i) => digests[i] !== d);
console.log(`${session.capabilities.browserName} ${session.capabilities.browserVersion}: ${web.state}` +
  `${web.error ? ` (${web.error})` : ''}; ${digests.length} refreshes (native ${native.length}), ` +
  `${web.samples ?? 0} samples played`);
if (web.state !== 'done' || digests.length !== native.length || differing >= 0) {
  console.log(differing >= 0 ? `refresh ${differing + 1} differs` : 'not the same refreshes');
  process.exit(1);
}
console.log('every refresh identical to the native render');
console.log(`paused at refresh ${pausedAt}; controls: ${web.buttons}; ${web.text} pieces of text, ` +
  `aria-live ${web.live}, ${web.announced} announcements`);
if (pausedAt !== 100 || !web.buttons.includes('play=') || web.live !== 'polite' || !(web.text > 0) ||
    !(web.announced > 0)) {
  process.exit(1);
}
