"""The operator page in a real browser (Debian's chromium, headless, driven
through chromedriver), item by item: finding messages (search, pages,
totals), the detail of a send and of a refused request, changing the world
(inbox lines, credit, a delivery state, reset), faults (armed, visible,
marking the requests they touched), updates that keep the operator's place
(a selection, an open detail, a message, a half-filled form, a form that
saves only what changed), refusals of what an answer cannot carry, and the
page's readability (wrapping, names, Persian, contrast in light and dark,
a quiet status line). The token stays out of the address and of storage.

Usage: operator_page_test.py SANDBOX_PROGRAM USERNAME PASSWORD [--screenshot FILE.png]
(--screenshot also writes FILE-phone.png and FILE-dark.png)
"""
import os
import re
import sys
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import Select, WebDriverWait

from sandbox_process import Sandbox, SoapCaller, credit, delivery_states, group_sms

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


def rows(driver, table):
    """Each row of the table: its data attributes and the text of its cells."""
    return driver.execute_script(
        "return [...document.querySelectorAll(arguments[0] + ' tbody tr')].map(r => ({data: {...r.dataset},"
        " cells: [...r.cells].map(c => c.textContent), classes: r.className}))", "#" + table)


def fill(driver, element_id, text):
    field = driver.find_element(By.ID, element_id)
    field.clear()
    if text:
        field.send_keys(text)


def status(driver):
    return driver.find_element(By.ID, "status").text


# The contrast of every visible text against the background it is drawn
# on, placeholders included: the lowest ratio and where it is.
CONTRAST = """
function rgb(text) { const m = text.match(/[\\d.]+/g).map(Number); return {r: m[0], g: m[1], b: m[2], a: m.length > 3 ? m[3] : 1}; }
function lum(c) { const f = (v) => { v /= 255; return v <= 0.03928 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * f(c.r) + 0.7152 * f(c.g) + 0.0722 * f(c.b); }
function background(node) {
  for (let n = node; n; n = n.parentElement) { const c = rgb(getComputedStyle(n).backgroundColor); if (c.a > 0.5) return c; }
  return rgb(getComputedStyle(document.documentElement).backgroundColor);
}
function ratio(a, b) { const x = lum(a), y = lum(b); return (Math.max(x, y) + 0.05) / (Math.min(x, y) + 0.05); }
let worst = {ratio: 99, what: ""};
for (const node of document.querySelectorAll("body *")) {
  if (!node.offsetParent && getComputedStyle(node).position !== "fixed") continue;
  const own = [...node.childNodes].some((c) => c.nodeType === 3 && c.textContent.trim());
  const style = getComputedStyle(node);
  if (own && style.visibility === "visible" && !node.closest(".visually-hidden")) {
    const r = ratio(rgb(style.color), background(node));
    const opacity = Number(style.opacity) * (node.closest("button:disabled") ? 0.6 : 1);
    if (opacity >= 0.99 && r < worst.ratio) worst = {ratio: r, what: node.tagName + "." + node.className + " " + node.textContent.slice(0, 40)};
  }
  if (node.placeholder) {
    const r = ratio(rgb(getComputedStyle(node, "::placeholder").color), background(node));
    if (r < worst.ratio) worst = {ratio: r, what: "placeholder of " + node.id};
  }
}
return worst;
"""

# Every control's accessible name, as a screen reader would read it.
NAMES = """
const named = [];
for (const c of document.querySelectorAll("input, select, textarea, button")) {
  if (!c.offsetParent) continue;
  let name = c.getAttribute("aria-label") || "";
  if (!name && c.labels && c.labels.length) name = c.labels[0].textContent;
  if (!name && c.tagName === "BUTTON") name = c.textContent;
  if (c.type === "radio") name = c.name + ": " + name;
  named.push(name.replace(/\\s+/g, " ").trim());
}
return named;
"""


def readable_everywhere(driver, where):
    worst = driver.execute_script(CONTRAST)
    check(worst["ratio"] >= 4.5, "%s: contrast %.2f:1 at %s" % (where, worst["ratio"], worst["what"]))


def main(program, username, password, *rest):
    screenshot = rest[1] if len(rest) == 2 and rest[0] == "--screenshot" else None
    sandbox = Sandbox(program, "--settle", "2")
    caller = SoapCaller(sandbox.port, username, password)
    with tempfile.TemporaryDirectory() as profile:
        driver = browser(profile)
        wait = WebDriverWait(driver, 20, poll_frequency=0.1)
        try:
            run(driver, wait, sandbox, caller, username, screenshot)
            print("operator page: ok")
        finally:
            driver.quit()
            caller.close()
            sandbox.stop()


def run(driver, wait, sandbox, caller, username, screenshot):
    check("#token=" in sandbox.page, sandbox.page)
    driver.get(sandbox.page)
    wait.until(lambda d: any(r["data"].get("username") == username for r in rows(d, "accounts")))
    # The token leaves the address bar and goes into no storage.
    check("token" not in driver.current_url, driver.current_url)
    check(driver.execute_script("return sessionStorage.length + localStorage.length") == 0, "the token is stored")

    # Sends over SOAP, one refused by its verdict; each appears without a reload.
    ids = []
    for i in range(3):
        status_code, body = caller.call("GroupSms", group_sms("10001370", ["09121234567", "0935123456%d" % i],
                                                              "order %d" % i))
        ids += re.findall(r"<long>(\d+)</long>", body)
    check(len(ids) == 6, ids)
    caller.call("GroupSms", group_sms("10001370", ["09990000004"], "filtered"))
    wait.until(lambda d: len(rows(d, "sent")) == 6)
    check(rows(driver, "sent")[0]["data"]["tavId"] == ids[-1], "the newest send is not first")

    # 1. Search by number and text; the caption gives the total.
    fill(driver, "sent-number", "+989351234561")
    driver.find_element(By.ID, "sent-search").submit()
    wait.until(lambda d: [r["data"]["tavId"] for r in rows(d, "sent")] == [ids[3]])
    check("1 shown of 1" in driver.find_element(By.ID, "sent-caption").text, driver.find_element(By.ID, "sent-caption").text)
    fill(driver, "sent-number", "")
    fill(driver, "sent-text", "ORDER 2")
    driver.find_element(By.ID, "sent-search").submit()
    wait.until(lambda d: sorted(r["data"]["tavId"] for r in rows(d, "sent")) == sorted(ids[4:6]))
    fill(driver, "sent-text", "")
    driver.find_element(By.ID, "sent-search").submit()
    wait.until(lambda d: len(rows(d, "sent")) == 6)
    # A time range that holds none of them, then none.
    fill(driver, "sent-to", "2001-01-01T00:00")
    driver.find_element(By.ID, "sent-search").submit()
    wait.until(lambda d: not rows(d, "sent") and "0 shown of 0" in d.find_element(By.ID, "sent-caption").text)
    fill(driver, "sent-to", "")
    driver.find_element(By.ID, "sent-search").submit()
    wait.until(lambda d: len(rows(d, "sent")) == 6)

    # 2. A refused request is listed with its reason; a send opens its detail.
    wait.until(lambda d: any(r["cells"][5] == "Filtered" and "refused" in driver.execute_script(
        "return document.querySelector('#exchanges tbody tr:first-child td:nth-child(6)').className") for r in
        rows(d, "exchanges")))
    driver.find_element(By.CSS_SELECTOR, '#sent tr[data-tav-id="%s"]' % ids[0]).click()
    wait.until(lambda d: "Delivery-state history" in d.find_element(By.ID, "detail").text)
    detail = driver.find_element(By.ID, "detail").text
    check("<Password>***</Password>" in detail and password_hidden(detail, caller), "the raw request shows the password")
    check("tavrik --address" in detail and " send --from 10001370 --to 09121234567,09351234560 --text" in detail, detail)
    check("model/Numbers/string" in detail, "no parsed fields")

    # 5. Updates keep the place: a selection in a cell, the open detail, a
    # half-filled form and the last message survive new sends.
    # (The form first: typing into it moves the document's selection.)
    fill(driver, "incoming-text", "half written")
    driver.execute_script("""
        document.activeElement.blur();
        const cell = document.querySelector('#sent tr[data-tav-id="' + arguments[0] + '"] td.text span');
        const range = document.createRange(); range.selectNodeContents(cell);
        getSelection().removeAllRanges(); getSelection().addRange(range);""", ids[0])
    announced = status(driver)
    driver.execute_script("""
        window.statusChanges = 0;
        new MutationObserver(() => { window.statusChanges += 1; }).observe(document.getElementById('status'),
          {childList: true, characterData: true, subtree: true});""")
    caller.call("GroupSms", group_sms("10001370", ["09991000013"], "later"))
    wait.until(lambda d: len(rows(d, "sent")) == 7)
    time.sleep(2.5)  # two more updates, the delivery states settling
    check(driver.execute_script("return getSelection().toString()") == "order 0", "the selection was lost")
    check(driver.find_element(By.ID, "detail").is_displayed(), "the open detail closed")
    check(driver.find_element(By.ID, "incoming-text").get_attribute("value") == "half written", "the form was reset")
    check(status(driver) == announced, "the status line changed on its own: %r" % status(driver))
    # 9. The status line speaks only of what matters: not of updates.
    check(driver.execute_script("return window.statusChanges") == 0, "the status line announced a routine update")
    driver.execute_script("getSelection().removeAllRanges()")

    # 3. Change the world: a delivery state from the detail view.
    Select(driver.find_element(By.ID, "state-choice")).select_by_value("NotDeliverdDelay")
    driver.find_element(By.CSS_SELECTOR, "#state-form button").click()
    wait.until(lambda d: "is now NotDeliverdDelay" in status(d))
    check(delivery_states(caller, [int(ids[0])]) == ["NotDeliverdDelay"], "the state did not reach the service")
    wait.until(lambda d: any(r["data"]["tavId"] == ids[0] and r["cells"][6] == "NotDeliverdDelay" for r in rows(d, "sent")))
    wait.until(lambda d: "(the operator)" in d.find_element(By.ID, "detail").text)
    driver.find_element(By.ID, "detail-close").click()

    # Inbound messages, many from pasted lines, Persian among them.
    Select(driver.find_element(By.ID, "incoming-account")).select_by_value(username)
    fill(driver, "incoming-from", "989350001122")
    fill(driver, "incoming-text", "first line")
    driver.find_element(By.ID, "incoming-text").send_keys("\n" + PERSIAN + "\nthird line")
    driver.find_element(By.ID, "incoming-lines").click()
    driver.find_element(By.CSS_SELECTOR, "#incoming-form button").click()
    wait.until(lambda d: "in the inbox" in status(d))
    wait.until(lambda d: any(PERSIAN in r["cells"] for r in rows(d, "inbox")))
    check(rows(driver, "inbox")[0]["cells"][3] == "third line", "the newest inbox message is not first")
    persian = driver.execute_script(
        "return [...document.querySelectorAll('#inbox td.text span')].filter(s => s.textContent === arguments[0])"
        ".map(s => [s.lang, s.dir, getComputedStyle(s).direction])", PERSIAN)
    check(persian == [["fa", "rtl", "rtl"]], "the Persian text is not marked: %s" % persian)
    driver.find_element(By.ID, "incoming-lines").click()

    # 6. A text no SOAP answer can carry is refused with the reason, nothing added.
    before = len(rows(driver, "inbox"))
    driver.execute_script("document.getElementById('incoming-text').value = 'bad \\u0001 text'")
    driver.find_element(By.CSS_SELECTOR, "#incoming-form button").click()
    wait.until(lambda d: "U+0001" in status(d))
    check("error" in driver.find_element(By.ID, "status").get_attribute("class"), "the refusal is not shown as one")
    check(len(rows(driver, "inbox")) == before, "a poisoned text was added")

    # Texts from outside are shown as text, never run as markup.
    fill(driver, "incoming-text", '<img id="injected" src="x" onerror="1">')
    driver.find_element(By.CSS_SELECTOR, "#incoming-form button").click()
    wait.until(lambda d: any('<img id="injected"' in c for r in rows(d, "inbox") for c in r["cells"]))
    check(not driver.find_elements(By.ID, "injected"), "a message's text became markup")

    # A delete asks once more.
    newest = rows(driver, "inbox")[0]["data"]["id"]
    delete = driver.find_element(By.CSS_SELECTOR, '#inbox tr[data-id="%s"] button' % newest)
    delete.click()
    check(any(r["data"]["id"] == newest for r in rows(driver, "inbox")), "deleted without confirmation")
    delete.click()
    wait.until(lambda d: all(r["data"]["id"] != newest for r in rows(d, "inbox")))

    # Credit and discount credit; the settings form shows the server's value
    # and saves only what was changed.
    before = credit(caller)
    Select(driver.find_element(By.ID, "credit-account")).select_by_value(username)
    fill(driver, "credit-amount", "250")
    fill(driver, "credit-discount", "77")
    driver.find_element(By.CSS_SELECTOR, "#credit-form button").click()
    wait.until(lambda d: credit(caller) == before + 250)
    status_code, body = caller.call("GetDiscountCredit")
    check("<GetDiscountCreditResult>77</GetDiscountCreditResult>" in body, body)

    Select(driver.find_element(By.ID, "settings-account")).select_by_value(username)
    fill(driver, "settings-forbidden-hours", "23-7")
    # Meanwhile another operator blocks the panel through the API.
    driver.execute_script("""
        fetch('/_sandbox/api/accounts/' + arguments[0] + '/settings', {method: 'POST',
          headers: {'Content-Type': 'application/json', Authorization: 'Bearer ' + arguments[1]},
          body: JSON.stringify({panelBlocked: true})});""", username, token_of(sandbox))
    wait.until(lambda d: d.find_element(By.ID, "settings-panel-blocked").is_selected())
    check("now on the server: on" in driver.find_element(By.ID, "settings-panel-blocked-server").text, "no server value")
    check(driver.find_element(By.ID, "settings-forbidden-hours").get_attribute("value") == "23-7", "the edit was lost")
    driver.find_element(By.CSS_SELECTOR, "#settings-form button").click()
    wait.until(lambda d: "forbidden hours 23-7" in d.find_element(By.ID, "accounts").text)
    check("panel blocked" in driver.find_element(By.ID, "accounts").text, "saving switched another setting back")
    driver.find_element(By.ID, "settings-panel-blocked").click()
    fill(driver, "settings-forbidden-hours", "")
    driver.find_element(By.CSS_SELECTOR, "#settings-form button").click()
    wait.until(lambda d: d.find_element(By.CSS_SELECTOR, '#accounts tr[data-username="%s"]' % username)
               .find_elements(By.TAG_NAME, "td")[5].text == "none")

    # 4. A fault armed from the page: visible while armed, the request it
    # touched marked, gone when used up.
    Select(driver.find_element(By.ID, "fault-account")).select_by_value(username)
    Select(driver.find_element(By.ID, "fault-kind")).select_by_value("Status503")
    fill(driver, "fault-count", "1")
    driver.find_element(By.CSS_SELECTOR, "#fault-form button[type=submit]").click()
    wait.until(lambda d: any("Status503" in r["cells"][2] for r in rows(d, "faults")))
    check(not driver.find_element(By.ID, "faults-none").is_displayed(), "the armed fault is not shown")
    status_code, body = caller.call("GetCredit")
    check(status_code == 503, "the fault did not answer 503: %d" % status_code)
    wait.until(lambda d: not rows(d, "faults") and d.find_element(By.ID, "faults-none").is_displayed())
    marked = [r for r in rows(driver, "exchanges") if "touched" in r["classes"].split()]
    check(len(marked) == 1 and "Status503" in marked[0]["cells"][6], marked)

    if screenshot:
        driver.find_element(By.CSS_SELECTOR, '#sent tr[data-tav-id="%s"]' % ids[2]).click()
        wait.until(lambda d: "Delivery-state history" in d.find_element(By.ID, "detail").text)
        shoot(driver, screenshot)

    # 9. Long texts wrap; names are distinct; forms and tables are named.
    caller.call("GroupSms", group_sms("10001370", ["09121234567"], "x" * 3000))
    wait.until(lambda d: any(r["cells"][3] == "x" * 3000 for r in rows(d, "sent")))
    check(driver.execute_script("return document.documentElement.scrollWidth <= window.innerWidth"),
          "a long text widens the page")
    names = driver.execute_script(NAMES)
    check(all(names), "a control without a name among %s" % names)
    duplicates = sorted({n for n in names if names.count(n) > 1})
    check(not duplicates, "names given twice: %s" % duplicates)
    unnamed = driver.execute_script(
        "return [...document.querySelectorAll('form')].filter(f => !f.getAttribute('aria-label') &&"
        " !f.getAttribute('aria-labelledby')).map(f => f.id).concat([...document.querySelectorAll('table')]"
        ".filter(t => !t.caption || !t.caption.textContent.trim()).map(t => t.id))")
    check(not unnamed, "forms or tables without a name: %s" % unnamed)
    readable_everywhere(driver, "light")

    # 3. Reset asks first, then clears the account's messages.
    Select(driver.find_element(By.ID, "reset-account")).select_by_value(username)
    driver.find_element(By.CSS_SELECTOR, "#reset-form button[type=submit]").click()
    check(driver.find_element(By.ID, "reset-confirm").is_displayed(), "the reset did not ask")
    check(len(rows(driver, "sent")) > 0, "reset before it was confirmed")
    driver.find_element(By.ID, "reset-yes").click()
    wait.until(lambda d: not rows(d, "sent") and not rows(d, "inbox"))
    check(delivery_states(caller, [int(ids[1])]) == ["NotFound"], "the reset did not reach the service")

    # Dark mode is as readable.
    driver.execute_cdp_cmd("Emulation.setEmulatedMedia",
                           {"features": [{"name": "prefers-color-scheme", "value": "dark"}]})
    caller.call("GroupSms", group_sms("10001370", ["09121234567", "09991000002"], PERSIAN))
    caller.call("GroupSms", group_sms("10001370", ["09990000004"], "filtered"))
    wait.until(lambda d: len(rows(d, "sent")) == 2)
    readable_everywhere(driver, "dark")
    if screenshot:
        shoot(driver, screenshot.replace(".png", "-dark.png"))
    driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"features": []})

    # 1. Pages of 100: older, then back to the newest.
    caller.call("GroupSms", group_sms("10001370", ["0912%07d" % i for i in range(150)], "many"))
    wait.until(lambda d: "100 shown of 152, page 1" in d.find_element(By.ID, "sent-caption").text)
    newest = rows(driver, "sent")[0]["data"]["tavId"]
    driver.find_element(By.ID, "sent-older").click()
    wait.until(lambda d: len(rows(d, "sent")) == 52 and "page 2" in d.find_element(By.ID, "sent-caption").text)
    check(driver.find_element(By.ID, "sent-older").get_attribute("disabled"), "an older page after the last")
    driver.find_element(By.ID, "sent-newest").click()
    wait.until(lambda d: len(rows(d, "sent")) == 100 and rows(d, "sent")[0]["data"]["tavId"] == newest)

    # On a phone's width the rows become cards and nothing runs off the side.
    driver.set_window_size(390, 844)
    wait.until(lambda d: d.execute_script("return document.documentElement.scrollWidth <= window.innerWidth"))
    if screenshot:
        driver.execute_script("document.getElementById('sent').scrollIntoView()")
        driver.save_screenshot(screenshot.replace(".png", "-phone.png"))
    driver.set_window_size(1280, 1000)

    # Without the token the page asks for it and shows no state.
    driver.get(sandbox.base + "/")
    wait.until(lambda d: d.find_element(By.ID, "login").is_displayed())
    check(not driver.find_element(By.ID, "main").is_displayed(), "state shown without the token")


def password_hidden(text, caller):
    return caller.security.split("<Password>")[1].split("</Password>")[0] not in text


def token_of(sandbox):
    return sandbox.page.split("#token=")[1]


def shoot(driver, path):
    driver.set_window_size(1100, 1800)
    driver.execute_script("window.scrollTo(0, 0)")
    driver.save_screenshot(path)
    driver.set_window_size(1280, 1000)


if __name__ == "__main__":
    main(*sys.argv[1:])
