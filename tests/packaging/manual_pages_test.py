"""Each installed program's manual page and its --help agree: every option
and command the help lists is in the page, and every option or command the
page describes as an item is one the help lists.

Usage: manual_pages_test.py --prefix DIR
"""
import argparse
import gzip
import re
import subprocess
import sys
import unittest

ARGS = None
OPTION = r"--?[a-z][a-z-]*"


def page(name):
    with gzip.open(f"{ARGS.prefix}/share/man/man1/{name}.1.gz", "rt", encoding="utf-8") as f:
        return f.read().replace("\\-", "-")


def section(text, title):
    match = re.search(rf"(?ms)^\.SH {title}\n(.*?)(?=^\.SH |\Z)", text)
    return match.group(1) if match else ""


def described_items(text):
    """What a page describes as list items: the bold words at the head of an
    indented paragraph, such as "\\fB--port\\fR \\fIPORT\\fR"."""
    heads = re.findall(r"(?m)^(.*)\n\.RS 4$", text)
    return {word for head in heads for word in re.findall(r"\\fB([^\\]+)\\fR", head)}


def help_options(text):
    return set(re.findall(rf"(?m)^\s+(?:-\w, )?({OPTION})\b", text))


def mentions(text, option):
    return re.search(rf"(?<![\w-]){re.escape(option)}(?![\w-])", text) is not None


def help_text(program, *arguments):
    result = subprocess.run([f"{ARGS.prefix}/bin/{program}", *arguments, "--help"], capture_output=True,
                            text=True, timeout=30)
    if result.returncode != 0:
        raise AssertionError(f"{program} {arguments} --help: {result.returncode} {result.stderr}")
    return result.stdout


class ManualPagesMatchTheHelp(unittest.TestCase):
    def check(self, name, helps, commands=frozenset()):
        """HELPS: the texts of the program's --help, its own and its commands'."""
        text = page(name)
        helped = set().union(*(help_options(h) for h in helps))
        in_page = set(re.findall(rf"\\fB({OPTION})\\fR", text))
        self.assertEqual(sorted(helped - in_page), [], f"options of --help missing from {name}(1)")
        items = {w for w in described_items(text) if re.fullmatch(OPTION, w)}
        unknown = [o for o in sorted(items) if not any(mentions(h, o) for h in helps)]
        self.assertEqual(unknown, [], f"options {name}(1) describes that --help does not name")
        if commands:
            listed = {w for w in described_items(section(text, "COMMANDS")) if not w.startswith("-")}
            self.assertEqual(sorted(listed ^ commands), [], f"commands of {name}(1) and --help differ")

    def test_sandbox(self):
        helped = help_text("tavrik-sandbox")
        self.assertTrue({"--port", "--state", "--admin-token-file"} <= help_options(helped), helped)
        self.check("tavrik-sandbox", [helped])

    def test_command_line_client_with_every_command(self):
        main = help_text("tavrik")
        commands = set(re.findall(r"(?m)^  ([a-z][a-z-]+)  ", main.split("\nOptions:")[0]))
        self.assertIn("send", commands)
        # `tavrik help COMMAND`, which the help names in its last line.
        self.assertIn("'tavrik help COMMAND'", main)
        commands.add("help")
        helps = [main] + [help_text("tavrik", command) for command in sorted(commands - {"help"})]
        self.assertIn("--batch", set().union(*(help_options(h) for h in helps)))
        self.check("tavrik", helps, commands)

    def test_window_takes_no_options(self):
        text = page("tavrikSoap")
        self.assertRegex(section(text, "OPTIONS"), r"^\.P\nNone\.")
        self.assertEqual(described_items(section(text, "OPTIONS")), set())


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--prefix", required=True)
    ARGS = parser.parse_args()
    unittest.main(argv=[sys.argv[0], "-v"])
