"""The tray item over StatusNotifierItem, as a panel sees it through a stand-in watcher: it
registers, follows the unread count and ringing calls, brings the window back and quits the
app from its menu; its menu answers odd requests once and refuses oversized ones."""

import time

from gi.repository import GLib

from helpers import SCALE, answers, close_main_window, main_window_visible, wait_until

SHOW = "누리솔 창 보이기"
QUIT = "끝내기 (알림도 멈춤)"
MUTE = "알림 끄기"  # the app's own entry, a submenu
PLAIN_MENU = [(SHOW, True), ("-", False), (MUTE, True), ("-", False), (QUIT, True)]


def start_logged_in(app, service, xvfb):
    service.config(autologin=True, poll_hold=2)
    run = app.start(scale=SCALE)
    wait_until(lambda: answers(service), what="the first answered poll")
    wait_until(lambda: main_window_visible(xvfb), what="the window")
    return run


def app_bus_name(watcher):
    from gi.repository import Gio, GLib
    reply = watcher.connection.call_sync(
        "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner",
        GLib.Variant("(s)", ("kr.nurisol.Desktop",)), None, Gio.DBusCallFlags.NONE, 10000, None)
    return reply.unpack()[0]


def complaints(run):
    """GLib criticals, and anything said about the tray: a desktop without one is no error."""
    return [line for line in run.stderr().splitlines()
            if "CRITICAL" in line or "StatusNotifier" in line or "dbusmenu" in line]


def test_the_item_shows_unread_messages_brings_the_window_back_and_quits(
        app, service, notifications, launcher, tray_watcher, xvfb):
    watcher = tray_watcher()
    run = start_logged_in(app, service, xvfb)
    item = watcher.wait_for_item()
    assert item.bus_name == app_bus_name(watcher)
    assert {p: item.get(p) for p in ("Category", "Id", "Title", "Status", "IconName",
                                     "ItemIsMenu")} == {
        "Category": "Communications", "Id": "kr.nurisol.Desktop", "Title": "누리솔",
        "Status": "Active", "IconName": "kr.nurisol.Desktop", "ItemIsMenu": False}
    pixmaps = item.get("IconPixmap")
    assert [(w, h) for w, h, _ in pixmaps] == [(16, 16), (22, 22), (32, 32), (48, 48)]
    for width, height, argb in pixmaps:
        assert len(argb) == width * height * 4
        assert any(argb[0::4]), "the icon is drawn, not left transparent"
    assert item.get("ToolTip")[2:] == ("누리솔", "")
    assert item.labels() == PLAIN_MENU
    assert item.layout(depth=0)[1] == [], "depth 0: the root alone"
    show = item.menu_id(SHOW)
    # What panels call besides GetLayout and Event (99 is no item of ours).
    for method, signature, args, answer in [
            ("AboutToShow", "i", (0,), (False,)),
            ("AboutToShowGroup", "ai", ([0, show],), ([], [])),
            ("GetProperty", "is", (show, "label"), (SHOW,)),
            ("GetGroupProperties", "aias", ([show, 99], ["label"]), ([(show, {"label": SHOW})],)),
            ("EventGroup", "a(isvu)", ([(99, "clicked", GLib.Variant("i", 0), 0)],), ([99],))]:
        assert item.menu_call(method, signature, *args) == answer, method

    close_main_window(xvfb)
    for text in ("하나", "둘", "셋"):
        service.message(room="family", name="엄마", text=text)
    launcher.wait_for(lambda u: u.props.get("count") == 3)
    watcher.wait_for_signal("NewStatus", lambda s: s.args == ("NeedsAttention",))
    assert item.get("Status") == "NeedsAttention"
    wait_until(lambda: item.get("ToolTip")[3] == "읽지 않은 메시지 3개", what="the tooltip")
    assert item.labels() == [(SHOW, True), ("읽지 않은 메시지 3개", False), ("-", False),
                             (MUTE, True), ("-", False), (QUIT, True)]
    assert watcher.signals("LayoutUpdated"), "hosts are told to read the menu again"

    # The count is only shown: choosing it does nothing.
    item.click("읽지 않은 메시지 3개")
    time.sleep(0.5)
    assert not main_window_visible(xvfb)

    item.call("Activate", "ii", 0, 0)
    wait_until(lambda: main_window_visible(xvfb), what="Activate to bring the window back")
    launcher.wait_for(lambda u: u.props.get("count-visible") is False)
    watcher.wait_for_signal("NewStatus", lambda s: s.args == ("Active",))
    assert item.get("ToolTip")[3] == ""
    assert item.labels() == PLAIN_MENU

    close_main_window(xvfb)
    item.click(SHOW)
    wait_until(lambda: main_window_visible(xvfb), what="the menu to bring the window back")

    item.click(QUIT)
    assert run.wait(15) == 0
    assert complaints(run) == []


def test_a_ringing_call_asks_for_attention_until_the_app_is_activated(
        app, service, notifications, launcher, tray_watcher, xvfb):
    watcher = tray_watcher()
    run = start_logged_in(app, service, xvfb)
    item = watcher.wait_for_item()
    close_main_window(xvfb)

    service.call(kind="voice", cname="엄마", room="family")
    launcher.wait_for(lambda u: u.props.get("urgent") is True)
    wait_until(lambda: item.get("Status") == "NeedsAttention", what="the item to ask")
    assert item.get("ToolTip")[3] == "", "no message is unread: only the call asks"

    item.call("Activate", "ii", 0, 0)
    wait_until(lambda: main_window_visible(xvfb), what="the window")
    launcher.wait_for(lambda u: u.props.get("urgent") is False)
    wait_until(lambda: item.get("Status") == "Active", what="the request to be answered")
    assert run.proc.poll() is None


def test_a_tray_that_starts_later_gets_the_item(app, service, tray_watcher, xvfb):
    run = app.start(scale=SCALE)
    wait_until(lambda: main_window_visible(xvfb), what="the window")
    time.sleep(0.5)  # running with no tray at all for a moment

    first = tray_watcher()
    item = first.wait_for_item()
    assert item.bus_name == app_bus_name(first)
    assert item.get("Id") == "kr.nurisol.Desktop"
    first.stop()  # the panel restarts

    second = tray_watcher()
    assert second.wait_for_item().bus_name == item.bus_name
    assert len(first.registrations()) == 1
    assert run.proc.poll() is None
    assert complaints(run) == []


LIMITS_EXCEEDED = "org.freedesktop.DBus.Error.LimitsExceeded"


def remote_error(item, method, signature, *args):
    """The D-Bus error name a menu call is refused with; None when it is answered."""
    from gi.repository import Gio
    try:
        item.menu_call(method, signature, *args)
    except GLib.Error as error:
        return Gio.DBusError.get_remote_error(error)
    return None


def test_the_menu_answers_odd_requests_once_and_refuses_oversized_ones(
        app, service, tray_watcher, xvfb):
    watcher = tray_watcher()
    run = app.start(scale=SCALE)
    wait_until(lambda: main_window_visible(xvfb), what="the window")
    item = watcher.wait_for_item()
    # Positive control: a plain request answers the menu's entries.
    assert item.labels() == PLAIN_MENU
    everything = item.layout()
    show = item.menu_id(SHOW)

    # The lowest depth there is still means every level.
    assert item.layout(depth=-2147483648) == everything
    # Repeated and unknown ids: each known one answered once, in the order first asked.
    assert item.menu_call("GetGroupProperties", "aias", [show, 99, show, 0, -1, show],
                          ["label"]) == ([(show, {"label": SHOW}), (0, {})],)
    assert item.menu_call("GetGroupProperties", "aias", [show] * 1000, ["label"]) == (
        [(show, {"label": SHOW})],)

    names = [f"name{i}" for i in range(101)]
    click_quit = (item.menu_id(QUIT), "clicked", GLib.Variant("i", 0), 0)
    for method, signature, args in [
            ("GetGroupProperties", "aias", ([show] * 200_000, ["label"])),
            ("GetGroupProperties", "aias", ([show] * 1001, [])),
            ("GetGroupProperties", "aias", ([show], names)),
            ("GetLayout", "iias", (0, -1, names)),
            ("EventGroup", "a(isvu)", ([click_quit] * 1001,))]:
        assert remote_error(item, method, signature, *args) == LIMITS_EXCEEDED, method

    # Refused means not acted on: the 1001 clicks on quit did nothing.
    assert item.layout() == everything
    assert run.proc.poll() is None
    assert complaints(run) == []
