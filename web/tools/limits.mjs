// Writes the JavaScript form of the library's limits, depth policy and modes
// from the C header's macros, so that the JavaScript API checks exactly what
// the library checks and the values live in one place.
//
// usage: node limits.mjs include/ans.h dist/limits.js
import { readFileSync, writeFileSync } from "node:fs";

const [header, output] = process.argv.slice(2);
const text = readFileSync(header, "utf8");

// Every object-like or function-like #define ANS_..., continuation lines joined.
const defines = new Map();
for (const match of text.replace(/\\\n/g, " ").matchAll(/^#define (ANS_[A-Z0-9_]+)(\([a-zA-Z]+\))?[ \t]+(.+)$/gm)) {
  defines.set(match[1], { parameter: match[2]?.slice(1, -1), body: match[3].trim() });
}

// A C constant expression of numbers, comparisons and ?: as JavaScript:
// float suffixes dropped, == made strict.
function expression(body) {
  const js = body.replace(/(\d+\.\d*)f\b/g, "$1").replace(/==/g, "===");
  if (!/^[\s\d.()+\-*/?:=<>!a-zA-Z]*$/.test(js)) throw new Error(`cannot translate: ${body}`);
  return js;
}
function constant(name) {
  const define = defines.get(name);
  if (!define || define.parameter) throw new Error(`${header}: no constant ${name}`);
  return expression(define.body);
}

const frameLen = defines.get("ANS_MAX_FRAME_LEN");
if (!frameLen?.parameter) throw new Error(`${header}: no ANS_MAX_FRAME_LEN(rate)`);
// Each mode ANS_MODE_X with its name for every face, ANS_MODE_X_NAME.
const modes = [...defines.keys()].filter((name) => /^ANS_MODE_[A-Z0-9]+$/.test(name));
const modeName = (name) => {
  const text = defines.get(`${name}_NAME`)?.body;
  if (!/^"[a-z0-9-]+"$/.test(text ?? "")) throw new Error(`${header}: no ${name}_NAME`);
  return text;
};

const lines = [
  "// Generated from include/ans.h by web/tools/limits.mjs; do not edit.",
  `export const DEPTH_MIN_DB = ${constant("ANS_DEPTH_MIN_DB")};`,
  `export const DEPTH_MAX_DB = ${constant("ANS_DEPTH_MAX_DB")};`,
  `export const DEPTH_DEFAULT_DB = ${constant("ANS_DEPTH_DEFAULT_DB")};`,
  `export const MAX_SAMPLE_RATE = ${constant("ANS_MAX_SAMPLE_RATE")};`,
  "export const INT32_MAX = 2147483647;",
  `export function maxFrameLength(${frameLen.parameter}) {`,
  `  return ${expression(frameLen.body)};`,
  "}",
  "// The processing modes by their names in the JavaScript API.",
  "export const MODES = Object.freeze({",
  ...modes.map((name) => `  ${modeName(name)}: ${constant(name)},`),
  "});",
  "",
];
writeFileSync(output, lines.join("\n"));
