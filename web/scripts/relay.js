// Runs in the app's own script world, where the "native" handler lives and the page's scripts
// cannot reach: passes on what the bootstrap (bootstrap.js) hands over, from the service's top
// document only.
(function () {
  if (window.top !== window || !location.href.startsWith(__SITE_PREFIX__)) return;
  const native = window.webkit.messageHandlers.native;
  document.addEventListener('nurisol-native', e => {
    if (window.top !== window || !location.href.startsWith(__SITE_PREFIX__)) return;
    if (typeof e.detail !== 'string') return;
    let body;
    try {
      body = JSON.parse(e.detail);
    } catch (x) {
      return;
    }
    native.postMessage(body);
  });
})();
