// The page around the player: unpacks the show and the player, sizes the picture, takes the
// keys, plays the sound, and shows what went wrong when something did. The show itself, the
// scaling, the sound synthesis and the key map run in the player (WebAssembly).
'use strict';
(() => {
  const SHOW_BYTES = 128474;
  const SCREEN_BYTES = 4002; // 80 x 25 character/attribute pairs, then the cursor's row and column
  const $ = (id) => document.getElementById(id);
  const canvas = $('monitor');
  const hint = $('hint');
  const controls = $('controls');
  const again = $('again');
  const message = $('message');
  const context = canvas.getContext('2d', { alpha: false });
  // The message the page carries says it is damaged until this script runs: from here on
  // it says what this script finds.
  message.hidden = true;
  message.textContent = '';
  document.documentElement.classList.remove('starting');

  // #virtual runs the show in virtual time as fast as the page allows and keeps what it
  // showed and played for scripts to read: frames=N types Enter at the N-th keyboard query
  // (as `marquee render --frames N`), keep=A,B,... keeps those refreshes' pixels. #ticks=N
  // starts the BIOS clock at N (by default 0 in virtual time, the time of day live). ?mute
  // plays without sound and without asking for a gesture.
  const hash = new URLSearchParams(location.hash.slice(1));
  const virtual = hash.has('virtual');
  const mute = virtual || new URLSearchParams(location.search).has('mute');
  const keep = new Set((hash.get('keep') || '').split(',').filter((s) => s !== '').map(Number));

  const state = {
    state: 'loading', // loading, running, ended, done (virtual, with its sound played), error
    error: '',
    exitCode: null,
    refreshes: 0, // virtual: refreshes completed
    presented: 0, // pictures drawn on the canvas
    rowsPresented: 0, // canvas rows they redrew (only the rows that changed are)
    size: '', // the monitor image the canvas shows, "320x200" or "720x400"
    digests: [], // virtual: FNV-1a of each refresh's RGB words, from refresh 1
    sizes: [], // virtual: each refresh's width and height, as "WxH"
    kept: {}, // virtual: refresh number -> its RGB pixels
    samples: null, // virtual: the speaker's samples from virtual time 0 (Int16Array)
    played: null, // virtual: those samples as the page's audio graph plays them (Float32Array)
    soundOn: false,
  };
  window.marquee = state;

  function fail(text) {
    state.state = 'error';
    state.error = text;
    message.textContent = text;
    message.hidden = false;
    hint.classList.add('hidden');
  }

  // --- Unpacking ---------------------------------------------------------------------------

  // The deflated bytes go in by small steps, and each step's output is taken before the next
  // goes in: a part that would inflate past `limit` (a doctored one may to gigabytes) is
  // refused at the step that passes it, never inflated whole first.
  const STEP = 1024;

  class TooLarge extends Error {}

  async function inflate(bytes, limit) {
    const stream = new DecompressionStream('deflate');
    const writer = stream.writable.getWriter();
    const reader = stream.readable.getReader();
    const feeding = (async () => {
      for (let at = 0; at < bytes.length; at += STEP) {
        await writer.write(bytes.subarray(at, at + STEP));
      }
      await writer.close();
    })();
    feeding.catch(() => {}); // its failure is the reader's too
    const out = new Uint8Array(limit);
    let length = 0;
    try {
      for (;;) {
        const { done, value } = await reader.read();
        if (done) break;
        if (value.length > limit - length) throw new TooLarge();
        out.set(value, length);
        length += value.length;
      }
      await feeding;
    } catch (e) {
      reader.cancel().catch(() => {});
      writer.abort().catch(() => {});
      throw e;
    }
    return out.subarray(0, length);
  }

  function base64Bytes(text) {
    const raw = atob(text);
    const bytes = new Uint8Array(raw.length);
    for (let i = 0; i < raw.length; i++) bytes[i] = raw.charCodeAt(i);
    return bytes;
  }

  // A part of the page: `size` bytes exactly, or nothing when the part is empty.
  async function unpack(id, what, size) {
    const text = $(id).textContent.replace(/\s+/g, '');
    if (text === '') return null;
    let bytes;
    try {
      bytes = await inflate(base64Bytes(text), size);
    } catch (e) {
      if (e instanceof TooLarge) {
        throw new Error(`The ${what} in this page holds more than the ${size} bytes it should ` +
          'have exactly: it is damaged or not one that marquee made.');
      }
      throw new Error(`The ${what} in this page is damaged and cannot be unpacked (${e.message}). ` +
        'The file may have been cut short or altered on its way; ask for a fresh copy.');
    }
    if (bytes.length !== size) {
      throw new Error(`The ${what} in this page has ${bytes.length} bytes where it should have ` +
        `exactly ${size}: it is damaged or not one that marquee made.`);
    }
    return bytes;
  }

  // The player's size, which the page gives beside it; no player is larger than this.
  const MAX_PLAYER_BYTES = 64 << 20;
  function playerBytes() {
    const text = $('player').dataset.bytes || '';
    const n = /^[0-9]{1,9}$/.test(text) ? Number(text) : 0;
    if (n === 0 || n > MAX_PLAYER_BYTES) {
      throw new Error('The player in this page is damaged: its size is missing or wrong. ' +
        'The file may have been altered on its way; ask for a fresh copy.');
    }
    return n;
  }

  // --- Picture -----------------------------------------------------------------------------

  let player = null;
  let image = null; // an ImageData over the player's memory, remade when either changes

  // The largest 4:3 box in the window, in whole device pixels.
  function layout() {
    const dpr = window.devicePixelRatio || 1;
    const vw = Math.round(window.innerWidth * dpr);
    const vh = Math.round(window.innerHeight * dpr);
    let w = vw;
    let h = Math.round((vw * 3) / 4);
    if (h > vh) {
      h = vh;
      w = Math.round((vh * 4) / 3);
    }
    w = Math.max(w, 1);
    h = Math.max(h, 1);
    canvas.style.width = `${w / dpr}px`;
    canvas.style.height = `${h / dpr}px`;
    canvas.style.left = `${Math.floor((vw - w) / 2) / dpr}px`;
    canvas.style.top = `${Math.floor((vh - h) / 2) / dpr}px`;
    if (canvas.width !== w || canvas.height !== h) {
      canvas.width = w;
      canvas.height = h;
      image = null;
      if (player) player._mq_resize(w, h);
    }
  }

  let lastWidth = 0;
  function present(heap, pixels, width, height, first, end, sourceWidth, sourceHeight) {
    if (width !== canvas.width || height !== canvas.height || end <= first) return;
    if (image === null || image.data.buffer !== heap.buffer || image.data.byteOffset !== pixels) {
      image = new ImageData(new Uint8ClampedArray(heap.buffer, pixels, width * height * 4), width, height);
    }
    context.putImageData(image, 0, 0, 0, first, width, end - first);
    if (state.presented === 0) performance.mark('marquee-first-picture');
    state.presented++;
    state.rowsPresented += end - first;
    if (sourceWidth !== lastWidth) {
      state.size = `${sourceWidth}x${sourceHeight}`;
      lastWidth = sourceWidth;
    }
  }

  // FNV-1a over 32-bit words: cheap enough for every refresh, and the tests do the same.
  function digest(rgb) {
    const words = new Uint32Array(rgb.buffer, rgb.byteOffset, rgb.length >> 2);
    let h = 0x811c9dc5;
    for (let i = 0; i < words.length; i++) h = Math.imul(h ^ words[i], 0x01000193);
    return h >>> 0;
  }

  function refresh(index, rgb, width, height) {
    state.refreshes = index;
    state.digests.push(digest(rgb));
    state.sizes.push(`${width}x${height}`);
    if (keep.has(index)) state.kept[index] = rgb.slice();
  }

  // --- Turns of the event loop ------------------------------------------------------------

  const channel = new MessageChannel();
  let resume = null;
  channel.port1.onmessage = () => {
    const r = resume;
    resume = null;
    if (r) r();
  };

  function nextTurn(live, wakeUp) {
    if (live) {
      requestAnimationFrame(() => wakeUp());
    } else {
      resume = wakeUp;
      channel.port2.postMessage(0);
    }
  }

  // --- Sound -------------------------------------------------------------------------------

  let audio = null;
  let speaker = null;
  const BLOCK = 2048;
  // Sample buffers, handed to the audio thread and back; enough for the most it holds.
  const spare = Array.from({ length: 6 }, () => new Int16Array(BLOCK));
  const recorded = [];
  let sent = 0; // samples handed to the audio thread
  let played = 0; // samples it had played at its last word, at context time `playedAt`
  let playedAt = 0;
  let starved = 0; // samples the audio thread had to make up, having none

  function sound(samples) {
    if (virtual) {
      recorded.push(samples.slice());
      return;
    }
    if (speaker === null) return;
    for (let at = 0; at < samples.length; at += BLOCK) {
      const n = Math.min(BLOCK, samples.length - at);
      const block = spare.length > 0 ? spare.pop() : new Int16Array(BLOCK);
      block.set(samples.subarray(at, at + n));
      if (sent === played) playedAt = audio.currentTime;
      speaker.port.postMessage({ samples: block.buffer, count: n }, [block.buffer]);
      sent += n;
    }
  }

  // For a look from outside (the tests, the benchmark): the whole picture drawn again, the
  // player's memory, and how the sound stands.
  state.redraw = () => {
    if (player) player._mq_resize(canvas.width, canvas.height);
  };
  state.memoryBytes = () => (player ? player.HEAPU8.length : 0);
  state.soundStatus = () => audio && {
    context: audio.state,
    sampleRate: audio.sampleRate,
    baseLatency: audio.baseLatency,
    outputLatency: audio.outputLatency,
    sent,
    played,
    starved,
    queued: soundQueued(),
  };

  // What the audio thread still holds, reckoned on from its last word at 48 000 a second.
  function soundQueued() {
    if (speaker === null || audio.state !== 'running') return -1;
    const since = Math.max(0, audio.currentTime - playedAt);
    return Math.max(0, Math.round(sent - played - since * 48000));
  }

  // A data: URL, not a blob: one: a page opened from file:// may not load worklets from blobs.
  function speakerSource() {
    return `data:text/javascript;charset=utf-8,${encodeURIComponent($('speaker').textContent)}`;
  }

  async function startSound() {
    try {
      audio = new AudioContext({ sampleRate: 48000, latencyHint: 'interactive' });
    } catch (e) {
      audio = new AudioContext({ latencyHint: 'interactive' });
    }
    const resumed = audio.resume();
    try {
      await audio.audioWorklet.addModule(speakerSource());
      await resumed;
      speaker = new AudioWorkletNode(audio, 'marquee-speaker', {
        numberOfInputs: 0,
        outputChannelCount: [1],
      });
      speaker.port.onmessage = (e) => {
        spare.push(new Int16Array(e.data.buffer));
        played = e.data.played;
        playedAt = e.data.time;
        starved = e.data.starved;
      };
      speaker.connect(audio.destination);
      state.soundOn = true;
    } catch (e) {
      hint.textContent = 'no sound in this browser';
      hint.classList.remove('hidden', 'faded');
      setTimeout(() => hint.classList.add('faded'), 4000);
    }
  }

  // The speaker's samples through the same audio thread code, rendered offline.
  async function playOffline(samples) {
    const offline = new OfflineAudioContext(1, Math.max(samples.length, 1), 48000);
    await offline.audioWorklet.addModule(speakerSource());
    const copy = new Int16Array(samples);
    const node = new AudioWorkletNode(offline, 'marquee-speaker', {
      numberOfInputs: 0,
      outputChannelCount: [1],
      processorOptions: { blocks: [{ samples: copy.buffer, count: copy.length }] },
    });
    node.connect(offline.destination);
    const rendered = await offline.startRendering();
    return rendered.getChannelData(0);
  }

  // --- Keys, gestures, fullscreen ---------------------------------------------------------

  // KeyboardEvent.code to USB HID usage (keyboard page), the numbering the player's key map
  // takes.
  const usages = (() => {
    const t = {};
    const run = (names, first) => names.forEach((n, i) => { if (n) t[n] = first + i; });
    for (let i = 0; i < 26; i++) t[`Key${String.fromCharCode(65 + i)}`] = 4 + i;
    for (let i = 1; i <= 9; i++) t[`Digit${i}`] = 29 + i;
    t.Digit0 = 39;
    run(['Enter', 'Escape', 'Backspace', 'Tab', 'Space', 'Minus', 'Equal', 'BracketLeft',
      'BracketRight', 'Backslash', 'IntlHash', 'Semicolon', 'Quote', 'Backquote', 'Comma',
      'Period', 'Slash', 'CapsLock'], 40);
    for (let i = 1; i <= 12; i++) t[`F${i}`] = 57 + i;
    run(['PrintScreen', 'ScrollLock', 'Pause', 'Insert', 'Home', 'PageUp', 'Delete', 'End',
      'PageDown', 'ArrowRight', 'ArrowLeft', 'ArrowDown', 'ArrowUp', 'NumLock', 'NumpadDivide',
      'NumpadMultiply', 'NumpadSubtract', 'NumpadAdd', 'NumpadEnter'], 70);
    for (let i = 1; i <= 9; i++) t[`Numpad${i}`] = 88 + i;
    run(['Numpad0', 'NumpadDecimal', 'IntlBackslash'], 98);
    run(['ControlLeft', 'ShiftLeft', 'AltLeft', 'MetaLeft', 'ControlRight', 'ShiftRight',
      'AltRight', 'MetaRight'], 224);
    return t;
  })();

  function modifiers(e) {
    return (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.altKey ? 4 : 0) |
      (e.getModifierState('CapsLock') ? 8 : 0) | (e.getModifierState('NumLock') ? 16 : 0);
  }

  let askingForSound = false;
  let running = false;

  // The first gesture is the browser's permission for sound, not a key for the show.
  function gesture() {
    if (!askingForSound) return false;
    askingForSound = false;
    hint.classList.add('faded');
    startSound();
    return true;
  }

  function toggleFullscreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
    } else if (document.documentElement.requestFullscreen) {
      document.documentElement.requestFullscreen().catch(() => {});
    }
  }

  window.addEventListener('keydown', (e) => {
    // Fullscreen is the page's, as the window's: F11, Alt+Enter.
    if ((e.code === 'F11' && !e.ctrlKey && !e.altKey && !e.metaKey) ||
      (e.altKey && (e.code === 'Enter' || e.code === 'NumpadEnter'))) {
      e.preventDefault();
      toggleFullscreen();
      return;
    }
    // The system's and the browser's own: Cmd or Win combinations, the developer tools.
    if (e.metaKey || e.code === 'F12' || e.isComposing) return;
    // Escape does not count as a gesture in browsers: it goes to the show.
    if (e.code !== 'Escape' && gesture()) {
      e.preventDefault();
      return;
    }
    const usage = usages[e.code];
    if (usage === undefined || !running || player === null) return;
    if (player._mq_key(usage, modifiers(e))) e.preventDefault();
  });
  window.addEventListener('pointerdown', (e) => {
    if (e.target === canvas || e.target === document.body || e.target === hint) gesture();
  });

  let fadeTimer = 0;
  function showControls() {
    controls.classList.remove('faded');
    clearTimeout(fadeTimer);
    if (running) fadeTimer = setTimeout(() => controls.classList.add('faded'), 2500);
  }
  window.addEventListener('pointermove', showControls);
  canvas.addEventListener('dblclick', toggleFullscreen);
  $('fullscreen').addEventListener('click', (e) => {
    gesture();
    toggleFullscreen();
    e.currentTarget.blur();
  });
  again.addEventListener('click', (e) => {
    gesture();
    e.currentTarget.blur();
    start();
  });
  window.addEventListener('resize', layout);
  // A hidden page gets no frames and its show pauses: so does its sound, which would only
  // play silence meanwhile.
  document.addEventListener('visibilitychange', () => {
    if (audio === null || speaker === null) return;
    if (document.hidden) audio.suspend();
    else audio.resume();
  });

  // --- Runs --------------------------------------------------------------------------------

  // The BIOS tick count of the local time of day, as a PC's clock would stand.
  function timeOfDayTicks() {
    const d = new Date();
    const seconds = d.getHours() * 3600 + d.getMinutes() * 60 + d.getSeconds();
    return Math.floor((seconds * 1193182) / 65536);
  }

  function start() {
    running = true;
    state.state = 'running';
    state.exitCode = null;
    again.hidden = true;
    controls.classList.add('faded');
    const number = (name, fallback) => {
      const n = Math.floor(Number(hash.get(name)));
      return hash.has(name) && Number.isFinite(n) && n >= 0 ? n : fallback;
    };
    const ticks = number('ticks', virtual ? 0 : timeOfDayTicks());
    if (virtual) {
      player._mq_run(0, ticks, number('frames', 350));
    } else {
      player._mq_run(1, ticks, 0);
    }
  }

  async function ended(code) {
    running = false;
    state.exitCode = code;
    state.state = 'ended';
    again.hidden = virtual;
    showControls();
    if (virtual) {
      let n = 0;
      for (const r of recorded) n += r.length;
      const all = new Int16Array(n);
      n = 0;
      for (const r of recorded) {
        all.set(r, n);
        n += r.length;
      }
      state.samples = all;
      try {
        state.played = await playOffline(all);
      } catch (e) {
        state.error = `offline audio: ${e.message}`;
      }
      state.state = 'done';
    }
  }

  // A module of one function that makes a 128-bit vector: valid only where WebAssembly has
  // the vectors the player is built with.
  const VECTOR_PROBE = new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123,
    3, 2, 1, 0, 10, 8, 1, 6, 0, 65, 0, 253, 15, 11]);

  async function main() {
    if (typeof WebAssembly !== 'object' || typeof DecompressionStream !== 'function' ||
        !WebAssembly.validate(VECTOR_PROBE)) {
      fail('This browser is too old to play the show: it needs WebAssembly with vectors and ' +
        'DecompressionStream (Chrome or Edge 91, Firefox 113, Safari 16.4 or later).');
      return;
    }
    let show, screen, code;
    try {
      show = await unpack('show', 'show', SHOW_BYTES);
      if (show === null) throw new Error('This page carries no show.');
      screen = await unpack('screen', 'DOS screen', SCREEN_BYTES);
      if (typeof createMarquee !== 'function') {
        throw new Error('This page is damaged: the loader of its player does not run. ' +
          'The file may have been altered on its way; ask for a fresh copy.');
      }
      code = await unpack('player', 'player', playerBytes());
      if (code === null) throw new Error('This page carries no player.');
    } catch (e) {
      fail(e.message);
      return;
    }
    try {
      player = await createMarquee({
        instantiateWasm(imports, receive) {
          WebAssembly.instantiate(code, imports).then(
            (r) => receive(r.instance),
            (e) => fail(`The player in this page cannot start: ${e.message}`));
          return {};
        },
        nextTurn, present, refresh, sound, soundQueued, toggleFullscreen, ended,
        print() {},
        printErr() {},
        onAbort(what) {
          fail(`The player stopped with an error (${what}).`);
        },
      });
    } catch (e) {
      if (state.state !== 'error') fail(`The player in this page cannot start: ${e.message}`);
      return;
    }
    new Uint8Array(player.HEAPU8.buffer, player._mq_image(), SHOW_BYTES).set(show);
    if (screen !== null) {
      new Uint8Array(player.HEAPU8.buffer, player._mq_text_screen(), 4000).set(screen.subarray(0, 4000));
      player._mq_set_cursor(screen[4000], screen[4001]);
    }
    layout();
    player._mq_resize(canvas.width, canvas.height);
    if (!mute) {
      askingForSound = true;
      hint.classList.remove('hidden');
    }
    start();
  }

  main();
})();
