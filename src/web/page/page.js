// The one-file page: the player (player.js) over the whole window, its show, DOS screen and
// WebAssembly read from the page's own parts, commands from the page around it when it is
// in an iframe, and its events told to that page.
//
// The page's address: #virtual runs the show in virtual time as fast as the page allows and
// keeps what it showed and played for scripts to read: frames=N types Enter at the N-th
// keyboard query (as `marquee render --frames N`), keep=A,B,... keeps those refreshes'
// pixels, pause=A,B,... pauses at those refreshes until play (a pause must change nothing of
// the run). #ticks=N starts the BIOS clock at N (by default 0 in virtual time, the time of day
// live). ?mute plays without sound and without asking for a gesture; ?autoplay starts the show
// even where the reader asked for reduced motion; ?loop starts it again after its end;
// ?reduceflashing holds the picture's colours back where it would flash (in #virtual too, whose
// refreshes are then those the page shows).
//
// Keys: k and Pause pause and play, F11 and Alt+Enter are fullscreen, Tab moves between the
// controls; every other key is the show's (Space and Enter on the picture too), except that
// while paused Space and Enter play on.
//
// In an iframe: the parent may post 'play', 'pause', 'mute', 'unmute' or 'restart' (a string,
// or { command: ... }); anything else is ignored. The page posts { source: 'marquee', event }
// to its parent for ready, play, pause, ended and error.
const page = { place: 'this page' };
const part = (id) => document.getElementById(id);
let pieces = [];
try {
  pieces = JSON.parse(part('showtext').textContent || '[]');
} catch (e) {}
// window.marquee only once the player stands: a page whose player cannot even start is still
// said to be damaged by the page's own first check.
const state = {};
const api = marqueePlayer({
  root: document,
  place: 'this page',
  hash: new URLSearchParams(location.hash.slice(1)),
  query: new URLSearchParams(location.search),
  keys: window,
  fullscreen: document.documentElement,
  size: () => ({ width: window.innerWidth, height: window.innerHeight }),
  onResize: (f) => window.addEventListener('resize', f),
  tell(event) {
    if (window.parent === window) return;
    try {
      window.parent.postMessage({ source: 'marquee', event }, '*');
    } catch (e) {}
  },
  state,
  loadShow: async () => {
    const show = await unpack(part('show').textContent, 'show', MARQUEE_SHOW_BYTES, page.place);
    if (show === null) throw new Error('This page carries no show.');
    return show;
  },
  loadScreen: () => unpack(part('screen').textContent, 'DOS screen', MARQUEE_SCREEN_BYTES, page.place),
  // The player's loader (Emscripten's, which defines createMarquee), run as the page's own
  // script once unpacked: an error in it is the page's, which the page's first check hears of.
  loadLoader: async () => {
    const p = part('loader');
    const what = 'player\'s loader';
    const code = await unpack(p.textContent, what, partBytes(p.dataset.bytes || '', what, page.place), page.place);
    if (code === null) throw new Error('This page carries no player.');
    const script = document.createElement('script');
    script.textContent = new TextDecoder().decode(code);
    document.head.append(script);
  },
  loadPlayer: async () => {
    const p = part('player');
    const code = await unpack(p.textContent, 'player', playerBytes(p.dataset.bytes || '', page.place), page.place);
    if (code === null) throw new Error('This page carries no player.');
    return code;
  },
  speaker: part('speaker').textContent,
  pieces,
});
window.marquee = state;
document.documentElement.classList.remove('starting');
window.addEventListener('message', (e) => {
  if (e.source !== window.parent) return;
  const command = typeof e.data === 'string' ? e.data
    : e.data && typeof e.data === 'object' && typeof e.data.command === 'string' ? e.data.command : '';
  switch (command) {
    case 'play': api.play(); break;
    case 'pause': api.pause(); break;
    case 'mute': api.setMuted(true); break;
    case 'unmute': api.setMuted(false); break;
    case 'restart': api.restart(); break;
    default: break;
  }
});
