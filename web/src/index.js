// ans-wasm: real-time noise suppression in WebAssembly, bit-identical with
// the native library. createSuppressor for blocks in any JavaScript runtime,
// createSuppressorNode for an AudioContext.
import { Suppressor, checkOptions } from "./engine.js";
import { loadModule } from "./loader.js";

export { Suppressor, instantiate } from "./engine.js";
export { createSuppressorNode } from "./audio_node.js";
export { nodeLatency } from "./block_adapter.js";
export { hasSimd, loadModule, moduleUrl } from "./loader.js";
export * from "./limits.js";

/**
 * Creates an engine: `{ sampleRate, channels, frameLength, depthDb, mode }`,
 * checked before anything is loaded.
 */
export async function createSuppressor(options) {
  checkOptions(options);
  return new Suppressor(await loadModule({ simd: options.simd }), options);
}
