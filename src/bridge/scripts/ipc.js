// With the "brownfield" pattern a message goes straight to the sender.
Object.defineProperty(window.__ZELTO_INTERNALS__, 'ipc', {
  value: Object.freeze(function ipc(message) {
    window.__ZELTO_INTERNALS__.postMessage(message);
  }),
});
