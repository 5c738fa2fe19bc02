// Time per ansProcess call of the WebAssembly builds, through the
// JavaScript API (the copies in and out included), on the signal the
// native benchmarks use: noise at a level of 0.1. Each case runs 8
// repetitions of about 0.2 s after a warm-up and keeps the fastest, as the
// native benchmarks do. Runs in node and in a browser page alike.

// The native benchmark's cases (10 ms blocks) and the low-latency block.
export const CASES = [
  [8000, 80, 1],
  [16000, 160, 1],
  [48000, 480, 1],
  [48000, 480, 2],
  [48000, 128, 2],
];
const BLOCKS = 64;
export const MODULES = { "ans.wasm": ["portable"], "ans-simd.wasm": ["sse2", "avx2"] };

function timeCalls(suppressor, signal, length) {
  const output = new Float32Array(length);
  let at = 0;
  const run = (calls) => {
    const start = performance.now();
    for (let i = 0; i < calls; ++i) {
      suppressor.process(signal.subarray(at * length, (at + 1) * length), output);
      at = (at + 1) % BLOCKS;
    }
    return ((performance.now() - start) * 1e6) / calls;
  };
  run(500);
  const calls = Math.max(50, Math.round(0.2e9 / run(100)));
  let best = Infinity;
  for (let r = 0; r < 8; ++r) best = Math.min(best, run(calls));
  return best;
}

/** Lines "MODULE RATE N C NS"; `compile(file)` gives each module. */
export async function measure(Suppressor, compile) {
  const lines = [];
  for (const file of Object.keys(MODULES)) {
    const module = await compile(file);
    for (const [sampleRate, frameLength, channels] of CASES) {
      const length = frameLength * channels;
      let state = 1;
      const signal = Float32Array.from({ length: BLOCKS * length }, () => {
        state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
        return 0.1 * ((state >>> 8) / 8388608 - 1);
      });
      const s = new Suppressor(module, { sampleRate, channels, frameLength });
      lines.push(`${file} ${sampleRate} ${frameLength} ${channels} ${timeCalls(s, signal, length).toFixed(0)}`);
      s.close();
    }
  }
  return lines;
}

