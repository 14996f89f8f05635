"""Keys in the real app: the page sees a key before the menu's shortcut does, quit, close and
hide stay the app's, and find in page (Ctrl+F) counts and steps through matches."""

import re

import pytest

from helpers import (SCALE, activate_action, activate_main_window, key, main_window_visible,
                     read_menubar, wait_until)

# Records every Ctrl key the page gets from now on, and consumes the ones in __block.
KEY_LOG = """window.__keys = []; window.__block = new Set();
if (!window.__keyLog) addEventListener('keydown', window.__keyLog = function (e) {
  if (!e.ctrlKey || e.key === 'Control' || e.key === 'Shift') return;
  __keys.push(e.key);
  if (__block.has(e.key)) e.preventDefault();
}, true); 1"""


@pytest.fixture
def page(app, service, xvfb):
    """The app running with test hooks, logged in, its page taking scripts from the test."""
    service.config(autologin=True, remote=True)
    run = app.start(scale=SCALE, extra_env={"NURISOL_TEST_HOOKS": 1})
    wait_until(lambda: main_window_visible(xvfb), what="the window")
    assert service.js("location.pathname") == "/talk/"
    return run


def stored_zoom(profile):
    settings = profile.config_home / "nurisol" / "defaults.ini"
    found = re.search(r"^zoom=(.*)$", settings.read_text(), re.M) if settings.exists() else None
    return round(float(found[1]), 3) if found else None


def find_labels(run, start):
    return [line.split(" ", 1)[1] for line in run.stderr_lines()[start:]
            if line.startswith("find-label ")]


def test_menu_shows_every_shortcut(page, bus):
    shown = {label: accel for _, items in read_menubar(bus, accels=True) for label, accel in items}
    assert {label: shown[label] for label in
            ["실행 취소", "다시 실행", "모두 선택", "찾기…", "다시 불러오기", "크게", "원래 크기",
             "누리솔 창 보이기", "누리솔 숨기기", "끝내기 (알림도 멈춤)", "창 닫기 (앱은 뒤에서 알림)"]} == {
        "실행 취소": "<Control>z", "다시 실행": "<Control><Shift>z", "모두 선택": "<Control>a",
        "찾기…": "<Control>f", "다시 불러오기": "<Control>r", "크게": "<Control>plus",
        "원래 크기": "<Control>0", "누리솔 창 보이기": "<Control>1", "누리솔 숨기기": "<Control>h",
        "끝내기 (알림도 멈춤)": "<Control>q", "창 닫기 (앱은 뒤에서 알림)": "<Control>w"}


def test_the_page_gets_keys_first_and_can_keep_them(page, service, profile, xvfb, bus):
    service.js(KEY_LOG)
    activate_main_window(xvfb)
    key(xvfb, "ctrl+a", "ctrl+z", "ctrl+1")
    wait_until(lambda: service.js("__keys") == ["a", "z", "1"], what="the page to get the keys")

    # Consumed by the page, Ctrl+plus does not zoom; the Ctrl+minus after it does, so the
    # zoom ends one step below where it was rather than back where it was.
    service.js("__block.add('+'); 1")
    key(xvfb, "ctrl+plus", "ctrl+minus")
    wait_until(lambda: stored_zoom(profile) is not None, what="a zoom to be stored")
    assert stored_zoom(profile) == 0.9
    assert service.js("__keys.slice(3)") == ["+", "-"]

    service.js("__block.clear(); 1")
    key(xvfb, "ctrl+plus")
    wait_until(lambda: stored_zoom(profile) == 1.0, what="Ctrl+plus to zoom once the page lets it")

    # Close window stays the app's, whatever the page wants: it never even sees the key.
    service.js("__block.add('w'); 1")
    key(xvfb, "ctrl+w")
    wait_until(lambda: not main_window_visible(xvfb), what="Ctrl+W to hide the window")
    activate_action(bus, "show-main")
    wait_until(lambda: main_window_visible(xvfb), what="the window back")
    assert "w" not in service.js("__keys")


def test_find_in_page_counts_and_steps_through_matches(page, service, xvfb):
    service.js("var d = document.createElement('p'); d.id = 'haystack';"
               "d.textContent = 'zebrafind 누리 ZebraFind 솔 zebrafind. zebrafind zebrafinds';"
               "document.body.appendChild(d); 1")
    activate_main_window(xvfb)
    key(xvfb, "ctrl+f")
    start = len(page.stderr_lines())
    key(xvfb, "z", "e", "b", "r", "a", "f", "i", "n", "d")
    page.wait_for_stderr(r"^find-count 5$", start=start)  # case-insensitive, words inside too
    page.wait_for_stderr(r"^find-label 1/5$", start=start)

    steps = [(["Return"], "2/5"), (["shift+Return"], "1/5"), (["shift+Return"], "5/5"),
             (["ctrl+g"], "1/5"), (["ctrl+g", "ctrl+g"], "3/5"), (["ctrl+shift+g"], "2/5")]
    for keys, label in steps:
        start = len(page.stderr_lines())
        key(xvfb, *keys)
        labels = wait_until(lambda: len(find_labels(page, start)) >= len(keys) and
                            find_labels(page, start), what=f"the label after {keys}")
        assert labels[len(keys) - 1:] == [label], (keys, labels)

    start = len(page.stderr_lines())
    key(xvfb, "BackSpace", "BackSpace", "BackSpace", "BackSpace", "x", "y")
    page.wait_for_stderr(r"^find-label 없음$", start=start)

    start = len(page.stderr_lines())
    key(xvfb, "Escape")
    page.wait_for_stderr(r"^find-closed$", start=start)
    # Closed, the bar no longer takes Ctrl+G: the key goes on to the page.
    service.js(KEY_LOG)
    key(xvfb, "ctrl+g")
    wait_until(lambda: service.js("__keys") == ["g"], what="the page to get Ctrl+G")
