// Runs in the app's own script world, where the "native" handler lives and the page's scripts
// cannot reach: passes on the message text the bootstrap (bootstrap.js) hands over, as it is,
// from the service's top document only. The app reads the text itself.
(function () {
  if (window.top !== window || !location.href.startsWith(__SITE_PREFIX__)) return;
  const native = window.webkit.messageHandlers.native;
  document.addEventListener('nurisol-native', e => {
    if (window.top !== window || !location.href.startsWith(__SITE_PREFIX__)) return;
    if (typeof e.detail === 'string') native.postMessage(e.detail);
  });
})();
