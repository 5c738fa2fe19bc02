"""Writes the bash completion of a tool from its own --help and --version.

    tool_completion.py OUTPUT NAME TOOL [EMULATOR...]

Options complete from the help's list; an option's values complete from
what the help says it takes: the listed choices (a|b), the depth range,
directories for a directory (D), files for a FILE, nothing for a number
or a name; operands complete as files.
"""

import shlex
import sys

import tool_help

# What an argument placeholder stands for, where it is not a list of choices.
_DIRECTORY = {"D", "DIR", "OUTDIR"}
_FILE = {"FILE", "PATH"}


def depth_values(help):
    low, high, default = help.depth_range()
    values = [default, high] + list(range(-10 * (-high // 10 + 1), low - 1, -10)) + [low]
    seen = []
    for value in values:
        if low <= value <= high and value not in seen:
            seen.append(value)
    return [str(value) for value in seen]


def script(help):
    function = "_" + help.name.replace("-", "_")
    cases = []
    for option in help.options:
        if not option.argument:
            continue
        pattern = "|".join(option.names())
        if option.long == "--depth":
            words = " ".join(depth_values(help))
            action = f"COMPREPLY=($(compgen -W {shlex.quote(words)} -- \"$cur\"))"
        elif option.choices:
            action = f"COMPREPLY=($(compgen -W {shlex.quote(' '.join(option.choices))} -- \"$cur\"))"
        elif option.argument in _DIRECTORY:
            action = "_filedir -d"
        elif option.argument in _FILE:
            action = "_filedir"
        else:
            action = "COMPREPLY=()"  # a number or a name: nothing to offer
        cases.append(f"        {pattern})\n            {action}\n            return\n            ;;")
    commands = help.commands()
    command_part = ""
    if commands:
        command_part = f"""    if ((cword == 1)); then
        COMPREPLY=($(compgen -W {shlex.quote(' '.join(commands))} -- "$cur"))
        return
    fi
"""
    options = " ".join(name for option in help.options for name in option.names())
    return f"""# bash completion for {help.name} {help.version}, written from its --help.
{function}()
{{
    local cur prev words cword split
    _init_completion -s || return

    case $prev in
{chr(10).join(cases)}
    esac
    $split && return
{command_part}    if [[ $cur == -* && $cur != - ]]; then
        COMPREPLY=($(compgen -W {shlex.quote(options)} -- "$cur"))
        return
    fi
    _filedir
}} &&
    complete -F {function} {help.name}
"""


def main():
    output, name, tool = sys.argv[1], sys.argv[2], sys.argv[3:]
    with open(output, "w", encoding="utf-8") as file:
        file.write(script(tool_help.read(tool, name)))


if __name__ == "__main__":
    main()
