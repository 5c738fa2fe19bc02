// The JavaScript API's contract: argument errors as RangeErrors that name
// the header's limit, blocks of the wrong size refused, closed engines
// refused, no workers in this build.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { test } from "node:test";

import { ans, modules } from "./support.mjs";

const GOOD = { sampleRate: 48000, channels: 2, frameLength: 480 };

test("options outside the limits are RangeErrors naming the limit", async () => {
  const cases = [
    [{ sampleRate: 0 }, /sampleRate .*ANS_MAX_SAMPLE_RATE/],
    [{ sampleRate: ans.MAX_SAMPLE_RATE + 1 }, /sampleRate .*ANS_MAX_SAMPLE_RATE/],
    [{ sampleRate: 44100.5 }, /sampleRate must be an integer/],
    [{ frameLength: 513 }, /frameLength .*1 \.\. 512 \(ANS_MAX_FRAME_LEN\(48000\)\)/],
    [{ sampleRate: 8000, frameLength: 160 }, /1 \.\. 128 \(ANS_MAX_FRAME_LEN\(8000\)\)/],
    [{ sampleRate: 16000, frameLength: 257 }, /1 \.\. 256/],
    [{ frameLength: 0 }, /frameLength/],
    [{ frameLength: undefined }, /frameLength/],
    [{ channels: 0 }, /channels .*INT32_MAX/],
    [{ channels: 2 ** 31 }, /channels .*frameLength \* channels <= INT32_MAX/],
    [{ depthDb: -91 }, /depthDb .*-90 \.\. -3 dB/],
    [{ depthDb: -2 }, /depthDb/],
    [{ depthDb: NaN }, /depthDb/],
    [{ depthDb: "-20" }, /depthDb/],
    [{ mode: "music" }, /mode must be one of "default", "speech"/],
    [{ mode: 1 }, /mode must be one of/],
  ];
  for (const [change, message] of cases) {
    await assert.rejects(ans.createSuppressor({ ...GOOD, ...change }), (error) => {
      assert.ok(error instanceof RangeError, `${JSON.stringify(change)}: ${error}`);
      assert.match(error.message, message);
      return true;
    });
  }
  await assert.rejects(ans.createSuppressor(null), TypeError);
});

test("blocks, depths and modes are checked; a closed engine refuses calls", async () => {
  const s = await ans.createSuppressor({ ...GOOD, depthDb: -30, mode: "speech" });
  assert.equal(s.depthDb, -30);
  assert.throws(() => s.process(new Float32Array(959)), /input must be a Float32Array of .* 960/);
  assert.throws(() => s.process(new Array(960).fill(0)), RangeError);
  assert.throws(() => s.process(new Float32Array(960), new Float32Array(10)), /output must/);
  assert.throws(() => s.setDepth(-100), /-90 \.\. -3/);
  assert.throws(() => s.setMode("loud"), RangeError);
  assert.equal(s.depthDb, -30);
  s.setDepth(-3);
  s.setMode("default");
  const block = new Float32Array(960).fill(0.25);
  assert.equal(s.process(block, block), block, "in place");
  s.close();
  s.close();
  assert.ok(s.closed);
  assert.throws(() => s.process(block), /closed/);
  assert.throws(() => s.setDepth(-20), /closed/);
});

// The library's public functions, as its symbol map lists them.
const API = [...readFileSync(new URL("../../src/ans.map", import.meta.url), "utf8").matchAll(/^\s+(ans\w+);/gm)].map((m) => m[1]);

test("the module exports the C API, malloc, free and memory, and fails ansInit with workers", () => {
  assert.ok(API.includes("ansSetMode") && API.length >= 5, API.join(" "));
  for (const module of Object.values(modules)) {
    const names = WebAssembly.Module.exports(module).map((e) => e.name);
    assert.deepEqual(names.sort(), [...API, "malloc", "free", "memory", "_initialize"].sort());
    const api = ans.instantiate(module);
    assert.equal(api.ansInit(480, 2, 48000, -20, 1), 0, "no threads here");
    const handle = api.ansInit(480, 2, 48000, -20, 0);
    assert.notEqual(handle, 0);
    assert.equal(api.ansSetMode(handle, 7), -1, "unknown mode");
    api.ansRelease(handle);
  }
});

test("the runtime gets the SIMD build where it validates", async () => {
  assert.equal(ans.hasSimd(), true, "node has WebAssembly SIMD");
  assert.match(ans.moduleUrl().pathname, /ans-simd\.wasm$/);
  assert.match(ans.moduleUrl(false).pathname, /ans\.wasm$/);
  assert.equal(await ans.loadModule(), await ans.loadModule({ simd: true }), "compiled once");
});
