// Path separator and path-list delimiter of the host system.
Object.defineProperty(window.__ZELTO_INTERNALS__.plugins, 'path', {
  value: { sep: '/', delimiter: ':' },
});
