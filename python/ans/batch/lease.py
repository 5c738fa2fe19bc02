"""The run's lease on its output directory: one run at a time writes there.

The lease is a file in the output directory holding the run's token, host
and process id, created exclusively and never through a link. Its holder
touches it every quarter of the lease time. Another run waits while the
file keeps changing and takes it over once it has stood still for the lease
time (its holder is stopped, dead or cut off), or at once when the holder
was a process of this host that is gone. Change is seen on the waiter's
own clock, so the hosts' clocks need not agree.

Workers read the token before each task and before putting each output in
place: a worker that does not see it (another file system at that path)
takes no work, and a worker of a run that is over (a stopped one resumed)
writes nothing.
"""

import errno
import json
import os
import secrets
import socket
import stat
import threading
import time

NAME = ".ans-run"
DEFAULT_SECONDS = 30.0
_FLAGS = os.O_NOFOLLOW | os.O_NONBLOCK | os.O_CLOEXEC


def read_token(directory, dir_fd=None):
    """(token, None) of the lease in directory as this process sees it, or (None, why not)."""
    path = NAME if dir_fd is not None else os.path.join(directory, NAME)
    try:
        descriptor = os.open(path, os.O_RDONLY | _FLAGS, dir_fd=dir_fd)
    except OSError as error:
        return None, f"{NAME} cannot be read there ({os.strerror(error.errno)})"
    try:
        if not stat.S_ISREG(os.fstat(descriptor).st_mode):
            return None, f"{NAME} there is not a regular file"
        data = os.read(descriptor, 4096)
    finally:
        os.close(descriptor)
    try:
        holder = json.loads(data)
        return str(holder["token"]), holder
    except (ValueError, TypeError, KeyError, RecursionError):
        return None, f"{NAME} there holds no token"


def _alive_here(holder):
    """False only for a holder that was a process of this host that no longer exists."""
    if not isinstance(holder, dict) or holder.get("host") != socket.gethostname():
        return True
    pid = holder.get("pid")
    if not isinstance(pid, int) or pid <= 0:
        return True
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except OSError:
        pass
    return True


class LeaseError(Exception):
    pass


class Lease:
    """Holds the lease of the directory open at dir_fd (display: its name in messages)."""

    def __init__(self, dir_fd, display, seconds=DEFAULT_SECONDS, say=print):
        self.dir_fd, self.display, self.seconds, self.say = dir_fd, display, seconds, say
        self.token = secrets.token_hex(16)
        self.lost = False
        self._descriptor = None
        self._stop = threading.Event()
        self._thread = None

    def _create(self):
        try:
            descriptor = os.open(NAME, os.O_WRONLY | os.O_CREAT | os.O_EXCL | _FLAGS, 0o644,
                                 dir_fd=self.dir_fd)
        except FileExistsError:
            return False
        except OSError as error:
            raise LeaseError(f"cannot write in {self.display}: "
                             f"{os.strerror(error.errno)}") from None
        data = json.dumps({"token": self.token, "host": socket.gethostname(),
                           "pid": os.getpid()}).encode()
        try:
            if os.write(descriptor, data) != len(data):
                raise OSError(errno.ENOSPC, os.strerror(errno.ENOSPC))
        except OSError as error:
            os.close(descriptor)
            os.unlink(NAME, dir_fd=self.dir_fd)
            raise LeaseError(f"cannot write in {self.display}: "
                             f"{os.strerror(error.errno)}") from None
        self._descriptor = descriptor
        self._inode = os.fstat(descriptor).st_ino
        return True

    def _look(self):
        """(identity that changes when the holder renews, holder) of the present lease."""
        try:
            status = os.stat(NAME, dir_fd=self.dir_fd, follow_symlinks=False)
        except FileNotFoundError:
            return None, None
        if not stat.S_ISREG(status.st_mode):
            raise LeaseError(f"{self.display}/{NAME} is not a regular file (a planted link?); "
                             "remove it to run here")
        _, holder = read_token(None, dir_fd=self.dir_fd)
        return (status.st_ino, status.st_mtime_ns, status.st_size), holder

    def acquire(self):
        """Takes the lease, waiting for a live holder; True if it was taken from a dead run."""
        taken_over, seen, since, said = False, None, time.monotonic(), False
        while not self._create():
            identity, holder = self._look()
            if identity is None:
                continue
            if identity != seen:
                seen, since = identity, time.monotonic()
            gone = not _alive_here(holder) or time.monotonic() - since >= self.seconds
            if gone:
                try:
                    if self._look()[0] == identity:
                        os.unlink(NAME, dir_fd=self.dir_fd)
                except FileNotFoundError:
                    pass
                taken_over = True
                continue
            if not said:
                who = (f"{holder.get('host')} process {holder.get('pid')}"
                       if isinstance(holder, dict) else "another run")
                self.say(f"waiting for the run of {who} into {self.display} to end (it is "
                         f"taken over if it stops renewing its lease for {self.seconds:g} s)")
                said = True
            time.sleep(min(0.5, self.seconds / 8))
        self._thread = threading.Thread(target=self._renew, name="ans-lease", daemon=True)
        self._thread.start()
        return taken_over

    def _renew(self):
        while not self._stop.wait(self.seconds / 4):
            try:
                status = os.stat(NAME, dir_fd=self.dir_fd, follow_symlinks=False)
                if status.st_ino != self._inode:
                    self.lost = True
                    return
                os.utime(self._descriptor)
            except OSError:
                self.lost = True
                return

    def release(self):
        """Ends the lease: the run's workers write nothing more."""
        self._stop.set()
        if self._thread is not None:
            self._thread.join()
        if self._descriptor is None:
            return
        try:
            if os.stat(NAME, dir_fd=self.dir_fd, follow_symlinks=False).st_ino == self._inode:
                os.unlink(NAME, dir_fd=self.dir_fd)
        except OSError:
            pass
        os.close(self._descriptor)
        self._descriptor = None
