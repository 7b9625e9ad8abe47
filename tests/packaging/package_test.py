"""Checks the Debian packages built from debian/ (packaging/build-debian.sh):
the four packages and their debug symbols, each one's files and
dependencies, lintian and hardening-check, the service unit's hardening, and
an install with dpkg into a throw-away root whose programs run.

Usage: package_test.py --packages DIR --source DIR --work DIR --version X.Y.Z
"""
import argparse
import glob
import os
import re
import shutil
import subprocess
import sys
import unittest
import urllib.request

from installed_files import development_files, program_files, running_sandbox

ARGS = None
PACKAGES = ("tavriksoap", "tavrik", "tavrik-sandbox", "libtavrik-dev")
LIBDIR = "lib/x86_64-linux-gnu"


def run(*command, **kwargs):
    return subprocess.run(command, capture_output=True, text=True, **kwargs)


def deb(package):
    return os.path.join(ARGS.packages, f"{package}_{ARGS.version}_amd64.deb")


def field(package, name):
    return run("dpkg-deb", "--field", deb(package), name).stdout.strip()


def files(package):
    """The regular files of a package, from /."""
    listing = run("dpkg-deb", "--contents", deb(package)).stdout.splitlines()
    return {line.split()[-1].removeprefix("./") for line in listing if line.startswith("-")}


def doc_files(package):
    return {f"usr/share/doc/{package}/copyright", f"usr/share/doc/{package}/changelog.gz"}


class DebianPackages(unittest.TestCase):
    def test_four_packages_and_the_programs_debug_symbols(self):
        built = sorted(os.path.basename(p) for p in glob.glob(f"{ARGS.packages}/*.deb"))
        expected = [os.path.basename(deb(p)) for p in PACKAGES]
        expected += [f"{p}-dbgsym_{ARGS.version}_amd64.deb" for p in ("tavriksoap", "tavrik", "tavrik-sandbox")]
        self.assertEqual(built, sorted(expected))
        self.assertEqual(len(glob.glob(f"{ARGS.packages}/*.changes")), 1)

    def test_control_fields(self):
        version = run("dpkg-parsechangelog", "-l", os.path.join(ARGS.source, "debian/changelog"),
                      "-SVersion").stdout.strip()
        self.assertEqual(version, ARGS.version, "debian/changelog and the project's version")
        for package in PACKAGES:
            self.assertEqual(field(package, "Package"), package)
            self.assertEqual(field(package, "Version"), ARGS.version)
            self.assertEqual(field(package, "Source"), "" if package == "tavriksoap" else "tavriksoap")
            self.assertRegex(field(package, "Maintainer"), r"^tavrikSoap maintainers <[^@<>\s]+@[^@<>\s]+>$")
            self.assertRegex(field(package, "Homepage"), r"^https://")
            self.assertGreater(len(field(package, "Description").splitlines()), 2, package)
        self.assertEqual(field("libtavrik-dev", "Section"), "libdevel")

    def test_dependencies_are_each_programs_own(self):
        # From the binaries by dpkg-shlibdeps, with versions. Neither the
        # command-line client nor the sandbox needs any Qt.
        depends = {p: field(p, "Depends") for p in PACKAGES}
        for library in ("libc6 (>=", "libqt6widgets6 (>=", "libqt6gui6 (>=", "libcurl4 (>=", "libxml2 (>="):
            self.assertIn(library, depends["tavriksoap"])
        for library in ("libcurl4 (>=", "libsqlite3-0 (>=", "libxml2 (>="):
            self.assertIn(library, depends["tavrik"])
        self.assertNotIn("libqt6", depends["tavrik"])
        self.assertIn("libsqlite3-0 (>=", depends["tavrik-sandbox"])
        self.assertNotIn("libqt6", depends["tavrik-sandbox"])
        for development in ("libcurl4-openssl-dev", "libxml2-dev", "libssl-dev"):
            self.assertIn(development, depends["libtavrik-dev"])

    def test_each_package_holds_its_own_files(self):
        for package, relative in program_files().items():
            expected = {f"usr/{f}" for f in relative} | doc_files(package)
            if package == "tavrik-sandbox":
                expected |= {"lib/systemd/system/tavrik-sandbox.service", "etc/default/tavrik-sandbox"}
            self.assertEqual(sorted(files(package)), sorted(expected), package)
        development, targets_pattern = development_files(LIBDIR)
        actual = files("libtavrik-dev")
        per_configuration = {f for f in actual if targets_pattern.fullmatch(f.removeprefix("usr/"))}
        self.assertEqual(len(per_configuration), 1, per_configuration)
        self.assertEqual(sorted(actual - per_configuration),
                         sorted({f"usr/{f}" for f in development} | doc_files("libtavrik-dev")))

    def test_owned_by_root_and_the_unit_is_not_enabled(self):
        for package in PACKAGES:
            listing = run("dpkg-deb", "--contents", deb(package)).stdout.splitlines()
            self.assertEqual({line.split()[1] for line in listing}, {"root/root"}, package)
        control = os.path.join(ARGS.work, "control")
        shutil.rmtree(control, ignore_errors=True)
        subprocess.run(["dpkg-deb", "--control", deb("tavrik-sandbox"), control], check=True)
        with open(os.path.join(control, "postinst"), encoding="utf-8") as f:
            postinst = f.read()
        # Enabled again only where the administrator had enabled it, and
        # never started.
        self.assertEqual(postinst.count("deb-systemd-helper enable"), postinst.count("was-enabled"))
        self.assertNotIn("deb-systemd-invoke", postinst)

    def test_lintian_and_hardening_check_pass(self):
        result = run(os.path.join(ARGS.source, "packaging/check-debian.sh"), ARGS.packages)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertNotRegex(result.stdout, r"(?m)^[EW]: ")
        self.assertNotIn("hardening-", result.stdout)
        for feature in ("Position Independent Executable", "Stack protected", "Fortify Source functions",
                        "Read-only relocations", "Immediate binding"):
            self.assertEqual(len(re.findall(rf"(?m)^ {feature}: yes", result.stdout)), 3, feature)

    def test_service_unit_rates_well(self):
        root = self.installed_root()
        unit = f"{root}/lib/systemd/system/tavrik-sandbox.service"
        # The threshold is in tenths of the exposure level (0 to 10).
        result = run("systemd-analyze", "security", "--offline=true", "--threshold=20", unit)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertRegex(result.stdout, r"Overall exposure level for tavrik-sandbox\.service: [01]\.\d OK")

    def test_service_unit_verifies(self):
        # As installed, but run from the throw-away root: systemd-analyze
        # checks that the program exists. The installed unit itself is
        # verified by debian/tests/service-unit.
        root = self.installed_root()
        with open(f"{root}/lib/systemd/system/tavrik-sandbox.service", encoding="utf-8") as f:
            unit = f.read()
        self.assertIn("ExecStart=/usr/bin/tavrik-sandbox ", unit)
        copy = os.path.join(ARGS.work, "tavrik-sandbox.service")
        with open(copy, "w", encoding="utf-8") as f:
            f.write(unit.replace("ExecStart=/usr/bin/", f"ExecStart={root}/usr/bin/"))
        result = run("systemd-analyze", "verify", "--man=no", copy)
        self.assertEqual((result.returncode, result.stdout + result.stderr), (0, ""))

    def installed_root(self):
        """The four packages installed with dpkg into a throw-away root; the
        libraries are the host's, only the packages' own files go in."""
        root = os.path.join(ARGS.work, "root")
        if os.path.exists(os.path.join(root, "usr/bin/tavrik")):
            return root
        admin = os.path.join(root, "var/lib/dpkg")
        for folder in ("info", "updates", "triggers"):
            os.makedirs(os.path.join(admin, folder), exist_ok=True)
        open(os.path.join(admin, "status"), "w").close()
        result = run("dpkg", f"--root={root}", "--force-not-root", "--force-depends", "--force-script-chrootless",
                     "--no-triggers", "--unpack", *[deb(p) for p in PACKAGES])
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        return root

    def test_installs_into_a_throw_away_root_and_runs(self):
        root = self.installed_root()
        listed = run("dpkg", f"--root={root}", "--listfiles", "tavrik-sandbox").stdout.splitlines()
        self.assertIn("/usr/bin/tavrik-sandbox", listed)
        for program in ("tavrikSoap", "tavrik", "tavrik-sandbox"):
            self.assertNotIn("not found", run("ldd", f"{root}/usr/bin/{program}").stdout, program)
        for program in ("tavrik", "tavrik-sandbox"):
            result = run(f"{root}/usr/bin/{program}", "--version")
            self.assertEqual((result.returncode, result.stdout), (0, f"{program} {ARGS.version}\n"))
        with running_sandbox(f"{root}/usr/bin/tavrik-sandbox") as base:
            opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
            with opener.open(f"{base}/TavrikWebservice.svc?wsdl", timeout=30) as reply:
                self.assertIn(b"TavrikWebservice", reply.read())


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    for option in ("--packages", "--source", "--work", "--version"):
        parser.add_argument(option, required=True)
    ARGS = parser.parse_args()
    shutil.rmtree(ARGS.work, ignore_errors=True)
    os.makedirs(ARGS.work)
    unittest.main(argv=[sys.argv[0], "-v"])
