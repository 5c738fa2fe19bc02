// Where the module comes from: the SIMD build where the runtime has
// WebAssembly SIMD, else the portable one; compiled once per file.

// The smallest module with a 128-bit SIMD instruction (i8x16.splat,
// i8x16.popcnt): it validates exactly where WebAssembly SIMD is there.
const SIMD_PROBE = new Uint8Array([
  0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0, 10, 10, 1, 8, 0, 65, 0, 253, 15,
  253, 98, 11,
]);

/** Whether this runtime runs the SIMD build. */
export function hasSimd() {
  return WebAssembly.validate(SIMD_PROBE);
}

/** The URL of the module file this runtime should use. */
export function moduleUrl(simd = hasSimd()) {
  return new URL(simd ? "./ans-simd.wasm" : "./ans.wasm", import.meta.url);
}

const compiled = new Map();

/**
 * Compiles the module once per URL: the SIMD build where the runtime has
 * WebAssembly SIMD, else the portable one (`simd` forces either).
 */
export function loadModule({ simd = hasSimd() } = {}) {
  const url = moduleUrl(simd);
  if (!compiled.has(url.href)) {
    const module =
      url.protocol === "file:"
        ? import("node:fs/promises").then(({ readFile }) => readFile(url)).then((bytes) =>
            WebAssembly.compile(bytes),
          )
        : WebAssembly.compileStreaming(fetch(url));
    compiled.set(url.href, module);
    module.catch(() => compiled.delete(url.href));
  }
  return compiled.get(url.href);
}
