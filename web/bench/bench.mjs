// Time per ansProcess call of the WebAssembly builds, through the
// JavaScript API (the copies in and out included), on the signal the
// native benchmarks use: noise at a level of 0.1. Each case runs 8
// repetitions of about 0.2 s after a warm-up and keeps the fastest, as the
// native benchmarks do; the share of a core is the call time over the
// block's duration.
//
// usage: node bench.mjs measure [PACKAGE-DIR]      lines "MODULE RATE N C NS"
//        node bench.mjs table NATIVE WASM           the table, from the fastest
//            of every line: NATIVE holds "SET RATE C NS" of the native
//            benchmark (10 ms blocks), WASM the lines of measure.
import { readFileSync } from "node:fs";
import { fileURLToPath, pathToFileURL } from "node:url";

// The native benchmark's cases (10 ms blocks) and the low-latency block.
const CASES = [
  [8000, 80, 1],
  [16000, 160, 1],
  [48000, 480, 1],
  [48000, 480, 2],
  [48000, 128, 2],
];
const BLOCKS = 64;
const MODULES = { "ans.wasm": ["portable"], "ans-simd.wasm": ["sse2", "avx2"] };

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

async function measure(dir) {
  const { Suppressor } = await import(pathToFileURL(`${dir}/index.js`).href);
  for (const file of Object.keys(MODULES)) {
    const module = await WebAssembly.compile(readFileSync(`${dir}/${file}`));
    for (const [sampleRate, frameLength, channels] of CASES) {
      const length = frameLength * channels;
      let state = 1;
      const signal = Float32Array.from({ length: BLOCKS * length }, () => {
        state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
        return 0.1 * ((state >>> 8) / 8388608 - 1);
      });
      const s = new Suppressor(module, { sampleRate, channels, frameLength });
      console.log(file, sampleRate, frameLength, channels, timeCalls(s, signal, length).toFixed(0));
      s.close();
    }
  }
}

// The fastest value of every key: the first `keyFields` fields of each line.
function fastest(path, keyFields) {
  const best = new Map();
  for (const line of readFileSync(path, "utf8").trim().split("\n")) {
    const fields = line.split(" ");
    const key = fields.slice(0, keyFields).join(" ");
    best.set(key, Math.min(best.get(key) ?? Infinity, Number(fields[keyFields])));
  }
  return best;
}

function table(nativePath, wasmPath) {
  const native = fastest(nativePath, 3);
  const wasm = fastest(wasmPath, 4);
  console.log("module          rate   N C  us/call  core share   to native");
  for (const file of Object.keys(MODULES)) {
    for (const [sampleRate, frameLength, channels] of CASES) {
      const ns = wasm.get(`${file} ${sampleRate} ${frameLength} ${channels}`);
      const share = (100 * ns) / ((1e9 * frameLength) / sampleRate);
      const ratios = MODULES[file].map((set) => {
        const base = frameLength * 100 === sampleRate && native.get(`${set} ${sampleRate} ${channels}`);
        return (base ? `${(ns / base).toFixed(2)} x ${set}` : "").padStart(16);
      });
      console.log(
        `${file.padEnd(14)} ${String(sampleRate).padStart(5)} ${String(frameLength).padStart(3)}` +
          ` ${channels}  ${(ns / 1000).toFixed(2).padStart(7)}  ${share.toFixed(3).padStart(8)} %` +
          ratios.join(""),
      );
    }
  }
}

const [command, ...args] = process.argv.slice(2);
if (command === "measure") await measure(args[0] ?? fileURLToPath(new URL("../dist", import.meta.url)));
else if (command === "table" && args.length === 2) table(...args);
else throw new Error("usage: bench.mjs measure [PACKAGE-DIR] | table NATIVE WASM");
