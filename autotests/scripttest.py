# SPDX-License-Identifier: BSD-2-Clause
"""What the tests written as scripts (doc/, i18n/) share: how they end."""
import sys


def finish(failures, success):
    """Prints each failure and exits with 1, or prints the success and returns."""
    for failure in failures:
        print("FAIL: " + failure)
    if failures:
        sys.exit(1)
    print("PASS: " + success)
