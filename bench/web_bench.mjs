// The web page's budgets, measured in the system's headless Chromium:
//   the page's size for the built-in show       <= 150 KB
//   first picture after navigation (median)      <= 400 ms
//   CPU while the show runs with sound           <= 5 % of one core
//   JS heap after garbage collection             no growth over the run
// and the sound's health: samples the audio thread had to make up, the player's latency.
//   node bench/web_bench.mjs MARQUEE [--seconds N]     (make bench runs it for 60 s)
import fs from 'node:fs';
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
  report.push(`${what.padEnd(44)} ${value.padStart(12)}   ${budget.padEnd(14)} ${ok ? 'ok' : 'OVER'}`);
  console.log(report[report.length - 1]);
}
line('page size, built-in show', `${(size / 1024).toFixed(1)} KB`, '<= 150 KB', size <= 150 * 1024);

// CPU time of every process of the browser (user + system), in seconds: the processes below
// this one (playwright-core starts Chromium as its child).
const tick = 100; // USER_HZ on Linux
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
  let total = 0;
  for (const [pid, t] of times) {
    if (pid === rootPid) continue;
    for (let p = pid; p > 1; p = parents.get(p)) {
      if (p === rootPid) {
        total += t;
        break;
      }
      if (!parents.has(p)) break;
    }
  }
  return total;
}

const browser = await launchChromium();
try {
  // First picture: the mark the page sets when it first draws, from the navigation's start.
  const firsts = [];
  for (let i = 0; i < 7; i++) {
    const p = await browser.newPage({ viewport: { width: 1280, height: 720 } });
    await p.goto(`file://${page}?mute`);
    await p.waitForFunction(() => performance.getEntriesByName('marquee-first-picture').length > 0);
    firsts.push(await p.evaluate(() => performance.getEntriesByName('marquee-first-picture')[0].startTime));
    await p.close();
  }
  firsts.sort((a, b) => a - b);
  const median = firsts[Math.floor(firsts.length / 2)];
  line('first picture after navigation (median of 7)', `${median.toFixed(0)} ms`, '<= 400 ms',
    median <= 400);

  // The show running, with sound, for a while.
  const p = await browser.newPage({ viewport: { width: 1280, height: 720 } });
  await p.goto(`file://${page}`);
  await p.waitForFunction(() => window.marquee?.state === 'running');
  await p.keyboard.press('KeyS'); // the gesture that turns sound on
  await p.waitForFunction(() => window.marquee.soundOn);
  await p.waitForTimeout(3000); // past the opening, into the frame loop
  const cdp = await p.context().newCDPSession(p);
  const heap = async () => {
    await cdp.send('HeapProfiler.collectGarbage');
    return (await cdp.send('Runtime.getHeapUsage')).usedSize;
  };
  const heapBefore = await heap();
  const start = await p.evaluate(() => ({ presented: marquee.presented, sound: marquee.soundStatus() }));
  const cpuBefore = browserCpu();
  const wallBefore = performance.now();
  const minutes = [];
  for (let s = 0; s < seconds; s += 1) {
    await p.waitForTimeout(1000);
    if ((s + 1) % 60 === 0) minutes.push(await heap());
  }
  const wall = (performance.now() - wallBefore) / 1000;
  const cpu = browserCpu() - cpuBefore;
  const end = await p.evaluate(() => ({ presented: marquee.presented, sound: marquee.soundStatus(), state: marquee.state }));
  const heapAfter = await heap();

  const share = (100 * cpu) / wall;
  line(`CPU, all browser processes, ${wall.toFixed(0)} s`, `${share.toFixed(1)} %`, '<= 5 % of a core',
    share <= 5);
  const growth = heapAfter - heapBefore;
  line(`JS heap after GC, ${wall.toFixed(0)} s`, `${(growth / 1024).toFixed(1)} KB`, 'no growth',
    growth <= 64 * 1024);
  if (minutes.length > 1) {
    console.log(`  heap after GC at each minute: ${minutes.map((m) => (m / 1024).toFixed(0)).join(' ')} KB`);
  }
  const rate = (end.presented - start.presented) / wall;
  console.log(`  pictures drawn: ${rate.toFixed(2)} a second (a show frame is two refreshes: 35.04)`);
  const played = end.sound.played - start.sound.played;
  const starved = end.sound.starved - start.sound.starved;
  console.log(`  sound: ${(played / wall).toFixed(0)} samples a second played, ${starved} made up ` +
    `for want of samples; context ${end.sound.sampleRate} Hz, output latency ` +
    `${(1000 * end.sound.outputLatency).toFixed(1)} ms`);
  console.log('  latency from the emulated speaker to the audio graph: 40 ms (by design), ' +
    `plus the device's ${(1000 * end.sound.outputLatency).toFixed(1)} ms`);
  if (end.state !== 'running') console.log(`  the show ended early: ${end.state}`);
} finally {
  await browser.close();
  fs.rmSync(work, { recursive: true, force: true });
}
