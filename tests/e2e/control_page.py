#!/usr/bin/python3
"""The control page in headless Chromium against a running booth window: a tap on a show's
button starts it on the booth's screen, a guest title typed and New spells it, the thumbnail
is what the window shows, and without a valid token the page says so and controls nothing.
Writes PASS and FAIL lines to WORK/page.out."""
import argparse
import base64
import re
import subprocess
import time

from selenium import webdriver
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

parser = argparse.ArgumentParser()
parser.add_argument("--url", required=True)
parser.add_argument("--window", required=True)
parser.add_argument("--log", required=True)
parser.add_argument("--work", required=True)
parser.add_argument("--screenshot")
args = parser.parse_args()
out = open(f"{args.work}/page.out", "w")


def report(ok, text):
    print(("PASS " if ok else "FAIL ") + text, file=out, flush=True)


def log():
    with open(args.log, encoding="utf-8", errors="replace") as file:
        return file.read()


def wait_log(text, seconds):
    until = time.monotonic() + seconds
    while time.monotonic() < until:
        if text in log():
            return True
        time.sleep(0.05)
    return False


def window_shot(path):
    subprocess.run(["import", "-window", args.window, path], check=True, stderr=subprocess.DEVNULL)


def cells_ink():
    """The share of dark pixels where the banner's cells are drawn (the window's top left)."""
    path = f"{args.work}/window.png"
    window_shot(path)
    value = subprocess.run(["convert", path, "-crop", "900x600+0+0", "+repage", "-colorspace", "Gray",
                            "-threshold", "90%", "-format", "%[fx:1-mean]", "info:"],
                           capture_output=True, text=True, check=True).stdout
    return float(value)


options = Options()
for flag in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage"):
    options.add_argument(flag)
# A phone: 360 CSS pixels wide.
options.add_experimental_option("mobileEmulation", {"deviceMetrics": {"width": 360, "height": 740, "pixelRatio": 2}})
driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
driver.set_script_timeout(10)
try:
    driver.get(args.url)
    wait = WebDriverWait(driver, 10)
    wait.until(lambda d: len(d.find_elements(By.CSS_SELECTOR, "#shows button")) == 5)
    captions = [b.text for b in driver.find_elements(By.CSS_SELECTOR, "#shows button")]
    report(captions == ["測試", "旋轉字", "電機電通", "總統好", "New"], f"one button per show with the panel's captions: {captions}")
    wait.until(lambda d: "No show runs" in d.find_element(By.ID, "status").text)
    report(driver.execute_script("return document.documentElement.clientWidth") == 360,
           "the status line: " + driver.find_element(By.ID, "status").text)

    idle = cells_ink()
    # The page's own clock from the tap to the status line's news of the show, through the
    # live stream.
    driver.execute_script("""
        const status = document.getElementById('status');
        window.newsAfter = null;
        new MutationObserver(() => {
          if (window.newsAfter === null && status.textContent.includes('總統好'))
            window.newsAfter = performance.now() - window.tappedAt;
        }).observe(status, {childList: true, characterData: true, subtree: true});
        document.addEventListener('click', () => { window.tappedAt = performance.now(); }, {capture: true, once: true});""")
    driver.find_element(By.XPATH, "//div[@id='shows']/button[text()='總統好']").click()
    tapped = time.monotonic()
    drawn = None
    while time.monotonic() - tapped < 2.0:
        if cells_ink() > idle + 0.02:
            drawn = time.monotonic() - tapped
            break
        time.sleep(0.05)
    started = wait_log("show started: 總統好 (by a command)", 2)
    report(drawn is not None and started,
           f"a tap on 總統好 draws its cells on the booth's window within 2 s ({drawn and round(drawn, 2)} s)")
    news = driver.execute_script("return window.newsAfter")
    report(news is not None and news < 200, f"the page's status line tells of the show {news and round(news)} ms after the tap")
    wait_log("show ended: 總統好", 20)

    field = driver.find_element(By.ID, "guest-title")
    field.clear()
    field.send_keys("卜部長")
    driver.find_element(By.ID, "guest-new").click()
    arrived = wait_log('command from HTTP 127.0.0.1: guest "卜部長"', 5) and wait_log("show started: New (by a command)", 5)
    time.sleep(1.5)
    ink = cells_ink()
    status = driver.execute_async_script("""
        const done = arguments[arguments.length - 1];
        fetch('/api/status', {headers: {Authorization: 'Bearer ' + token}}).then(r => r.json()).then(done);""")
    report(arrived and ink > idle + 0.02 and status["guest_title"] == "卜部長" and status["show"]["name"] == "guest",
           f"a guest title typed and New: the guest show spells it (ink {ink:.3f}, title {status['guest_title']})")
    if args.screenshot:
        driver.execute_script("window.scrollTo(0, 0)")
        time.sleep(1.2)  # a thumbnail of the guest show
        driver.save_screenshot(args.screenshot)
    wait_log("show ended: New", 20)

    # The thumbnail, once it shows the window at rest, against the window's screenshot at its size.
    time.sleep(2.5)
    data = driver.execute_script("""
        const image = document.getElementById('thumbnail');
        const canvas = document.createElement('canvas');
        canvas.width = image.naturalWidth; canvas.height = image.naturalHeight;
        canvas.getContext('2d').drawImage(image, 0, 0);
        return canvas.toDataURL('image/png');""")
    thumbnail = f"{args.work}/thumbnail.png"
    with open(thumbnail, "wb") as file:
        file.write(base64.b64decode(data.split(",", 1)[1]))
    size = subprocess.run(["identify", "-format", "%wx%h", thumbnail], capture_output=True, text=True).stdout
    window = f"{args.work}/window-now.png"
    window_shot(window)
    subprocess.run(["convert", window, "-resize", size + "!", f"{args.work}/window-small.png"], check=True)
    compared = subprocess.run(["compare", "-metric", "MAE", thumbnail, f"{args.work}/window-small.png", "null:"],
                              capture_output=True, text=True)
    match = re.search(r"\(([0-9.e-]+)\)", compared.stderr)
    difference = float(match.group(1)) if match else 1.0
    report(difference < 0.03, f"the page's thumbnail ({size}) is the window's screenshot at its size (mean difference {difference:.4f})")

    # Without a token, and with a wrong one: the page says so, its controls are off, and a tap
    # reaches nothing.
    for name, fragment, says in (("no token", "", "No token"), ("a wrong token", "#token=" + "0" * 32, "wrong")):
        commands_before = log().count("command from")
        driver.get("about:blank")
        driver.get(args.url.split("#")[0] + fragment)
        WebDriverWait(driver, 10).until(lambda d: says in d.find_element(By.ID, "status").text)
        buttons = driver.find_elements(By.TAG_NAME, "button")
        for button in buttons:
            driver.execute_script("arguments[0].click()", button)
        time.sleep(0.5)
        report(all(not b.is_enabled() for b in buttons) and log().count("command from") == commands_before,
               f"with {name} the page says so ({driver.find_element(By.ID, 'status').text!r}) and a tap changes nothing")
finally:
    driver.quit()
