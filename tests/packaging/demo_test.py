"""make demo's start-up (packaging/run-demo.sh): the window opens only once
the sandbox says it is listening, and the sandbox stops with the window;
when the sandbox cannot start, the window stays shut and the sandbox's
reason is shown, with the `make demo PORT=...` that avoids a busy port.
Before anything is built (packaging/demo-preflight.sh), a missing display
and a busy port stop the demo with their remedy.

Usage: demo_test.py --script FILE --preflight FILE --sandbox FILE --work DIR
"""
import argparse
import os
import re
import shutil
import socket
import subprocess
import sys
import unittest

ARGS = None


def fake_window(marker):
    """A stand-in for the window that leaves a marker file and exits."""
    path = os.path.join(ARGS.work, "window.sh")
    with open(path, "w") as f:
        f.write(f"#!/bin/sh\ntouch '{marker}'\n")
    os.chmod(path, 0o755)
    return path


def run_demo(*sandbox_options):
    marker = os.path.join(ARGS.work, "window-opened")
    if os.path.exists(marker):
        os.remove(marker)
    result = subprocess.run([ARGS.script, ARGS.sandbox, fake_window(marker), "--quiet", *sandbox_options],
                            capture_output=True, text=True, timeout=60)
    return result, os.path.exists(marker)


class Demo(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        shutil.rmtree(ARGS.work, ignore_errors=True)
        os.makedirs(ARGS.work)

    def test_opens_the_window_once_listening_and_stops_the_sandbox_after_it(self):
        result, opened = run_demo("--port", "0")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertTrue(opened)
        match = re.search(r"listening on http://127\.0\.0\.1:(\d+)", result.stdout)
        self.assertIsNotNone(match, result.stdout)
        # The operator page's address, with the token made at start-up.
        self.assertRegex(result.stdout, r"operator page, to watch beside the window: http://127\.0\.0\.1:%s"
                                        r"/_sandbox/#token=[0-9a-f]{64}\n" % match.group(1))
        with self.assertRaises(ConnectionRefusedError):
            socket.create_connection(("127.0.0.1", int(match.group(1))), timeout=5).close()

    def test_a_busy_port_keeps_the_window_shut_and_shows_the_sandboxs_reason(self):
        with socket.socket() as taken:
            taken.bind(("127.0.0.1", 0))
            taken.listen()
            port = taken.getsockname()[1]
            result, opened = run_demo("--port", str(port))
        self.assertNotEqual(result.returncode, 0)
        self.assertFalse(opened)
        self.assertIn(f"tavrik-sandbox: cannot listen on 127.0.0.1:{port}", result.stderr)
        self.assertIn("the window is not opened", result.stderr)
        self.assert_suggests_a_free_port(result.stderr, port)

    def assert_suggests_a_free_port(self, stderr, busy):
        match = re.search(r"make demo PORT=(\d+)", stderr)
        self.assertIsNotNone(match, stderr)
        suggested = int(match.group(1))
        self.assertNotEqual(suggested, busy)
        with socket.socket() as probe:
            probe.bind(("127.0.0.1", suggested))

    def preflight(self, port, **environment):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        env.update(environment)
        return subprocess.run([ARGS.preflight, str(port)], capture_output=True, text=True, env=env,
                              stdin=subprocess.DEVNULL, timeout=60)

    def test_preflight_without_a_display_says_so_and_offers_xvfb_run(self):
        result = self.preflight(18901)
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertIn("there is no display", result.stderr)
        self.assertIn("xvfb-run -a make demo PORT=18901", result.stderr)
        for display in ({"DISPLAY": ":0"}, {"WAYLAND_DISPLAY": "wayland-0"}, {"QT_QPA_PLATFORM": "offscreen"}):
            with socket.socket() as free:
                free.bind(("127.0.0.1", 0))
                port = free.getsockname()[1]
            result = self.preflight(port, **display)
            self.assertEqual((result.returncode, result.stderr), (0, ""), display)

    def test_preflight_on_a_busy_port_suggests_a_free_one(self):
        with socket.socket() as taken:
            taken.bind(("127.0.0.1", 0))
            taken.listen()
            port = taken.getsockname()[1]
            result = self.preflight(port, DISPLAY=":0")
        self.assertEqual(result.returncode, 1)
        self.assertIn(f"port {port} is busy", result.stderr)
        self.assert_suggests_a_free_port(result.stderr, port)

    def test_a_usage_error_keeps_the_window_shut(self):
        result, opened = run_demo("--no-such-option")
        self.assertNotEqual(result.returncode, 0)
        self.assertFalse(opened)
        self.assertIn("unknown option", result.stderr)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    for option in ("--script", "--preflight", "--sandbox", "--work"):
        parser.add_argument(option, required=True)
    ARGS = parser.parse_args()
    unittest.main(argv=[sys.argv[0], "-v"])
