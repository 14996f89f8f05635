"""How the page looks and checks spelling: the desktop's light or dark preference, read from
the Settings portal and followed live, and spell checking in Korean and English."""

import json
import subprocess
import sys
import time
from pathlib import Path

import pytest

from helpers import (SCALE, click_in_page, close_main_window, key, main_window_visible,
                     page_origin, visible_windows, wait_until)

PORTAL = Path(__file__).with_name("settings_portal.py")
# The spelling tests run faster still: every window hidden 10 minutes lets the dictionaries go.
SPELLING_SCALE = 0.005
SPELLING_RELEASE = 600 * SPELLING_SCALE
DARK = "matchMedia('(prefers-color-scheme: dark)').matches"


class Portal:
    """The stand-in Settings portal, run on the test's bus."""

    def __init__(self, bus, version, scheme):
        import dbus
        import dbus.bus
        self._dbus = dbus
        self.proc = subprocess.Popen(
            [sys.executable if sys.executable.startswith("/usr/bin/") else "/usr/bin/python3",
             str(PORTAL), "--version", str(version), "--scheme", str(scheme)],
            env={"DBUS_SESSION_BUS_ADDRESS": bus, "PATH": "/usr/bin:/bin"},
            stdout=subprocess.PIPE, text=True, start_new_session=True)
        assert self.proc.stdout.readline().strip() == "READY"
        self.connection = dbus.bus.BusConnection(bus)
        self._control = dbus.Interface(
            self.connection.get_object("org.freedesktop.portal.Desktop",
                                       "/org/freedesktop/portal/desktop"),
            "kr.nurisol.Test.Portal")

    def set_scheme(self, scheme):
        self._control.Set("org.freedesktop.appearance", "color-scheme",
                          self._dbus.UInt32(scheme, variant_level=1))

    def stop(self):
        self.connection.close()
        self.proc.terminate()
        self.proc.wait(10)


@pytest.fixture
def portal(bus):
    started = []

    def start(version=2, scheme=0):
        started.append(Portal(bus, version, scheme))
        return started[-1]
    yield start
    for p in started:
        p.stop()


def start_page(app, service, xvfb, scale=SCALE, **extra_env):
    service.config(autologin=True, remote=True)
    run = app.start(scale=scale, extra_env=extra_env)
    wait_until(lambda: main_window_visible(xvfb), what="the window")
    assert service.js("location.pathname") == "/talk/"
    return run


# Portals before version 2 have only Read, which wraps the value once more.
@pytest.mark.parametrize("version", [2, 1])
def test_the_page_follows_the_desktops_colour_scheme(app, service, xvfb, portal, version):
    desktop = portal(version=version, scheme=1)
    start_page(app, service, xvfb)
    wait_until(lambda: service.js(DARK) is True, what="a dark page")
    for scheme, dark in [(2, False), (1, True), (0, False)]:
        desktop.set_scheme(scheme)
        wait_until(lambda: service.js(DARK) is dark, what=f"colour scheme {scheme}")


def test_without_a_portal_the_page_stays_light(app, service, xvfb):
    run = start_page(app, service, xvfb, NURISOL_TEST_HOOKS=1)
    run.wait_for_stderr(r"^color-scheme light$")
    assert service.js(DARK) is False


def spell_lines(run, start=0):
    return [line for line in run.stderr_lines()[start:] if line.startswith("spell-languages")]


def type_to_load(run, xvfb, start=0):
    """A key in the shown window: the dictionaries load, in the background."""
    key(xvfb, "shift")
    return run.wait_for_stderr(r"^spell-languages ", start=start)


def test_spelling_is_checked_in_korean_and_english(app, service, xvfb):
    run = start_page(app, service, xvfb, SPELLING_SCALE, NURISOL_TEST_HOOKS=1)
    # Reading a page takes no dictionary: none is in memory until the user types.
    assert service.js("document.readyState") == "complete"
    assert spell_lines(run) == []
    # The engine lists only the languages whose dictionaries it could load.
    line = type_to_load(run, xvfb)
    assert line.split(" ", 1)[1].split(",") == ["ko_KR", "en_US"]


def hide_until_released_then_show(app, run, xvfb):
    """Closes the main window until the dictionaries are let go, then launches the app again,
    which shows the window, and types until they are back."""
    start = len(run.stderr_lines())
    close_main_window(xvfb)
    run.wait_for_stderr(r"^spell-languages released$", start=start)
    start = len(run.stderr_lines())
    assert app.start().wait(30) == 0
    wait_until(lambda: main_window_visible(xvfb), what="the window again")
    assert spell_lines(run, start) == []
    assert type_to_load(run, xvfb, start) == "spell-languages ko_KR,en_US"


def test_a_hidden_window_lets_the_dictionaries_go_until_it_shows(app, service, xvfb):
    run = start_page(app, service, xvfb, SPELLING_SCALE, NURISOL_TEST_HOOKS=1)
    assert type_to_load(run, xvfb) == "spell-languages ko_KR,en_US"
    # Shown again before the release is due: nothing is let go.
    start = len(run.stderr_lines())
    close_main_window(xvfb)
    assert app.start().wait(30) == 0
    wait_until(lambda: main_window_visible(xvfb), what="the window again")
    time.sleep(SPELLING_RELEASE + 0.5)
    assert not [l for l in run.stderr_lines()[start:] if l.startswith("spell-languages")]
    hide_until_released_then_show(app, run, xvfb)


EDITOR = """var d = document.createElement('div'); d.contentEditable = 'true'; d.spellcheck = true;
d.style.cssText = 'position:fixed;top:40px;left:20px;font-size:28px;background:#fff;z-index:99999';
d.innerHTML = 'I <span id=en>speling</span> it, <span id=ko>안녕하세여</span> <span id=ok>spelling</span>';
document.body.appendChild(d); d.focus(); 1"""


def right_click(display, service, element):
    """A real right click in the middle of a page element, after a left click there (a right
    click straight after a context menu closed gets no new menu here)."""
    click_in_page(display, service, element, "1", "3")


def context_menu(run, display, service, element, tries=3):
    """The test hook's line for the context menu of a right click on element. Under load a
    click after a menu closed is sometimes lost here: the click is tried again."""
    for attempt in range(tries):
        start = len(run.stderr_lines())
        right_click(display, service, element)
        try:
            return run.wait_for_stderr(r"^context-menu-guesses ", timeout=10, start=start)
        except AssertionError:
            if attempt == tries - 1:
                raise


def test_misspelt_words_get_suggestions_in_the_context_menu(app, service, xvfb):
    """English misspellings too: the Korean dictionary alone would take any Latin word."""
    run = start_page(app, service, xvfb, SPELLING_SCALE, NURISOL_TEST_HOOKS=1)
    type_to_load(run, xvfb)
    # Dictionaries loaded again after a hidden spell must be the same ones.
    hide_until_released_then_show(app, run, xvfb)
    service.js(EDITOR)
    for element, suggested in [("en", True), ("ko", True), ("ok", False)]:
        line = context_menu(run, xvfb, service, element)
        assert (int(line.split()[1]) > 0) is suggested, (element, line)
        wait_until(lambda: len(visible_windows(xvfb, run.pid)) == 2, what="the menu shown")
        subprocess.run(["xdotool", "key", "Escape"], env={"DISPLAY": xvfb}, check=True)
        wait_until(lambda: len(visible_windows(xvfb, run.pid)) == 1, what="the menu to close")


TYPING = """var d = document.createElement('div'); d.id = 'typing'; d.contentEditable = 'true';
d.spellcheck = true; d.style.cssText = 'position:fixed;top:40px;left:20px;width:420px;' +
  'font-size:28px;line-height:56px;background:#fff;color:#000;z-index:99999';
document.body.appendChild(d); d.focus(); 1"""

# [left, top, right, bottom] of the first occurrence of each word in the typed text.
WORD_BOXES = """(function (words) {
  var walk = document.createTreeWalker(document.getElementById('typing'), NodeFilter.SHOW_TEXT);
  var boxes = {}, node;
  while ((node = walk.nextNode())) words.forEach(function (w) {
    var i = node.data.indexOf(w);
    if (i < 0 || boxes[w]) return;
    var r = document.createRange(); r.setStart(node, i); r.setEnd(node, i + w.length);
    var b = r.getBoundingClientRect();
    boxes[w] = [b.left, b.top, b.right, b.bottom].map(Math.round);
  });
  return [boxes, innerHeight];
})(%s)"""


def red_pixels(display, screenshot, box, origin):
    """Strongly red pixels in the lower part of a word's box and just under it, where the
    engine draws its mark for a misspelling (the text is black on white)."""
    left, top, right, bottom = box
    x, y = origin[0] + left, origin[1] + top + (bottom - top) // 2
    width, height = right - left, (bottom - top) // 2 + 8
    raw = subprocess.run(["convert", str(screenshot()), "-crop", f"{width}x{height}+{x}+{y}",
                          "-depth", "8", "rgb:-"], check=True, capture_output=True).stdout
    return sum(1 for i in range(0, len(raw) - 2, 3)
               if raw[i] > 160 and raw[i + 1] < 110 and raw[i + 2] < 110)


def test_misspelt_words_typed_are_marked_in_korean_and_english(app, service, xvfb, screenshot):
    run = start_page(app, service, xvfb, SPELLING_SCALE, NURISOL_TEST_HOOKS=1)
    service.js(TYPING)
    type_to_load(run, xvfb)
    subprocess.run(["xdotool", "type", "--delay", "60", "I speling 안녕하세여 spelling it. "],
                   env={"DISPLAY": xvfb, "LC_ALL": "C.UTF-8"}, check=True)
    words = {"speling": True, "안녕하세여": True, "spelling": False}
    boxes, inner_height = wait_until(
        lambda: (found := service.js(WORD_BOXES % json.dumps(list(words))))[0].keys() == words.keys()
        and found, what="the typed words on the page")
    origin = page_origin(xvfb, inner_height)
    # The marks come as the engine checks each finished word.
    wait_until(lambda: all(red_pixels(xvfb, screenshot, boxes[w], origin) > 5
                           for w, marked in words.items() if marked),
               what="both misspellings marked")
    assert red_pixels(xvfb, screenshot, boxes["spelling"], origin) == 0
