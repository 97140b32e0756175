// The Node.js side of the URL benchmark: `new URL(input, base)` over every
// input of urltestdata.json, best of several rounds; prints the same keys
// as url_bench.cpp.
import { readFileSync } from "node:fs";

const data = JSON.parse(readFileSync(process.argv[2], "utf8"));
const all = data.filter((entry) => typeof entry === "object").map((entry) => ({
  input: entry.input,
  base: entry.base === null ? undefined : entry.base,
  failure: entry.failure === true,
}));
const valid = all.filter((c) => !c.failure);

function parseOne(c) {
  try {
    return new URL(c.input, c.base).href.length;
  } catch {
    return 1;
  }
}

function bestNsPerUrl(cases, rounds, repeats) {
  let best = Infinity;
  let sink = 0;
  for (let round = 0; round < rounds; ++round) {
    const start = process.hrtime.bigint();
    for (let r = 0; r < repeats; ++r) for (const c of cases) sink += parseOne(c);
    const elapsed = Number(process.hrtime.bigint() - start);
    best = Math.min(best, elapsed / (repeats * cases.length));
  }
  if (sink === 0) console.log("");
  return best;
}

bestNsPerUrl(all, 3, 20); // warm-up: let the JIT settle
console.log(`cases ${all.length}`);
console.log(`ns_per_url_all ${bestNsPerUrl(all, 7, 40).toFixed(1)}`);
console.log(`ns_per_url_valid ${bestNsPerUrl(valid, 7, 40).toFixed(1)}`);
