"""Runs debian/tests against the freshly built packages with autopkgtest on
this machine (the null testbed): it installs them with apt, runs each test,
then purges the packages it installed. That needs root, or sudo without a
password; without either the test is skipped (exit 77). One run at a time on
a machine, as they share /usr.

Usage: autopkgtest_test.py --packages DIR --source DIR --work DIR
"""
import argparse
import fcntl
import glob
import os
import shutil
import subprocess
import sys
import time

PACKAGES = ("tavriksoap", "tavrik", "tavrik-sandbox", "libtavrik-dev")
SKIPPED = 77
# autopkgtest's exit status when setting up the testbed failed, e.g. when
# another apt run on the machine was halfway through.
TESTBED_FAILURE = 16


def wait_for_dpkg(timeout=900):
    """Waits until no other dpkg or apt run holds the package database (as
    root, where the lock can be tried), so that the testbed's set-up does not
    meet one halfway. A database left mid-update by a run that was killed
    stops the test with its remedy instead."""
    if os.geteuid() != 0:
        return
    deadline = time.monotonic() + timeout
    unlocked_but_pending = 0
    while time.monotonic() < deadline:
        with open("/var/lib/dpkg/lock-frontend", "a") as lock:
            try:
                fcntl.lockf(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
            except OSError:
                unlocked_but_pending = 0
            else:
                pending = bool(os.listdir("/var/lib/dpkg/updates"))
                fcntl.lockf(lock, fcntl.LOCK_UN)
                if not pending:
                    return
                unlocked_but_pending += 1
                if unlocked_but_pending > 15:
                    raise AssertionError("dpkg was interrupted and left its database mid-update: "
                                         "dpkg --configure -a mends it")
        time.sleep(2)
    raise AssertionError(f"another dpkg or apt run held the package database for {timeout} s")


def installed(package):
    result = subprocess.run(["dpkg-query", "-W", "-f=${Status}", package], capture_output=True, text=True)
    return result.stdout == "install ok installed"


def as_root():
    """The prefix that runs a command as root, or None."""
    if os.geteuid() == 0:
        return []
    if shutil.which("sudo") and subprocess.run(["sudo", "-n", "true"], capture_output=True).returncode == 0:
        return ["sudo", "-n", "--preserve-env=DEBIAN_FRONTEND"]
    return None


def main(args):
    root = as_root()
    if root is None:
        print("autopkgtest on the null testbed installs packages: run as root or with sudo")
        return SKIPPED
    debs = [d for d in glob.glob(f"{args.packages}/*.deb") if "-dbgsym_" not in d]
    # Opened for reading, so that a lock file another user made serves too.
    lock = os.open("/run/lock/tavrik-autopkgtest.lock", os.O_RDONLY | os.O_CREAT, 0o644)
    try:
        fcntl.flock(lock, fcntl.LOCK_EX)
        before = {p for p in PACKAGES if installed(p)}
        try:
            for _ in range(3):
                wait_for_dpkg()
                # autopkgtest wants an output folder that is new or empty.
                subprocess.run([*root, "rm", "-rf", args.work], check=True)
                result = subprocess.run([*root, "autopkgtest", "--output-dir", args.work, *debs,
                                         args.source + "/", "--", "null"])
                if result.returncode != TESTBED_FAILURE:
                    break
        finally:
            added = [p for p in PACKAGES if p not in before and installed(p)]
            if added:
                subprocess.run([*root, "apt-get", "-o", "DPkg::Lock::Timeout=900", "purge", "-y", "-qq", *added],
                               env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"), check=True)
    finally:
        os.close(lock)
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
