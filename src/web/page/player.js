// The player around the WebAssembly: unpacks the show and the player, sizes the picture, takes
// the keys, plays the sound, gives the show's text to every reader, and shows what went wrong
// when something did. The show itself, the scaling, the sound synthesis and the key map run in
// the WebAssembly. The one-file page (page.js) and the <marquee-show> element (element.js)
// each run it in their own setting, `env`:
//   root           where the player's parts are found by id (the document, a shadow root)
//   hash, query    its options, as URLSearchParams (the page's address; the element's attributes)
//   keys           what takes the keys and pointer movements (the window, the element)
//   fullscreen     what goes fullscreen
//   size()         the box the picture is fitted into, in CSS pixels
//   onResize(f)    calls f when that box changes
//   tell(event)    an event for whoever listens: ready, play, pause, ended, error
//   state          the object that holds the player's state, for a look from outside
//   loadShow()     the show image's bytes; loadScreen() the DOS screen's, or null
//   loadLoader()   runs the player's loader, where it is not already in the script (optional)
//   loadPlayer()   the WebAssembly's bytes; speaker the audio thread's code
//   pieces         the show's text pieces, [textPos, text]; or null, to take them from the show
'use strict';
const MARQUEE_SHOW_BYTES = 128474;
// 80 x 25 character/attribute pairs, then the cursor's row and column.
const MARQUEE_SCREEN_BYTES = 4002;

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

// A part of the page or the element's script, deflated in base64: `size` bytes exactly, or
// nothing when the part is empty. `place` says where it is ("this page").
async function unpack(base64, what, size, place) {
  const text = base64.replace(/\s+/g, '');
  if (text === '') return null;
  let bytes;
  try {
    bytes = await inflate(base64Bytes(text), size);
  } catch (e) {
    if (e instanceof TooLarge) {
      throw new Error(`The ${what} in ${place} holds more than the ${size} bytes it should ` +
        'have exactly: it is damaged or not one that marquee made.');
    }
    throw new Error(`The ${what} in ${place} is damaged and cannot be unpacked (${e.message}). ` +
      'The file may have been cut short or altered on its way; ask for a fresh copy.');
  }
  if (bytes.length !== size) {
    throw new Error(`The ${what} in ${place} has ${bytes.length} bytes where it should have ` +
      `exactly ${size}: it is damaged or not one that marquee made.`);
  }
  return bytes;
}

// The size of a part, which the page gives beside it; no part is larger than this.
const MAX_PART_BYTES = 64 << 20;
function partBytes(text, what, place) {
  const n = /^[0-9]{1,9}$/.test(text) ? Number(text) : 0;
  if (n === 0 || n > MAX_PART_BYTES) {
    throw new Error(`The ${what} in ${place} is damaged: its size is missing or wrong. ` +
      'The file may have been altered on its way; ask for a fresh copy.');
  }
  return n;
}
const playerBytes = (text, place) => partBytes(text, 'player', place);

// "about": the notice is there as text, the licences in full that follow it deflated, put in
// when it is first opened. Where they cannot be, it says why.
function aboutOnOpen(root, place) {
  const about = root.getElementById('about');
  const data = root.getElementById('licences');
  if (!about || !data || data.textContent.trim() === '') return;
  let asked = false;
  about.addEventListener('toggle', async () => {
    if (!about.open || asked) return;
    asked = true;
    const notice = root.getElementById('notice');
    let text;
    try {
      if (typeof DecompressionStream !== 'function') {
        throw new Error('this browser cannot unpack them (it has no DecompressionStream).');
      }
      const what = 'text of the licences';
      const bytes = await unpack(data.textContent, what, partBytes(data.dataset.bytes || '', what, place), place);
      text = bytes === null ? '' : new TextDecoder().decode(bytes);
    } catch (e) {
      text = `\nThe licences in full cannot be shown: ${e.message}`;
    }
    notice.querySelector('noscript')?.remove();
    notice.append(text);
  });
}

function marqueePlayer(env) {
  const SHOW_BYTES = MARQUEE_SHOW_BYTES;
  const root = env.root;
  const $ = (id) => root.getElementById(id);
  const canvas = $('monitor');
  const hint = $('hint');
  const controls = $('controls');
  const again = $('again');
  const playButton = $('play');
  const muteButton = $('mute');
  const volume = $('volume');
  const poster = $('poster');
  const textBox = $('text');
  const liveRegion = $('live');
  const message = $('message');
  const context = canvas.getContext('2d', { alpha: false });
  // The message the page carries says it is damaged until this script runs: from here on
  // it says what this script finds.
  message.hidden = true;
  message.textContent = '';
  aboutOnOpen(root, env.place);
  if (!poster.getAttribute('src')) poster.hidden = true;

  // The options: see page.js.
  const hash = env.hash;
  const query = env.query;
  const virtual = hash.has('virtual');
  const mute = virtual || query.has('mute');
  // Holding Esc ends the looping: the show's end is then the end.
  let loop = query.has('loop');
  // The picture's colours held back where it would flash (docs/flashing.md).
  const reduceFlashing = query.has('reduceflashing') ? 1 : 0;
  // Waits for play: under reduced motion, or in an element without autoplay.
  const reducedMotion = !virtual && !query.has('autoplay') &&
    (env.waitForPlay || matchMedia('(prefers-reduced-motion: reduce)').matches);
  // Without controls (an element without the attribute), none are shown.
  if (env.controls === false) {
    controls.hidden = true;
    textBox.hidden = true;
  }
  const refreshList = (name) => new Set((hash.get(name) || '').split(',').filter((s) => s !== '').map(Number));
  const keep = refreshList('keep');
  const pauseAt = refreshList('pause');

  Object.assign(env.state, {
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
    paused: false,
    muted: false,
    volume: 1,
    announced: [], // what the live region has said, in order
  });
  const state = env.state;

  function fail(text) {
    state.state = 'error';
    state.error = text;
    message.textContent = text;
    message.hidden = false;
    hint.classList.add('hidden');
    tell('error');
  }

  function tell(event) {
    env.tell(event);
    if (state.events) state.events.push(event);
  }

  // --- Picture -----------------------------------------------------------------------------

  let player = null;
  let image = null; // an ImageData over the player's memory, remade when either changes

  // The largest 4:3 box in the window, inside a notched screen's safe area, in whole device
  // pixels.
  const safe = $('safe');
  function layout() {
    const dpr = window.devicePixelRatio || 1;
    const box = env.size();
    const inset = getComputedStyle(safe);
    const px = (v) => parseFloat(v) || 0;
    const left = px(inset.paddingLeft);
    const top = px(inset.paddingTop);
    const vw = Math.max(1, Math.round((box.width - left - px(inset.paddingRight)) * dpr));
    const vh = Math.max(1, Math.round((box.height - top - px(inset.paddingBottom)) * dpr));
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
    canvas.style.left = `${left + Math.floor((vw - w) / 2) / dpr}px`;
    canvas.style.top = `${top + Math.floor((vh - h) / 2) / dpr}px`;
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
    if (!poster.hidden) poster.hidden = true;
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
    if (pauseAt.has(index)) {
      pause();
      return state.paused;
    }
    return false;
  }

  // --- Turns of the event loop ------------------------------------------------------------

  const channel = new MessageChannel();
  let resume = null;
  channel.port1.onmessage = () => {
    const r = resume;
    resume = null;
    if (r) r();
  };

  // A pause holds the player's next turn until play, and stops the clock it runs on.
  let held = null;
  let pausedAt = 0;
  let pausedFor = 0;
  function now() {
    return (state.paused ? pausedAt : performance.now()) - pausedFor;
  }

  function nextTurn(live, wakeUp) {
    if (state.paused) {
      held = () => nextTurn(live, wakeUp);
      return;
    }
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
  let gain = null; // the volume and mute controls' node
  const BLOCK = 2048;
  // Sample buffers, handed to the audio thread and back; enough for the most it holds and
  // those it has played and not yet handed back.
  const spare = Array.from({ length: 8 }, () => new Int16Array(BLOCK));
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
    return `data:text/javascript;charset=utf-8,${encodeURIComponent(env.speaker)}`;
  }

  function applyVolume() {
    if (gain) gain.gain.value = state.muted ? 0 : state.volume * state.volume;
  }

  async function startSound() {
    if (audio) return;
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
        for (const buffer of e.data.buffers) spare.push(new Int16Array(buffer));
        played = e.data.played;
        playedAt = e.data.time;
        starved = e.data.starved;
      };
      gain = audio.createGain();
      applyVolume();
      speaker.connect(gain);
      gain.connect(audio.destination);
      state.soundOn = true;
      if (state.paused) audio.suspend();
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
  let started = false; // the first run has begun (under reduced motion, not before play)

  // Coarse pointers (touch screens) get larger controls, shown after each touch, and hints
  // that say "tap"; a touch on a page that did not say it is coarse counts as saying so.
  const coarseQuery = matchMedia('(pointer: coarse)');
  let coarse = coarseQuery.matches;
  function wording() {
    controls.parentElement.classList.toggle('coarse', coarse);
    if (askingForSound) hint.textContent = `${coarse ? 'tap' : 'click'} for sound`;
    canvas.title = coarse ? 'Tap: the show\u2019s key. Hold: the controls.' : '';
  }
  coarseQuery.addEventListener?.('change', () => {
    coarse = coarseQuery.matches;
    wording();
  });

  // The first gesture is the browser's permission for sound, not a key for the show.
  function gesture() {
    if (!askingForSound) return false;
    askingForSound = false;
    hint.classList.add('faded');
    startSound();
    // Under reduced motion the first gesture also starts the show, which waited for it.
    return started;
  }

  function toggleFullscreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
    } else if (env.fullscreen.requestFullscreen) {
      env.fullscreen.requestFullscreen().catch(() => {});
    }
  }

  // A key for the show, as the keyboard types it: true when the BIOS stores one for it.
  function showKey(code, mods = 0) {
    const usage = usages[code];
    if (usage === undefined || !running || player === null || state.paused) return false;
    const taken = player._mq_key(usage, mods) !== 0;
    // Counted for a look from outside: which touches and presses became keys.
    if (taken) state.keysTyped = (state.keysTyped || 0) + 1;
    return taken;
  }

  // The page's own keys: k and Pause pause and play (as on video players), F11 and Alt+Enter
  // fullscreen. Keys typed into a control work the control. Every other key is the show's;
  // while the show is paused, Space and Enter play on instead, and the rest wait.
  env.keys.addEventListener('keydown', (e) => {
    if ((e.code === 'F11' && !e.ctrlKey && !e.altKey && !e.metaKey) ||
      (e.altKey && (e.code === 'Enter' || e.code === 'NumpadEnter'))) {
      e.preventDefault();
      toggleFullscreen();
      return;
    }
    // The system's and the browser's own: Cmd or Win combinations, the developer tools.
    if (e.metaKey || e.code === 'F12' || e.isComposing) return;
    if (e.code === 'Escape' && e.repeat) loop = false;
    const plain = !e.ctrlKey && !e.altKey && !e.shiftKey;
    if (e.code === 'Pause' || (e.code === 'KeyK' && plain)) {
      e.preventDefault();
      gesture();
      togglePause();
      showControls();
      return;
    }
    const t = e.composedPath()[0];
    if (t instanceof Element && t !== canvas && t.closest('button, input, summary, #script')) {
      if (e.code === 'Tab') showControls();
      return;
    }
    if (e.code === 'Tab') {
      showControls();
      return;
    }
    // Escape does not count as a gesture in browsers: it goes to the show.
    if (e.code !== 'Escape' && gesture()) {
      e.preventDefault();
      return;
    }
    if (state.paused && started) {
      if (e.code === 'Space' || e.code === 'Enter') {
        e.preventDefault();
        play();
      }
      return;
    }
    if (!started && (e.code === 'Space' || e.code === 'Enter')) {
      e.preventDefault();
      play();
      return;
    }
    if (usages[e.code] !== undefined && running && player !== null &&
        player._mq_key(usages[e.code], modifiers(e))) {
      e.preventDefault();
    }
  });

  // A tap on the picture: the sound's permission first, then the show's key (Enter), as a key
  // press is; a long press shows the controls instead. A mouse click asks for sound and starts
  // a show that waits for play, nothing more (a double click is fullscreen).
  const LONG_PRESS_MS = 500;
  let downAt = -1;
  canvas.addEventListener('pointerdown', (e) => {
    if (e.pointerType === 'touch' && !coarse) {
      coarse = true;
      wording();
    }
    downAt = e.isPrimary ? e.timeStamp : -1;
  });
  canvas.addEventListener('pointerup', (e) => {
    const pressed = downAt >= 0 ? e.timeStamp - downAt : -1;
    downAt = -1;
    if (pressed < 0) return;
    if (e.pointerType === 'mouse') {
      gesture();
      if (!started) play();
      return;
    }
    showControls();
    if (gesture() || pressed >= LONG_PRESS_MS) return;
    if (!started || state.paused) {
      play();
      return;
    }
    showKey('Enter');
  });
  canvas.addEventListener('contextmenu', (e) => {
    if (coarse) e.preventDefault();
  });
  env.keys.addEventListener('pointerdown', (e) => {
    const t = e.composedPath()[0];
    if (t === document.body || t === env.keys || t === hint || t === poster) gesture();
  });

  // The controls: shown on pointer movement, on touch and while one has the focus; hidden
  // again after a few seconds of no use while the show runs.
  const HIDE_MS = 3000;
  let fadeTimer = 0;
  function showControls() {
    controls.classList.remove('faded');
    textBox.classList.remove('faded');
    clearTimeout(fadeTimer);
    fadeTimer = setTimeout(hideControls, HIDE_MS);
  }
  function hideControls() {
    const active = root.activeElement;
    const inside = active && active !== canvas && (controls.contains(active) || textBox.contains(active));
    if (!running || state.paused || inside || textBox.open) return;
    controls.classList.add('faded');
    textBox.classList.add('faded');
  }
  env.keys.addEventListener('pointermove', (e) => {
    if (e.pointerType === 'mouse') showControls();
  });
  for (const el of [controls, textBox]) {
    el.addEventListener('focusin', showControls);
    el.addEventListener('input', showControls);
    el.addEventListener('focusout', () => {
      clearTimeout(fadeTimer);
      fadeTimer = setTimeout(hideControls, HIDE_MS);
    });
  }
  textBox.addEventListener('toggle', showControls);
  canvas.addEventListener('dblclick', toggleFullscreen);

  const click = (button, action) => button.addEventListener('click', () => {
    gesture();
    action();
    showControls();
  });
  click(playButton, togglePause);
  click($('fullscreen'), toggleFullscreen);
  click(again, restart);
  click($('end'), () => {
    if (!started) return;
    if (state.paused) play();
    showKey('Escape');
  });
  muteButton.addEventListener('click', () => {
    setMuted(!state.muted);
    // Unmuting is the permission for sound when the page had none (?mute).
    if (!state.muted) {
      askingForSound = false;
      hint.classList.add('faded');
      if (!virtual) startSound();
    }
    showControls();
  });
  volume.addEventListener('input', () => {
    state.volume = Math.min(1, Math.max(0, Number(volume.value) / 100));
    if (state.muted && state.volume > 0) setMuted(false);
    applyVolume();
  });
  env.onResize(() => layout());
  // A hidden page gets no frames and its show pauses: so does its sound, which would only
  // play silence meanwhile.
  document.addEventListener('visibilitychange', () => {
    if (audio === null || speaker === null || state.paused) return;
    if (document.hidden) audio.suspend();
    else audio.resume();
  });

  function setMuted(on) {
    state.muted = on;
    muteButton.setAttribute('aria-pressed', String(on));
    muteButton.textContent = on ? 'unmute' : 'mute';
    applyVolume();
  }

  // --- Pause, play, restart ----------------------------------------------------------------

  function setPlayLabel() {
    playButton.textContent = state.paused || !started ? 'play' : 'pause';
  }

  // The emulated PC stops where it stands: its clock (the page's, less the time paused), its
  // next turn and the sound all wait, and play resumes them from there.
  function pause() {
    if (state.paused || !started || !running) return;
    state.paused = true;
    pausedAt = performance.now();
    if (audio) audio.suspend();
    if (reducedMotion && poster.getAttribute('src')) poster.hidden = false;
    setPlayLabel();
    showControls();
    tell('pause');
  }

  function play() {
    if (!started) {
      start();
      return;
    }
    if (!state.paused) return;
    state.paused = false;
    pausedFor += performance.now() - pausedAt;
    poster.hidden = state.presented > 0;
    if (audio && !document.hidden) audio.resume();
    setPlayLabel();
    tell('play');
    const h = held;
    held = null;
    if (h) h();
  }

  function togglePause() {
    if (!started || state.paused) play();
    else if (running) pause();
    else restart();
  }

  // From the DOS prompt again: a running show is abandoned first (its run ends at once).
  let restarting = false;
  function restart() {
    if (virtual || player === null || !started) {
      if (!started) play();
      return;
    }
    if (running) {
      restarting = true;
      player._mq_stop();
      if (state.paused) play();
      return;
    }
    start();
  }

  // --- The show's text ---------------------------------------------------------------------

  // The pieces of text the script draws, [textPos, text], from the page; shown whole under
  // "Text of this show" and announced, each once, as it enters the band. Announcements are
  // coalesced: at most one every few seconds, so that a screen reader can finish each.
  let pieces = [];
  const scriptBox = $('script');
  function setPieces(list) {
    pieces = Array.isArray(list) ? list.filter((p) => Array.isArray(p) && Number.isInteger(p[0]) &&
      typeof p[1] === 'string').sort((a, b) => a[0] - b[0]) : [];
    scriptBox.replaceChildren(...pieces.map(([, text]) => {
      const p = document.createElement('p');
      p.textContent = text;
      return p;
    }));
    textBox.hidden = pieces.length === 0 || env.controls === false;
  }
  setPieces(env.pieces);

  // The pieces as the player reads them from the show (for the element, whose show the page
  // did not carry): records of textPos and length (16 bits each, little-endian) and the
  // bytes, through code page 437 (`table`, one character for each byte), to a textPos of
  // 0xFFFF.
  function piecesFromPlayer(table) {
    const heap = player.HEAPU8;
    let at = player._mq_script_pieces();
    const list = [];
    for (;;) {
      const position = heap[at] | (heap[at + 1] << 8);
      if (position === 0xffff) break;
      const length = heap[at + 2] | (heap[at + 3] << 8);
      let text = '';
      for (let i = 0; i < length; i++) {
        const b = heap[at + 4 + i];
        text += b === 10 ? '\n' : table[b];
      }
      list.push([position, text]);
      at += 4 + length;
    }
    return list;
  }

  const ANNOUNCE_GAP_MS = 4000;
  const announcedPieces = new Set();
  const pending = [];
  let lastAnnounced = -Infinity;
  let announceTimer = 0;
  function announce() {
    announceTimer = 0;
    if (pending.length === 0) return;
    const text = pending.splice(0).join(' ');
    liveRegion.textContent = text;
    state.announced.push(text);
    lastAnnounced = performance.now();
  }
  function scriptAt(position) {
    // Past the script's 7000 bytes: nothing read yet, or its end.
    if (position >= 7000) return;
    // The piece whose first character the reader has reached: the last one at or before it.
    let lo = 0;
    let hi = pieces.length - 1;
    let found = -1;
    while (lo <= hi) {
      const mid = (lo + hi) >> 1;
      if (pieces[mid][0] <= position) {
        found = mid;
        lo = mid + 1;
      } else {
        hi = mid - 1;
      }
    }
    if (found < 0 || announcedPieces.has(found)) return;
    announcedPieces.add(found);
    pending.push(pieces[found][1]);
    if (announceTimer === 0) {
      announceTimer = setTimeout(announce,
        Math.max(0, lastAnnounced + ANNOUNCE_GAP_MS - performance.now()));
    }
  }

  state.play = play;
  state.pause = pause;
  state.restart = restart;
  state.setMuted = setMuted;

  // --- Runs --------------------------------------------------------------------------------

  // The BIOS tick count of the local time of day, as a PC's clock would stand.
  function timeOfDayTicks() {
    const d = new Date();
    const seconds = d.getHours() * 3600 + d.getMinutes() * 60 + d.getSeconds();
    return Math.floor((seconds * 1193182) / 65536);
  }

  function start() {
    if (running) return;
    started = true;
    running = true;
    state.state = 'running';
    state.exitCode = null;
    state.runs = (state.runs || 0) + 1;
    again.hidden = virtual;
    announcedPieces.clear();
    setPlayLabel();
    tell('play');
    if (coarse && !virtual) showControls();
    else hideControls();
    const number = (name, fallback) => {
      const n = Math.floor(Number(hash.get(name)));
      return hash.has(name) && Number.isFinite(n) && n >= 0 ? n : fallback;
    };
    const ticks = number('ticks', virtual ? 0 : timeOfDayTicks());
    if (virtual) {
      player._mq_run(0, ticks, number('frames', 350), reduceFlashing);
    } else {
      player._mq_run(1, ticks, 0, reduceFlashing);
    }
  }

  async function ended(code) {
    running = false;
    // A restart abandoned the run (code -1); a loop starts the show again after its end.
    // Either starts from the page's next turn, outside the run that just ended.
    if (restarting || (loop && !virtual)) {
      restarting = false;
      setTimeout(start, 0);
      return;
    }
    state.exitCode = code;
    state.state = 'ended';
    setPlayLabel();
    playButton.textContent = 'play';
    showControls();
    tell('ended');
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
      show = await env.loadShow();
      screen = await env.loadScreen();
      if (env.loadLoader) await env.loadLoader();
      if (typeof createMarquee !== 'function') {
        throw new Error('This page is damaged: the loader of its player does not run. ' +
          'The file may have been altered on its way; ask for a fresh copy.');
      }
      code = await env.loadPlayer();
    } catch (e) {
      fail(e.message);
      return;
    }
    try {
      player = await createMarquee({
        instantiateWasm(imports, receive) {
          WebAssembly.instantiate(code, imports).then(
            (r) => receive(r.instance || r),
            (e) => fail(`The player in ${env.place} cannot start: ${e.message}`));
          return {};
        },
        nextTurn, present, refresh, sound, soundQueued, toggleFullscreen, ended, now, scriptAt,
        print() {},
        printErr() {},
        onAbort(what) {
          fail(`The player stopped with an error (${what}).`);
        },
      });
    } catch (e) {
      if (state.state !== 'error') fail(`The player in ${env.place} cannot start: ${e.message}`);
      return;
    }
    new Uint8Array(player.HEAPU8.buffer, player._mq_image(), SHOW_BYTES).set(show);
    if (!env.pieces && env.cp437) setPieces(piecesFromPlayer([...env.cp437]));
    if (screen !== null) {
      new Uint8Array(player.HEAPU8.buffer, player._mq_text_screen(), 4000).set(screen.subarray(0, 4000));
      player._mq_set_cursor(screen[4000], screen[4001]);
    }
    layout();
    player._mq_resize(canvas.width, canvas.height);
    if (mute) setMuted(true);
    else askingForSound = true;
    wording();
    tell('ready');
    if (reducedMotion) {
      // Still, on the poster, until the reader chooses to play: the play button says how.
      state.state = 'waiting';
      setPlayLabel();
      showControls();
      if (askingForSound) {
        hint.textContent = `${coarse ? 'tap' : 'click'} play to start the show`;
        hint.classList.remove('hidden');
      }
      return;
    }
    if (askingForSound) hint.classList.remove('hidden');
    start();
  }

  main();
  return state;
}
