"""What a screen reader finds in the app. at-spi2-core's accessibility bus runs on the test's own
session bus, the app starts with accessibility on, as on any desktop, and its tree is read over
AT-SPI with pyatspi (atspi_tree.py): every control of the app's own has a Korean name that says
what it does, never a toolkit class name, and where GTK can bridge the web process's tree the
chat page is in the window's tree too."""

import json
import os
import re
import shutil
import signal
import subprocess
import tempfile
from pathlib import Path

import pytest

from harness import HarnessError
from harness.processes import PYTHON
from helpers import SCALE, activate_main_window, key, main_window_visible, wait_until

TREE_READER = Path(__file__).with_name("atspi_tree.py")
BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"

# What GTK 4.8 calls a widget nobody named: its type ("GtkSearchEntry", "WebKitWebView").
CLASS_NAME = re.compile(r"^(Gtk|Gdk|WebKit|Adw)[A-Z]\w*$")
# The roles a screen reader announces by name when they take the focus. at-spi2-core 2.56
# (Debian 13) calls a push button "button".
BUTTONS = {"push button", "button"}
ENTRIES = {"entry", "text"}
CONTROLS = BUTTONS | ENTRIES | {"toggle button", "check box", "radio button", "password text",
                                "menu item", "check menu item", "radio menu item", "combo box"}
WEB_VIEW = "대화 화면"  # the main window's web view, as the app names it
POPUP_VIEW = "팝업 화면"  # a popup window's
# GTK takes the web process's tree into the web view's from 4.14 on.
BRIDGING_GTK = (4, 14)


def a11y_bus_address(bus):
    import dbus
    try:
        connection = dbus.bus.BusConnection(bus)
        try:
            return str(connection.call_blocking("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus",
                                                "GetAddress", "", ()))
        finally:
            connection.close()
    except dbus.exceptions.DBusException:
        return None


@pytest.fixture
def a11y_bus(bus):
    """at-spi2-core's bus launcher on the test's session bus, as a desktop session starts it:
    it owns org.a11y.Bus there and runs the accessibility bus, where the registry starts on
    demand. Started without DISPLAY, so it leaves no bus address on the shared X screen for
    later tests to find."""
    runtime = Path(tempfile.mkdtemp(prefix="nurisol-a11y-"))
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "DBUS_SESSION_BUS_ADDRESS": bus,
           "XDG_RUNTIME_DIR": str(runtime), "HOME": str(runtime), "GSETTINGS_BACKEND": "memory"}
    launcher = subprocess.Popen([BUS_LAUNCHER, "--launch-immediately"], env=env,
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        yield wait_until(lambda: a11y_bus_address(bus), what="the accessibility bus")
    finally:
        # The accessibility bus and the registry are in the launcher's process group.
        try:
            os.killpg(launcher.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        launcher.wait(10)
        shutil.rmtree(runtime, ignore_errors=True)


@pytest.fixture
def page(app, service, xvfb, a11y_bus):
    """The app logged in, its page taking scripts from the test, with accessibility on: the
    variable the other tests keep GTK off their private buses with is left out."""
    service.config(autologin=True, remote=True)
    run = app.start(scale=SCALE, extra_env={"NURISOL_TEST_HOOKS": 1, "GTK_A11Y": None})
    wait_until(lambda: main_window_visible(xvfb), what="the window")
    assert service.js("location.pathname") == "/talk/"
    return run


def read_tree(bus, pid):
    """The app's tree as a screen reader reads it, or None while the app is not on the bus."""
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "DBUS_SESSION_BUS_ADDRESS": bus,
           "LANG": "C.UTF-8"}
    run = subprocess.run([PYTHON, str(TREE_READER), str(pid)], env=env, capture_output=True,
                         text=True, timeout=60)
    if run.returncode == 3:
        return None
    assert run.returncode == 0, run.stderr
    return json.loads(run.stdout)


def tree_when(run, bus, holds, what, timeout=15):
    """The app's tree once holds(tree) is true of it."""
    def ready():
        tree = read_tree(bus, run.proc.pid)
        return tree if tree and holds(tree) else None
    return wait_until(ready, timeout=timeout, what=what)


def nodes(node, skip=()):
    """The node and everything below it, less the subtrees of the nodes in skip."""
    yield node
    for child in node["children"]:
        if not any(child is s for s in skip):
            yield from nodes(child, skip)


def find(tree, roles=None, name=None):
    return [n for n in nodes(tree) if (roles is None or n["role"] in roles)
            and (name is None or n["name"] == name)]


def shown(tree):
    """The tree as text, for failure messages."""
    def lines(node, depth):
        text = f" {node['text']!r}" if node.get("text") else ""
        error = f" (no answer: {node['error']})" if "error" in node else ""
        yield f"{'  ' * depth}{node['role']} {node['name']!r}{text}{error}"
        for child in node["children"]:
            yield from lines(child, depth + 1)
    return "\n".join(lines(tree, 0))


def own_parts(tree):
    """The app's own widgets: every node its process serves, those inside a web view included
    (a text field there, of the engine's, is one a screen reader meets), less the page, which a
    web process serves and the page has to name."""
    assert tree["own"], "a part of the app's own window is the app's: the reader must tell"
    return list(nodes(tree, skip=[n for n in nodes(tree) if not n["own"]]))


def badly_named(tree, roles=None):
    """Widgets of the app's own called by a class name, controls with no name at all, and
    widgets that did not answer."""
    return [(n["role"], n["name"], n.get("error")) for n in own_parts(tree)
            if "error" in n or (roles is None or n["role"] in roles) and
            (CLASS_NAME.match(n["name"]) or (n["role"] in CONTROLS and not n["name"].strip()))]


def main_window_tree(run, bus):
    """The app's tree once its main window and menu bar are in it: the positive control that
    the tree was read at all, before anything is said to be missing from it."""
    return tree_when(run, bus, lambda t: find(t, {"frame"}, "누리솔") and find(t, {"menu bar"}),
                     "the main window in the accessible tree", timeout=30)


def test_every_control_says_what_it_does(page, service, bus, xvfb):
    tree = main_window_tree(page, bus)
    bar = find(tree, {"menu bar"})[0]
    assert bar["name"] == "메뉴 모음"
    assert [n["name"] for n in bar["children"] if n["role"] == "menu item"] == [
        "누리솔", "편집", "보기", "창"]
    assert find(tree, name=WEB_VIEW)
    assert not badly_named(tree), shown(tree)

    # The find bar, opened with the keys: its controls by their names, the focus in its entry.
    service.js("var d = document.createElement('p'); d.textContent = 'zebra 누리 zebra 솔 Zebra';"
               "document.body.appendChild(d); 1")
    activate_main_window(xvfb)
    key(xvfb, "ctrl+f")

    def focus_in_find_field(tree):
        return any("focused" in n["states"] for n in find(tree, ENTRIES, "찾을 말"))
    tree = tree_when(page, bus, focus_in_find_field, "the focus in 찾을 말")
    for name in ("이전 찾기", "다음 찾기", "찾기 닫기"):
        assert len(find(tree, BUTTONS, name)) == 1, (name, shown(tree))
    assert not badly_named(tree), shown(tree)

    # The count is spoken in words, and follows the steps through the matches.
    key(xvfb, "z", "e", "b", "r", "a")
    tree_when(page, bus, lambda t: find(t, {"label"}, "3개 중 1번째"), "the count 3개 중 1번째")
    key(xvfb, "Return")
    tree_when(page, bus, lambda t: find(t, {"label"}, "3개 중 2번째"), "the count 3개 중 2번째")
    key(xvfb, "Escape")

    # A menu of the bar, open: it and every entry in it go by what they show.
    key(xvfb, "F10")
    tree = tree_when(page, bus, lambda t: find(t, {"menu"}, "누리솔"), "the first menu open")
    menu = find(tree, {"menu"}, "누리솔")[0]
    entries = {n["name"] for n in find(menu, {"menu item", "check menu item"})}
    assert {"업데이트 확인…", "로그인할 때 저절로 켜기", "끝내기 (알림도 멈춤)"} <= entries, shown(menu)
    # Inside an open menu GTK 4.8 calls its own scroll bars and icons by their types: only
    # what a user reaches there is the app's to name. While the find bar slides shut GTK 4.18
    # can answer '' for a button it is taking down, so the tree is judged once it settles; a
    # name that stays missing still fails, with the last tree read.
    menu_roles = CONTROLS | {"menu", "menu bar"}
    try:
        tree = tree_when(page, bus, lambda t: find(t, {"menu"}, "누리솔")
                         and not badly_named(t, roles=menu_roles), "every control named", timeout=5)
    except HarnessError:
        tree = read_tree(bus, page.proc.pid)
    assert not badly_named(tree, roles=menu_roles), shown(tree)
    key(xvfb, "Escape", "Escape")


def test_windows_the_page_opens_say_what_they_are(page, service, bus, xvfb):
    job = service.js_start("prompt('별명은 무엇인가요?', '길동')")
    tree = tree_when(page, bus, lambda t: find(t, {"dialog"}), "the dialog in the accessible tree")
    dialog = find(tree, {"dialog"})[0]
    assert dialog["name"] == "별명은 무엇인가요?"
    fields = find(dialog, ENTRIES)
    assert [(n["name"], n.get("text")) for n in fields] == [("답할 말", "길동")]
    assert "focused" in fields[0]["states"]
    # Each button by its label, once (GTK 4.8 alone says "확인 확인").
    assert sorted(n["name"] for n in find(dialog, BUTTONS)) == ["취소", "확인"]
    assert not badly_named(dialog), shown(dialog)
    key(xvfb, "Escape")
    assert service.js_wait(job) is None  # cancelled: the page's own prompt it was

    # A popup has no controls of its own: its frame goes by the page's title, its web view by
    # what it is.
    service.js("window.open('/member/login.php'); 1")
    tree = tree_when(page, bus, lambda t: find(t, {"frame"}, "로그인"),
                     "the popup in the accessible tree")
    popup = find(tree, {"frame"}, "로그인")[0]
    assert find(popup, name=POPUP_VIEW), shown(popup)
    assert not badly_named(popup), shown(popup)


def test_the_page_is_in_the_tree_where_gtk_can_bridge_it(page, service, bus):
    service.js("var f = document.createElement('input'); f.setAttribute('aria-label', '보낼 말');"
               "document.body.appendChild(f); 1")
    tree = main_window_tree(page, bus)
    assert tree["toolkit"] == "GTK", tree["toolkit"]
    if tuple(int(part) for part in tree["version"].split(".")[:2]) < BRIDGING_GTK:
        pytest.skip(f"GTK {tree['version']} cannot bridge the web process's accessible tree "
                    f"(GTK 4.14 and later can): to a screen reader {WEB_VIEW} is empty")

    def page_inside_the_view(tree):
        inside = [n for view in find(tree, name=WEB_VIEW) for n in nodes(view)]
        greeting = [n for n in inside if "반가워요" in n["name"] + n.get("text", "")]
        field = [n for n in inside if n["role"] in ENTRIES and n["name"] == "보낼 말"]
        return greeting and field
    tree = tree_when(page, bus, page_inside_the_view,
                     "the page's text and field in the window's tree", timeout=30)
    # The page is the web process's to serve, no part of the app's own.
    field = [n for view in find(tree, name=WEB_VIEW) for n in nodes(view) if n["name"] == "보낼 말"]
    assert not field[0]["own"], shown(tree)
