// The speaker's samples played on the audio thread: 16-bit blocks from the page, queued and
// played in order at 48 kHz (stepped through linearly when the context runs at another rate).
// Played blocks are handed back a few at a time (each word wakes the page's thread), and at
// once when nothing more is queued, with how many samples have been played so far and when,
// so the page reuses its buffers and knows how much is still queued. When the queue runs dry
// the last level fades to silence instead of stopping with a click, and the sound fades back
// in from there when samples come again.
class MarqueeSpeaker extends AudioWorkletProcessor {
  constructor(options) {
    super();
    const o = options.processorOptions || {};
    this.step = 48000 / sampleRate;
    this.gain = o.gain === undefined ? 1 : o.gain;
    this.blocks = [];
    this.counts = [];
    this.at = 0; // position in the first block, in samples (fractional when stepping)
    this.level = 0;
    this.played = 0;
    this.starved = 0; // output samples with nothing queued, after the first block came
    this.blend = 1; // 0 just after running dry: the way back from the faded level
    this.done = []; // the played blocks' buffers, not yet handed back
    this.port.onmessage = (e) => this.add(e.data.samples, e.data.count);
    for (const b of o.blocks || []) this.add(b.samples, b.count);
  }

  add(buffer, count) {
    this.blocks.push(new Int16Array(buffer));
    this.counts.push(count);
  }

  process(inputs, outputs) {
    const out = outputs[0][0];
    let i = 0;
    while (i < out.length) {
      if (this.blocks.length === 0) {
        if (this.played > 0) this.starved += out.length - i;
        let level = this.level;
        for (; i < out.length; i++) {
          level *= 0.995; // about 4 ms to fade
          out[i] = level;
        }
        this.level = level;
        this.blend = 0;
        break;
      }
      const block = this.blocks[0];
      const n = this.counts[0];
      if (this.step === 1 && this.blend === 1) {
        // At the context's own rate the block's samples are played as they are: a plain copy.
        const scale = this.gain / 32768;
        let k = this.at;
        const run = Math.min(out.length - i, n - k);
        for (let j = 0; j < run; j++) out[i + j] = block[k + j] * scale;
        i += run;
        k += run;
        this.at = k;
        if (run > 0) this.level = block[k - 1] * scale;
      } else {
        const k = Math.floor(this.at);
        const f = this.at - k;
        const a = block[k];
        const b = k + 1 < n ? block[k + 1] : a;
        const level = ((a + (b - a) * f) / 32768) * this.gain;
        if (this.blend < 1) {
          this.blend = Math.min(1, this.blend + 1 / 96); // 2 ms
          this.level += (level - this.level) * this.blend;
        } else {
          this.level = level;
        }
        out[i++] = this.level;
        this.at += this.step;
      }
      if (this.at >= n) {
        this.at -= n;
        this.played += n;
        this.blocks.shift();
        this.counts.shift();
        this.done.push(block.buffer);
        if (this.done.length >= 3 || this.blocks.length === 0) {
          this.port.postMessage({ buffers: this.done, played: this.played,
            time: currentTime + i / sampleRate, starved: this.starved }, this.done);
          this.done = [];
        }
      }
    }
    return true;
  }
}

registerProcessor('marquee-speaker', MarqueeSpeaker);
