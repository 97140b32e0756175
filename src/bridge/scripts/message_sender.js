// Sends invoke messages to the native side: first over the private "ipc"
// scheme; once that fails on this page, over the webview's message channel.
(function () {
  const invokeKey = __LV_INVOKE_KEY__;
  const osName = __LV_OS_NAME__;
  const internals = window.__ZELTO_INTERNALS__;
  let customProtocolIpcFailed = false;

  // A Map becomes a plain object, a Uint8Array or ArrayBuffer the array of
  // its bytes, and an object with a "__ZELTO_TO_IPC_KEY__" member whatever
  // that member returns.
  function toIpcValue(_key, value) {
    if (value instanceof Map) return Object.fromEntries(value.entries());
    if (value instanceof Uint8Array) return Array.from(value);
    if (value instanceof ArrayBuffer) return Array.from(new Uint8Array(value));
    if (value !== null && typeof value === 'object' && '__ZELTO_TO_IPC_KEY__' in value) {
      return value['__ZELTO_TO_IPC_KEY__']();
    }
    return value;
  }

  function encode(payload) {
    if (payload instanceof ArrayBuffer || ArrayBuffer.isView(payload)) {
      return { contentType: 'application/octet-stream', data: payload };
    }
    if (Array.isArray(payload)) {
      // A request body cannot be a plain array (it would be sent as the
      // text "1,2,3"), so an array travels as the bytes of its elements.
      return { contentType: 'application/octet-stream', data: Uint8Array.from(payload) };
    }
    return { contentType: 'application/json', data: JSON.stringify(payload, toIpcValue) };
  }

  // What JSON.stringify(envelope, toIpcValue) gives, member by member: only
  // members that are objects go through the replacer, which takes the
  // engine off its fast path.
  function envelopeText(envelope) {
    let text = '';
    for (const name of Object.keys(envelope)) {
      const value = envelope[name];
      const json = value !== null && typeof value === 'object'
        ? JSON.stringify(value, toIpcValue)
        : JSON.stringify(value);
      if (json === undefined) continue;
      text += (text ? ',' : '{') + JSON.stringify(name) + ':' + json;
    }
    return text ? text + '}' : '{}';
  }

  function schemeUrl(cmd) {
    // Engines that cannot serve a private scheme to the page on these
    // systems reach the same handler through an http host instead.
    if (osName === 'windows' || osName === 'android') {
      return 'http://ipc.localhost/' + encodeURIComponent(cmd);
    }
    return internals.convertFileSrc(cmd, 'ipc');
  }

  function readBody(response) {
    const type = (response.headers.get('Content-Type') || '').split(',')[0];
    if (type === 'application/json') return response.json();
    if (type === 'text/plain') return response.text();
    return response.arrayBuffer();
  }

  function requestHeaders(extra, contentType, callback, error) {
    const own = {
      'Content-Type': contentType,
      'Zelto-Callback': String(callback),
      'Zelto-Error': String(error),
      'Zelto-Invoke-Key': invokeKey,
    };
    // Most calls bring no headers of their own: a plain object then, which
    // costs the page far less than a Headers object per call.
    if (!extra) return own;
    const headers = new Headers(extra);
    for (const name of Object.keys(own)) headers.set(name, own[name]);
    return headers;
  }

  function sendOverScheme(message) {
    const { cmd, callback, error, payload, options } = message;
    const { contentType, data } = encode(payload);
    const headers = requestHeaders(options && options.headers, contentType, callback, error);
    fetch(schemeUrl(cmd), { method: 'POST', body: data, headers: headers })
      .then(function (response) {
        const id = response.headers.get('Zelto-Response') === 'ok' ? callback : error;
        return readBody(response).then(function (value) { return [id, value]; });
      })
      .then(
        function (answer) { internals.runCallback(answer[0], answer[1]); },
        function (reason) {
          console.warn('IPC custom protocol failed, Zelto will now use the postMessage interface instead', reason);
          customProtocolIpcFailed = true;
          sendOverMessageChannel(message);
        });
  }

  function sendOverMessageChannel(message) {
    const { cmd, callback, error, payload } = message;
    const options = Object.assign({}, message.options, { customProtocolIpcBlocked: customProtocolIpcFailed });
    if (options.headers instanceof Headers) options.headers = Object.fromEntries(options.headers.entries());
    const envelope = { cmd, callback, error, options, payload, __ZELTO_INVOKE_KEY__: invokeKey };
    window.ipc.postMessage(envelopeText(envelope));
  }

  function postMessage(message) {
    if (customProtocolIpcFailed) {
      sendOverMessageChannel(message);
    } else {
      sendOverScheme(message);
    }
  }

  Object.defineProperty(internals, 'postMessage', { value: postMessage });
})();
