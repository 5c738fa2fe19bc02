// Time per ansProcess call of the WebAssembly builds, through the
// JavaScript API (the copies in and out included), on the signal the
// native benchmarks use: noise at a level of 0.1. Each case runs 8
// repetitions of about 0.2 s after a warm-up and reports the fastest, as
// the native benchmarks do; the share of a core is the call time over the
// block's duration.
//
// usage: node web/bench/bench.mjs [PACKAGE-DIR [NATIVE]]
// PACKAGE-DIR defaults to web/dist; NATIVE, written by scripts/bench-wasm,
// holds lines "SET RATE CHANNELS NS" of the native benchmark, whose fastest
// repetition gives the ratios.
import { readFileSync } from "node:fs";
import { fileURLToPath, pathToFileURL } from "node:url";

const dir = process.argv[2] ?? fileURLToPath(new URL("../dist", import.meta.url));
const { Suppressor } = await import(pathToFileURL(`${dir}/index.js`).href);
const native = new Map();
if (process.argv[3]) {
  for (const line of readFileSync(process.argv[3], "utf8").trim().split("\n")) {
    const [set, rate, channels, ns] = line.split(" ");
    const key = `${set} ${rate} ${channels}`;
    native.set(key, Math.min(native.get(key) ?? Infinity, Number(ns)));
  }
}
// The native benchmark's cases (10 ms blocks) and the low-latency block.
const CASES = [
  [8000, 80, 1],
  [16000, 160, 1],
  [48000, 480, 1],
  [48000, 480, 2],
  [48000, 128, 2],
];
const BLOCKS = 64;

function timeCalls(suppressor, signal, length) {
  const output = new Float32Array(length);
  let at = 0;
  const run = (calls) => {
    const start = process.hrtime.bigint();
    for (let i = 0; i < calls; ++i) {
      suppressor.process(signal.subarray(at * length, (at + 1) * length), output);
      at = (at + 1) % BLOCKS;
    }
    return Number(process.hrtime.bigint() - start) / calls;
  };
  run(500);
  const calls = Math.max(50, Math.round(0.2e9 / run(100)));
  let best = Infinity;
  for (let r = 0; r < 8; ++r) best = Math.min(best, run(calls));
  return best;
}

// The native benchmark times 10 ms blocks only.
const ratio = (ns, set, rate, frameLength, channels) => {
  const base = frameLength * 100 === rate && native.get(`${set} ${rate} ${channels}`);
  return (base ? `${(ns / base).toFixed(2)} x ${set}` : "").padStart(16);
};
console.log("module          rate   N C  us/call  core share   to native");
for (const file of ["ans.wasm", "ans-simd.wasm"]) {
  const module = await WebAssembly.compile(readFileSync(`${dir}/${file}`));
  for (const [sampleRate, frameLength, channels] of CASES) {
    const length = frameLength * channels;
    let state = 1;
    const signal = Float32Array.from({ length: BLOCKS * length }, () => {
      state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
      return 0.1 * ((state >>> 8) / 8388608 - 1);
    });
    const s = new Suppressor(module, { sampleRate, channels, frameLength });
    const ns = timeCalls(s, signal, length);
    s.close();
    const share = (100 * ns) / ((1e9 * frameLength) / sampleRate);
    const sets = file === "ans.wasm" ? ["portable"] : ["sse2", "avx2"];
    console.log(
      `${file.padEnd(14)} ${String(sampleRate).padStart(5)} ${String(frameLength).padStart(3)}` +
        ` ${channels}  ${(ns / 1000).toFixed(2).padStart(7)}  ${share.toFixed(3).padStart(8)} %` +
        sets.map((set) => ratio(ns, set, sampleRate, frameLength, channels)).join(""),
    );
  }
}
