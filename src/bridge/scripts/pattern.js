// The bridge pattern in force: messages pass straight to the native side.
(function () {
  function deepFreeze(value) {
    if (value === null || typeof value !== 'object' || Object.isFrozen(value)) return value;
    for (const key of Reflect.ownKeys(value)) deepFreeze(value[key]);
    return Object.freeze(value);
  }
  Object.defineProperty(window, '__ZELTO_PATTERN__', { value: deepFreeze({ pattern: 'brownfield' }) });
})();
