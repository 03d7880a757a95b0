#!/usr/bin/env node
// Typical https service addresses parsed per second: the program's URL parser (url_bench, Google
// Benchmark) against Node's `new URL` over the same addresses (tests/bench/service_addresses.txt),
// in alternating rounds of the same run. Prints both rates (medians) and their ratio; the goal is
// at least 1.0.
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, "../..");
const bench = join(root, process.env.QELT_BUILD_DIR ?? "build", "tests/bench/url_bench");
const addresses = readFileSync(join(here, "service_addresses.txt"), "utf8").split("\n").filter(Boolean);
const ROUNDS = 5;

function nodeRate() {
  let sink = 0;
  const loops = 20_000;
  const t0 = process.hrtime.bigint();
  for (let i = 0; i < loops; i++) {
    for (const text of addresses) sink += new URL(text).pathname.length;
  }
  const s = Number(process.hrtime.bigint() - t0) / 1e9;
  if (sink === 0) throw new Error("nothing parsed");
  return (loops * addresses.length) / s;
}

function ownRate() {
  const out = execFileSync(
    bench,
    ["--benchmark_filter=BM_ParseServiceAddresses$", "--benchmark_format=json", "--benchmark_min_time=0.3"],
    { encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] },
  );
  return JSON.parse(out).benchmarks[0].items_per_second;
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
nodeRate(); // warm-up: the JIT and the parser's caches
const own = [];
const node = [];
for (let i = 0; i < ROUNDS; i++) {
  own.push(ownRate());
  node.push(nodeRate());
}
const o = median(own);
const n = median(node);
const k = (r) => `${(r / 1e6).toFixed(2)} M/s`;
console.log(`service addresses (${addresses.length}), medians of ${ROUNDS} alternating rounds`);
console.log(`qelt url::parse: ${k(o)}`);
console.log(`Node ${process.version} new URL: ${k(n)}`);
console.log(`rounds, M/s: qelt ${own.map((r) => (r / 1e6).toFixed(2)).join(" ")}; Node ${node.map((r) => (r / 1e6).toFixed(2)).join(" ")}`);
console.log(`ratio (qelt / Node): ${(o / n).toFixed(2)} (goal >= 1.0)`);
