"""Runs debian/tests against the freshly built packages with autopkgtest on
this machine (the null testbed): it installs them with apt, runs each test,
then purges the packages it installed. That needs root; without it the test
is skipped (exit 77). One run at a time on a machine, as they share /usr.

Usage: autopkgtest_test.py --packages DIR --source DIR --work DIR
"""
import argparse
import fcntl
import glob
import os
import shutil
import subprocess
import sys

PACKAGES = ("tavriksoap", "tavrik", "tavrik-sandbox", "libtavrik-dev")
SKIPPED = 77


def installed(package):
    result = subprocess.run(["dpkg-query", "-W", "-f=${Status}", package], capture_output=True, text=True)
    return result.stdout == "install ok installed"


def main(args):
    if os.geteuid() != 0:
        print("autopkgtest on the null testbed installs packages: run as root")
        return SKIPPED
    debs = [d for d in glob.glob(f"{args.packages}/*.deb") if "-dbgsym_" not in d]
    with open("/run/lock/tavrik-autopkgtest.lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        before = {p for p in PACKAGES if installed(p)}
        shutil.rmtree(args.work, ignore_errors=True)
        try:
            result = subprocess.run(["autopkgtest", "--output-dir", args.work, *debs, args.source + "/",
                                     "--", "null"])
        finally:
            added = [p for p in PACKAGES if p not in before and installed(p)]
            if added:
                subprocess.run(["apt-get", "-o", "DPkg::Lock::Timeout=900", "purge", "-y", "-qq", *added],
                               env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"), check=True)
    with open(os.path.join(args.work, "summary"), encoding="utf-8") as f:
        summary = f.read()
    print(summary)
    tests = [line.split()[0] for line in summary.splitlines() if line.strip()]
    expected = ["client-against-sandbox", "window-offscreen", "library-consumer", "service-unit"]
    if sorted(tests) != sorted(expected):
        raise AssertionError(f"autopkgtest ran {tests}")
    return result.returncode


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    for option in ("--packages", "--source", "--work"):
        parser.add_argument(option, required=True)
    sys.exit(main(parser.parse_args()))
