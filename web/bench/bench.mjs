// The WebAssembly builds' time per call (calls.mjs) in node or in headless
// Chromium, and the table against the native benchmark; the share of a
// core is the call time over the block's duration.
//
// usage: node bench.mjs measure [PACKAGE-DIR]      lines "MODULE RATE N C NS"
//        node bench.mjs measure-browser            the same in headless Chromium
//        node bench.mjs table NATIVE WASM           the table, from the fastest
//            of every line: NATIVE holds "SET RATE C NS" of the native
//            benchmark (10 ms blocks), WASM the lines of measure.
import { readFileSync } from "node:fs";
import { fileURLToPath, pathToFileURL } from "node:url";

import { CASES, MODULES, measure } from "./calls.mjs";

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

async function measureNode(dir) {
  const { Suppressor } = await import(pathToFileURL(`${dir}/index.js`).href);
  const lines = await measure(Suppressor, (file) => WebAssembly.compile(readFileSync(`${dir}/${file}`)));
  console.log(lines.join("\n"));
}

// The same calls in a page of headless Chromium, on a server on 127.0.0.1.
async function measureBrowser() {
  const { openBrowser, serve } = await import("../tests/browser.mjs");
  const server = await serve({ "/web/": fileURLToPath(new URL("..", import.meta.url)) });
  const browser = await openBrowser();
  try {
    await browser.goto(`${server.origin}/web/bench/page.html`);
    const lines = await browser.evaluate(`(async () => {
      const { Suppressor } = await import("/web/dist/index.js");
      const { measure } = await import("/web/bench/calls.mjs");
      return measure(Suppressor, (file) => WebAssembly.compileStreaming(fetch("/web/dist/" + file)));
    })()`);
    console.log(lines.join("\n"));
  } finally {
    await browser.close();
    server.close();
  }
}

const [command, ...args] = process.argv.slice(2);
if (command === "measure") await measureNode(args[0] ?? fileURLToPath(new URL("../dist", import.meta.url)));
else if (command === "measure-browser") await measureBrowser();
else if (command === "table" && args.length === 2) table(...args);
else throw new Error("usage: bench.mjs measure [PACKAGE-DIR] | measure-browser | table NATIVE WASM");
