// The callback registry and `invoke`.
(function () {
  const internals = window.__ZELTO_INTERNALS__;
  const callbacks = new Map();

  function convertFileSrc(filePath, protocol = 'asset') {
    return protocol + '://localhost/' + encodeURIComponent(filePath);
  }

  function unregisterCallback(id) {
    callbacks.delete(id);
  }

  // One array for every draw: a fresh one per call is garbage the page's
  // collector must chase on every invoke.
  const randomId = new Uint32Array(1);

  function transformCallback(callback, once = false) {
    window.crypto.getRandomValues(randomId);
    const id = randomId[0];
    callbacks.set(id, function (data) {
      if (once) unregisterCallback(id);
      return callback && callback(data);
    });
    return id;
  }

  function runCallback(id, data) {
    const callback = callbacks.get(id);
    if (callback) {
      callback(data);
    } else {
      console.warn('[Zelto] no callback with id ' + id +
                   '; the page was probably reloaded while a native call was still running');
    }
  }

  function invoke(cmd, payload = {}, options) {
    return new Promise(function (resolve, reject) {
      const callback = transformCallback(function (result) {
        resolve(result);
        unregisterCallback(error);
      }, true);
      const error = transformCallback(function (failure) {
        reject(failure);
        unregisterCallback(callback);
      }, true);
      internals.ipc({ cmd, callback, error, payload, options });
    });
  }

  const members = { convertFileSrc, transformCallback, unregisterCallback, runCallback, callbacks, invoke };
  for (const name of Object.keys(members)) {
    Object.defineProperty(internals, name, { value: members[name] });
  }
})();
