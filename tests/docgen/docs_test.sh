#!/usr/bin/env bash
# The generated manual pages and completions, as a reader and a shell use
# them: each page renders without a groff warning and names every option of
# the tool's help; the completions offer the options, the choices and the
# depth range the help states, and subcommands first; and a help text the
# generators do not understand fails them instead of losing text.
#   docs_test.sh BUILD_DIR DOCGEN_DIR PYTHON VERSION_SCRIPT ANS_DENOISE ANS_LIVE
set -euo pipefail
build=$1 docgen=$2 python=$3 map=$4
declare -A tool_path=([ans-denoise]=$5 [ans-live]=$6)
export LC_ALL=C
fail() { echo "FAIL: $*" >&2; exit 1; }

for page in "$build"/man/ans.3 "$build"/man/ans-denoise.1 "$build"/man/ans-live.1; do
  warnings=$(groff -man -ww -z -Tutf8 "$page" 2>&1)
  [ -z "$warnings" ] || fail "$page: $warnings"
done
for tool in ans-denoise ans-live; do
  text=$(MANWIDTH=200 man -l "$build/man/$tool.1" 2>/dev/null)
  options=$("${tool_path[$tool]}" --help | grep -oE '^  (-\w, |    )--[a-z-]+' | grep -oE -- '--[a-z-]+')
  [ -n "$options" ] || fail "no options read from $tool --help"
  for option in $options; do
    grep -qF -- "$option" <<<"$text" || fail "$tool.1 lacks $option"
  done
done
text=$(MANWIDTH=200 man -l "$build/man/ans.3")
for name in $(grep -oE '^\s+ans\w+;' "$map" | tr -d ' ;'); do
  grep -q "^   $name\$" <<<"$text" || fail "ans(3) has no section for $name"
done

# complete WORDS...: what the completion offers for the last word.
complete_words() {
  local tool=$1
  bash -c '
    source /usr/share/bash-completion/bash_completion
    source "$1"; shift
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
    COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
    "$(complete -p "$1" | awk "{print \$(NF-1)}")" "$1" "${COMP_WORDS[-1]}" "${COMP_WORDS[-2]}"
    printf "%s\n" "${COMPREPLY[@]}"' _ "$build/bash-completion/$tool" "${@:2}" | sort | tr '\n' ' '
}
expect() {  # WANT TOOL WORDS...
  local want=$1 got; shift
  got=$(complete_words "$@")
  [ "$got" = "$want" ] || fail "completing '${*:2}': got '$got', want '$want'"
}
expect "--rate --raw " ans-denoise ans-denoise --ra
expect "f32le s16le " ans-denoise ans-denoise --raw ""
expect "16 24 32 float " ans-denoise ans-denoise --bits ""
expect "-20 " ans-denoise ans-denoise --depth -2
expect "-3 -30 " ans-denoise ans-denoise -d -3
[[ $(complete_words ans-denoise ans-denoise -d "") == *"-90 "* ]] || fail "-d does not offer -90"
[[ $("${tool_path[ans-denoise]}" --help) != *--mode* ]] || expect "default speech " ans-denoise ans-denoise --mode ""
expect "off on " ans-live ans-live o
expect "--stereo " ans-live ans-live on --st

# A help line of an unknown shape stops the generator.
if PYTHONPATH=$docgen "$python" - <<'PY' 2>/dev/null; then fail "an unknown help line was accepted"; fi
import tool_help
tool_help.parse("t", "Usage: t [options] X\n\nDoes it.\n\nOptions:\n  -a, --all   all\n   stray\n", "t 1")
PY
echo "manual pages and completions: as the help says"
