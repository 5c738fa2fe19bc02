"""The package's version: the project's one version, from the top
CMakeLists.txt (project(ans VERSION ...)).

An installed package carries it in _installed_version.py, written by
setup.py at install time; a package used from its checkout (PYTHONPATH,
an editable install) reads the checkout's CMakeLists.txt. A copy of the
package with neither says "unknown" rather than fail to import.
"""

import os
import re

_PROJECT = re.compile(r"project\(\s*ans\s+VERSION\s+([0-9]+\.[0-9]+\.[0-9]+)")


def version_in(cmakelists):
    """The version that project(ans VERSION ...) sets in this CMakeLists.txt."""
    with open(cmakelists, encoding="utf-8") as file:
        match = _PROJECT.search(file.read())
    if match is None:
        raise ValueError(f"{cmakelists}: no project(ans VERSION ...)")
    return match.group(1)


def _version():
    try:
        from ._installed_version import VERSION
        return VERSION
    except ImportError:
        pass
    here = os.path.dirname(os.path.abspath(__file__))
    try:
        return version_in(os.path.join(here, os.pardir, os.pardir, "CMakeLists.txt"))
    except (OSError, ValueError):
        return "unknown"


VERSION = _version()
