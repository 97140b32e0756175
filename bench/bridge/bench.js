// The bridge benchmark's page. Each measurement runs against its bare
// baseline in the same page, alternating, several rounds; the medians go to
// the server (POST /report).
(function () {
  'use strict';
  const stage = document.documentElement.dataset.stage;
  const next = document.documentElement.dataset.next;
  const internals = window.__ZELTO_INTERNALS__;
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

  // Every measurement interleaves the bridge and its baseline in small
  // blocks, so that load from elsewhere on the machine hits both alike; the
  // block times are summed per side for each round.
  const ROUNDS = 7;
  const BLOCKS = 20;

  async function sequential(call, count) {
    const start = performance.now();
    for (let i = 0; i < count; i++) await call();
    return performance.now() - start;
  }
  async function inFlight(call, count) {
    const start = performance.now();
    let started = 0;
    async function lane() { while (started < count) { started++; await call(); } }
    await Promise.all(Array.from({ length: Math.min(IN_FLIGHT, count) }, lane));
    return performance.now() - start;
  }

  let arrived = null;
  window.__bareEvent = () => arrived();
  let tickListener = null;
  function countArrivals(count) {
    return new Promise((resolve) => {
      let seen = 0;
      arrived = () => { if (++seen === count) resolve(); };
    });
  }
  async function nativeEvents(count) {
    if (!tickListener) {
      const handler = internals.transformCallback(() => arrived());
      tickListener = await internals.invoke('plugin:event|listen', { event: 'bench:tick', target: { kind: 'Any' }, handler });
    }
    const done = countArrivals(count);
    const start = performance.now();
    await internals.invoke('plugin:event|emit', { event: 'test:native-emit', payload: { event: 'bench:tick', payload: 1, count } });
    await done;
    return performance.now() - start;
  }
  async function bareEvaluations(count) {
    const done = countArrivals(count);
    const start = performance.now();
    await internals.invoke('plugin:event|emit', { event: 'test:bare-evaluate', payload: { count } });
    await done;
    return performance.now() - start;
  }

  function median(values) {
    const sorted = values.slice().sort((a, b) => a - b);
    return sorted[Math.floor(sorted.length / 2)];
  }

  // `bridge` and `bare` take a count and answer the milliseconds it took.
  async function pair(name, total, bridge, bare, blocks = BLOCKS) {
    const block = total / blocks;
    await bridge(block); await bare(block);  // warm up
    const rounds = { bridge: [], bare: [] };
    for (let round = 0; round < ROUNDS; round++) {
      let bridgeTime = 0, bareTime = 0;
      for (let i = 0; i < blocks; i++) {
        if (i % 2 === 0) { bareTime += await bare(block); bridgeTime += await bridge(block); }
        else { bridgeTime += await bridge(block); bareTime += await bare(block); }
      }
      rounds.bridge.push(bridgeTime);
      rounds.bare.push(bareTime);
    }
    return { name, bridge: median(rounds.bridge), bare: median(rounds.bare), rounds };
  }

  async function run() {
    const results = [];
    if (stage === 'bench-scheme') {
      results.push(await pair('a: 2,000 sequential invokes over the scheme', CALLS,
                              (n) => sequential(invoke, n), (n) => sequential(bareFetch, n)));
      results.push(await pair('b: 2,000 invokes, 100 in flight, over the scheme', CALLS,
                              (n) => inFlight(invoke, n), (n) => inFlight(bareFetch, n), 4));
      results.push(await pair('d: 10,000 native events to one listener', EVENTS, nativeEvents, bareEvaluations));
    } else {
      // The page's content policy refuses the private scheme: calls go over
      // the message channel.
      await invoke().catch(() => {});
      results.push(await pair('c: 2,000 sequential invokes over the message channel', CALLS,
                              (n) => sequential(invoke, n), (n) => sequential(bareMessage, n)));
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
