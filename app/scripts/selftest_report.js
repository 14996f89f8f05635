// Evaluated by the self-test: one JSON text describing the page (the bootstrap gives it the
// app's version and the errors it collected).
JSON.stringify({
  url: location.href,
  title: document.title,
  app: window.NURISOL_MAC,
  rooms: document.querySelectorAll('.room').length,
  errs: window.__errs
})
