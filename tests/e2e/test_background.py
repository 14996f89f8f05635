"""The page let go in the background: after every window stayed hidden for the set time (scaled
as every delay of the app), or at once when the system says memory runs low. Delivery goes on
without it, and the window comes back with the page where the user left it, or where a click
asks."""

import time

import pytest

from harness.memory_monitor import LowMemoryMonitor
from harness.processes import dead, descendants_named
from helpers import (SCALE, answers, click_in_page, close_main_window, main_window_visible,
                     page_addresses, wait_until)
from test_faults import NETWORK, WEB, page_works

RELEASE_MINUTES = 1  # 3 s at the tests' time scale


def set_release_after(profile, minutes):
    folder = profile.config_home / "nurisol"
    folder.mkdir(parents=True, exist_ok=True)
    (folder / "defaults.ini").write_text(f"[nurisol]\nrelease-after={minutes}\n")


def engine_pids(run):
    return {name: descendants_named(run.pid, name) for name in (WEB, NETWORK)}


def released(run):
    return not any(engine_pids(run).values())


@pytest.fixture
def memory(bus):
    monitor = LowMemoryMonitor(bus)
    yield monitor
    monitor.stop()


def start(app, service, xvfb, bus, profile, minutes):
    set_release_after(profile, minutes)
    service.config(autologin=True, remote=True, poll_hold=2)
    # GIO's memory monitor listens on the system bus: here, the test's own.
    run = app.start(scale=SCALE, extra_env={"DBUS_SYSTEM_BUS_ADDRESS": bus,
                                             "GIO_USE_MEMORY_MONITOR": "dbus"})
    wait_until(lambda: answers(service), what="the first answered poll")
    wait_until(lambda: main_window_visible(xvfb), what="the window")
    page_works(service, "before")
    return run


def test_a_hidden_page_is_released_and_delivery_goes_on(app, service, xvfb, bus, profile,
                                                         notifications, launcher):
    run = start(app, service, xvfb, bus, profile, RELEASE_MINUTES)
    before = engine_pids(run)
    assert before[WEB] and before[NETWORK]
    close_main_window(xvfb)
    wait_until(lambda: released(run), timeout=30, what="the page and the engine to go")
    assert all(dead(pid) for pids in before.values() for pid in pids)

    # Delivery without the page: a message, a read mark, a call, the badge.
    service.message(room="work", name="팀장", text="회의 5분 전")
    read = service.message(room="work", name="팀장", text="자료 보냈어요")
    wait_until(lambda: len(notifications.notified()) >= 2, what="the messages' notifications")
    launcher.wait_for(lambda u: u[1].get("count") == 2)
    service.read("work", read)
    notifications.wait_for_call("CloseNotification")
    launcher.wait_for(lambda u: u[1].get("count") == 1)
    service.message(room="family", name="엄마", text="밥 먹었니?")
    shown = wait_until(lambda: [n for n in notifications.notified() if n["body"] == "밥 먹었니?"],
                       what="the family message")
    assert released(run)
    assert [n["body"] for n in notifications.notified()] == [
        "회의 5분 전", "자료 보냈어요", "밥 먹었니?"]

    # A click brings the window back at once and the page in it at the room, logged in.
    notifications.invoke_action(shown[0]["id"])
    wait_until(lambda: main_window_visible(xvfb), what="the window to come back")
    wait_until(lambda: service.site + "/talk/#family" in page_addresses(service),
               what="the page to open the room")
    page_works(service, "after")
    assert run.proc.poll() is None


def test_a_page_that_asks_to_stay_is_kept_until_it_lets_go(app, service, xvfb, bus, profile):
    run = start(app, service, xvfb, bus, profile, RELEASE_MINUTES)
    service.js("window.onbeforeunload = function (e) { e.preventDefault(); e.returnValue = ''; };"
               "document.getElementById('draft').value = '보내지 않은 글'; true")
    click_in_page(xvfb, service, "draft")  # a page the user never touched may not object
    web = engine_pids(run)[WEB]
    close_main_window(xvfb)
    time.sleep(3 * RELEASE_MINUTES * 60 * SCALE)  # three tries
    assert engine_pids(run)[WEB] == web

    # Control: once it lets go, the next try releases it.
    show = app.start(scale=SCALE)
    assert show.wait(30) == 0
    wait_until(lambda: main_window_visible(xvfb), what="the window to come back")
    service.js("window.onbeforeunload = null; true")
    close_main_window(xvfb)
    wait_until(lambda: released(run), timeout=30, what="the page to go")


def test_low_memory_releases_at_once_even_when_the_setting_says_never(
        app, service, xvfb, bus, profile, memory):
    run = start(app, service, xvfb, bus, profile, 0)
    web = engine_pids(run)[WEB]
    close_main_window(xvfb)
    time.sleep(3 * 60 * SCALE)  # three times the tests' shortest delay: nothing goes
    assert engine_pids(run)[WEB] == web

    memory.warn()
    wait_until(lambda: released(run), timeout=30, what="the page to go on low memory")
    show = app.start(scale=SCALE)
    assert show.wait(30) == 0
    wait_until(lambda: main_window_visible(xvfb), what="the window to come back")
    page_works(service, "after")
