"""How the operator page fares with 100,000 sent and 100,000 inbox messages,
in Debian's headless chromium: the time from opening the page to its first
rows, and the time of one update (asking for changes, reading the lists and
updating the rows in place). It prints the figures and checks nothing about
time; sandbox/README.md quotes them.

Usage: operator_page_load.py SANDBOX_PROGRAM
"""
import json
import statistics
import sys
import tempfile
import time
import urllib.request

from operator_page_test import browser, rows
from sandbox_process import Sandbox, SoapCaller, group_sms, write_accounts, token_of
from selenium.webdriver.support.ui import WebDriverWait


def admin_post(sandbox, path, body):
    request = urllib.request.Request(sandbox.base + "/_sandbox/api/" + path, json.dumps(body).encode(), {
        "Content-Type": "application/json", "Authorization": "Bearer " + token_of(sandbox.page)})
    opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
    return opener.open(request, timeout=60).status


def main(program):
    with tempfile.TemporaryDirectory() as directory:
        accounts = write_accounts(directory, "load", "load-test", 1000000000)
        sandbox = Sandbox(program, "--accounts", accounts)
        caller = SoapCaller(sandbox.port, "load", "load-test")
        profile = tempfile.mkdtemp(dir=directory)
        driver = browser(profile)
        try:
            for batch in range(100):
                numbers = ["0912%07d" % (batch * 1000 + i) for i in range(1000)]
                status, body = caller.call("GroupSms", group_sms("10001370", numbers, "load message %d" % batch))
                if status != 200 or "Successful" not in body:
                    raise AssertionError(body[:300])
            for batch in range(10):
                lines = "\n".join("incoming %d" % (batch * 10000 + i) for i in range(10000))
                admin_post(sandbox, "accounts/load/inbox", {"senderNumber": "989121234567", "lines": lines})

            wait = WebDriverWait(driver, 60, poll_frequency=0.01)
            start = time.monotonic()
            driver.get(sandbox.page)
            wait.until(lambda d: rows(d, "sent") and rows(d, "inbox"))
            first = time.monotonic() - start

            def update(force):
                return driver.execute_async_script(
                    "const done = arguments[arguments.length - 1]; const t = performance.now();"
                    "poll(arguments[0]).then(() => done(performance.now() - t));", force)

            full = [update(True) for _ in range(10)]
            unchanged = [update(False) for _ in range(10)]
            after_send = []
            for _ in range(5):
                caller.call("GroupSms", group_sms("10001370", ["09121234567"], "one more"))
                after_send.append(update(False))
            print("first rows after %.0f ms; an update: %.0f ms median (%.0f ms slowest) when something changed, "
                  "%.0f ms after a send, %.1f ms when nothing changed"
                  % (first * 1000, statistics.median(full), max(full), statistics.median(after_send),
                     statistics.median(unchanged)))
        finally:
            driver.quit()
            caller.close()
            sandbox.stop()


if __name__ == "__main__":
    main(*sys.argv[1:])
