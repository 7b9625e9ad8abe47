"""Two Debian builds of the same tree give byte-identical packages: the
second is built in another folder, in another time zone and locale, with
another umask, and its .deb files are compared with the first's.

Usage: reproducible_test.py --source DIR --first DIR --work DIR
"""
import argparse
import filecmp
import glob
import os
import shutil
import subprocess
import sys


def member_sums(deb, work):
    """The md5sums of a package's files, to name what differs."""
    folder = os.path.join(work, os.path.basename(deb))
    subprocess.run(["dpkg-deb", "--control", deb, folder], check=True)
    with open(os.path.join(folder, "md5sums"), encoding="utf-8") as f:
        return dict(reversed(line.split(None, 1)) for line in f.read().splitlines())


def main(args):
    shutil.rmtree(args.work, ignore_errors=True)
    second = os.path.join(args.work, "a", "deeper", "folder")
    environment = dict(os.environ, TZ="Pacific/Kiritimati", LC_ALL="C.UTF-8", LANG="fa_IR.UTF-8")
    subprocess.run(["sh", "-c", 'umask 0002 && exec "$0" "$@"', os.path.join(args.source, "packaging/build-debian.sh"),
                    second], check=True, env=environment, stdout=subprocess.DEVNULL)

    first = sorted(os.path.basename(p) for p in glob.glob(f"{args.first}/*.deb"))
    built = sorted(os.path.basename(p) for p in glob.glob(f"{second}/*.deb"))
    if first != built or len(first) < 4:
        raise AssertionError(f"different packages: {first} and {built}")
    differing = []
    for name in first:
        if not filecmp.cmp(os.path.join(args.first, name), os.path.join(second, name), shallow=False):
            a = member_sums(os.path.join(args.first, name), os.path.join(args.work, "first"))
            b = member_sums(os.path.join(second, name), os.path.join(args.work, "second"))
            differing.append(f"{name}: " + ", ".join(sorted(k for k in a.keys() | b.keys() if a.get(k) != b.get(k))
                                                     or ["the control data"]))
    if differing:
        raise AssertionError("not reproducible:\n" + "\n".join(differing))
    print(f"{len(first)} packages built twice, byte for byte the same")


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    for option in ("--source", "--first", "--work"):
        parser.add_argument(option, required=True)
    main(parser.parse_args())
