"""Reads a tool's --help and --version text into the parts that its manual
page and its shell completion are made of, so that both follow the help.

The help has this shape: "Usage:" lines, description paragraphs, an
"Options:" list (option names from column 2, their text from the column of
the first option's text, continued on lines indented to it), then sections
headed by a line ending in ":" (an example, indented code) or paragraphs that
start "Heading: text". A line that fits none of these is an error, so a
change to the help that the generators do not understand fails the build
instead of dropping text.
"""

import re
import subprocess

_OPTION = re.compile(r"^  (?:(-\w), )?(?:    )?(--[\w-]+)(?: ([^ ]+))?  +(\S.*)$")


class HelpFormatError(ValueError):
    """The help text does not have the shape this module reads."""


class Option:
    def __init__(self, short, long, argument, text):
        self.short = short
        self.long = long
        self.argument = argument  # the placeholder (DB, FORMAT) or None
        self.text = text
        self.choices = []  # the only values the argument takes, where the help lists them

    def names(self):
        return [name for name in (self.short, self.long) if name]


class ToolHelp:
    def __init__(self, name, version, usage, description, options, sections):
        self.name = name
        self.version = version
        self.usage = usage  # the command lines after "Usage:", without the name
        self.description = description  # paragraphs
        self.options = options
        self.sections = sections  # (heading, paragraphs, code lines)

    def commands(self):
        """The subcommands, where the usage lines start with one (tool on ...)."""
        words = [usage.split()[0] for usage in self.usage]
        return [word for word in words if re.fullmatch(r"[a-z][\w-]*", word)]

    def option(self, long):
        for option in self.options:
            if option.long == long:
                return option
        raise KeyError(long)

    def depth_range(self):
        """(lowest, highest, default) from the depth option's text."""
        match = re.search(r"(-?\d+) to (-?\d+) \(default (-?\d+)\)", self.option("--depth").text)
        if not match:
            raise HelpFormatError("--depth: the range 'LOW to HIGH (default D)' is not in its text")
        return tuple(int(value) for value in match.groups())


def _paragraphs(lines):
    paragraphs, current = [], []
    for line in lines + [""]:
        if line.strip():
            current.append(line.strip())
        elif current:
            paragraphs.append(" ".join(current))
            current = []
    return paragraphs


def _choices(option, usage):
    """Values an option takes when the help lists them: as a|b in the
    option, opening its text or in a usage line, or as "a or b" (or
    "a, b or c") opening its text."""
    if option.argument and "|" in option.argument:
        return option.argument.split("|")
    listed = re.match(r"([\w-]+(?:\|[\w-]+)+)(?=[:\s]|$)", option.text)
    if option.argument and listed:
        return listed.group(1).split("|")
    spelled = re.match(r"([\w-]+(?:, [\w-]+)*) or ([\w-]+)\b", option.text)
    if option.argument and spelled:
        return spelled.group(1).split(", ") + [spelled.group(2)]
    for line in usage:
        match = re.search(re.escape(option.long) + r" ([\w-]+(?:\|[\w-]+)+)", line)
        if match:
            return match.group(1).split("|")
    return []


def parse(name, help_text, version_text):
    lines = help_text.rstrip("\n").split("\n")
    if not lines[0].startswith("Usage: " + name + " "):
        raise HelpFormatError(f"the help does not start with 'Usage: {name}'")
    usage = [lines[0][len("Usage: " + name + " "):]]
    index = 1
    indent = " " * len("Usage: ") + name + " "
    while index < len(lines) and lines[index].startswith(indent):
        usage.append(lines[index][len(indent):])
        index += 1

    start = index
    while index < len(lines) and lines[index] != "Options:":
        index += 1
    if index == len(lines):
        raise HelpFormatError("no 'Options:' line")
    description = _paragraphs(lines[start:index])

    options = []
    index += 1
    text_column = None
    while index < len(lines) and lines[index].strip():
        line = lines[index]
        match = _OPTION.match(line)
        if match:
            short, long, argument, text = match.groups()
            if text_column is None:
                text_column = line.index(text)
            elif line.index(text) != text_column:
                raise HelpFormatError(f"option text out of its column: {line!r}")
            options.append(Option(short, long, argument, text))
        elif options and text_column and line.startswith(" " * text_column) and line[text_column] != " ":
            options[-1].text += " " + line.strip()
        else:
            raise HelpFormatError(f"not an option line: {line!r}")
        index += 1
    for option in options:
        option.choices = _choices(option, usage)

    sections = []
    while index < len(lines):
        if not lines[index].strip():
            index += 1
            continue
        block = []
        while index < len(lines) and lines[index].strip():
            block.append(lines[index])
            index += 1
        heading, _, rest = block[0].partition(":")
        if not heading or heading.startswith(" ") or block[0].startswith(" "):
            raise HelpFormatError(f"a section must start with 'Heading:': {block[0]!r}")
        if not rest.strip():
            code = block[1:]
            if not all(line.startswith("  ") for line in code):
                raise HelpFormatError(f"the code under {heading!r} is not indented")
            sections.append((heading, [], [line[2:] for line in code]))
        else:
            sections.append((heading, _paragraphs([rest] + block[1:]), []))

    words = version_text.split()
    if len(words) != 2 or words[0] != name:
        raise HelpFormatError(f"--version prints {version_text!r}, not '{name} VERSION'")
    return ToolHelp(name, words[1], usage, description, options, sections)


def read(tool, name):
    """Runs the tool for its --help and --version (an emulator may come first)."""
    def run(flag):
        return subprocess.run(tool + [flag], check=True, capture_output=True, text=True).stdout
    return parse(name, run("--help"), run("--version"))
