// Shared by the WebAssembly build's tests: the package under test (web/dist,
// or ANS_WEB_PACKAGE), the native reference (ANS_WEB_REFERENCE), signals,
// bit comparison and the fingerprints' hash.
import { spawnSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { fileURLToPath, pathToFileURL } from "node:url";

const here = fileURLToPath(new URL(".", import.meta.url));
export const packageDir = process.env.ANS_WEB_PACKAGE ?? `${here}../dist`;
export const referencePath =
  process.env.ANS_WEB_REFERENCE ?? `${here}../../build/tests/ans_web_reference`;
export const ans = await import(pathToFileURL(`${packageDir}/index.js`).href);

/** Both compiled modules, portable and SIMD. */
export const modules = {
  portable: await WebAssembly.compile(readFileSync(`${packageDir}/ans.wasm`)),
  simd: await WebAssembly.compile(readFileSync(`${packageDir}/ans-simd.wasm`)),
};

/** The native library on `input`, block by block (see native_reference.cpp). */
export function nativeProcess(input, { sampleRate, channels, frameLength, depth, mode = "default", later }) {
  const args = ["process", sampleRate, channels, frameLength, depth, ans.MODES[mode]];
  if (later) args.push(later.block, later.depth, ans.MODES[later.mode ?? mode]);
  const run = spawnSync(referencePath, args.map(String), {
    input: Buffer.from(input.buffer, input.byteOffset, input.byteLength),
    maxBuffer: 1 << 30,
  });
  if (run.status !== 0) throw new Error(`${referencePath} ${args.join(" ")}: ${run.stderr}`);
  return new Float32Array(run.stdout.buffer, run.stdout.byteOffset, run.stdout.byteLength / 4);
}

/** The index of the first sample whose bits differ, or -1. */
export function firstDifference(a, b) {
  const x = new Uint32Array(a.buffer, a.byteOffset, a.length);
  const y = new Uint32Array(b.buffer, b.byteOffset, b.length);
  if (x.length !== y.length) return Math.min(x.length, y.length);
  for (let i = 0; i < x.length; ++i) if (x[i] !== y[i]) return i;
  return -1;
}

/** FNV-1a (64 bits) over the bytes of float blocks, as the fingerprint test hashes them. */
export class BitHash {
  lo = 0x84222325;
  hi = 0xcbf29ce4;
  add(block) {
    const bytes = new Uint8Array(block.buffer, block.byteOffset, block.byteLength);
    let { lo, hi } = this;
    for (const byte of bytes) {
      lo ^= byte;
      // times 2^40 + 0x1b3, modulo 2^64
      const low = (lo >>> 0) * 0x1b3;
      hi = (Math.imul(hi, 0x1b3) + Math.floor(low / 0x100000000) + (lo << 8)) >>> 0;
      lo = low >>> 0;
    }
    Object.assign(this, { lo, hi });
  }
  hex() {
    return (this.hi >>> 0).toString(16).padStart(8, "0") + (this.lo >>> 0).toString(16).padStart(8, "0");
  }
}

/** The library's own pseudo-random numbers in -1 .. 1 (the tests' LCG). */
export function noise(seed) {
  let state = seed >>> 0;
  return () => {
    state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
    return Math.fround(Math.fround(state >>> 8) / 8388608 - 1);
  };
}

/** Speech-like interleaved test signal: tones that come and go over noise. */
export function speechLike(sampleRate, frames, channels, { gain = 1, seed = 1 } = {}) {
  const next = noise(seed);
  const signal = new Float32Array(frames * channels);
  for (let t = 0; t < frames; ++t) {
    const time = t / sampleRate;
    const voiced = Math.floor(time * 2) % 2 === 1 ? Math.max(0, Math.sin(2 * Math.PI * 3 * time)) : 0;
    for (let c = 0; c < channels; ++c) {
      const tone = Math.sin(2 * Math.PI * (200 + 50 * c) * time);
      signal[t * channels + c] = gain * (0.3 * voiced * tone + 0.03 * next());
    }
  }
  return signal;
}
