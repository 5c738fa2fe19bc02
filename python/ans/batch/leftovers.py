"""Temporary files of killed writers, removed from the output directory by the next run.

A writer removes its own temporary file however it fails; only a killed
one leaves it. The run removes them where its own workers died, and in the
whole tree when it takes the directory over from a run that died. Nothing
is followed through a link.
"""

import os
import shutil
import stat

from .lease import NAME as LEASE

_PREFIX = ".ans-"
_OLD_KINDS = (".ans-part-", ".ans-lock-", ".ans-probe-")   # of earlier versions


def _is_leftover(name):
    return name.startswith(_PREFIX) and name != LEASE and (
        name.endswith(".tmp") or name.startswith(_OLD_KINDS))


def _clean_in(descriptor):
    for entry in os.scandir(descriptor):
        if not _is_leftover(entry.name):
            continue
        try:
            if entry.is_dir(follow_symlinks=False):
                shutil.rmtree(entry.name, dir_fd=descriptor)
            else:
                os.unlink(entry.name, dir_fd=descriptor)
        except OSError:
            pass   # gone already, or not ours to remove


def _open_below(dir_fd, relative):
    """A descriptor of the directory relative to dir_fd, None if it is not one (or a link)."""
    descriptor = os.dup(dir_fd)
    for part in filter(None, relative.split("/")):
        try:
            below = os.open(part, os.O_RDONLY | os.O_DIRECTORY | os.O_NOFOLLOW | os.O_CLOEXEC,
                            dir_fd=descriptor)
        except OSError:
            below = None
        os.close(descriptor)
        if below is None:
            return None
        descriptor = below
    return descriptor


def clean(dir_fd, relatives):
    """Removes the leftovers in each directory relative to dir_fd."""
    for relative in relatives:
        descriptor = _open_below(dir_fd, relative)
        if descriptor is not None:
            try:
                _clean_in(descriptor)
            except OSError:
                pass
            finally:
                os.close(descriptor)


def clean_tree(dir_fd):
    """Removes the leftovers anywhere under dir_fd."""
    for _, _, _, descriptor in os.fwalk(".", dir_fd=dir_fd, follow_symlinks=False):
        if stat.S_ISDIR(os.fstat(descriptor).st_mode):
            _clean_in(descriptor)
