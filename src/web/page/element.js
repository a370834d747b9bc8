// <marquee-show>: the player (player.js) in an element of any page, one WebAssembly instance
// for each element, all compiled once. Attributes as <video> has them:
//   src       the show image (a .show file, as `marquee build` writes) to fetch and play
//   poster    a picture shown until the show starts
//   controls  shows the controls (play/pause, mute, volume, play again, fullscreen, end show)
//   autoplay  starts at once; without it the element waits for play (a click, a tap, play())
//   muted     starts muted, and asks for no gesture to turn sound on
//   loop      starts the show again after its end
//   reduceflashing  holds the picture's colours back where it would flash
// Events as a <video>'s: canplay, play, pause, ended, error. Methods and properties: play(),
// pause(), paused, muted, ended, error (the message, when something went wrong). The element
// takes the keys while it has the focus.
const SCRIPT_PLACE = 'this script';
let compiled = null;
function playerModule() {
  if (compiled === null) {
    compiled = unpack(MARQUEE_WASM, 'player', playerBytes(String(MARQUEE_WASM_BYTES), SCRIPT_PLACE),
      SCRIPT_PLACE).then((bytes) => WebAssembly.compile(bytes));
  }
  return compiled;
}

// The show at `url`: exactly MARQUEE_SHOW_BYTES, read no further than that; a page (HTML), an
// error status, another size or a server too slow each say so.
async function fetchShow(url, timeoutMs) {
  const abort = new AbortController();
  let slow = false;
  const timer = setTimeout(() => {
    slow = true;
    abort.abort();
  }, timeoutMs);
  const where = `The show at ${url}`;
  try {
    let response;
    try {
      response = await fetch(url, { signal: abort.signal, credentials: 'same-origin' });
    } catch (e) {
      throw new Error(slow ? `${where} took longer than ${timeoutMs / 1000} s to come.`
        : `${where} cannot be fetched (${e.message}).`);
    }
    if (!response.ok) throw new Error(`${where} cannot be fetched: the server answered ${response.status}.`);
    const type = response.headers.get('content-type') || '';
    if (/html/i.test(type)) {
      throw new Error(`${where} is a web page (${type.split(';')[0]}), not a show: check the address.`);
    }
    const out = new Uint8Array(MARQUEE_SHOW_BYTES);
    let length = 0;
    const reader = response.body.getReader();
    try {
      for (;;) {
        const { done, value } = await reader.read();
        if (done) break;
        if (value.length > MARQUEE_SHOW_BYTES - length) {
          throw new Error(`${where} is larger than the ${MARQUEE_SHOW_BYTES} bytes of a show: it is not one.`);
        }
        out.set(value, length);
        length += value.length;
      }
    } catch (e) {
      reader.cancel().catch(() => {});
      if (slow) throw new Error(`${where} took longer than ${timeoutMs / 1000} s to come.`);
      throw e;
    }
    if (length !== MARQUEE_SHOW_BYTES) {
      throw new Error(`${where} has ${length} bytes where a show has ${MARQUEE_SHOW_BYTES}: it is not one.`);
    }
    if (out[0] === 0x3c) throw new Error(`${where} is a web page, not a show: check the address.`);
    return out;
  } finally {
    clearTimeout(timer);
  }
}

const STYLE = `:host { display: inline-block; position: relative; width: 640px; height: 480px;
  background: #000; overflow: hidden; contain: content; vertical-align: top; }
:host([hidden]) { display: none; }
#stage { container-type: size; font: 14px/1.4 system-ui, sans-serif; color: #aaa; user-select: none;
  -webkit-user-select: none; touch-action: manipulation; }
#poster { width: min(100cqw, 100cqh * 4 / 3); height: min(100cqw * 3 / 4, 100cqh); }
#script { max-height: 60cqh; }`;

class MarqueeShow extends HTMLElement {
  constructor() {
    super();
    this.state = {};
    this.api = null;
  }

  connectedCallback() {
    if (this.shadowRoot) return;
    const root = this.attachShadow({ mode: 'open' });
    root.innerHTML = `<style>${MARQUEE_STYLE}\n${STYLE}</style>${MARQUEE_MARKUP}` +
      '<div id="message" role="alert" hidden></div>';
    const poster = root.getElementById('poster');
    if (this.hasAttribute('poster')) poster.setAttribute('src', this.getAttribute('poster'));
    const title = this.getAttribute('aria-label') || this.getAttribute('title') || 'marquee show';
    root.getElementById('monitor').setAttribute('aria-label', title);
    const src = this.getAttribute('src') || '';
    const query = new URLSearchParams();
    for (const name of ['autoplay', 'loop', 'reduceflashing']) if (this.hasAttribute(name)) query.set(name, '');
    if (this.hasAttribute('muted')) query.set('mute', '');
    const host = this;
    const events = { ready: 'canplay', play: 'play', pause: 'pause', ended: 'ended', error: 'error' };
    this.api = marqueePlayer({
      root,
      place: SCRIPT_PLACE,
      hash: new URLSearchParams(),
      query,
      keys: this,
      fullscreen: this,
      size: () => ({ width: host.clientWidth, height: host.clientHeight }),
      onResize: (f) => new ResizeObserver(() => f()).observe(host),
      tell: (event) => {
        if (events[event]) host.dispatchEvent(new Event(events[event]));
      },
      state: this.state,
      waitForPlay: true,
      controls: this.hasAttribute('controls'),
      loadShow: () => {
        if (src === '') throw new Error('This marquee-show has no src: give it the address of a show.');
        return fetchShow(new URL(src, document.baseURI).href, MarqueeShow.fetchTimeoutMs);
      },
      loadScreen: async () => null,
      loadPlayer: playerModule,
      speaker: MARQUEE_SPEAKER,
      pieces: null,
      cp437: MARQUEE_CP437,
    });
  }

  // Taken out of the page, it pauses, as a <video> does: its player then waits and costs
  // nothing.
  disconnectedCallback() {
    this.api?.pause();
  }

  play() {
    this.api?.play();
  }

  pause() {
    this.api?.pause();
  }

  get paused() {
    return this.state.paused !== false || this.state.state !== 'running';
  }

  get ended() {
    return this.state.state === 'ended';
  }

  get error() {
    return this.state.state === 'error' ? this.state.error : '';
  }

  get muted() {
    return !!this.state.muted;
  }

  set muted(on) {
    this.state.setMuted?.(!!on);
  }
}
// How long a show may take to come (milliseconds).
MarqueeShow.fetchTimeoutMs = 30000;
if (!customElements.get('marquee-show')) customElements.define('marquee-show', MarqueeShow);
