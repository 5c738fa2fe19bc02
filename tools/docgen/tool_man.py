"""Writes a tool's manual page (section 1) from its own --help and --version.

    tool_man.py OUTPUT NAME SEE_ALSO TOOL [EMULATOR...]

SEE_ALSO is a comma-separated list such as "ans(3),sox(1)".
"""

import sys

import roff
import tool_help


def page(help, see_also):
    summary = help.description[0].rstrip(".")
    out = [roff.header(help.name, 1, f"ans {help.version}", "User Commands"),
           ".SH NAME", f"{roff.text(help.name)} \\- {roff.text(summary[0].lower() + summary[1:])}",
           ".SH SYNOPSIS"]
    for usage in help.usage:
        out += [".PP", f".B {roff.text(help.name)}", roff.line(usage)]
    out += [".SH DESCRIPTION"]
    for paragraph in help.description:
        out += [".PP", roff.line(paragraph)]
    out += [".SH OPTIONS"]
    for option in help.options:
        names = ", ".join(f"\\fB{roff.text(name)}\\fR" for name in option.names())
        if option.argument:
            names += f" \\fI{roff.text(option.argument)}\\fR"
        out += [".TP", names, roff.line(option.text)]
    for heading, paragraphs, code in help.sections:
        if heading.startswith("Example"):
            # "Example, live from ...:" becomes an EXAMPLES section with that line.
            out += [".SH EXAMPLES", ".PP", roff.line(heading + ":")]
        else:
            out += [f'.SH "{heading.upper()}"']
        for paragraph in paragraphs:
            out += [".PP", roff.line(paragraph)]
        if code:
            out += roff.code(code)
    out += [".SH SEE ALSO", ", ".join(f"\\fB{name.split('(')[0]}\\fR({name.split('(')[1]}"
                                      for name in see_also)]
    return "\n".join(out) + "\n"


def main():
    output, name, see_also, tool = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
    help = tool_help.read(tool, name)
    with open(output, "w", encoding="utf-8") as file:
        file.write(page(help, [entry for entry in see_also.split(",") if entry]))


if __name__ == "__main__":
    main()
