// JavaScript that the browser build links in: SDL's audio and event code call these helpers of emscripten,
// which the linker would otherwise leave out.
mergeInto(LibraryManager.library, {
  kalo_web_keep_helpers__deps: ['$autoResumeAudioContext', '$dynCall'],
  kalo_web_keep_helpers: function () {},
});
