// The page's side of the player's imports: each hands its arguments to the page's own code
// (page.js), which passes its hooks in when it creates the module.
mergeInto(LibraryManager.library, {
  mq_next_turn: function (live) {
    return Asyncify.handleSleep(function (wakeUp) {
      Module['nextTurn'](live !== 0, wakeUp);
    });
  },
  mq_present: function (pixels, width, height, first, end, sourceWidth, sourceHeight) {
    Module['present'](HEAPU8, pixels, width, height, first, end, sourceWidth, sourceHeight);
  },
  mq_refresh: function (index, rgb, width, height) {
    return Module['refresh'](index, HEAPU8.subarray(rgb, rgb + width * height * 3), width, height) ? 1 : 0;
  },
  mq_sound: function (samples, count) {
    Module['sound'](HEAP16.subarray(samples >> 1, (samples >> 1) + count));
  },
  mq_sound_queued: function () {
    return Module['soundQueued']();
  },
  mq_toggle_fullscreen: function () {
    Module['toggleFullscreen']();
  },
  mq_ended: function (code) {
    Module['ended'](code);
  },
  mq_now: function () {
    return Module['now']();
  },
  mq_script_at: function (position) {
    Module['scriptAt'](position);
  },
});
