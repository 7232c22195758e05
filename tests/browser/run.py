#!/usr/bin/python3
"""Runs the browser tests of the simulator's page.

    /usr/bin/python3 tests/browser/run.py [--build-dir DIR] [--out DIR]
        [--update-readme-screenshot] [-k PATTERN]... [TEST_NAME]...

Needs Debian's chromium, chromium-driver and python3-selenium; the
programs come from the build folder (default: build, or
SORVANE_BUILD_DIR). Each test leaves TEST.log and TEST.png in the output
folder (default: BUILD/browser-tests, or SORVANE_BROWSER_OUT).
"""

import argparse
import os
import signal
import sys
import time
import unittest
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
# No __pycache__ in the source tree.
sys.dont_write_bytecode = True

import harness  # noqa: E402


class TimedResult(unittest.TextTestResult):
    """Names each test with its time, so that a slow one shows."""

    def startTest(self, test):
        self._started = time.monotonic()
        super().startTest(test)

    def _took(self):
        return f" ({time.monotonic() - self._started:.1f} s)"

    def addSuccess(self, test):
        super(unittest.TextTestResult, self).addSuccess(test)
        if self.showAll:
            self.stream.writeln("ok" + self._took())

    def addFailure(self, test, err):
        super(unittest.TextTestResult, self).addFailure(test, err)
        if self.showAll:
            self.stream.writeln("FAIL" + self._took())

    def addError(self, test, err):
        super(unittest.TextTestResult, self).addError(test, err)
        if self.showAll:
            self.stream.writeln("ERROR" + self._took())


def main():
    parser = argparse.ArgumentParser(description="The browser tests of sorvane-sim's page.")
    parser.add_argument("--build-dir", help="the build folder (default: build)")
    parser.add_argument("--out", help="where each test's log and screenshot go (default: BUILD/browser-tests)")
    parser.add_argument("--update-readme-screenshot", action="store_true",
                        help=f"copy the scene's screenshot to {harness.README_SCREENSHOT.relative_to(harness.REPO)}")
    parser.add_argument("-k", dest="patterns", action="append", default=[],
                        help="only the tests whose name holds this (repeatable)")
    parser.add_argument("tests", nargs="*", help="test names, as test_page.DeploymentsPage.test_...")
    args = parser.parse_args()

    settings = harness.SETTINGS
    if args.build_dir:
        settings.build_dir = Path(args.build_dir)
    if args.out:
        settings.out_dir = Path(args.out)
    if args.update_readme_screenshot:
        settings.update_readme_screenshot = True
    settings.resolve()
    # Stopped from outside, it still stops its simulators and the browser.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))

    missing = [str(p) for p in (settings.build_dir / "bin" / "sorvane-sim", settings.build_dir / "bin" / "corvala",
                                settings.build_dir / "bin" / "sorvane", Path(settings.chromium),
                                Path(settings.chromedriver)) if not os.access(p, os.X_OK)]
    if missing:
        print("browser tests: missing " + ", ".join(missing), file=sys.stderr)
        return 2

    loader = unittest.TestLoader()
    if args.patterns:
        loader.testNamePatterns = [f"*{p}*" for p in args.patterns]
    if args.tests:
        suite = loader.loadTestsFromNames(args.tests)
    else:
        suite = loader.discover(str(HERE), pattern="test_*.py", top_level_dir=str(HERE))
    result = unittest.TextTestRunner(verbosity=2, resultclass=TimedResult).run(suite)

    def case(test):
        return getattr(test, "test_case", test).id()  # a subtest counts as its test
    failed = len({case(t) for t, _ in result.failures + result.errors} | {case(t) for t in result.unexpectedSuccesses})
    skipped = len({case(t) for t, _ in result.skipped})
    passed = result.testsRun - failed - skipped
    print(f"browser tests: logs and screenshots in {settings.out_dir}")
    print(f"browser: {passed} passed, {failed} failed, {skipped} skipped")
    return 0 if result.wasSuccessful() and result.testsRun > 0 else 1


if __name__ == "__main__":
    sys.exit(main())
