"""The errors of the file commands, with the exit status each one gives."""

EXIT_PROCESSING = 1   # a file could not be read, processed or written
EXIT_USAGE = 2        # the command line is wrong
EXIT_INTERRUPTED = 130


class FileError(Exception):
    """A file could not be processed; str() names the file, status is the exit status."""

    def __init__(self, name, what, status=EXIT_PROCESSING):
        super().__init__(f"{name}: {what}")
        self.status = status
