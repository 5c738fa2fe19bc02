// Sets the package's version to the project's (from CMake), keeping the
// file as it is otherwise.
// usage: node version.mjs package.json VERSION
import { readFileSync, writeFileSync } from "node:fs";

const [path, version] = process.argv.slice(2);
const text = readFileSync(path, "utf8");
if (JSON.parse(text).version !== version) {
  const updated = text.replace(/("version":\s*)"[^"]*"/, `$1${JSON.stringify(version)}`);
  if (JSON.parse(updated).version !== version) throw new Error(`${path}: no version field`);
  writeFileSync(path, updated);
}
