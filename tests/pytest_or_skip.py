"""Runs pytest with the arguments given, or, where pytest is not installed,
tells ctest the test is skipped (status 77, the tests' SKIP_RETURN_CODE)
instead of failing it: a build made after `scripts/install-deps build tools`
has no pytest until `scripts/install-deps python`. In CI (CI=true) a missing
pytest fails the test instead, and so, everywhere, does a file in which
pytest collects no test (its status 5): neither may pass as a skip."""

import os
import sys

SKIPPED = 77
NO_TESTS = 5


def main():
    try:
        import pytest
    except ImportError:
        if os.environ.get("CI") == "true":
            print("pytest is not installed; scripts/install-deps python installs it")
            return 1
        print("skipped: pytest is not installed (as root: scripts/install-deps python)")
        return SKIPPED
    status = pytest.main(sys.argv[1:])
    if status == NO_TESTS:
        files = [arg for arg in sys.argv[1:] if arg.endswith(".py")]
        print("pytest collected no test from", " ".join(files))
    return status


# The guard keeps worker processes started by "spawn", which import this
# file again, from running the tests once more.
if __name__ == "__main__":
    sys.exit(main())
