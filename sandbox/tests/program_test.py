"""The tavrik-sandbox program as a harness starts it: its version, a second
instance on a busy port, an accounts file that is not a regular file, and
the request log of a forged path.

Usage: program_test.py SANDBOX_PROGRAM VERSION
"""
import os
import re
import subprocess
import sys
import tempfile
import urllib.request


def check(condition, what):
    if not condition:
        raise AssertionError(what)


def run(program, *arguments):
    return subprocess.run([program, *arguments], capture_output=True, text=True, timeout=20)


def main(program, version):
    shown = run(program, "--version")
    check(shown.returncode == 0 and shown.stdout == "tavrik-sandbox %s\n" % version, shown)

    first = subprocess.Popen([program, "--port", "0"], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        line = first.stdout.readline()
        match = re.fullmatch(r"listening on (http://127\.0\.0\.1:(\d+))\n", line)
        check(match, "unexpected first line: %r" % line)
        port = match.group(2)

        # A twin on the busy port fails at once instead of sharing it.
        twin = run(program, "--port", port, "--quiet")
        check(twin.returncode == 1, twin)
        check("cannot listen on 127.0.0.1:%s: address already in use" % port in twin.stderr, twin.stderr)

        # A path with a line break stays on one log line.
        opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
        try:
            opener.open(match.group(1) + "/x%0A2024-01-01T00:00:00Z%20GET%20/forged%20200", timeout=10)
        except urllib.error.HTTPError as error:
            check(error.code == 404, error)
    finally:
        first.terminate()
        _, log = first.communicate(timeout=20)
    check(first.returncode == 0, first.returncode)
    lines = log.splitlines()
    check(len(lines) == 1, lines)
    check(re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(Z|[+-]\d\d:\d\d) GET "
                       r"/x\\x0a2024-01-01T00:00:00Z\\x20GET\\x20/forged\\x20200 - 404", lines[0]), lines)

    # Not a regular file: refused at once, a FIFO included (reading one would
    # wait for a writer that never comes).
    with tempfile.TemporaryDirectory() as directory:
        fifo = os.path.join(directory, "accounts")
        os.mkfifo(fifo)
        for path, reason in ((directory, "is a directory"), ("/dev/zero", "is a device"), (fifo, "is a FIFO")):
            refused = run(program, "--port", "0", "--accounts", path)
            check(refused.returncode == 1 and reason in refused.stderr, refused)


if __name__ == "__main__":
    main(*sys.argv[1:])
    print("tavrik-sandbox program checks passed")
