#!/usr/bin/python3
"""The hall's page in headless Chromium, desktop and phone sizes, English and Traditional
Chinese, against two real booths: b1 repeating the banner (always open), b2 closed by its
hours. Writes PASS and FAIL lines to its standard output. The broker is stopped and started by
the calling script when this touches WORK/stop-broker and WORK/start-broker."""
import argparse
import os
import signal
import time

import page_wait

from selenium import webdriver
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import Select

parser = argparse.ArgumentParser()
parser.add_argument("--url", required=True)
parser.add_argument("--work", required=True)
parser.add_argument("--shots")
parser.add_argument("--booth-pid", type=int, required=True)
parser.add_argument("--broker-pid-file")
args = parser.parse_args()


def report(ok, text):
    print(("PASS " if ok else "FAIL ") + text, flush=True)


def browser(language, phone):
    options = Options()
    for flag in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage", f"--lang={language}"):
        options.add_argument(flag)
    options.add_experimental_option("prefs", {"intl.accept_languages": language})
    if phone:
        options.add_experimental_option("mobileEmulation", {"deviceMetrics": {"width": 360, "height": 780, "pixelRatio": 2}})
    else:
        options.add_argument("--window-size=1280,900")
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    driver.set_script_timeout(15)
    return driver


def until(driver, seconds, condition):
    return page_wait.wait_true(driver, seconds, lambda _: condition(), poll=0.1)


def card(driver, booth):
    return driver.find_element(By.CSS_SELECTOR, f".card[data-booth='{booth}']")


def card_text(driver, booth):
    try:
        return card(driver, booth).text
    except Exception:
        return ""


def shot(driver, name):
    if args.shots:
        os.makedirs(args.shots, exist_ok=True)
        driver.execute_script("window.scrollTo(0, 0)")
        driver.save_screenshot(os.path.join(args.shots, name))


def visible_cards(driver):
    return sorted(c.get_attribute("data-booth") for c in driver.find_elements(By.CSS_SELECTOR, ".card") if c.is_displayed())


def send(driver, target, verb, show=None, at=""):
    box = driver.find_element(By.ID, "command-box")
    if not box.get_attribute("open"):
        box.find_element(By.TAG_NAME, "summary").click()
    Select(driver.find_element(By.ID, "target")).select_by_value(target)
    Select(driver.find_element(By.ID, "verb")).select_by_value(verb)
    if show:
        Select(driver.find_element(By.ID, "show")).select_by_value(show)
    Select(driver.find_element(By.ID, "at")).select_by_value(at)
    driver.find_element(By.ID, "send").click()
    said = driver.find_element(By.ID, "sent")
    until(driver, 5, lambda: said.text)
    text = said.text
    return text.split()[-1].rstrip(".。") if "page-" in text else text


def answers(driver, command_id):
    found = driver.find_elements(By.CSS_SELECTOR, f".answers[data-id='{command_id}']")
    return found[0].text if found else ""


# ---- Desktop, English.
desktop = browser("en-US", phone=False)
try:
    desktop.get(args.url)
    both = until(desktop, 15, lambda: len(desktop.find_elements(By.CSS_SELECTOR, ".card")) == 2)
    b1_live = until(desktop, 15, lambda: "online" in card_text(desktop, "b1") and "電機電通" in card_text(desktop, "b1"))
    b2_closed = until(desktop, 15, lambda: "Closed; opens" in card_text(desktop, "b2"))
    report(both and b1_live and b2_closed and desktop.execute_script("return document.documentElement.lang") == "en",
           f"a card per booth, in English (lang en): b1 {card_text(desktop, 'b1')!r}, b2 {card_text(desktop, 'b2')!r}")
    report("last seen" in card_text(desktop, "b1"), "a card says when its booth was last seen")

    # The thumbnail: asked for while the page is open, at most 320 pixels wide and 16 KiB.
    pictured = until(desktop, 25, lambda: desktop.execute_script(
        "const i = document.querySelector(\".card[data-booth='b1'] img\"); return !i.hidden && i.naturalWidth > 0"))
    size = desktop.execute_async_script("""
        const done = arguments[arguments.length - 1];
        const token = new URLSearchParams(location.hash.slice(1)).get('token');
        fetch('/api/thumbnail?booth=b1', {headers: {Authorization: 'Bearer ' + token}})
          .then(r => r.blob()).then(b => createImageBitmap(b).then(i => done([b.size, b.type, i.width, i.height])))
          .catch(e => done(String(e)));""")
    report(pictured and isinstance(size, list) and size[1] == "image/jpeg" and 0 < size[0] <= 16384 and 0 < size[2] <= 320,
           f"b1's thumbnail on its card: {size} (bytes, type, width, height)")

    # A command to all booths: b1 carries it out, b2 (closed) refuses it, each by the id.
    # The show may be over before a poll looks: the page itself notes that b1's card showed it.
    desktop.execute_script("""
        window.sawPresident = false;
        const card = document.querySelector(".card[data-booth='b1']");
        new MutationObserver(() => { if (card.textContent.includes('總統好')) window.sawPresident = true; })
          .observe(card, {subtree: true, childList: true, characterData: true});""")
    command_id = send(desktop, "all", "play", "president")
    answered = until(desktop, 10, lambda: "carried out by 1: b1" in answers(desktop, command_id) and
                     "refused by 1" in answers(desktop, command_id) and "b2:" in answers(desktop, command_id))
    report(answered, f"play president to all ({command_id}): {answers(desktop, command_id)!r}")
    # It starts when the banner's cycle ends.
    shown = until(desktop, 60, lambda: desktop.execute_script("return window.sawPresident"))
    with open(os.path.join(args.work, "b1.log"), encoding="utf-8", errors="replace") as log:
        started = [line.strip() for line in log if "show started" in line][-3:]
    report(shown, f"b1's card shows the show it started (the card: {card_text(desktop, 'b1')!r}; b1's log: {started})")
    # In step: b2 takes it for its instant, and refuses it when the instant comes (closed).
    command_id = send(desktop, "all", "play", "clock", at="+2s")
    asked = time.monotonic()
    answered = until(desktop, 90, lambda: "carried out by 1: b1" in answers(desktop, command_id) and
                     "b2:" in answers(desktop, command_id))
    report(answered, f"play clock to all in step ({command_id}), answered after {time.monotonic() - asked:.1f} s: "
                     f"{answers(desktop, command_id)!r}")
    alert_box = desktop.find_element(By.ID, "alerts-heading").text
    listed = desktop.find_element(By.ID, "alerts").get_attribute("textContent")
    report(alert_box.startswith("Alerts (") and "b2: refused a command" in listed and "refused" in card_text(desktop, "b2"),
           f"b2's refusal is an alert on its card and in the hall's list ({alert_box!r})")

    Select(desktop.find_element(By.ID, "state-filter")).select_by_value("closed")
    closed = visible_cards(desktop)
    Select(desktop.find_element(By.ID, "state-filter")).select_by_value("errors")
    errors = visible_cards(desktop)
    Select(desktop.find_element(By.ID, "state-filter")).select_by_value("")
    # b1 may have an alert of its own (late frames on a busy machine).
    report(closed == ["b2"] and "b2" in errors, f"filters: closed {closed}, with errors {errors}")
    shot(desktop, "hall-desktop-en.png")

    # Switched to Chinese, kept across a reload.
    desktop.find_element(By.ID, "language").click()
    switched = until(desktop, 5, lambda: desktop.execute_script("return document.documentElement.lang") == "zh-Hant")
    summary = desktop.find_element(By.ID, "summary").text
    desktop.refresh()
    kept = until(desktop, 10, lambda: desktop.execute_script("return document.documentElement.lang") == "zh-Hant" and
                 "休息中" in card_text(desktop, "b2"))
    report(switched and "台" in summary and kept, f"switched to Chinese (lang zh-Hant) and kept: {summary!r}")
    shot(desktop, "hall-desktop-zh.png")
finally:
    desktop.quit()

# ---- A phone whose browser prefers Chinese (Taiwan).
phone = browser("zh-TW", phone=True)
try:
    phone.get(args.url)
    loaded = until(phone, 15, lambda: len(phone.find_elements(By.CSS_SELECTOR, ".card")) == 2 and
                   "在線" in card_text(phone, "b1"))
    lang = phone.execute_script("return document.documentElement.lang")
    width = phone.execute_script("return [document.documentElement.clientWidth, document.documentElement.scrollWidth]")
    report(loaded and lang == "zh-Hant", f"a phone preferring zh-TW gets the page in Traditional Chinese (lang {lang})")
    report(width[0] == 360 and width[1] <= 360, f"the phone's page fits 360 pixels (client {width[0]}, scroll {width[1]})")
    until(phone, 20, lambda: phone.execute_script(
        "const i = document.querySelector(\".card[data-booth='b1'] img\"); return !i.hidden && i.naturalWidth > 0"))
    shot(phone, "hall-phone-zh.png")
    phone.find_element(By.ID, "language").click()
    english = until(phone, 5, lambda: phone.execute_script("return document.documentElement.lang") == "en" and
                    "online" in card_text(phone, "b1"))
    report(english, "switched to English on the phone")
    shot(phone, "hall-phone-en.png")

    # The broker gone: the page says the hall is cut off, never a stale "online".
    open(os.path.join(args.work, "stop-broker"), "w").close()
    began = time.monotonic()
    line = phone.find_element(By.ID, "connection")
    cut = until(phone, 20, lambda: "cut" in line.get_attribute("class").split() and "cut off" in line.text and
                "online" not in card_text(phone, "b1"))
    report(cut, f"the broker killed: the page says the hall is cut off after {time.monotonic() - began:.1f} s "
                f"({line.text!r}; b1 {card_text(phone, 'b1').splitlines()[0]!r})")
    shot(phone, "hall-phone-cut-off.png")
    open(os.path.join(args.work, "start-broker"), "w").close()
    back = until(phone, 45, lambda: "cut" not in line.get_attribute("class") and "online" in card_text(phone, "b1"))
    report(back, f"the broker back: live again ({line.text!r})")

    # b1 killed while it should be open: offline at once (its will), and an alert.
    os.kill(args.booth_pid, signal.SIGKILL)
    offline = until(phone, 15, lambda: "offline while it should be open" in card_text(phone, "b1"))
    report(offline, f"b1 killed: {card_text(phone, 'b1')!r}")
    Select(phone.find_element(By.ID, "state-filter")).select_by_value("offline")
    report(visible_cards(phone) == ["b1"], f"the offline filter: {visible_cards(phone)}")
    Select(phone.find_element(By.ID, "state-filter")).select_by_value("")

    # A wrong token: the page says so, and sends nothing.
    phone.get("about:blank")
    phone.get(args.url.split("#")[0] + "#token=" + "0" * 32)
    said = until(phone, 10, lambda: "wrong" in phone.find_element(By.ID, "connection").text)
    report(said and not phone.find_element(By.ID, "send").is_enabled() and not phone.find_elements(By.CSS_SELECTOR, ".card"),
           f"a wrong token: {phone.find_element(By.ID, 'connection').text!r}, sending is off, no card")
finally:
    phone.quit()
