// Runs in every embedded frame, in a world of the app's own that the frame's scripts cannot
// reach: tells the "frameLinks" handler the address of a web link the user's own click loads in
// that same frame (or saves, with a download attribute), so the navigation that follows is known
// to be the frame's.
(function () {
  // A top document never reports: its links are decided as the main frame's.
  if (window.top === window) return;
  const handler = window.webkit.messageHandlers.frameLinks;
  addEventListener('click', e => {
    // The frame's own scripts can click too, but only the user vouches.
    if (!e.isTrusted) return;
    // The link a click is on, in the document or in an open shadow tree of it.
    const first = e.composedPath()[0];
    const link = first instanceof Element ? first.closest('a[href], area[href]') : null;
    if (!link || typeof link.href !== 'string') return;
    if (!/^https?:/i.test(link.href) || link.href.length > __LONGEST_URL__) return;
    // Only a link without a target, or aimed at the frame itself, loads in the frame; one with
    // a download attribute is saved from there.
    const base = document.querySelector('base[target]');
    const target = (link.getAttribute('target') || (base ? base.getAttribute('target') : '') || '')
      .toLowerCase();
    if (link.hasAttribute('download') || target === '' || target === '_self')
      handler.postMessage(link.href);
  }, true);
})();
