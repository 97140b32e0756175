// Marks the page as running inside the shell and creates the bridge object.
(function () {
  Object.defineProperty(window, 'isZelto', { value: true });
  if (!('__ZELTO_INTERNALS__' in window)) {
    Object.defineProperty(window, '__ZELTO_INTERNALS__', { value: { plugins: {} } });
  }
})();
