"""The wait both page tests use: a condition polled until it holds or the time is up."""
from selenium.common.exceptions import TimeoutException, WebDriverException
from selenium.webdriver.support.ui import WebDriverWait


def wait_true(driver, seconds, condition, poll=0.05):
    """Waits until `condition` (the driver in, a truth out) holds; whether it did within `seconds`."""
    def holds(d):
        try:
            return condition(d)
        except WebDriverException:
            return False  # an element the page drew again while it was read: read it again
    try:
        WebDriverWait(driver, seconds, poll_frequency=poll).until(holds)
        return True
    except TimeoutException:
        return False
