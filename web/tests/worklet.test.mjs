// The AudioWorklet in headless Chromium: an OfflineAudioContext rendered
// through the suppressor node equals the native library's output after the
// node's documented delay, 2N - gcd(N, 128) frames in all, with the depth
// automated through its AudioParam.
import assert from "node:assert/strict";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { fileURLToPath } from "node:url";
import { after, before, test } from "node:test";

import { openBrowser, serve } from "./browser.mjs";
import { nativeProcess, speechLike } from "./support.mjs";

// Name, rate, channels, block, seconds, depth, mode, and a depth set at a
// quantum boundary (a whole number of quanta in seconds).
const CASES = [
  ["stereo-480", 48000, 2, 480, 60, -20, "default", { seconds: 1, depthDb: -40 }],
  ["mono-128", 48000, 1, 128, 5, -30, "speech", null],
  ["three-441", 44100, 3, 441, 5, -12, "default", { seconds: (128 / 44100) * 700, depthDb: -3 }],
  ["mono-160-16k", 16000, 1, 160, 5, -90, "speech", { seconds: 0.8, depthDb: -20 }],
];

const webDir = fileURLToPath(new URL("..", import.meta.url));
const data = mkdtempSync(`${tmpdir()}/ans-worklet-`);
let server;
let browser;

before(async () => {
  for (const [name, sampleRate, channels, frameLength, seconds, depth, mode, change] of CASES) {
    const input = speechLike(sampleRate, seconds * sampleRate, channels, { seed: frameLength });
    const whole = Math.floor((seconds * sampleRate) / frameLength) * frameLength * channels;
    // The node applies a new depth before the first block that completes in
    // the quantum where the change falls.
    const later = change && {
      block: Math.floor((Math.round((change.seconds * sampleRate) / 128) * 128) / frameLength),
      depth: change.depthDb,
    };
    const expected = nativeProcess(input.subarray(0, whole), {
      ...{ sampleRate, channels, frameLength, depth, mode, later },
    });
    writeFileSync(`${data}/${name}-input.f32`, input);
    writeFileSync(`${data}/${name}-expected.f32`, expected);
  }
  server = await serve({ "/web/": webDir, "/data/": data });
  browser = await openBrowser();
  await browser.goto(`${server.origin}/web/tests/worklet.html`);
});

after(async () => {
  try {
    await browser?.close();
  } finally {
    server?.close();
    rmSync(data, { recursive: true, force: true });
  }
});

for (const [name, sampleRate, channels, frameLength, seconds, depthDb, mode, change] of CASES) {
  test(`${name}: ${seconds} s at ${sampleRate} Hz, ${mode} mode, through the worklet equal native`, { timeout: 120000 }, async () => {
    await browser.evaluate("new Promise((resolve) => { const wait = () => window.ready ? resolve() : setTimeout(wait, 10); wait(); })");
    const result = await browser.evaluate(
      `renderCase(${JSON.stringify({ name, sampleRate, channels, frameLength, depthDb, mode, change })})`,
    );
    const gcd = (a, b) => (b ? gcd(b, a % b) : a);
    assert.equal(result.latency, 2 * frameLength - gcd(frameLength, 128));
    assert.ok(result.silentStart, "silence during the adapter's delay");
    assert.ok(result.compared > (seconds - 0.1) * sampleRate, `${result.compared} frames compared`);
    assert.equal(result.firstDifference, -1, `first differing sample ${result.firstDifference}`);
    assert.deepEqual(browser.errors, []);
  });
}
