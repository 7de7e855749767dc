"""Prints the id of every test case in this folder's test_*.py, one a line, for CTest.

A module that cannot be imported is printed whole: running it then shows why.
"""

import glob
import importlib
import os
import sys
import unittest


def case_ids(suite):
    for test in suite:
        if isinstance(test, unittest.TestSuite):
            yield from case_ids(test)
        else:
            yield test.id()


def main():
    folder = os.path.dirname(os.path.abspath(__file__))
    sys.path.insert(0, folder)
    loader = unittest.TestLoader()
    for path in sorted(glob.glob(os.path.join(folder, "test_*.py"))):
        name = os.path.splitext(os.path.basename(path))[0]
        try:
            module = importlib.import_module(name)
        except Exception:  # noqa: BLE001 - any failure is shown by the test run itself
            print(name)
            continue
        for case in case_ids(loader.loadTestsFromModule(module)):
            print(case)


if __name__ == "__main__":
    main()
