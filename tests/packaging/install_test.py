"""Installs the build into a fresh prefix and checks every file it put there:
the set of files, the library's headers, the programs, the desktop entry, the
AppStream data, the icons, the manual pages (dated from debian/changelog) and
the licence.

Usage: install_test.py --build DIR --prefix DIR --source DIR --version X.Y.Z
                       --libdir DIR
"""
import argparse
import configparser
import datetime
import gzip
import os
import re
import shutil
import subprocess
import sys
import unittest
import xml.etree.ElementTree as ET

from installed_files import APP_ID, HEADERS, ICON_SIZES, PROGRAMS, development_files, png_size, program_files

ARGS = None


def setUpModule():
    shutil.rmtree(ARGS.prefix, ignore_errors=True)
    subprocess.run(["cmake", "--install", ARGS.build, "--prefix", ARGS.prefix], check=True,
                   stdout=subprocess.DEVNULL)


def changelog_date():
    """The date of the newest debian/changelog entry, as YYYY-MM-DD."""
    stamp = subprocess.run(["dpkg-parsechangelog", "-l", os.path.join(ARGS.source, "debian/changelog"),
                            "-STimestamp"], capture_output=True, text=True, check=True).stdout
    return datetime.datetime.fromtimestamp(int(stamp), datetime.timezone.utc).strftime("%Y-%m-%d")


def installed(relative):
    return os.path.join(ARGS.prefix, relative)


def run(*command):
    return subprocess.run(command, capture_output=True, text=True)


class InstalledFiles(unittest.TestCase):
    def test_exactly_the_expected_files_are_installed(self):
        actual = set()
        for root, _, names in os.walk(ARGS.prefix):
            actual |= {os.path.relpath(os.path.join(root, n), ARGS.prefix) for n in names}
        development, targets_pattern = development_files(ARGS.libdir)
        expected = set().union(*program_files().values()) | development | {"share/doc/tavriksoap/LICENSE"}
        per_configuration = {f for f in actual if targets_pattern.fullmatch(f)}
        self.assertEqual(len(per_configuration), 1, per_configuration)
        self.assertEqual(sorted(actual - per_configuration - expected), [], "installed but not expected")
        self.assertEqual(sorted(expected - actual), [], "expected but not installed")

    def test_each_installed_header_compiles_with_the_installed_ones_alone(self):
        # A header that reached into the library's internal modules would
        # compile in the tree and fail in another project.
        with open(os.path.join(ARGS.build, "CMakeCache.txt"), encoding="utf-8") as f:
            compiler = next(line.split("=", 1)[1].strip() for line in f if line.startswith("CMAKE_CXX_COMPILER:"))
        for name in HEADERS:
            result = subprocess.run([compiler, "-std=c++20", "-fsyntax-only", "-Wall", "-Wextra", "-Wpedantic",
                                     "-Werror", "-I", installed("include"), "-x", "c++", "-"],
                                    input=f'#include "tavrik/{name}"\n', capture_output=True, text=True)
            self.assertEqual((result.returncode, result.stderr), (0, ""), name)

    def test_programs_are_executable_and_tell_their_version(self):
        for name in PROGRAMS:
            self.assertTrue(os.access(installed(f"bin/{name}"), os.X_OK), name)
        result = run(installed("bin/tavrik-sandbox"), "--version")
        self.assertEqual((result.returncode, result.stdout), (0, f"tavrik-sandbox {ARGS.version}\n"))
        result = run(installed("bin/tavrik"), "--version")
        self.assertEqual((result.returncode, result.stdout), (0, f"tavrik {ARGS.version}\n"))

    def test_desktop_entry_is_valid_and_names_the_program_and_icon(self):
        path = installed(f"share/applications/{APP_ID}.desktop")
        result = run("desktop-file-validate", path)
        self.assertEqual((result.returncode, result.stdout + result.stderr), (0, ""))
        entry = configparser.ConfigParser(interpolation=None)
        entry.optionxform = str
        entry.read(path, encoding="utf-8")
        desktop = entry["Desktop Entry"]
        self.assertEqual(desktop["Exec"], "tavrikSoap")
        self.assertTrue(os.path.exists(installed("bin/tavrikSoap")))
        self.assertEqual(desktop["Icon"], APP_ID)

    def test_appstream_data_is_valid_and_names_the_licence_and_release(self):
        path = installed(f"share/metainfo/{APP_ID}.metainfo.xml")
        result = run("appstreamcli", "validate", "--no-net", path)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        component = ET.parse(path).getroot()
        self.assertEqual(component.findtext("id"), APP_ID)
        self.assertEqual(component.findtext("project_license"), "MIT")
        self.assertEqual(component.findtext("launchable"), f"{APP_ID}.desktop")
        self.assertEqual(component.find("releases/release").get("version"), ARGS.version)
        for binary in component.findall("provides/binary"):
            self.assertTrue(os.path.exists(installed(f"bin/{binary.text}")), binary.text)
        # The window's package holds the window alone.
        self.assertEqual({b.text for b in component.findall("provides/binary")}, {"tavrikSoap"})
        self.assertRegex(component.findtext("url[@type='homepage']"), r"^https://")
        image = component.find("screenshots/screenshot[@type='default']/image")
        self.assertTrue(image.text.endswith("/docs/window.png"), image.text)
        self.assertEqual((image.get("width"), image.get("height")),
                         tuple(str(n) for n in png_size(os.path.join(ARGS.source, "docs/window.png"))))
        self.assertEqual(component.find("releases/release").get("date"), changelog_date())

    def test_icons_are_our_drawing_at_each_size(self):
        svg = ET.parse(installed(f"share/icons/hicolor/scalable/apps/{APP_ID}.svg")).getroot()
        self.assertEqual(svg.tag, "{http://www.w3.org/2000/svg}svg")
        for size in ICON_SIZES:
            path = installed(f"share/icons/hicolor/{size}x{size}/apps/{APP_ID}.png")
            self.assertEqual(png_size(path), (size, size), path)
            # Rendered from the drawing as packaging/icons/render-png.sh does, so
            # a changed drawing without new PNGs shows here. The window carries
            # the same committed files.
            rendered = subprocess.run(["rsvg-convert", "--width", str(size), "--height", str(size),
                                       os.path.join(ARGS.source, "packaging/icons/tavrikSoap.svg")],
                                      capture_output=True, check=True).stdout
            with open(path, "rb") as f:
                self.assertEqual(f.read(), rendered, f"{path}: run packaging/icons/render-png.sh")

    def test_manual_pages_are_roff_with_name_synopsis_and_the_release_date(self):
        for name in PROGRAMS:
            with gzip.open(installed(f"share/man/man1/{name}.1.gz"), "rt", encoding="utf-8") as f:
                text = f.read()
            # Dated from debian/changelog, not from the day of the build.
            self.assertRegex(text, rf'(?m)^\.TH "{re.escape(name)}" "1" "{changelog_date()}"', name)
            self.assertRegex(text, rf"(?m)^\.SH NAME\n(?:\.P\n)?{re.escape(name)} - \S", name)
            self.assertRegex(text, r"(?m)^\.SH SYNOPSIS$", name)

    def test_licence_is_installed_and_debian_copyright_holds_it(self):
        with open(os.path.join(ARGS.source, "LICENSE"), encoding="utf-8") as f:
            licence = f.read()
        with open(installed("share/doc/tavriksoap/LICENSE"), encoding="utf-8") as f:
            self.assertEqual(f.read(), licence)
        with open(os.path.join(ARGS.source, "debian/copyright"), encoding="utf-8") as f:
            copyright_text = f.read()
        self.assertIn("License: Expat", copyright_text)
        for line in licence.splitlines()[4:]:
            self.assertIn(f" {line}\n" if line else " .\n", copyright_text)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    for option in ("--build", "--prefix", "--source", "--version", "--libdir"):
        parser.add_argument(option, required=True)
    ARGS = parser.parse_args()
    unittest.main(argv=[sys.argv[0], "-v"])
