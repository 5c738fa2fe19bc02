"""Runs pytest with the arguments given, or, where pytest is not installed,
tells ctest the test is skipped (status 77, the tests' SKIP_RETURN_CODE)
instead of failing it: a build made after `scripts/install-deps build tools`
has no pytest until `scripts/install-deps python`."""

import sys

SKIPPED = 77


def main():
    try:
        import pytest
    except ImportError:
        print("skipped: pytest is not installed (as root: scripts/install-deps python)")
        return SKIPPED
    return pytest.main(sys.argv[1:])


# The guard keeps worker processes started by "spawn", which import this
# file again, from running the tests once more.
if __name__ == "__main__":
    sys.exit(main())
