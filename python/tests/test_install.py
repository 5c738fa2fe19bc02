"""pip installs the package offline with Debian's tools, and the installed copy works."""

import os
import shutil
import subprocess
import sys

import soundfile

import ans
from conftest import noisy_signal, same_bits

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def test_pip_install_then_denoise_a_file(tmp_path):
    tree, site = tmp_path / "python", tmp_path / "site"
    # A copy, because setuptools writes its build files into the tree it builds.
    shutil.copytree(SOURCE, tree, ignore=shutil.ignore_patterns(
        "__pycache__", "build", "*.egg-info", "libans.so*"))
    environment = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    subprocess.run([sys.executable, "-m", "pip", "install", "--quiet", "--no-index",
                    "--no-build-isolation", "--no-deps", "--no-cache-dir",
                    "--target", str(site), str(tree)],
                   check=True, env=environment | {"PIP_DISABLE_PIP_VERSION_CHECK": "1"})

    rate = 48000
    signal = noisy_signal(rate, 2)
    soundfile.write(tmp_path / "noisy.wav", signal, rate, subtype="FLOAT")
    installed = environment | {"PYTHONPATH": str(site)}
    where = subprocess.run([sys.executable, "-c", "import ans; print(ans.__file__)"],
                           cwd=tmp_path, env=installed, capture_output=True, text=True)
    assert where.stdout.startswith(str(site / "ans")), where
    for command in ([sys.executable, "-m", "ans"], [str(site / "bin" / "ans")]):
        subprocess.run([*command, "denoise", "noisy.wav", "clean.wav", "--depth", "-25"],
                       cwd=tmp_path, env=installed, check=True, capture_output=True)
        clean, _ = soundfile.read(tmp_path / "clean.wav", dtype="float32", always_2d=True)
        assert same_bits(clean, ans.denoise(signal, rate, -25.0))
        (tmp_path / "clean.wav").unlink()
