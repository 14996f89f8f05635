"""Faults of the engine under the real app: WebKit's network process and web process killed with
SIGKILL, as the kernel's out-of-memory killer ends them, while the window is shown and while it
is hidden. After each, delivery goes on (every message the service sent is notified, once), a
script of the page reaches the service again, and the app lives."""

import os
import signal
import time

import pytest

from harness.processes import dead, descendants_named
from helpers import SCALE, answers, close_main_window, main_window_visible, wait_until

NETWORK = "WebKitNetworkPr"  # the kernel keeps 15 characters of a process's name
WEB = "WebKitWebProces"


def kill_helper(run, name):
    """SIGKILLs the app's one helper of that name (a page being replaced has two web processes
    for a moment); returns its pid once it is really gone."""
    pids = wait_until(lambda: len(found := descendants_named(run.pid, name)) == 1 and found,
                      what=f"the app's one {name}")
    os.kill(pids[0], signal.SIGKILL)
    wait_until(lambda: dead(pids[0]), what=f"{name} {pids[0]} to die")  # positive control
    return pids[0]


def page_works(service, what, timeout=30):
    """A script of the page reaches the service and answers. A page that is being replaced may
    take a script and never answer: another is queued every few seconds until one does."""
    code = (f"fetch('/talk/api.php?a=where&href=' + encodeURIComponent('{what}'))"
            ".then(function (r) { return r.ok; })")
    deadline = time.monotonic() + timeout
    while True:
        job = service.js_start(code)
        try:
            assert service.js_wait(job, min(5, max(deadline - time.monotonic(), 0.1))) is True
            return
        except AssertionError:
            if time.monotonic() > deadline:
                raise AssertionError(f"no script of the page reached the service: {what}")


def show_again(app, xvfb):
    """A second launch, as the desktop's entry does it, brings the window back."""
    assert app.start(scale=SCALE).wait(30) == 0
    wait_until(lambda: main_window_visible(xvfb), what="the window to come back")


def deliver(service, notifications, texts):
    """Posts messages while the window is hidden; each must be notified exactly once."""
    before = len(notifications.notified())
    for text in texts:
        service.message(room="family", name="엄마", text=text)
    wait_until(lambda: len(notifications.notified()) >= before + len(texts),
               timeout=30, what=f"notifications of {texts}")
    time.sleep(1)  # a doubled notification would come within a pass
    assert [n["body"] for n in notifications.notified()[before:]] == texts


@pytest.fixture
def running(app, service, notifications, xvfb):
    """The app logged in, its page taking scripts, its first poll answered, window in front."""
    service.config(autologin=True, remote=True, poll_hold=2)
    run = app.start(scale=SCALE)
    wait_until(lambda: answers(service), what="the first answered poll")
    wait_until(lambda: main_window_visible(xvfb), what="the window")
    page_works(service, "before")
    return run


FAULTS = [
    pytest.param([NETWORK], "hidden", id="network-hidden"),
    pytest.param([NETWORK], "shown", id="network-shown"),
    pytest.param([WEB], "shown", id="web-shown"),
    pytest.param([WEB], "hidden", id="web-hidden"),
    pytest.param([NETWORK, WEB], "hidden", id="network-then-web-hidden"),
    pytest.param([NETWORK, WEB], "shown", id="network-then-web-shown"),
]


@pytest.mark.parametrize("faults, window", FAULTS)
def test_the_app_lives_and_recovers(running, app, service, notifications, xvfb, faults, window):
    if window == "hidden":
        close_main_window(xvfb)
    killed = [kill_helper(running, name) for name in faults]

    if window == "hidden":
        deliver(service, notifications, ["숨었을 때 하나", "숨었을 때 둘"])
        show_again(app, xvfb)
    page_works(service, "after " + " ".join(faults))
    close_main_window(xvfb)
    deliver(service, notifications, ["다시 숨은 뒤"])

    assert running.proc.poll() is None
    # The engine runs again, on processes of its own making.
    for name in faults:
        assert not set(descendants_named(running.pid, name)) & set(killed), name


def test_a_quiet_page_does_not_log_delivery_out(running, app, service, notifications, xvfb):
    """With the page frozen no request of the page starts a new network process: delivery's own
    cookie read must not take the engine's empty answer for a logout."""
    close_main_window(xvfb)
    web = descendants_named(running.pid, WEB)
    assert len(web) == 1
    os.kill(web[0], signal.SIGSTOP)
    try:
        kill_helper(running, NETWORK)
        # The poll under way went out with the cookie before the kill: the next one counts.
        answered = len(answers(service))
        wait_until(lambda: len(answers(service)) > answered, what="the poll under way to end")
        deliver(service, notifications, ["조용한 페이지"])
    finally:
        os.kill(web[0], signal.SIGCONT)
    show_again(app, xvfb)
    page_works(service, "after the quiet page")
    assert running.proc.poll() is None
