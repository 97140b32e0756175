// The bridge benchmark's page. Each measurement runs against its bare
// baseline in the same page, alternating, several rounds; the medians go to
// the server (POST /report).
(function () {
  'use strict';
  const stage = document.documentElement.dataset.stage;
  const next = document.documentElement.dataset.next;
  const internals = window.__ZELTO_INTERNALS__;
  const ROUNDS = 5;
  const CALLS = 2000;
  const IN_FLIGHT = 100;
  const EVENTS = 10000;
  const command = 'plugin:deep-link|get_current';

  // The bare scheme: one POST answered "null" by a handler that does nothing else.
  function bareFetch() {
    return fetch('bare://localhost/' + encodeURIComponent(command), {
      method: 'POST',
      body: '{}',
      headers: { 'Content-Type': 'application/json', 'Zelto-Callback': '1', 'Zelto-Error': '2', 'Zelto-Invoke-Key': 'x' },
    }).then((response) => response.json());
  }
  // The bare message channel: one message answered with one evaluation.
  const bareReplies = new Map();
  let nextBare = 0;
  window.__bareReply = function (text) {
    const id = Number(text.slice(5));
    const resolve = bareReplies.get(id);
    bareReplies.delete(id);
    resolve();
  };
  function bareMessage() {
    return new Promise((resolve) => {
      const id = nextBare++;
      bareReplies.set(id, resolve);
      window.ipc.postMessage('bare:' + id);
    });
  }
  function invoke() { return internals.invoke(command, {}); }

  async function sequential(call) {
    const start = performance.now();
    for (let i = 0; i < CALLS; i++) await call();
    return performance.now() - start;
  }
  async function inFlight(call) {
    const start = performance.now();
    let started = 0;
    async function lane() { while (started < CALLS) { started++; await call(); } }
    await Promise.all(Array.from({ length: IN_FLIGHT }, lane));
    return performance.now() - start;
  }

  function arrivals(count, start) {
    return new Promise((resolve) => {
      let seen = 0;
      const done = () => { if (++seen === count) resolve(performance.now() - start); };
      window.__bareEvent = done;
      window.__benchTick = done;
    });
  }
  let tickListener = null;
  async function nativeEvents() {
    if (!tickListener) {
      const handler = internals.transformCallback(() => window.__benchTick());
      tickListener = await internals.invoke('plugin:event|listen', { event: 'bench:tick', target: { kind: 'Any' }, handler });
    }
    const start = performance.now();
    const done = arrivals(EVENTS, start);
    await internals.invoke('plugin:event|emit', { event: 'test:native-emit', payload: { event: 'bench:tick', payload: 1, count: EVENTS } });
    return done;
  }
  async function bareEvaluations() {
    const start = performance.now();
    const done = arrivals(EVENTS, start);
    await internals.invoke('plugin:event|emit', { event: 'test:bare-evaluate', payload: { count: EVENTS } });
    return done;
  }

  function median(values) {
    const sorted = values.slice().sort((a, b) => a - b);
    return sorted[Math.floor(sorted.length / 2)];
  }

  async function pair(name, bridge, bare) {
    const times = { bridge: [], bare: [] };
    await bridge(); await bare();  // warm up
    for (let round = 0; round < ROUNDS; round++) {
      times.bare.push(await bare());
      times.bridge.push(await bridge());
    }
    return { name, bridge: median(times.bridge), bare: median(times.bare), rounds: times };
  }

  async function run() {
    const results = [];
    if (stage === 'bench-scheme') {
      results.push(await pair('a: 2,000 sequential invokes over the scheme', () => sequential(invoke), () => sequential(bareFetch)));
      results.push(await pair('b: 2,000 invokes, 100 in flight, over the scheme', () => inFlight(invoke), () => inFlight(bareFetch)));
      results.push(await pair('d: 10,000 native events to one listener', nativeEvents, bareEvaluations));
    } else {
      // The page's content policy refuses the private scheme: calls go over
      // the message channel.
      await invoke().catch(() => {});
      results.push(await pair('c: 2,000 sequential invokes over the message channel', () => sequential(invoke), () => sequential(bareMessage)));
    }
    return results;
  }

  run().then((results) => ({ stage, results }), (e) => ({ stage, error: String(e && e.stack || e) }))
    .then(async (report) => {
      await fetch('/report', { method: 'POST', body: JSON.stringify(report) });
      if (next) location.href = next;
      else await internals.invoke('plugin:event|emit', { event: 'test:quit' }).catch(() => {});
    });
})();
