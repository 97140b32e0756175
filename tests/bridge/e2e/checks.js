// The page side of the bridge's end-to-end test. Each stage runs its checks in
// the real engine, reports them to the server (POST /report) and moves on to
// the next stage's address. Everything waits on conditions with deadlines.
(function () {
  'use strict';
  const stage = document.documentElement.dataset.stage;
  const next = document.documentElement.dataset.next;
  const results = [];
  const internals = window.__ZELTO_INTERNALS__;
  const hostile = 'it\'s "quoted" \\ back\\slash </script><script>x()</script> \u2028 \u2029 \n\r\t \u0000 caf\u00e9 \ud83d\ude00';

  // What the stage is doing, for the report of a stage that gets stuck.
  let step = 'start';
  function check(name, ok, detail) {
    step = 'after ' + name;
    results.push({ name: stage + ': ' + name, ok: !!ok, detail: detail === undefined ? '' : String(detail) });
  }
  function hidden(object, key) {
    const d = Object.getOwnPropertyDescriptor(object, key);
    return !!d && d.writable === false && d.enumerable === false && d.configurable === false;
  }
  function settle(promise) {
    return promise.then((value) => ({ ok: true, value }), (error) => ({ ok: false, error }));
  }
  function until(condition, what, ms = 10000) {
    step = 'waiting for ' + what;
    return new Promise((resolve, reject) => {
      const deadline = performance.now() + ms;
      (function poll() {
        let value;
        try { value = condition(); } catch (e) { value = undefined; }
        if (value) return resolve(value);
        if (performance.now() > deadline) return reject(new Error('timed out waiting for ' + what));
        setTimeout(poll, 5);
      })();
    });
  }
  async function refused(command, args, text) {
    step = 'calling ' + command;
    const answer = await settle(internals.invoke(command, args));
    check('refuses ' + command, !answer.ok && answer.error === (text || 'Command ' + command + ' not allowed by ACL'),
          answer.ok ? JSON.stringify(answer.value) : answer.error);
  }
  async function echo(args, options) {
    step = 'echo ' + JSON.stringify(args).slice(0, 40);
    return internals.invoke('plugin:dialog|save', args, options);
  }
  function nativeEmit(request) {
    return internals.invoke('plugin:event|emit', { event: 'test:native-emit', payload: request });
  }
  async function listen(event, target, callback) {
    const handler = internals.transformCallback(callback);
    const id = await internals.invoke('plugin:event|listen', { event, target, handler });
    await until(() => {
      const registry = window.__internal_unstable_listeners_object_id__;
      return registry && registry[event] && registry[event][id];
    }, 'the registry entry of ' + event);
    return { id, handler };
  }

  // ------------------------------------------------------------ checks

  function globals() {
    check('isZelto', window.isZelto === true && hidden(window, 'isZelto'));
    check('bridge object', hidden(window, '__ZELTO_INTERNALS__') && typeof internals.plugins === 'object');
    for (const member of ['metadata', 'convertFileSrc', 'transformCallback', 'unregisterCallback',
                          'runCallback', 'callbacks', 'invoke', 'ipc', 'postMessage']) {
      check('bridge member ' + member, hidden(internals, member));
    }
    check('path plugin', hidden(internals.plugins, 'path') && internals.plugins.path.sep === '/' &&
          internals.plugins.path.delimiter === ':');
    check('metadata', internals.metadata.currentWindow.label === 'main' &&
          internals.metadata.currentWebview.label === 'main');
    check('callback registry is a Map', internals.callbacks instanceof Map);
    check('ipc function frozen', typeof internals.ipc === 'function' && Object.isFrozen(internals.ipc));
    const pattern = window.__ZELTO_PATTERN__;
    check('pattern', hidden(window, '__ZELTO_PATTERN__') && pattern.pattern === 'brownfield' && Object.isFrozen(pattern));
    check('message channel', hidden(window, 'ipc') && Object.isFrozen(window.ipc) &&
          typeof window.ipc.postMessage === 'function');
    check('event internals', hidden(window, '__ZELTO_EVENT_PLUGIN_INTERNALS__') &&
          typeof window.__ZELTO_EVENT_PLUGIN_INTERNALS__.unregisterListener === 'function');
    check('dispatch function', hidden(window, '__internal_unstable_listeners_function_id__'));
    check('convertFileSrc', internals.convertFileSrc('a b/c') === 'asset://localhost/a%20b%2Fc' &&
          internals.convertFileSrc('plugin:x|y', 'ipc') === 'ipc://localhost/plugin%3Ax%7Cy');

    // Compare with the globals of a frame without the bridge's scripts.
    const frame = document.createElement('iframe');
    document.body.appendChild(frame);
    const plain = new Set(Object.getOwnPropertyNames(frame.contentWindow));
    frame.remove();
    const expected = ['isZelto', '__ZELTO_INTERNALS__', '__ZELTO_PATTERN__', 'ipc',
                      '__ZELTO_EVENT_PLUGIN_INTERNALS__', '__internal_unstable_listeners_function_id__',
                      '__internal_unstable_listeners_object_id__', 'webkit'];
    const extra = Object.getOwnPropertyNames(window).filter((n) => !plain.has(n) && !/^\d+$/.test(n) &&
                                                            !expected.includes(n));
    check('no other globals', extra.length === 0, extra.join(', '));
    check('no public API object', window.__ZELTO__ === undefined);
  }

  async function calls(transport) {
    const callbacksBefore = internals.callbacks.size;
    const answer = await echo({ a: 1, nested: { b: [1, 2] } });
    check('granted command over ' + transport, answer.transport === transport && answer.json.a === 1 &&
          answer.json.nested.b[1] === 2, JSON.stringify(answer));
    const roundTrip = await echo({ s: hostile });
    check('hostile string comes back the same', roundTrip.json.s === hostile, JSON.stringify(roundTrip.json.s));
    const big = 'x'.repeat(20000);
    const large = await echo({ big });
    check('20,000-byte reply', large.json.big === big && large.transport === transport);
    const bytes = await internals.invoke('plugin:fs|write_file', new Uint8Array([104, 105]), { headers: { 'X-Test': 'p' } });
    check('binary payload', (transport === 'scheme' ? bytes.bytes === 'hi' : JSON.stringify(bytes.json) === '[104,105]') &&
          bytes.header === 'p', JSON.stringify(bytes));
    const array = await internals.invoke('plugin:fs|write_file', [104, 105]);
    check('array payload', transport === 'scheme' ? array.bytes === 'hi' : JSON.stringify(array.json) === '[104,105]',
          JSON.stringify(array));
    const map = await echo(new Map([['k', 'v']]));
    check('map payload', map.json.k === 'v', JSON.stringify(map.json));
    await refused('plugin:app|version');
    await refused('plugin:window|title');
    await refused('plugin:path|resolve', { paths: ['a'] });
    await refused('plugin:dialog|SAVE');
    await refused('plugin:nothing|here');
    await refused('unknown');
    check('callbacks removed after answers', internals.callbacks.size === callbacksBefore,
          internals.callbacks.size + ' vs ' + callbacksBefore);
  }

  async function wrongKey() {
    const forged = 'Zz0123456789.-:+=^!/';
    let schemeSettled = false;
    fetch(internals.convertFileSrc('plugin:dialog|save', 'ipc'), {
      method: 'POST', body: '{}',
      headers: { 'Content-Type': 'application/json', 'Zelto-Callback': '1', 'Zelto-Error': '2', 'Zelto-Invoke-Key': forged },
    }).then(() => { schemeSettled = true; }, () => { schemeSettled = true; });
    let channelAnswered = false;
    const ok = internals.transformCallback(() => { channelAnswered = true; });
    const error = internals.transformCallback(() => { channelAnswered = true; });
    window.ipc.postMessage(JSON.stringify({ cmd: 'plugin:dialog|save', callback: ok, error, payload: {},
                                            options: {}, __ZELTO_INVOKE_KEY__: forged }));
    return () => {
      check('forged key over the scheme never settles', !schemeSettled);
      check('forged key over the message channel is never answered', !channelAnswered);
    };
  }

  async function events() {
    check('no listener registry before the first listen', !('__internal_unstable_listeners_object_id__' in window));
    const anyLabel = [], webview = [];
    const a = await listen('ev', { kind: 'AnyLabel', label: 'main' }, (e) => anyLabel.push(e));
    const b = await listen('ev', { kind: 'Webview', label: 'main' }, (e) => webview.push(e));
    check('listener ids increase', b.id > a.id);
    check('registry entry', window.__internal_unstable_listeners_object_id__.ev[a.id].handlerId === a.handler &&
          window.__internal_unstable_listeners_object_id__.ev[a.id].target.kind === 'AnyLabel');

    await internals.invoke('plugin:event|emit_to', { target: { kind: 'Window', label: 'main' }, event: 'ev', payload: 1 });
    await internals.invoke('plugin:event|emit', { event: 'ev', payload: 2 });
    await until(() => webview.some((e) => e.payload === 2), 'the untargeted event');
    check('emit_to Window reaches AnyLabel only', anyLabel.map((e) => e.payload).join() === '1,2' &&
          webview.map((e) => e.payload).join() === '2', JSON.stringify([anyLabel, webview]));
    check('event record', anyLabel[0].event === 'ev' && anyLabel[0].id === a.id && webview[0].id === b.id);

    await internals.invoke('plugin:event|unlisten', { event: 'ev', eventId: a.id });
    await nativeEmit({ event: 'ev', payload: 3, target: { kind: 'Webview', label: 'main' } });
    await until(() => webview.some((e) => e.payload === 3), 'the native event');
    check('native emit_to Webview; unlistened gets nothing', anyLabel.length === 2 && webview.length === 2);
    check('unlisten removed the registry entry and callback',
          !window.__internal_unstable_listeners_object_id__.ev[a.id] && !internals.callbacks.has(a.handler));

    window.__ZELTO_EVENT_PLUGIN_INTERNALS__.unregisterListener('ev', b.id);
    check('unregisterListener', !window.__internal_unstable_listeners_object_id__.ev[b.id] &&
          !internals.callbacks.has(b.handler));

    // A burst emitted in one go reaches the page whole and in order, even
    // when its listener fails on every event.
    const burst = [];
    await listen('burst', { kind: 'Any' }, (e) => { burst.push(e.payload); throw new Error('listener fails'); });
    await nativeEmit({ event: 'burst', count: 50, numbered: true });
    await until(() => burst.length >= 50, 'the burst of events');
    check('a burst arrives whole and in order past a failing listener',
          burst.join() === Array.from({ length: 50 }, (_, i) => i).join(), burst.join());

    await refused('plugin:event|listen', { event: 'a b', target: { kind: 'Any' }, handler: 1 },
                  'Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.');
  }

  async function dialogs() {
    const rejections = [];
    window.addEventListener('unhandledrejection', (e) => { rejections.push(e.reason); e.preventDefault(); });
    const before = performance.now();
    const result = window.alert('hello');
    check('alert returns at once', result === undefined && performance.now() - before < 1000);
    await until(() => rejections.includes('Command plugin:dialog|message not allowed by ACL'), 'the alert refusal');
    const confirmed = await settle(window.confirm('sure?'));
    check('confirm refused', !confirmed.ok && confirmed.error === 'Command plugin:dialog|confirm not allowed by ACL',
          JSON.stringify(confirmed));
    const printed = await settle(window.print());
    check('print refused', !printed.ok && printed.error === 'Command plugin:webview|print not allowed by ACL');
  }

  async function dragRegions() {
    const rejections = [];
    const record = (e) => { rejections.push(e.reason); e.preventDefault(); };
    window.addEventListener('unhandledrejection', record);
    const region = document.createElement('div');
    region.setAttribute('data-zelto-drag-region', '');
    region.innerHTML = '<span>text</span><button>knop</button>';
    document.body.appendChild(region);
    function press(target, type, detail, x = 10, y = 10) {
      const event = new MouseEvent(type, { bubbles: true, cancelable: true, button: 0, detail, clientX: x, clientY: y });
      target.dispatchEvent(event);
      return event.defaultPrevented;
    }
    check('press on a drag region is taken', press(region, 'mousedown', 1) === true);
    await until(() => rejections.includes('Command plugin:window|start_dragging not allowed by ACL'), 'the drag refusal');
    check('press on a child of a plain region is left alone', press(region.firstChild, 'mousedown', 1) === false);
    check('press on a button is left alone', press(region.lastChild, 'mousedown', 1) === false);
    region.setAttribute('data-zelto-drag-region', 'deep');
    check('press on a child of a deep region is taken', press(region.firstChild, 'mousedown', 1) === true);
    check('press on a button in a deep region is left alone', press(region.lastChild, 'mousedown', 1) === false);
    press(region, 'mousedown', 2, 30, 40);
    press(region, 'mouseup', 2, 30, 40);
    await until(() => rejections.includes('Command plugin:window|internal_toggle_maximize not allowed by ACL'),
                'the maximise refusal');
    region.remove();
    window.removeEventListener('unhandledrejection', record);
  }

  async function links() {
    const opened = [];
    await listen('test:opened', { kind: 'Any' }, (e) => opened.push(e.payload));
    let prevented = null;
    const observe = (e) => { prevented = e.defaultPrevented; e.preventDefault(); };
    window.addEventListener('click', observe);
    function click(href, target, modifiers) {
      const link = document.createElement('a');
      link.href = href;
      if (target) link.target = target;
      link.textContent = 'link';
      document.body.appendChild(link);
      link.dispatchEvent(new MouseEvent('click', Object.assign({ bubbles: true, cancelable: true, button: 0 }, modifiers)));
      link.remove();
      return prevented;
    }
    check('_blank https link taken over', click('https://example.com/x?y=1', '_blank') === true);
    await until(() => opened.includes('https://example.com/x?y=1'), 'open_url');
    check('ctrl-click on a mailto link taken over', click('mailto:a@example.com', null, { ctrlKey: true }) === true);
    check('plain link left to the page', click('https://example.com/plain') === false);
    check('meta-click left to the page', click('https://example.com/meta', '_blank', { metaKey: true }) === false);
    check('other scheme left to the page', click('ftp://example.com/f', '_blank') === false);
    await until(() => opened.includes('mailto:a@example.com'), 'the mailto link');
    window.removeEventListener('click', observe);
  }

  async function fallback() {
    const warnings = [];
    const warn = console.warn;
    console.warn = function () { warnings.push(Array.from(arguments).map(String).join(' ')); warn.apply(console, arguments); };
    await calls('message');
    console.warn = warn;
    check('one fallback warning', warnings.filter((w) => w.startsWith('IPC custom protocol failed, Zelto will now use the postMessage interface instead')).length === 1,
          JSON.stringify(warnings));
    const anyone = [];
    await listen('ev2', { kind: 'Any' }, (e) => anyone.push(e.payload));
    await internals.invoke('plugin:event|emit', { event: 'ev2', payload: 'over the channel' });
    await until(() => anyone.includes('over the channel'), 'the event over the message channel');
  }

  async function foreign() {
    for (const command of ['plugin:dialog|save', 'plugin:event|listen', 'plugin:event|emit',
                           'plugin:deep-link|get_current', 'plugin:fs|write_file', 'plugin:opener|open_url']) {
      await refused(command, {});
    }
  }

  async function reloadBefore() {
    await listen('after-reload', { kind: 'AnyLabel', label: 'main' }, () => {});
    sessionStorage.setItem('reloaded', '1');
    location.reload();
    return new Promise(() => {});  // the page goes away
  }

  async function reloadAfter() {
    const errors = [];
    window.addEventListener('error', (e) => errors.push(e.message));
    window.addEventListener('unhandledrejection', (e) => errors.push(String(e.reason)));
    const marks = [];
    await listen('marker', { kind: 'Any' }, (e) => marks.push(e.payload));
    check('registry starts empty after the reload',
          Object.getOwnPropertyNames(window.__internal_unstable_listeners_object_id__).join() === 'marker');
    await nativeEmit({ event: 'after-reload', payload: 1 });
    await nativeEmit({ event: 'marker', payload: 'm' });
    await until(() => marks.includes('m'), 'the marker event');
    check('old listeners reach nobody and raise nothing', errors.length === 0, errors.join('; '));
  }

  async function run() {
    globals();
    if (stage === 'production' || stage === 'staging') {
      const wrongKeyChecks = stage === 'production' ? await wrongKey() : null;
      await calls('scheme');
      if (stage === 'production') {
        await events();
        await dialogs();
        await dragRegions();
        await links();
        await settle(fetch('ipc://localhost/preflight', { method: 'OPTIONS' }));
      } else {
        const listened = await settle(internals.invoke('plugin:event|listen',
          { event: 'x', target: { kind: 'Any' }, handler: internals.transformCallback(() => {}) }));
        check('listen granted', listened.ok, JSON.stringify(listened));
      }
      if (wrongKeyChecks) wrongKeyChecks();
    } else if (stage === 'foreign') {
      await foreign();
    } else if (stage === 'fallback') {
      await fallback();
    } else if (stage === 'reload') {
      if (sessionStorage.getItem('reloaded') !== '1') return reloadBefore();
      await reloadAfter();
    }
  }

  let reported = false;
  async function report() {
    if (reported) return;
    reported = true;
    await fetch('/report', { method: 'POST', body: JSON.stringify({ stage, results }) });
  }
  const watchdog = setTimeout(() => {
    check('stage finished in time', false, 'stuck ' + step);
    report();
  }, 45000);

  run().catch((e) => check('stage ran to the end', false, e && e.stack || e)).then(async () => {
    clearTimeout(watchdog);
    await report();
    if (next) {
      location.href = next;
    } else {
      await internals.invoke('plugin:event|emit', { event: 'test:quit' }).catch(() => {});
    }
  });
})();
