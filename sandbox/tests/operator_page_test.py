"""The operator page in a real browser (Debian's chromium, headless, driven
through chromedriver): it loads with the token from its address, an incoming
message added through its form arrives through a SOAP GetReceiveSms call, a
send made over SOAP appears with its delivery state changing, the credit and
settings forms change what the service answers, and the page fits a phone.

Usage: operator_page_test.py SANDBOX_PROGRAM USERNAME PASSWORD [--screenshot FILE.png]
(--screenshot also writes FILE-phone.png, the page at a phone's width)
"""
import os
import re
import sys
import tempfile

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import Select, WebDriverWait

from sandbox_process import Sandbox, SoapCaller, credit, group_sms

PERSIAN = "سلام از صفحه"


def check(condition, what):
    if not condition:
        raise AssertionError(what)


def browser(profile):
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for flag in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--user-data-dir=" + profile, "--window-size=1280,1000", "--lang=en"):
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)


# The tables are redrawn every second, so they are read in one script each
# time rather than element by element.
def rows(driver, table):
    """Each row of the table: its data attributes and the text of its cells."""
    return driver.execute_script(
        "return [...document.querySelectorAll(arguments[0] + ' tbody tr')].map(r => ({data: {...r.dataset},"
        " cells: [...r.cells].map(c => c.textContent)}))", "#" + table)


def main(program, username, password, *rest):
    screenshot = rest[1] if len(rest) == 2 and rest[0] == "--screenshot" else None
    sandbox = Sandbox(program, "--settle", "2")
    caller = SoapCaller(sandbox.port, username, password)
    with tempfile.TemporaryDirectory() as profile:
        driver = browser(profile)
        wait = WebDriverWait(driver, 20, poll_frequency=0.1)
        try:
            check("#token=" in sandbox.page, sandbox.page)
            driver.get(sandbox.page)
            wait.until(lambda d: any(r["data"].get("username") == username for r in rows(d, "accounts")))
            # The token leaves the address bar once the page has it.
            check("token" not in driver.current_url, driver.current_url)

            # An incoming message through the form, then through SOAP.
            caller.call("GetReceiveSms")  # the seeded inbox, marked visited
            Select(driver.find_element(By.ID, "incoming-account")).select_by_value(username)
            sender = driver.find_element(By.ID, "incoming-from")
            sender.clear()
            sender.send_keys("989350001122")
            driver.find_element(By.ID, "incoming-text").send_keys(PERSIAN)
            driver.find_element(By.CSS_SELECTOR, "#incoming-form button").click()
            wait.until(lambda d: any(PERSIAN in r["cells"] for r in rows(d, "inbox")))
            status, body = caller.call("GetReceiveSms")
            check(status == 200 and "<Message>%s</Message><SenderNumber>989350001122</SenderNumber>" % PERSIAN in body,
                  "GetReceiveSms after the form: %s" % body)
            # Persian text reads right to left.
            directions = driver.execute_script(
                "return [...document.querySelectorAll('#inbox td.text span')].filter(c => c.textContent === arguments[0])"
                ".map(c => getComputedStyle(c).direction)", PERSIAN)
            check(directions == ["rtl"], "the Persian text is not right to left: %s" % directions)

            # Texts from outside are shown as text, never run as markup.
            driver.find_element(By.ID, "incoming-text").send_keys('<img id="injected" src="x" onerror="1">')
            driver.find_element(By.CSS_SELECTOR, "#incoming-form button").click()
            wait.until(lambda d: any('<img id="injected"' in c for r in rows(d, "inbox") for c in r["cells"]))
            check(not driver.find_elements(By.ID, "injected"), "a message's text became markup")

            # A send over SOAP appears, InQueue, then in its settled state.
            status, body = caller.call("GroupSms", group_sms("10001370", ["09991000013", "09121234567"], PERSIAN))
            ids = re.findall(r"<long>(\d+)</long>", body)
            check(status == 200 and len(ids) == 2, body)

            def state_of(d, tav_id):
                for row in rows(d, "sent"):
                    if row["data"].get("tavId") == tav_id:
                        return row["cells"][-1]
                return None

            wait.until(lambda d: state_of(d, ids[0]) == "InQueue")
            check(rows(driver, "sent")[0]["data"]["tavId"] == ids[1], "the newest send is not first")
            wait.until(lambda d: state_of(d, ids[0]) == "OpratorFault")
            wait.until(lambda d: state_of(d, ids[1]) == "Sent")

            # The credit form, then the scenario settings form.
            before = credit(caller)
            Select(driver.find_element(By.ID, "credit-account")).select_by_value(username)
            amount = driver.find_element(By.ID, "credit-amount")
            amount.clear()
            amount.send_keys("250")
            driver.find_element(By.CSS_SELECTOR, "#credit-form button").click()
            wait.until(lambda d: credit(caller) == before + 250)
            Select(driver.find_element(By.ID, "settings-account")).select_by_value(username)
            driver.find_element(By.ID, "settings-panel-blocked").click()
            driver.find_element(By.CSS_SELECTOR, "#settings-form button").click()
            wait.until(lambda d: "panel blocked" in d.find_element(By.ID, "accounts").text)
            status, body = caller.call("GroupSms", group_sms("10001370", ["09121234567"], "x"))
            check("<Status>PanelIsBlocked</Status>" in body, body)
            driver.find_element(By.ID, "settings-panel-blocked").click()
            driver.find_element(By.CSS_SELECTOR, "#settings-form button").click()
            wait.until(lambda d: "panel blocked" not in d.find_element(By.ID, "accounts").text)

            if screenshot:
                driver.set_window_size(1100, 1300)
                driver.save_screenshot(screenshot)

            # On a phone's width the rows become cards and nothing runs off the side.
            driver.set_window_size(390, 844)
            wait.until(lambda d: d.execute_script(
                "return document.documentElement.scrollWidth <= window.innerWidth"))
            if screenshot:
                driver.execute_script("document.getElementById('sent').scrollIntoView()")
                driver.save_screenshot(screenshot.replace(".png", "-phone.png"))

            # Without the token the page asks for it and shows no state.
            driver.execute_script("sessionStorage.clear()")
            driver.get(sandbox.base + "/")
            wait.until(lambda d: d.find_element(By.ID, "login").is_displayed())
            check(not driver.find_element(By.ID, "main").is_displayed(), "state shown without the token")
            print("operator page: ok")
        finally:
            driver.quit()
            caller.close()
            sandbox.stop()


if __name__ == "__main__":
    main(*sys.argv[1:])
