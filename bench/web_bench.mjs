// The web page's budgets, measured in the system's headless Chromium:
//   the page's size for the built-in show       <= 150 KB (controls, live text, poster and all)
//   the <marquee-show> element's script          <= 150 KB
//   first picture after navigation (median)      <= 200 ms
//   poster visible (first contentful paint)      <= 50 ms
//   ten elements on one page, all playing        < 1 s
//   JS heap after 100 pause/play cycles          no growth
//   CPU while the show runs with sound           <= 5 % of one core
//   JS heap after garbage collection             no growth from frame to frame
// and the sound's health: samples the audio thread had to make up, the player's latency.
//   node bench/web_bench.mjs MARQUEE [--seconds N]     (make bench runs it for 60 s)
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { launchChromium, marquee } from '../tests/web/support.mjs';

const args = process.argv.slice(2);
const binary = args[0];
if (!binary) throw new Error('usage: node web_bench.mjs MARQUEE [--seconds N]');
const seconds = args.includes('--seconds') ? Number(args[args.indexOf('--seconds') + 1]) : 60;

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'marquee-web-bench-'));
const page = path.join(work, 'builtin.html');
marquee(binary, ['pack', '--web', '-o', page]);
const size = fs.statSync(page).size;

const report = [];
function line(what, value, budget, ok) {
  const verdict = ok === null ? 'too short to judge' : ok ? 'ok' : 'OVER';
  report.push(`${what.padEnd(44)} ${value.padStart(12)}   ${budget.padEnd(14)} ${verdict}`);
  console.log(report[report.length - 1]);
}
line('page size, built-in show', `${(size / 1024).toFixed(1)} KB`, '<= 150 KB', size <= 150 * 1024);
const elementScript = path.join(work, 'marquee-show.js');
marquee(binary, ['pack', '--web', '--element', '-o', elementScript]);
const elementSize = fs.statSync(elementScript).size;
line('element script', `${(elementSize / 1024).toFixed(1)} KB`, '<= 150 KB', elementSize <= 150 * 1024);
const showFile = path.join(work, 'builtin.show');
marquee(binary, ['build', '-o', showFile, ...(() => {
  const dir = path.join(work, 'unpacked');
  marquee(binary, ['unpack', '-o', dir]);
  return [path.join(dir, 'show.toml')];
})()]);

// CPU time of each process of the browser (user + system, in seconds), with its kind: the
// processes below this one (playwright-core starts Chromium as its child).
const tick = 100; // USER_HZ on Linux
function processKind(pid) {
  let argv;
  try {
    // Chromium rewrites its processes' titles: the arguments may come as one string.
    argv = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').split(/[\0 ]/);
  } catch {
    return 'gone';
  }
  const flag = (name) => {
    const a = argv.find((x) => x.startsWith(`--${name}=`));
    return a ? a.slice(name.length + 3) : '';
  };
  const type = flag('type');
  if (type === '') return 'browser';
  if (type === 'utility') {
    const sub = flag('utility-sub-type');
    return sub.includes('Audio') ? 'audio' : `utility ${sub.replace(/\.mojom\..*/, '')}`;
  }
  if (type === 'gpu-process') return 'gpu';
  return type;
}
function browserCpu(rootPid = process.pid) {
  const parents = new Map();
  const times = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parents.set(Number(entry), Number(fields[1]));
      times.set(Number(entry), (Number(fields[11]) + Number(fields[12])) / tick);
    } catch {}
  }
  const each = new Map(); // pid -> { kind, seconds }
  for (const [pid, t] of times) {
    if (pid === rootPid) continue;
    for (let p = pid; p > 1; p = parents.get(p)) {
      if (p === rootPid) {
        each.set(pid, { kind: processKind(pid), seconds: t });
        break;
      }
      if (!parents.has(p)) break;
    }
  }
  return each;
}

// Where the CPU went between two readings, by kind of process. The renderer that spent most
// is the page's; a process that ended in between is left out (its time is not known).
function cpuShares(before, after, wall) {
  const spent = [];
  for (const [pid, a] of after) {
    const b = before.get(pid);
    spent.push({ kind: a.kind, seconds: a.seconds - (b ? b.seconds : 0) });
  }
  const renderers = spent.filter((s) => s.kind === 'renderer').sort((x, y) => y.seconds - x.seconds);
  if (renderers.length > 0) renderers[0].kind = 'page renderer';
  const byKind = new Map();
  let total = 0;
  for (const s of spent) {
    const kind = s.kind === 'renderer' ? 'other renderers' : s.kind;
    byKind.set(kind, (byKind.get(kind) || 0) + s.seconds);
    total += s.seconds;
  }
  const share = (k) => (100 * (byKind.get(k) || 0)) / wall;
  return {
    total: (100 * total) / wall,
    page: share('page renderer') + share('audio'),
    kinds: [...byKind.entries()].sort((x, y) => y[1] - x[1])
      .map(([k, v]) => `${k} ${((100 * v) / wall).toFixed(1)}`).join(', '),
  };
}

// A canvas of the page's size of which `rows` rows are drawn `rate` times a second, and an
// AudioWorklet playing zeros.
function referencePage(rate, rows) {
  return `<!DOCTYPE html><html><body style="margin:0;background:#000"><canvas></canvas><script>
const c = document.querySelector('canvas');
c.width = 960; c.height = 720; c.style = 'position:absolute;left:160px';
const g = c.getContext('2d', { alpha: false });
const image = g.createImageData(960, 720);
window.marquee = { state: 'running', presented: 0, soundOn: false };
let due = 0;
function frame(t) {
  if (t >= due) {
    due = Math.max(due + 1000 / ${rate}, t - 20);
    image.data[marquee.presented % 4096] ^= 255;
    g.putImageData(image, 0, 0, 0, 0, 960, ${rows});
    marquee.presented++;
  }
  requestAnimationFrame(frame);
}
requestAnimationFrame(frame);
const silence = 'registerProcessor("z", class extends AudioWorkletProcessor { process() { return true; } });';
addEventListener('keydown', async () => {
  const a = new AudioContext({ sampleRate: 48000, latencyHint: 'interactive' });
  await a.audioWorklet.addModule('data:text/javascript,' + encodeURIComponent(silence));
  new AudioWorkletNode(a, 'z', { numberOfInputs: 0, outputChannelCount: [1] }).connect(a.destination);
  marquee.soundOn = true;
}, { once: true });
</script></body></html>`;
}

const browser = await launchChromium();
try {
  // First picture: the mark the page sets when it first draws, from the navigation's start.
  const firsts = [];
  const posters = [];
  for (let i = 0; i < 7; i++) {
    const p = await browser.newPage({ viewport: { width: 1280, height: 720 } });
    await p.goto(`file://${page}?mute`);
    await p.waitForFunction(() => performance.getEntriesByName('marquee-first-picture').length > 0);
    firsts.push(await p.evaluate(() => performance.getEntriesByName('marquee-first-picture')[0].startTime));
    posters.push(await p.evaluate(() => {
      const paint = performance.getEntriesByName('first-contentful-paint')[0];
      return paint ? paint.startTime : Infinity;
    }));
    await p.close();
  }
  firsts.sort((a, b) => a - b);
  const median = firsts[Math.floor(firsts.length / 2)];
  line('first picture after navigation (median of 7)', `${median.toFixed(0)} ms`, '<= 200 ms',
    median <= 200);
  line('poster visible (first paint, median of 7)', `${posters.sort((a, b) => a - b)[3].toFixed(0)} ms`,
    '<= 50 ms', posters[3] <= 50);

  // Ten elements on one served page, each fetching its show: from navigation until every one
  // has drawn a picture.
  const server = http.createServer((req, res) => {
    const files = {
      '/marquee-show.js': ['text/javascript', fs.readFileSync(elementScript)],
      '/builtin.show': ['application/octet-stream', fs.readFileSync(showFile)],
      '/ten.html': ['text/html', '<!DOCTYPE html><html lang="en"><title>ten</title>' +
        '<script src="marquee-show.js"></script><body>' +
        '<marquee-show src="builtin.show" autoplay muted style="width:240px;height:180px"></marquee-show>'.repeat(10)],
    };
    const f = files[req.url];
    res.writeHead(f ? 200 : 404, { 'content-type': f ? f[0] : 'text/plain' });
    res.end(f ? f[1] : 'not found');
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  const tens = [];
  for (let i = 0; i < 3; i++) {
    const p = await browser.newPage({ viewport: { width: 1280, height: 720 } });
    await p.goto(`http://127.0.0.1:${server.address().port}/ten.html`);
    await p.waitForFunction(() => [...document.querySelectorAll('marquee-show')].every((e) => e.state?.presented > 0));
    tens.push(await p.evaluate(() => performance.now()));
    await p.close();
  }
  server.close();
  tens.sort((a, b) => a - b);
  line('ten elements, all drawn (median of 3)', `${tens[1].toFixed(0)} ms`, '< 1000 ms', tens[1] < 1000);

  // 100 pauses and plays, a frame apart: the heap after them, against before.
  {
    const p = await browser.newPage({ viewport: { width: 1280, height: 720 } });
    await p.goto(`file://${page}?mute`);
    await p.waitForFunction(() => window.marquee?.presented >= 60);
    const cdp = await p.context().newCDPSession(p);
    const heap = async () => {
      await cdp.send('HeapProfiler.collectGarbage');
      return (await cdp.send('Runtime.getHeapUsage')).usedSize;
    };
    const cycle = () => p.evaluate(async () => {
      const frame = () => new Promise((r) => requestAnimationFrame(r));
      for (let i = 0; i < 100; i++) {
        marquee.pause();
        await frame();
        marquee.play();
        await frame();
      }
    });
    await cycle(); // the first cycles settle what the browser keeps for them
    const before = await heap();
    await cycle();
    const growth = (await heap()) - before;
    await p.close();
    line('JS heap after 100 pause/play cycles', `${(growth / 1024).toFixed(1)} KB`, 'no growth',
      growth <= 16 * 1024);
  }

  // The show running, with sound, for a while; then, for comparison, a page that only redraws
  // as many rows of the same canvas as often and plays silence through an AudioWorklet: what
  // the browser itself spends on drawing and sound, whatever the page does.
  const run = async (url, gesture) => {
    const p = await browser.newPage({ viewport: { width: 1280, height: 720 } });
    await p.goto(url);
    await p.waitForFunction(() => window.marquee?.state === 'running');
    await p.keyboard.press('KeyS'); // the gesture that turns sound on
    await p.waitForFunction(() => window.marquee.soundOn);
    await p.waitForTimeout(3000); // past the opening, into the frame loop
    const cdp = await p.context().newCDPSession(p);
    const heap = async () => {
      await cdp.send('HeapProfiler.collectGarbage');
      return (await cdp.send('Runtime.getHeapUsage')).usedSize;
    };
    const status = () => p.evaluate(() => ({ presented: marquee.presented,
      rows: marquee.rowsPresented, state: marquee.state,
      sound: marquee.soundStatus ? marquee.soundStatus() : null }));
    const start = await status();
    const cpuBefore = browserCpu();
    const wallBefore = performance.now();
    const heaps = [];
    for (let s = 0; s < gesture; s += 1) {
      await p.waitForTimeout(1000);
      if (s % 60 === 0 && gesture > 1) heaps.push(await heap());
    }
    const wall = (performance.now() - wallBefore) / 1000;
    const cpu = cpuShares(cpuBefore, browserCpu(), wall);
    const end = await status();
    heaps.push(await heap());
    await p.close();
    return { wall, cpu, start, end, heaps };
  };

  const show = await run(`file://${page}`, seconds);
  const rate = (show.end.presented - show.start.presented) / show.wall;
  const reference = path.join(work, 'reference.html');
  const rows = (show.end.rows - show.start.rows) / (show.end.presented - show.start.presented);
  fs.writeFileSync(reference, referencePage(Math.round(rate), Math.round(rows)));
  const bare = await run(`file://${reference}`, Math.min(seconds, 30));
  line(`CPU, page renderer + audio, ${show.wall.toFixed(0)} s`, `${show.cpu.page.toFixed(1)} %`,
    '<= 5 % of a core', show.cpu.page <= 5);
  console.log(`  all the browser's processes ${show.cpu.total.toFixed(1)} %: ${show.cpu.kinds}`);
  // What the player itself adds (live text on), over a bare page that draws as much.
  const over = show.cpu.page - bare.cpu.page;
  line('CPU over a bare page drawing as much', `${over >= 0 ? '+' : ''}${over.toFixed(1)} points`,
    '<= +1.5 points', over <= 1.5);
  console.log(`  a bare page drawing ${rows.toFixed(0)} rows of the canvas ${rate.toFixed(1)} times a ` +
    'second and playing silence: ' +
    `page renderer + audio ${bare.cpu.page.toFixed(1)} %, all processes ${bare.cpu.total.toFixed(1)} %: ` +
    `${bare.cpu.kinds}`);
  // Garbage made at every frame is collected; what a frame kept would grow the heap minute
  // after minute. The browser itself adds a few steps of some 20 KB in the first minutes (a
  // page that only draws a canvas shows them too), so the second half of the run is judged.
  const heaps = show.heaps;
  const from = Math.floor((heaps.length - 1) / 2);
  const growth = heaps[heaps.length - 1] - heaps[from];
  // Under four minutes the second half still holds those first steps: no verdict then.
  line(`JS heap after GC, second half of the run`, `${(growth / 1024).toFixed(1)} KB`, 'no growth',
    heaps.length < 5 ? null : growth <= 16 * 1024);
  console.log(`  heap after GC, each minute: ${heaps.map((m) => (m / 1024).toFixed(0)).join(' ')} KB`);
  console.log(`  pictures drawn: ${rate.toFixed(2)} a second, ${rows.toFixed(0)} of the canvas's 720 ` +
    'rows each on average');
  const played = show.end.sound.played - show.start.sound.played;
  const starved = show.end.sound.starved - show.start.sound.starved;
  console.log(`  sound: ${(played / show.wall).toFixed(0)} samples a second played, ${starved} made up ` +
    `for want of samples; context ${show.end.sound.sampleRate} Hz`);
  console.log('  latency from the emulated speaker to the audio graph: 48 ms (by design), then the ' +
    `device's ${(1000 * show.end.sound.outputLatency).toFixed(1)} ms`);
  if (show.end.state !== 'running') console.log(`  the show ended early: ${show.end.state}`);
} finally {
  await browser.close();
  fs.rmSync(work, { recursive: true, force: true });
}
