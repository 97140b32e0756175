// `print` asks the native webview service.
window.print = function () {
  return window.__ZELTO_INTERNALS__.invoke('plugin:webview|print');
};
