#!/usr/bin/env bash
# The package as a user gets it: npm pack, installed offline into a scratch
# project, then the example of docs/web.md (the code block after its
# "six-line example" marker) run there in node.
set -euo pipefail
cd "$(dirname "$0")/../.."
repo=$PWD
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export npm_config_cache=$scratch/cache npm_config_audit=false npm_config_fund=false \
  npm_config_update_notifier=false
tarball=$(cd web && npm pack --silent --pack-destination "$scratch")
echo "pack: $tarball, $(stat -c %s "$scratch/$tarball") bytes," \
  "$(tar -tzf "$scratch/$tarball" | tr '\n' ' ')"
mkdir "$scratch/app"
cd "$scratch/app"
echo '{ "name": "app", "private": true, "type": "module" }' >package.json
npm install --offline --silent "$scratch/$tarball"
awk '/six-line example/ { marked = 1 } marked && /^```/ { if (inside) exit; inside = 1; next }
     inside { print }' "$repo/docs/web.md" >example.mjs
[ "$(wc -l <example.mjs)" -eq 6 ] || { echo "pack: the docs' example is not six lines" >&2; exit 1; }
output=$(node example.mjs)
echo "pack: the docs' example printed: $output"
[ "$output" = "960 480" ]
