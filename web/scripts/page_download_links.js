// Runs in the app's own script world of the service's top documents: tells the "pageDownloads"
// handler the address of each link with a download attribute the page follows (by the user or
// by its own script), which the engine's navigation action cannot show.
(function () {
  if (window.top !== window || !location.href.startsWith(__SITE_PREFIX__)) return;
  const handler = window.webkit.messageHandlers.pageDownloads;
  // Listening first, on the window, sees every click in the document however the page handles
  // it; a link the page never put in its document is not seen.
  addEventListener('click', e => {
    if (window.top !== window || !location.href.startsWith(__SITE_PREFIX__)) return;
    // The link a click is on, in the document or in an open shadow tree of it.
    const first = e.composedPath()[0];
    const link = first instanceof Element ? first.closest('a[href], area[href]') : null;
    if (!link || typeof link.href !== 'string') return;
    if (link.hasAttribute('download')) handler.postMessage(link.href);
  }, true);
})();
