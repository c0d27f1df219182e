"""The wait both page tests use: a condition polled until it holds or the time is up."""
from selenium.common.exceptions import TimeoutException, WebDriverException
from selenium.webdriver.support.ui import WebDriverWait

# A wait's deadline bounds a fault, never the machine's speed: however short the caller's, a wait
# lasts this long at least before it gives up (and returns as soon as what it waits for came).
AT_LEAST_SECONDS = 30


def wait_true(driver, seconds, condition, poll=0.05):
    """Waits until `condition` (the driver in, a truth out) holds; whether it did within `seconds`
    (AT_LEAST_SECONDS at least)."""
    def holds(d):
        try:
            return condition(d)
        except WebDriverException:
            return False  # an element the page drew again while it was read: read it again
    try:
        WebDriverWait(driver, max(seconds, AT_LEAST_SECONDS), poll_frequency=poll).until(holds)
        return True
    except TimeoutException:
        return False
