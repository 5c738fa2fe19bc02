"""Writes the C interface's manual page, ans(3), from the public header and
the linker's version script, so every function the library exports is
documented as the header documents it.

    header_man.py OUTPUT ans.h ans.map VERSION

The header is read as a sequence of comment blocks, each followed by the
code it describes: the first block describes the library; a block followed
by ANS_API declarations documents those functions; one followed by #define
lines documents those constants. An exported function (in the version
script) without its comment block is an error.
"""

import re
import sys

import roff


def blocks(header):
    """(comment lines, code lines) pairs, in order."""
    pairs = []
    for match in re.finditer(r"/\*(.*?)\*/(.*?)(?=/\*|\Z)", header, re.S):
        comment = [re.sub(r"^ ?\* ?", "", line.strip(), count=1) if line.strip().startswith("*")
                   else line.strip() for line in match.group(1).split("\n")]
        while comment and not comment[0]:
            comment.pop(0)
        while comment and not comment[-1]:
            comment.pop()
        code = [line.rstrip() for line in match.group(2).split("\n") if line.strip()]
        pairs.append((comment, code))
    return pairs


def version_nodes(version_script):
    """{function: node} from the version script."""
    nodes = {}
    for node, body in re.findall(r"(\w+)\s*\{(.*?)\}", version_script, re.S):
        globals_part = body.split("local:")[0].replace("global:", "")
        for name in re.findall(r"(\w+)\s*;", globals_part):
            nodes[name] = node
    return nodes


def paragraphs(comment):
    """Roff for a comment: blank lines part paragraphs; indented lines
    (lists, aligned argument tables) are kept as they are laid out."""
    out, prose = [], []

    def flush():
        if prose:
            out.extend([".PP", roff.line(" ".join(prose))])
            prose.clear()

    layout = []
    for line in comment + [""]:
        if line.startswith(" "):
            flush()
            layout.append(line)
            continue
        if layout:
            out.extend(roff.code(layout))
            layout = []
        if line:
            prose.append(line)
        else:
            flush()
    return out


def macros(code):
    """The public #define lines of a block, with their continuation lines."""
    out, continued = [], False
    for line in code:
        if continued or (line.startswith("#define ANS_") and not line.startswith(("#define ANS_H", "#define ANS_API"))):
            out.append(line)
            continued = line.endswith("\\")
    return out


def declarations(code):
    """The ANS_API declarations in a block, each joined onto one line."""
    text = " ".join(line.strip() for line in code)
    return [re.sub(r"\s+", " ", decl).replace("( ", "(") + ";"
            for decl in re.findall(r"ANS_API (.*?);", text)]


def page(header, version_script, version):
    nodes = version_nodes(version_script)
    pairs = blocks(header)
    documented = set()
    out = [roff.header("ans", 3, f"ans {version}", "Library Functions Manual"),
           ".SH NAME", "ans \\- real\\-time noise suppression for multichannel audio", ".SH SYNOPSIS",
           ".nf", "\\fB#include <ans.h>\\fR", ""]
    functions, constants = [], []
    for comment, code in pairs[1:]:
        decls = declarations(code)
        defines = macros(code)
        if decls:
            functions.append((comment, decls))
        elif defines:
            constants.append((comment, defines))
    for _, decls in functions:
        for decl in decls:
            out.append(f"\\fB{roff.text(decl)}\\fR")
    out += [".fi", "", ".PP", "Link with \\fI\\-lans\\fR, or use \\fIpkg\\-config \\-\\-cflags \\-\\-libs ans\\fR"
            " or the CMake package \\fIans\\fR (target \\fIans::ans\\fR).", ".SH DESCRIPTION"]
    out += paragraphs(pairs[0][0][1:] if pairs[0][0][0].startswith("ans") else pairs[0][0])
    out += [".SH CONSTANTS"]
    for comment, defines in constants:
        out += paragraphs(comment) + roff.code(defines)
    out += [".SH FUNCTIONS"]
    for comment, decls in functions:
        for decl in decls:
            name = re.search(r"(\w+)\(", decl).group(1)
            if name not in nodes:
                raise SystemExit(f"{name} is declared in the header but not exported by the version script")
            documented.add(name)
            out += [f".SS {name}", ".PP", f"\\fB{roff.text(decl)}\\fR",
                    ".PP", f"Symbol version: \\fI{nodes[name]}\\fR."]
        out += paragraphs(comment)
    missing = sorted(set(nodes) - documented)
    if missing:
        raise SystemExit("exported but not documented in the header: " + ", ".join(missing))
    out += [".SH SEE ALSO", "\\fBans\\-denoise\\fR(1), \\fBpkg\\-config\\fR(1)"]
    return "\n".join(out) + "\n"


def main():
    output, header_path, script_path, version = sys.argv[1:5]
    with open(header_path, encoding="utf-8") as header, open(script_path, encoding="utf-8") as script:
        text = page(header.read(), script.read(), version)
    with open(output, "w", encoding="utf-8") as file:
        file.write(text)


if __name__ == "__main__":
    main()
