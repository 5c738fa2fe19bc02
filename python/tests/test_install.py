"""pip installs the package offline with Debian's tools, and the installed copy works."""

import os
import shutil
import subprocess
import sys

import numpy as np
import soundfile

import ans
from conftest import noisy_signal, same_bits

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# The project's one version lives in the top CMakeLists.txt; setup.py reads it.
CMAKELISTS = os.path.join(os.path.dirname(SOURCE), "CMakeLists.txt")


def test_pip_install_then_denoise_a_file(tmp_path):
    tree, site = tmp_path / "python", tmp_path / "site"
    # A copy, because setuptools writes its build files into the tree it builds.
    shutil.copytree(SOURCE, tree, ignore=shutil.ignore_patterns(
        "__pycache__", "build", "*.egg-info", "libans.so*"))
    shutil.copy(CMAKELISTS, tmp_path / "CMakeLists.txt")
    environment = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    subprocess.run([sys.executable, "-m", "pip", "install", "--quiet", "--no-index",
                    "--no-build-isolation", "--no-deps", "--no-cache-dir",
                    "--target", str(site), str(tree)],
                   check=True, env=environment | {"PIP_DISABLE_PIP_VERSION_CHECK": "1"})

    rate = 48000
    signal = noisy_signal(rate, 2)
    soundfile.write(tmp_path / "noisy.wav", signal, rate, subtype="FLOAT")
    installed = environment | {"PYTHONPATH": str(site)}
    where = subprocess.run([sys.executable, "-c",
                            "import ans; print(ans.__file__); print(ans.__version__)"],
                           cwd=tmp_path, env=installed, capture_output=True, text=True)
    assert where.stdout.startswith(str(site / "ans")), where
    # The installed copy carries CMake's version, without the checkout.
    assert where.stdout.split()[1] == os.environ["ANS_VERSION"], where
    metadata = subprocess.run([sys.executable, "-c",
                               "import importlib.metadata as m; print(m.version('ans'))"],
                              env=installed, capture_output=True, text=True)
    assert metadata.stdout.strip() == os.environ["ANS_VERSION"], metadata
    for command in ([sys.executable, "-m", "ans"], [str(site / "bin" / "ans")]):
        subprocess.run([*command, "denoise", "noisy.wav", "clean.wav", "--depth", "-25"],
                       cwd=tmp_path, env=installed, check=True, capture_output=True)
        clean, _ = soundfile.read(tmp_path / "clean.wav", dtype="float32", always_2d=True)
        assert same_bits(clean, ans.denoise(signal, rate, -25.0))
        (tmp_path / "clean.wav").unlink()


def checkout_with_built_library(tmp_path):
    """A copy of python/ beside a build/src/libans.so.0, as in a built checkout."""
    checkout = tmp_path / "checkout"
    shutil.copytree(SOURCE, checkout / "python", ignore=shutil.ignore_patterns(
        "__pycache__", "build", "*.egg-info", "libans.so*"))
    shutil.copy(CMAKELISTS, checkout / "CMakeLists.txt")
    (checkout / "build" / "src").mkdir(parents=True)
    shutil.copy(os.environ["ANS_LIBRARY"], checkout / "build" / "src" / "libans.so.0")
    return checkout


CLEAN_ENVIRONMENT = {k: v for k, v in os.environ.items()
                     if k not in ("ANS_LIBRARY", "LD_LIBRARY_PATH", "PYTHONPATH")}


def venv_install(checkout, *pip_arguments):
    """The README's steps: a venv that sees Debian's packages, pip install offline."""
    offline = CLEAN_ENVIRONMENT | {"PIP_NO_INDEX": "1", "PIP_DISABLE_PIP_VERSION_CHECK": "1"}
    for command in (["/usr/bin/python3", "-m", "venv", "--system-site-packages", ".venv"],
                    [".venv/bin/pip", "install", "--quiet", "--no-build-isolation",
                     *pip_arguments]):
        subprocess.run(command, cwd=checkout, env=offline, check=True)
    return str(checkout / ".venv" / "bin" / "python")


def test_readme_venv_install_finds_the_built_library_by_itself(tmp_path):
    checkout = checkout_with_built_library(tmp_path)
    python = venv_install(checkout, "./python")

    rate = 48000
    signal = noisy_signal(rate, 2)
    soundfile.write(tmp_path / "noisy.wav", signal, rate, subtype="FLOAT")
    code = ("import ans, numpy as np, ans._library as l; "
            "x = np.load('noisy.npy'); np.save('clean.npy', ans.denoise(x, 48000)); "
            "print(l.library()._name)")
    np.save(tmp_path / "noisy.npy", signal)
    where = subprocess.run([python, "-c", code], cwd=tmp_path, env=CLEAN_ENVIRONMENT,
                           capture_output=True, text=True)
    assert where.returncode == 0, where.stderr
    assert where.stdout.strip().startswith(str(checkout / ".venv")), where.stdout
    assert same_bits(np.load(tmp_path / "clean.npy"), ans.denoise(signal, rate))

    subprocess.run([python, "-m", "ans", "denoise", "noisy.wav", "clean.wav", "-d", "-25"],
                   cwd=tmp_path, env=CLEAN_ENVIRONMENT, check=True, capture_output=True)
    clean, _ = soundfile.read(tmp_path / "clean.wav", dtype="float32", always_2d=True)
    assert same_bits(clean, ans.denoise(signal, rate, -25.0))


def test_an_editable_install_uses_the_checkouts_build(tmp_path):
    checkout = checkout_with_built_library(tmp_path)
    python = venv_install(checkout, "--editable", "./python")
    code = "import ans, ans._library as l; ans.denoise([0.5] * 100, 8000); print(l.library()._name)"
    where = subprocess.run([python, "-c", code], cwd=tmp_path, env=CLEAN_ENVIRONMENT,
                           capture_output=True, text=True)
    assert where.returncode == 0, where.stderr
    assert where.stdout.strip() == str(checkout / "build" / "src" / "libans.so.0")


def test_version_is_the_projects():
    """ans.__version__ from the checkout is CMake's project version."""
    assert ans.__version__ == os.environ["ANS_VERSION"]
