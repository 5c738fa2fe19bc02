"""Writing man pages in roff: escaping and the page header."""

import datetime
import os
import re


def text(value):
    """Prose for a roff line: backslashes escaped, option and minus signs
    as \\- (so they copy and search as ASCII), no line starting a request."""
    value = value.replace("\\", "\\e")
    value = re.sub(r"(?<![\w-])-(?=[\w.-])", r"\\-", value)
    value = re.sub(r"(?<=\\-)-", r"\\-", value)
    return value


def line(value):
    value = text(value)
    return "\\&" + value if value.startswith((".", "'")) else value


def code(lines):
    """A block shown as typed, in a no-fill display."""
    return [".PP", ".RS 4", ".nf"] + [line(value) for value in lines] + [".fi", ".RE"]


def header(title, section, source, manual):
    """The .TH line, dated by SOURCE_DATE_EPOCH when set (reproducible builds)."""
    epoch = os.environ.get("SOURCE_DATE_EPOCH")
    date = ""
    if epoch:
        date = datetime.datetime.fromtimestamp(int(epoch), datetime.timezone.utc).strftime("%Y-%m-%d")
    return f'.TH "{title.upper()}" "{section}" "{date}" "{source}" "{manual}"'
