#!/usr/bin/python3
"""The control page in headless Chromium against a running booth window, as a phone (360 CSS
pixels, Traditional Chinese) and a desktop (1280 pixels, English) use it: a tap on a show's
button starts it on the booth's screen and its line says what became of it (sent, waiting with
its place, carried out, dropped by a stop, cancelled); what waits is listed and cancelled; Stop
asks first; a refusal stays on its line until dismissed; a guest title typed is spelled; the
page switches language; the thumbnail is what the window shows, at its shape; a new #token=
takes effect at once, and without a valid token the page says what to do and controls nothing.
Writes PASS and FAIL lines to WORK/page.out."""
import argparse
import base64
import os
import re
import subprocess
import time

import page_wait

from selenium import webdriver
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By

parser = argparse.ArgumentParser()
parser.add_argument("--url", required=True)
parser.add_argument("--window", required=True)
parser.add_argument("--log", required=True)
parser.add_argument("--work", required=True)
parser.add_argument("--screenshot", help="the phone's screenshot (Chinese)")
parser.add_argument("--shots", help="a folder for every screenshot taken")
args = parser.parse_args()
out = open(f"{args.work}/page.out", "w")
CAPTIONS = ["測試", "旋轉字", "電機電通", "總統好", "New"]


def report(ok, text):
    print(("PASS " if ok else "FAIL ") + text, file=out, flush=True)


def log():
    with open(args.log, encoding="utf-8", errors="replace") as file:
        return file.read()


# The page tests' floor for every wait, the page's and the log's and the window's.
AT_LEAST_SECONDS = page_wait.AT_LEAST_SECONDS


def wait_log(text, seconds, after=0):
    until = time.monotonic() + max(seconds, AT_LEAST_SECONDS)
    while time.monotonic() < until:
        if text in log()[after:]:
            return True
        time.sleep(0.05)
    return False


def window_shot(path):
    subprocess.run(["import", "-window", args.window, path], check=True, stderr=subprocess.DEVNULL)


def cells_ink():
    """The share of dark pixels where the shows draw (the window's top left)."""
    path = f"{args.work}/window.png"
    window_shot(path)
    value = subprocess.run(["convert", path, "-crop", "900x600+0+0", "+repage", "-colorspace", "Gray",
                            "-threshold", "90%", "-format", "%[fx:1-mean]", "info:"],
                           capture_output=True, text=True, check=True).stdout
    return float(value)


def browser(language, phone):
    options = Options()
    for flag in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage", f"--lang={language}"):
        options.add_argument(flag)
    options.add_experimental_option("prefs", {"intl.accept_languages": language})
    if phone:
        options.add_experimental_option("mobileEmulation", {"deviceMetrics": {"width": 360, "height": 740, "pixelRatio": 2}})
    else:
        options.add_argument("--window-size=1280,1000")
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    driver.set_script_timeout(10)
    return driver


def text_of(driver, element_id):
    return driver.find_element(By.ID, element_id).text


def wait_text(driver, element_id, words, seconds=10):
    """Waits until the element's text holds `words`; its text either way."""
    wait_true(driver, lambda d: words in text_of(d, element_id), seconds)
    return text_of(driver, element_id)


def wait_true(driver, condition, seconds=AT_LEAST_SECONDS):
    return page_wait.wait_true(driver, seconds, condition)


def show_button(driver, caption):
    return driver.find_element(By.XPATH, f"//div[@id='shows']//button[text()='{caption}']")


def shot(driver, name):
    if args.shots:
        os.makedirs(args.shots, exist_ok=True)
        driver.save_screenshot(os.path.join(args.shots, name))


def full_shot(driver, name):
    """The whole page, as tall as it is."""
    if not args.shots:
        return
    height = driver.execute_script("return document.documentElement.scrollHeight")
    metrics = driver.execute_script("return [window.innerWidth, window.devicePixelRatio]")
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                           {"width": metrics[0], "height": height, "deviceScaleFactor": metrics[1], "mobile": metrics[0] < 500})
    shot(driver, name)
    driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})


def wait_idle(seconds=40):
    """Until the log tells that every show started has ended."""
    until = time.monotonic() + seconds
    while time.monotonic() < until:
        text = log()
        if text.count("show started:") == text.count("show ended:"):
            return True
        time.sleep(0.1)
    return False


def phone_in_chinese():
    driver = browser("zh-TW", phone=True)
    try:
        driver.get(args.url)
        wait_true(driver, lambda d: len(d.find_elements(By.CSS_SELECTOR, "#shows button")) == 5)
        captions = [b.text for b in driver.find_elements(By.CSS_SELECTOR, "#shows button")]
        report(captions == CAPTIONS, f"phone: one button per show with the panel's captions: {captions}")
        status = wait_text(driver, "status", "沒有節目在播放")
        language = driver.execute_script("return document.documentElement.lang")
        report(language == "zh-Hant" and text_of(driver, "stop") == "停止…" and "沒有節目在播放" in status
               and driver.execute_script("return document.documentElement.clientWidth") == 360
               and driver.execute_script("return document.documentElement.scrollWidth") <= 360,
               f"phone: a browser asking for zh-TW gets the page in Chinese, lang={language}, 360 px without "
               f"sideways scrolling: {status!r}")
        labels = [b.text for b in driver.find_elements(By.TAG_NAME, "button") if b.text]
        report(len(labels) == len(set(labels)), f"phone: one label per action: {labels}")
        report("開放中" in text_of(driver, "hours"), f"phone: the hours line: {text_of(driver, 'hours')!r}")

        # A tap on 總統好: the show on the booth's window, and the page tells of it.
        idle = cells_ink()
        driver.execute_script("""
            const status = document.getElementById('status');
            window.newsAfter = null;
            new MutationObserver(() => {
              if (window.newsAfter === null && status.textContent.includes('總統好'))
                window.newsAfter = performance.now() - window.tappedAt;
            }).observe(status, {childList: true, characterData: true, subtree: true});
            document.addEventListener('click', () => { window.tappedAt = performance.now(); }, {capture: true, once: true});""")
        mark = len(log())
        show_button(driver, "總統好").click()
        tapped = time.monotonic()
        drawn = None
        while time.monotonic() - tapped < AT_LEAST_SECONDS:
            if cells_ink() > idle + 0.02:
                drawn = time.monotonic() - tapped
                break
            time.sleep(0.05)
        started = wait_log("show started: 總統好 (by a command)", 2, mark)
        report(drawn is not None and started,
               f"phone: a tap on 總統好 draws its cells on the booth's window ({drawn and round(drawn, 2)} s after the tap)")
        # The status line hears of the show from the booth's stream of news (the page never asks
        # for it); how soon is the machine's, and printed.
        wait_true(driver, lambda d: d.execute_script("return window.newsAfter") is not None)
        news = driver.execute_script("return window.newsAfter")
        report(news is not None, f"phone: the status line tells of the show {news and round(news)} ms after the tap")
        line = wait_text(driver, "show-state-president", "已執行", 3)
        report(line == "已執行", f"phone: 總統好's own line says it was carried out: {line!r}")
        wait_idle()

        # Two taps on 測試 while 旋轉字 holds its box (15 s): both wait, each with its place,
        # and are listed.
        mark = len(log())
        show_button(driver, "旋轉字").click()
        wait_log("show started: 旋轉字 (by a command)", 5, mark)
        show_button(driver, "測試").click()
        show_button(driver, "測試").click()
        line = wait_text(driver, "show-state-clock", "第 1、2 位", 3)
        items = driver.execute_script("return [...document.querySelectorAll('#queue li')].map(item => item.textContent)")
        report(line == "排隊中：第 1、2 位" and len(items) == 2 and all(item.startswith("測試") for item in items),
               f"phone: two taps on 測試 while a show runs: its line {line!r}, the queue {items}")
        shot(driver, "phone-zh-waiting.png")
        full_shot(driver, "phone-zh-waiting-full.png")

        # The first cancelled: one waits, at place 1.
        cancelled = len(log())
        driver.find_elements(By.CSS_SELECTOR, "#queue button.cancel")[0].click()
        line = wait_text(driver, "show-state-clock", "第 1 位", 3)
        report(wait_log("cancel from HTTP 127.0.0.1 drops 1 waiting command", 3, cancelled) and line == "排隊中：第 1 位"
               and len(driver.find_elements(By.CSS_SELECTOR, "#queue li")) == 1,
               f"phone: Cancel drops the command from the booth's queue; its line: {line!r}")

        # Stop asks first: "No" sends nothing; "Yes" stops, dropping what waits.
        driver.find_element(By.ID, "stop").click()
        confirming = driver.find_element(By.ID, "stop-confirm").is_displayed()
        shot(driver, "phone-zh-stop-confirm.png")
        stopping = len(log())
        driver.find_element(By.ID, "stop-no").click()
        time.sleep(0.5)
        report(confirming and not driver.find_element(By.ID, "stop-confirm").is_displayed()
               and "stop" not in log()[stopping:], "phone: Stop asks first, and No sends nothing")
        driver.find_element(By.ID, "stop").click()
        driver.find_element(By.ID, "stop-yes").click()
        stopped = wait_log("stop from HTTP 127.0.0.1 drops 1 waiting command", 3, stopping)
        clock = wait_text(driver, "show-state-clock", "已停止", 3)
        # The stop itself waits for the show's next turn: after its box.
        waiting = wait_text(driver, "stop-state", "排隊中", 3)
        stop = wait_text(driver, "stop-state", "已執行", 30)
        report(stopped and clock == "已取消（已停止）" and waiting == "排隊中：第 1 位" and stop == "已執行",
               f"phone: Yes stops: the waiting 測試 says {clock!r}, Stop's line {waiting!r} until the box's end, then {stop!r}")
        wait_idle()

        # A title Big5 cannot hold: refused, and the refusal stays through the status's news
        # (one a second at least) until it is dismissed.
        field = driver.find_element(By.ID, "guest-title")
        field.clear()
        field.send_keys("Café ☃")
        driver.find_element(By.ID, "guest-send").click()
        refusal = wait_text(driver, "guest-state", "被拒絕", 3)
        driver.execute_script("""
            window.statusNews = 0;
            new MutationObserver(() => { window.statusNews++; }).observe(document.getElementById('hours'),
                {childList: true, characterData: true, subtree: true, attributes: true});""")
        # Repeat toggled twice meanwhile: two more status changes.
        driver.find_element(By.ID, "repeat").click()
        driver.find_element(By.ID, "repeat").click()
        wait_true(driver, lambda d: d.execute_script("return window.statusNews") >= 2)
        still = text_of(driver, "guest-state")
        news = driver.execute_script("return window.statusNews")
        shot(driver, "phone-zh-refused.png")
        report(refusal.startswith("被拒絕：稱謂太長，或有 Big5 無法顯示的字（\"title\" has characters code page 950 cannot hold）") and still == refusal
               and news >= 2, f"phone: a refusal stays on its line through {news} status updates: {still!r}")
        driver.find_element(By.CSS_SELECTOR, "#guest-state button.dismiss").click()
        report(text_of(driver, "guest-state") == "", "phone: the refusal goes when dismissed")

        # A guest title typed: the guest show spells it.
        field.clear()
        field.send_keys("卜部長")
        mark = len(log())
        driver.find_element(By.ID, "guest-send").click()
        arrived = wait_log('command from HTTP 127.0.0.1: guest "卜部長"', 5, mark) and wait_log("show started: New (by a command)", 5, mark)
        # The status as the show starts; on a busy machine the screenshots below can outlast the
        # show, so its status is read first, and a show no longer running must have ended.
        status = driver.execute_async_script("""
            const done = arguments[arguments.length - 1];
            fetch('/api/status', {headers: {Authorization: 'Bearer ' + new URLSearchParams(location.hash.slice(1)).get('token')}})
              .then(r => r.json()).then(done);""")
        running = (status.get("show") or {}).get("name")
        until = time.monotonic() + AT_LEAST_SECONDS
        while (ink := cells_ink()) <= idle + 0.02 and time.monotonic() < until:
            time.sleep(0.1)
        report(arrived and ink > idle + 0.02 and status.get("guest_title") == "卜部長"
               and (running == "guest" or (running is None and "show ended: New" in log()[mark:]))
               and text_of(driver, "guest-state") == "已執行",
               f"phone: a guest title typed and sent: the guest show spells it (ink {ink:.3f}, title {status.get('guest_title')}, "
               f"running {running})")
        driver.execute_script("window.scrollTo(0, 0)")
        time.sleep(1.2)  # a thumbnail of the guest show
        if args.screenshot:
            driver.save_screenshot(args.screenshot)
        shot(driver, "phone-zh.png")
        wait_idle()

        # The other language at a tap, the captions as they were.
        driver.find_element(By.ID, "language").click()
        captions = [b.text for b in driver.find_elements(By.CSS_SELECTOR, "#shows button")]
        report(driver.execute_script("return document.documentElement.lang") == "en"
               and text_of(driver, "stop") == "Stop…" and "No show runs" in wait_text(driver, "status", "No show runs")
               and captions == CAPTIONS
               and driver.execute_script("return document.querySelector('#shows button').lang") == "zh-Hant",
               f"phone: English at a tap, lang=en, the captions as the program names them (marked Chinese): {captions}")
        driver.find_element(By.ID, "language").click()

        # A new token in the address: at once, without reloading the page.
        driver.execute_script("window.notReloaded = true")
        good = args.url.split("#", 1)[1]
        commands = log().count("command from")
        driver.execute_script("location.hash = 'token=' + '0'.repeat(32)")
        advice = wait_text(driver, "status", "QR", 5)
        buttons = driver.find_elements(By.CSS_SELECTOR, "main button:not(#language)")
        for button in buttons:
            driver.execute_script("arguments[0].click()", button)
        time.sleep(0.5)
        report("權杖" in advice and "booth --control-url" not in advice and all(not b.is_enabled() for b in buttons)
               and log().count("command from") == commands,
               f"phone: a wrong token in the address locks the page at once with advice for a phone: {advice!r}")
        shot(driver, "phone-zh-wrong-token.png")
        driver.execute_script("location.hash = arguments[0]", good)
        status = wait_text(driver, "status", "沒有節目在播放", 5)
        report(driver.execute_script("return window.notReloaded === true") and "沒有節目在播放" in status
               and show_button(driver, "測試").is_enabled(),
               f"phone: the right token again unlocks the page without a reload: {status!r}")
        driver.execute_script("location.hash = ''")
        advice = wait_text(driver, "status", "#token=", 5)
        report("沒有權杖" in advice and not show_button(driver, "測試").is_enabled(),
               f"phone: no token: the page says what to open: {advice!r}")
    finally:
        driver.quit()


def desktop_in_english():
    driver = browser("en-GB", phone=False)
    try:
        driver.get(args.url)
        wait_true(driver, lambda d: len(d.find_elements(By.CSS_SELECTOR, "#shows button")) == 5)
        captions = [b.text for b in driver.find_elements(By.CSS_SELECTOR, "#shows button")]
        status = wait_text(driver, "status", "No show runs")
        report(driver.execute_script("return document.documentElement.lang") == "en" and captions == CAPTIONS
               and "No show runs" in status and text_of(driver, "hours").startswith("Open"),
               f"desktop: a browser asking for en-GB gets English, the captions as the program names them: {captions}")

        # 測試 idle: sent, then carried out.
        mark = len(log())
        show_button(driver, "測試").click()
        line = wait_text(driver, "show-state-clock", "Carried out", 3)
        report(line == "Carried out" and wait_log("show started: 測試 (by a command)", 3, mark),
               f"desktop: 測試's line: {line!r}")
        time.sleep(1.5)
        shot(driver, "desktop-en.png")
        full_shot(driver, "desktop-en-full.png")
        wait_idle()

        # A playlist refused names its fault on its line; reload reads the settings again.
        driver.find_element(By.ID, "playlist-list").send_keys("fireworks")
        driver.find_element(By.ID, "playlist-start").click()
        refusal = wait_text(driver, "playlist-state", "Refused", 3)
        report(refusal.startswith("Refused: ") and "fireworks" in refusal, f"desktop: a bad playlist: {refusal!r}")
        mark = len(log())
        driver.find_element(By.ID, "reload").click()
        reloaded = wait_text(driver, "reload-state", "Settings read again", 3)
        report(reloaded == "Settings read again" and wait_log("reload of the settings asked by HTTP 127.0.0.1", 3, mark),
               f"desktop: reload: {reloaded!r}")

        # The thumbnail, once it shows the window at rest: the window's shape, and its picture.
        time.sleep(2.5)
        shape = driver.execute_script("""
            const image = document.getElementById('thumbnail');
            return [image.naturalWidth, image.naturalHeight, image.clientWidth, image.clientHeight];""")
        geometry = subprocess.run(["xwininfo", "-id", args.window], capture_output=True, text=True).stdout
        width = int(re.search(r"Width: (\d+)", geometry).group(1))
        height = int(re.search(r"Height: (\d+)", geometry).group(1))
        drawn = shape[2] / shape[3]
        report(abs(drawn - width / height) < 0.01,
               f"desktop: the thumbnail is drawn at the window's shape ({shape[2]}x{shape[3]} for {width}x{height})")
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
        report(difference < 0.03, f"desktop: the thumbnail ({size}) is the window's screenshot at its size (mean difference {difference:.4f})")

        # A wrong token from the start: the page says so in English and controls nothing.
        commands = log().count("command from")
        driver.get("about:blank")
        driver.get(args.url.split("#")[0] + "#token=" + "0" * 32)
        advice = wait_text(driver, "status", "QR code", 10)
        buttons = driver.find_elements(By.CSS_SELECTOR, "main button:not(#language)")
        for button in buttons:
            driver.execute_script("arguments[0].click()", button)
        time.sleep(0.5)
        report("token" in advice and "booth --control-url" not in advice and all(not b.is_enabled() for b in buttons)
               and log().count("command from") == commands,
               f"desktop: with a wrong token the page says so ({advice!r}) and a tap changes nothing")
    finally:
        driver.quit()


phone_in_chinese()
desktop_in_english()
