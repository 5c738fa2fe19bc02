// The example page in headless Chromium: it loads, denoises the bundled
// example through the worklet, runs the (fake) microphone through the node
// and stops it, and runs the six-line example of docs/web.md, all without
// a console error. With ANS_WEB_SCREENSHOT=FILE
// it saves a picture of the page after the example (docs/web-example.png).
import assert from "node:assert/strict";
import { readFileSync, writeFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { after, before, test } from "node:test";

import { openBrowser, serve } from "./browser.mjs";

const root = fileURLToPath(new URL("../..", import.meta.url));
let server;
let browser;

before(async () => {
  server = await serve({ "/": root });
  browser = await openBrowser();
});
after(async () => {
  try {
    await browser?.close();
  } finally {
    server?.close();
  }
});

const untilState = (wanted) =>
  browser.evaluate(`new Promise((resolve) => {
    const wait = () => {
      const state = document.body?.dataset.state ?? "";
      if (state === ${JSON.stringify(wanted)} || state.startsWith("error")) resolve(state);
      else setTimeout(wait, 20);
    };
    wait();
  })`);

test("the example page denoises the bundled file and the microphone without errors", { timeout: 120000 }, async () => {
  await browser.goto(`${server.origin}/examples/web/`);
  assert.equal(await untilState("ready"), "ready");
  await browser.evaluate(`document.getElementById("example").click()`);
  assert.equal(await untilState("done"), "done");
  const status = await browser.evaluate(`document.getElementById("file-status").textContent`);
  assert.match(status, /noisy-speech\.wav: .* denoised at -20 dB \(default mode\)/);
  assert.ok(await browser.evaluate(`document.getElementById("after").src.startsWith("blob:")`));
  if (process.env.ANS_WEB_SCREENSHOT) {
    writeFileSync(process.env.ANS_WEB_SCREENSHOT, await browser.screenshot(1220, 760));
  }
  await browser.evaluate(`document.getElementById("mic").click()`);
  const live = await browser.evaluate(`new Promise((resolve) => {
    const wait = () => {
      const text = document.getElementById("mic-status").textContent;
      if (text.startsWith("live") || document.body.dataset.state.startsWith("error")) resolve(text);
      else setTimeout(wait, 20);
    };
    wait();
  })`);
  assert.match(live, /^live at \d+ Hz, 928 frames of delay/);
  await browser.evaluate(`document.getElementById("speech").click()`);
  await browser.evaluate(`document.getElementById("depth").value = -40`);
  await browser.evaluate(`document.getElementById("depth").dispatchEvent(new Event("input"))`);
  assert.equal(await untilState("done"), "done");
  await browser.evaluate(`document.getElementById("mic").click()`);
  assert.equal(await browser.evaluate(`document.body.dataset.state`), "done");
  assert.deepEqual(browser.errors, []);
});

test("the docs' six-line example runs in the page", { timeout: 60000 }, async () => {
  const docs = readFileSync(`${root}/docs/web.md`, "utf8");
  const example = docs.match(/six-line example[^\n]*\n```js\n([^]*?)```/)[1];
  // A static import as the dynamic one that an expression can hold.
  const body = example.replace(/^import (\{[^}]*\}) from ("[^"]+");$/m, "const $1 = await import($2);");
  const logged = browser.events.length;
  await browser.evaluate(`(async () => {\n${body}\n})()`);
  const lines = browser.events
    .slice(logged)
    .filter((e) => e.method === "Runtime.consoleAPICalled" && e.params.type === "log")
    .map((e) => e.params.args.map((a) => a.value).join(" "));
  assert.deepEqual(lines, ["960 480"]);
  assert.deepEqual(browser.errors, []);
});
