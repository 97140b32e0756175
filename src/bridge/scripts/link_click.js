// Links that would open a new page (target "_blank", or Ctrl or Shift held)
// go to the user's browser or mail program instead of a new webview.
(function () {
  const schemes = ['http:', 'https:', 'mailto:', 'tel:'];
  document.addEventListener('click', function (event) {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const link = event.composedPath().find(function (node) {
      return node instanceof HTMLAnchorElement && node.href;
    });
    if (!link) return;
    if (link.target !== '_blank' && !event.ctrlKey && !event.shiftKey) return;
    if (!schemes.includes(link.protocol)) return;
    event.preventDefault();
    window.__ZELTO_INTERNALS__.invoke('plugin:opener|open_url', { url: link.href });
  });
})();
