// `alert` and `confirm` ask the native dialog service.
(function () {
  window.alert = function (message) {
    window.__ZELTO_INTERNALS__.invoke('plugin:dialog|message', { message: String(message) });
  };
  window.confirm = async function (message) {
    return await window.__ZELTO_INTERNALS__.invoke('plugin:dialog|confirm', { message: String(message) });
  };
})();
