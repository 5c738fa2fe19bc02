"""Installs the package with the libans.so.0 of the build tree it comes from.

`pip install ./python` from a checkout whose library was built in build/
(as the README builds it) copies build/src/libans.so.0 into the package,
so `import ans` finds it with no environment variable. ANS_LIBRARY, set at
install time, names another library to ship. Without either, the package
uses the system's library path at run time.
"""

import importlib.util
import os
import shutil

from setuptools import setup
from setuptools.command.build_py import build_py

HERE = os.path.dirname(os.path.abspath(__file__))
SONAME = "libans.so.0"


def project_version():
    """The one version of the project, as ans/_version.py reads it from the
    checkout's CMakeLists.txt (loaded alone: the package needs numpy)."""
    source = importlib.util.spec_from_file_location("ans_version",
                                                    os.path.join(HERE, "ans", "_version.py"))
    module = importlib.util.module_from_spec(source)
    source.loader.exec_module(module)
    return module.VERSION


def library_to_ship():
    named = os.environ.get("ANS_LIBRARY")
    path = named or os.path.join(HERE, os.pardir, "build", "src", SONAME)
    if os.path.isfile(path):
        return path
    if named:
        raise SystemExit(f"ANS_LIBRARY={named}: no such file")
    return None


class BuildWithLibrary(build_py):
    def run(self):
        super().run()
        with open(os.path.join(self.build_lib, "ans", "_installed_version.py"), "w") as file:
            file.write(f'"""Written by setup.py from CMakeLists.txt."""\nVERSION = "{VERSION}"\n')
        library = library_to_ship()
        if library is None:
            self.announce(f"no {SONAME} built beside this tree; the installed package "
                          "will look for it on the system's library path", level=3)
            return
        shutil.copyfile(library, os.path.join(self.build_lib, "ans", SONAME))
        self.announce(f"shipping {os.path.realpath(library)} as ans/{SONAME}", level=3)


VERSION = project_version()
setup(version=VERSION, cmdclass={"build_py": BuildWithLibrary})
