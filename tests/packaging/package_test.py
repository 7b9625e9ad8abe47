"""Builds the Debian package with CPack and checks it: its control fields,
its file list, lintian, an install with dpkg into a throw-away root, and the
installed programs run.

Usage: package_test.py --build DIR --work DIR --version X.Y.Z
"""
import argparse
import glob
import os
import shutil
import subprocess
import sys
import unittest
import urllib.request

from installed_files import PACKAGE, PROGRAMS, program_files, running_sandbox

ARGS = None
DEB = None


def setUpModule():
    global DEB
    shutil.rmtree(ARGS.work, ignore_errors=True)
    subprocess.run(["cpack", "-G", "DEB", "--config", f"{ARGS.build}/CPackConfig.cmake", "-B", ARGS.work],
                   check=True, stdout=subprocess.DEVNULL)
    debs = glob.glob(f"{ARGS.work}/*.deb")
    if len(debs) != 1:
        raise AssertionError(f"CPack made {debs}")
    DEB = debs[0]


def run(*command, **kwargs):
    return subprocess.run(command, capture_output=True, text=True, **kwargs)


def field(name):
    return run("dpkg-deb", "--field", DEB, name).stdout.strip()


class DebianPackage(unittest.TestCase):
    def test_control_fields(self):
        self.assertEqual(os.path.basename(DEB), f"{PACKAGE}_{ARGS.version}_{field('Architecture')}.deb")
        self.assertEqual(field("Package"), PACKAGE)
        self.assertEqual(field("Version"), ARGS.version)
        self.assertEqual(field("Section"), "net")
        self.assertRegex(field("Maintainer"), r"^tavrikSoap maintainers <[^@<>\s]+@[^@<>\s]+>$")
        description = field("Description").splitlines()
        self.assertGreater(len(description), 2, "a summary and a long description")
        # Dependencies come from the binaries (dpkg-shlibdeps), with versions.
        depends = field("Depends")
        for library in ("libc6 (>=", "libqt6widgets6 (>=", "libcurl4 (>=", "libxml2 (>="):
            self.assertIn(library, depends)

    def test_holds_exactly_the_programs_files(self):
        listing = run("dpkg-deb", "--contents", DEB).stdout.splitlines()
        files = {line.split()[-1].removeprefix("./usr/") for line in listing if line.startswith("-")}
        self.assertEqual(sorted(files), sorted(program_files()))
        owners = {line.split()[1] for line in listing}
        self.assertEqual(owners, {"root/root"})

    def test_lintian_finds_no_error(self):
        result = run("lintian", "--fail-on", "error", DEB)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertNotRegex(result.stdout, r"(?m)^E: ")

    def test_installs_with_dpkg_into_a_throw_away_root_and_runs(self):
        root = os.path.join(ARGS.work, "root")
        admin = os.path.join(root, "var/lib/dpkg")
        for folder in ("info", "updates", "triggers"):
            os.makedirs(os.path.join(admin, folder), exist_ok=True)
        open(os.path.join(admin, "status"), "w").close()
        # The libraries are the host's: only the package's own files go in.
        result = run("dpkg", f"--root={root}", "--force-not-root", "--force-depends", "--install", DEB)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        listed = run("dpkg", f"--root={root}", "--listfiles", PACKAGE).stdout.splitlines()
        self.assertIn("/usr/bin/tavrik-sandbox", listed)

        for program in PROGRAMS:
            linked = run("ldd", f"{root}/usr/bin/{program}").stdout
            self.assertNotIn("not found", linked, program)
        result = run(f"{root}/usr/bin/tavrik-sandbox", "--version")
        self.assertEqual((result.returncode, result.stdout), (0, f"tavrik-sandbox {ARGS.version}\n"))
        result = run(f"{root}/usr/bin/tavrik", "--version")
        self.assertEqual((result.returncode, result.stdout), (0, f"tavrik {ARGS.version}\n"))
        # The packaged sandbox serves its description.
        with running_sandbox(f"{root}/usr/bin/tavrik-sandbox") as base:
            opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
            with opener.open(f"{base}/TavrikWebservice.svc?wsdl", timeout=30) as reply:
                self.assertIn(b"TavrikWebservice", reply.read())


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    for option in ("--build", "--work", "--version"):
        parser.add_argument(option, required=True)
    ARGS = parser.parse_args()
    unittest.main(argv=[sys.argv[0], "-v"])
