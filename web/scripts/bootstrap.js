// Runs in the page's own world at document start: gives the page the app's version, collects
// uncaught errors for the self-test report, and gives it
// window.webkit.messageHandlers.native.postMessage, which hands each message to the relay
// (relay.js) in the app's own world.
(function () {
  // The address, not the origin: an about:blank or blob: document inherits the origin of the
  // page that made it.
  if (window.top !== window || !location.href.startsWith(__SITE_PREFIX__)) return;
  window.NURISOL_MAC = { ver: '__APP_VERSION__', build: __BUILD_NUMBER__ };
  window.__errs = [];
  addEventListener('error', e => __errs.push(String(e.message || e)));
  const native = {
    postMessage(body) {
      document.dispatchEvent(new CustomEvent('nurisol-native', { detail: JSON.stringify(body) }));
    }
  };
  try {
    Object.defineProperty(window, 'webkit', {
      value: { messageHandlers: { native } },
      configurable: true
    });
  } catch (e) {}
})();
