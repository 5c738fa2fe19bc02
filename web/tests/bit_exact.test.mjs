// The WebAssembly build, portable and SIMD, gives the native library's
// output bit for bit: the fingerprints, a table of configurations with
// special input and depths, and the worklet's block adapter.
import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { spawnSync } from "node:child_process";
import { test } from "node:test";

import { BitHash, ans, firstDifference, modules, nativeProcess, referencePath, speechLike } from "./support.mjs";
import { BlockAdapter, adapterDelay } from "../src/block_adapter.js";

const fingerprintDir = mkdtempSync(`${tmpdir()}/ans-web-`);
const made = spawnSync(referencePath, ["fingerprints", fingerprintDir]);
assert.equal(made.status, 0, `${referencePath} fingerprints: ${made.stderr}`);
const fingerprints = JSON.parse(readFileSync(`${fingerprintDir}/fingerprints.json`, "utf8"));
const signals = fingerprints.map((_, k) => {
  const bytes = readFileSync(`${fingerprintDir}/fingerprint-${k}.f32`);
  return new Float32Array(bytes.buffer, bytes.byteOffset, bytes.byteLength / 4);
});
rmSync(fingerprintDir, { recursive: true });

for (const [name, module] of Object.entries(modules)) {
  test(`${name}: the fingerprints of both modes through the JavaScript API`, () => {
    fingerprints.forEach((f, k) => {
      const mode = f.speechFromHalfWay ? "default" : f.mode;
      const s = new ans.Suppressor(module, { ...f, sampleRate: f.rate, mode });
      const length = f.frameLength * f.channels;
      const blocks = signals[k].length / length;
      const hash = new BitHash();
      for (let b = 0; b < blocks; ++b) {
        if (b === Math.floor(blocks / 2) && f.laterDepthDb !== null) s.setDepth(f.laterDepthDb);
        if (b === Math.floor(blocks / 2) && f.speechFromHalfWay) s.setMode("speech");
        hash.add(s.process(signals[k].subarray(b * length, (b + 1) * length)));
      }
      s.close();
      assert.equal(hash.hex(), f.hash, `${f.rate} Hz, N=${f.frameLength}, C=${f.channels}, ${f.mode}`);
    });
  });
}

// Values that probe the arithmetic's edges, mixed into a signal.
const SPECIAL = [NaN, Infinity, -Infinity, 2 ** 64, -(2 ** 64), 1.8e19, 3.4e38, -0, 1e-45, 1e-40];

function signalOf(kind, sampleRate, frames, channels) {
  switch (kind) {
    case "speech":
      return speechLike(sampleRate, frames, channels, { seed: sampleRate + channels });
    case "loud":
      return speechLike(sampleRate, frames, channels, { gain: 1e18 });
    case "tiny":
      return speechLike(sampleRate, frames, channels, { gain: 1e-30 });
    case "special": {
      const signal = speechLike(sampleRate, frames, channels);
      for (let i = 0; i < signal.length; i += 37) signal[i] = SPECIAL[(i / 37) % SPECIAL.length];
      return signal;
    }
    case "silence":
      return new Float32Array(frames * channels);
  }
  throw new Error(kind);
}

// Rate, block, channels, depth (a string for the ones only the C API
// takes), mode, a depth and mode from block 20 on, input.
const CONFIGURATIONS = [
  [8000, 80, 1, -20, "default", null, "speech"],
  [8000, 128, 2, -90, "speech", [-3, "speech"], "speech"],
  [16000, 160, 1, -30, "default", null, "special"],
  [16000, 256, 6, -12, "default", [-60, "speech"], "speech"],
  [22050, 220, 3, -25, "speech", null, "loud"],
  [32000, 320, 2, -20, "default", null, "tiny"],
  [44100, 441, 2, -40, "speech", [-10, "default"], "speech"],
  [48000, 480, 2, -20, "default", null, "speech"],
  [48000, 480, 2, -20, "speech", null, "special"],
  [48000, 128, 1, -45, "default", null, "special"],
  [48000, 512, 5, "nan", "default", null, "speech"],
  [96000, 512, 2, "inf", "speech", ["-inf", "default"], "speech"],
  [96000, 96, 4, "-inf", "default", ["nan", "default"], "loud"],
  [11025, 97, 1, "-200", "speech", ["7", "speech"], "silence"],
];

// The C spelling of a depth as a number.
const depthOf = (text) => ({ nan: NaN, inf: Infinity, "-inf": -Infinity })[text] ?? Number(text);

for (const [name, module] of Object.entries(modules)) {
  test(`${name}: a table of configurations against the native library`, () => {
    for (const [sampleRate, frameLength, channels, depth, mode, change, kind] of CONFIGURATIONS) {
      const blocks = Math.ceil((1.5 * sampleRate) / frameLength);
      const input = signalOf(kind, sampleRate, blocks * frameLength, channels);
      const later = change && { block: 20, depth: change[0], mode: change[1] };
      const expected = nativeProcess(input, { sampleRate, channels, frameLength, depth, mode, later });
      // The C API straight from the module, as any WebAssembly runtime would
      // call it: it takes the depths the JavaScript API refuses.
      const api = ans.instantiate(module);
      const handle = api.ansInit(frameLength, channels, sampleRate, depthOf(depth), 0);
      assert.equal(api.ansSetMode(handle, ans.MODES[mode]), 0);
      const length = frameLength * channels;
      const block = api.malloc(length * 4);
      const output = new Float32Array(input.length);
      for (let b = 0; b < blocks; ++b) {
        if (later && b === later.block) {
          api.ansSet(handle, depthOf(later.depth));
          api.ansSetMode(handle, ans.MODES[later.mode]);
        }
        new Float32Array(api.memory.buffer, block, length).set(input.subarray(b * length, (b + 1) * length));
        api.ansProcess(handle, block, block);
        output.set(new Float32Array(api.memory.buffer, block, length), b * length);
      }
      api.ansRelease(handle);
      const at = firstDifference(output, expected);
      const label = `${sampleRate} Hz N=${frameLength} C=${channels} ${depth} ${mode} ${kind}`;
      assert.equal(at, -1, `${label}: sample ${at}`);
    }
  });
}

test("the block adapter delays the engine's output by N - gcd(N, 128) frames", () => {
  assert.deepEqual([480, 128, 441, 512].map((n) => adapterDelay(n)), [448, 0, 440, 384]);
  for (const [frameLength, channels] of [[480, 2], [128, 1], [441, 3], [80, 1], [512, 2], [1, 1]]) {
    const sampleRate = 48000;
    const quanta = Math.ceil((4 * frameLength + 2048) / 128);
    const input = speechLike(sampleRate, quanta * 128, channels);
    const s = new ans.Suppressor(modules.simd, { sampleRate, channels, frameLength });
    const adapter = new BlockAdapter(frameLength, channels, (i, o) => s.process(i, o));
    const rendered = new Float32Array(input.length);
    const planar = (from) => Array.from({ length: channels }, () => new Float32Array(128)).map((a, c) => {
      if (from) for (let f = 0; f < 128; ++f) a[f] = from[f * channels + c];
      return a;
    });
    for (let q = 0; q < quanta; ++q) {
      const outs = planar();
      adapter.render(planar(input.subarray(q * 128 * channels, (q + 1) * 128 * channels)), outs);
      for (let f = 0; f < 128; ++f) for (let c = 0; c < channels; ++c) rendered[(q * 128 + f) * channels + c] = outs[c][f];
    }
    s.close();
    const whole = Math.floor(input.length / (frameLength * channels)) * frameLength * channels;
    const expected = nativeProcess(input.subarray(0, whole), { sampleRate, channels, frameLength, depth: -20 });
    const delay = adapterDelay(frameLength) * channels;
    assert.ok(rendered.subarray(0, delay).every((x) => x === 0), `N=${frameLength}: silence first`);
    const compared = Math.min(rendered.length - delay, expected.length);
    const at = firstDifference(rendered.subarray(delay, delay + compared), expected.subarray(0, compared));
    assert.equal(at, -1, `N=${frameLength} C=${channels}: sample ${at}`);
  }
});
