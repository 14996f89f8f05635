"""Checks of the app's keys, shared by the X11 tests (test_keys.py) and the Wayland ones
(test_wayland.py): the same keys must do the same on either. A screen is helpers.X11Screen or
weston_desk.WaylandScreen: key(*combos), main_window_visible(), focus_main_window()."""

import re

from helpers import activate_action, wait_until

# Records every Ctrl key the page gets from now on, and consumes the ones in __block.
KEY_LOG = """window.__keys = []; window.__block = new Set();
if (!window.__keyLog) addEventListener('keydown', window.__keyLog = function (e) {
  if (!e.ctrlKey || e.key === 'Control' || e.key === 'Shift') return;
  __keys.push(e.key);
  if (__block.has(e.key)) e.preventDefault();
}, true); 1"""


def stored_zoom(profile):
    settings = profile.config_home / "nurisol" / "defaults.ini"
    found = re.search(r"^zoom=(.*)$", settings.read_text(), re.M) if settings.exists() else None
    return round(float(found[1]), 3) if found else None


def find_labels(run, start):
    return [line.split(" ", 1)[1] for line in run.stderr_lines()[start:]
            if line.startswith("find-label ")]


def check_the_page_gets_keys_first_and_can_keep_them(screen, service, profile, bus):
    service.js(KEY_LOG)
    screen.focus_main_window()
    screen.key("ctrl+a", "ctrl+z", "ctrl+1")
    wait_until(lambda: service.js("__keys") == ["a", "z", "1"], what="the page to get the keys")

    # Consumed by the page, Ctrl+plus does not zoom; the Ctrl+minus after it does, so the
    # zoom ends one step below where it was rather than back where it was.
    service.js("__block.add('+'); 1")
    screen.key("ctrl+plus", "ctrl+minus")
    wait_until(lambda: stored_zoom(profile) is not None, what="a zoom to be stored")
    assert stored_zoom(profile) == 0.9
    assert service.js("__keys.slice(3)") == ["+", "-"]

    service.js("__block.clear(); 1")
    screen.key("ctrl+plus")
    wait_until(lambda: stored_zoom(profile) == 1.0, what="Ctrl+plus to zoom once the page lets it")

    # Close window stays the app's, whatever the page wants: it never even sees the key.
    service.js("__block.add('w'); 1")
    screen.key("ctrl+w")
    wait_until(lambda: not screen.main_window_visible(), what="Ctrl+W to hide the window")
    activate_action(bus, "show-main")
    wait_until(screen.main_window_visible, what="the window back")
    assert "w" not in service.js("__keys")


def check_find_in_page_counts_and_steps_through_matches(screen, run, service):
    """run: the app's run, started with NURISOL_TEST_HOOKS=1 (the find bar's label)."""
    service.js("var d = document.createElement('p'); d.id = 'haystack';"
               "d.textContent = 'zebrafind 누리 ZebraFind 솔 zebrafind. zebrafind zebrafinds';"
               "document.body.appendChild(d); 1")
    screen.focus_main_window()
    start = len(run.stderr_lines())
    # The page sees Ctrl+F first: the bar opens once the page has let the key go, and takes
    # what is typed once it is on screen.
    screen.key("ctrl+f")
    run.wait_for_stderr(r"^find-shown$", start=start)
    start = len(run.stderr_lines())
    screen.key("z", "e", "b", "r", "a", "f", "i", "n", "d")
    run.wait_for_stderr(r"^find-count 5$", start=start)  # case-insensitive, words inside too
    run.wait_for_stderr(r"^find-label 1/5$", start=start)

    steps = [(["Return"], "2/5"), (["shift+Return"], "1/5"), (["shift+Return"], "5/5"),
             (["ctrl+g"], "1/5"), (["ctrl+g", "ctrl+g"], "3/5"), (["ctrl+shift+g"], "2/5")]
    for keys, label in steps:
        start = len(run.stderr_lines())
        screen.key(*keys)
        labels = wait_until(lambda: len(find_labels(run, start)) >= len(keys) and
                            find_labels(run, start), what=f"the label after {keys}")
        assert labels[len(keys) - 1:] == [label], (keys, labels)

    start = len(run.stderr_lines())
    screen.key("BackSpace", "BackSpace", "BackSpace", "BackSpace", "x", "y")
    run.wait_for_stderr(r"^find-label 없음$", start=start)

    start = len(run.stderr_lines())
    screen.key("Escape")
    run.wait_for_stderr(r"^find-closed$", start=start)
    # Closed, the bar no longer takes Ctrl+G: the key goes on to the page.
    service.js(KEY_LOG)
    screen.key("ctrl+g")
    wait_until(lambda: service.js("__keys") == ["g"], what="the page to get Ctrl+G")
