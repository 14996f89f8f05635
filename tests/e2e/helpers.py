"""Helpers shared by the end-to-end tests: waiting, and looking at the app's windows and at
what the stand-in service saw."""

import subprocess
import time
from urllib.parse import quote, unquote

# Shared with the benchmarks (tests/harness); the tests take them from here.
from harness import wait_until  # noqa: F401
from harness.app import action_state, activate_action  # noqa: F401
from harness.desktop import close_main_window, main_window_visible  # noqa: F401

# The app's fixed delays, shortened: 8 s -> 0.4 s, the 30 s login pause -> 1.5 s, 55 s -> 2.75 s.
SCALE = 0.05


def answers(service):
    return [e for e in service.state()["events"] if e["kind"] == "answer" and e["status"] == 200]


def page_addresses(service):
    return [unquote(r["query"].split("href=", 1)[1]) for r in service.state()["requests"]
            if "a=where" in r.get("query", "")]


def ran(service):
    """(label, scheme) of every foreign document whose script ran and said so (see `tell`), in
    order."""
    return [tuple(a.split(":")[1:3]) for a in page_addresses(service) if a.startswith("ran:")]


def ran_labels(service):
    return {label for label, _ in ran(service)}


def tell(service, label):
    """Script text (without single quotes) by which a foreign document tells the stand-in that
    it ran; `ran(service)` lists who did."""
    return ("fetch(\"%s/talk/api.php?a=where&href=ran:%s:\" + location.protocol);"
            % (service.site, label))


def foreign_origin(service):
    """Another site: the stand-in's second HTTPS listener, an origin of its own."""
    return f"https://localhost:{service.state()['foreign']['port']}"


def foreign_paths(service):
    return [r["path"] for r in service.state()["foreign"]["requests"]]


def foreign_frame(service, code, frame_id="foreign"):
    """Embeds, at the top of the chat page, a frame of another site that runs `code` as that
    site's own script. It is large enough for a real click to land in it."""
    src = foreign_origin(service) + "/hostile?run=" + quote(code)
    service.js("var f = document.createElement('iframe'); f.id = %r; f.style.width = '400px';"
               " f.style.height = '200px'; f.src = %r; document.body.prepend(f); 1"
               % (frame_id, src))


def window_tree(display, tries=5):
    """xwininfo's tree of all windows. A window that vanishes while xwininfo walks the tree
    makes it fail (BadWindow): such a walk is simply tried again."""
    for _ in range(tries):
        run = subprocess.run(["xwininfo", "-root", "-tree", "-display", display],
                             capture_output=True, text=True)
        if run.returncode == 0:
            return run.stdout
        time.sleep(0.05)
    raise AssertionError(f"xwininfo failed {tries} times: {run.stderr.strip()}")


def windows_titled(display, title):
    """Sizes (width, height) of the mapped X windows with that title. GDK's 1x1 client
    leader window carries the title too and is left out."""
    tree = window_tree(display)
    sizes = []
    for line in tree.splitlines():
        if f'"{title}"' in line:
            size = line.split(")")[-1].split()[0]  # e.g. 460x780+0+0
            width, height = map(int, size.split("+")[0].split("x"))
            if (width, height) != (1, 1):
                sizes.append((width, height))
    return sizes


def read_menubar(bus_address, app_path="/kr/nurisol/Desktop/menus/menubar", accels=False):
    """The app's exported menu bar as [(label, [item labels])], read over org.gtk.Menus;
    with accels=True each item is (label, the shortcut shown beside it or None)."""
    import dbus
    import dbus.bus
    connection = dbus.bus.BusConnection(bus_address)
    try:
        owner = connection.get_name_owner("kr.nurisol.Desktop")
        menus = dbus.Interface(connection.get_object(owner, app_path), "org.gtk.Menus")
        groups = {}
        wanted, seen = [0], set()
        while wanted:
            batch = [g for g in wanted if g not in seen]
            wanted = []
            if not batch:
                break
            seen.update(batch)
            for group, menu, items in menus.Start(dbus.Array(batch, signature="u")):
                groups[(int(group), int(menu))] = items
                for item in items:
                    for link in (":submenu", ":section"):
                        if link in item:
                            wanted.append(int(item[link][0]))
        menus.End(dbus.Array(sorted(seen), signature="u"))
    finally:
        connection.close()

    def labels(key):
        out = []
        for item in groups.get(key, []):
            if ":section" in item:
                out.extend(labels(tuple(int(x) for x in item[":section"])))
            elif accels:
                accel = item.get("accel")
                out.append((str(item.get("label", "")), None if accel is None else str(accel)))
            else:
                out.append(str(item.get("label", "")))
        return out

    bar = []
    for item in groups[(0, 0)]:
        submenu = tuple(int(x) for x in item[":submenu"])
        bar.append((str(item.get("label", "")), labels(submenu)))
    return bar


class MenuBarWatch:
    """Holds a subscription to the app's exported menu bar, so the exporter keeps the group
    number of every submenu it still has: a submenu that was rebuilt gets a new number."""

    def __init__(self, bus_address, app_path="/kr/nurisol/Desktop/menus/menubar"):
        import dbus
        import dbus.bus
        self._dbus = dbus
        self._connection = dbus.bus.BusConnection(bus_address)
        owner = self._connection.get_name_owner("kr.nurisol.Desktop")
        self._menus = dbus.Interface(self._connection.get_object(owner, app_path),
                                     "org.gtk.Menus")
        self._menus.Start(dbus.Array([0], signature="u"))  # held until close

    def groups(self):
        """[(label, submenu group number)] of the bar as exported now."""
        found = self._menus.Start(self._dbus.Array([0], signature="u"))
        self._menus.End(self._dbus.Array([0], signature="u"))
        return [(str(item.get("label", "")), int(item[":submenu"][0]))
                for group, menu, items in found if (group, menu) == (0, 0) for item in items]

    def close(self):
        self._connection.close()


def key(display, *keys):
    """Real key presses (XTEST) to the focused window."""
    subprocess.run(["xdotool", "key", *keys], env={"DISPLAY": display}, check=True)


def activate_main_window(display):
    subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^누리솔$", "windowactivate",
                    "--sync"], env={"DISPLAY": display}, check=True)


def visible_windows(display, pid):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
                           env={"DISPLAY": display}, capture_output=True, text=True)
    return found.stdout.split()


class X11Screen:
    """What the tests of keys need of a screen, on Xvfb: real key presses (XTEST) to the
    window the window manager activated."""

    def __init__(self, display):
        self.display = display

    def key(self, *keys):
        key(self.display, *keys)

    def main_window_visible(self):
        return main_window_visible(self.display)

    def focus_main_window(self):
        activate_main_window(self.display)


def page_origin(display, inner_height):
    """Where the page's (0, 0) is on the screen."""
    env = {"DISPLAY": display}
    window = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^누리솔$"], env=env,
                            capture_output=True, text=True).stdout.split()[0]
    info = subprocess.run(["xwininfo", "-id", window], env=env, capture_output=True,
                          text=True).stdout
    field = {k.strip(): v.strip() for k, _, v in (l.partition(":") for l in info.splitlines())}
    left, top = int(field["Absolute upper-left X"]), int(field["Absolute upper-left Y"])
    return left, top + int(field["Height"]) - inner_height  # the menu bar is above the page


def click_in_page(display, service, element, *buttons):
    """Real clicks in the middle of the page element with that id: of the given mouse
    buttons in turn, a left click by default."""
    x, y, inner_height = service.js(
        f"var r = document.getElementById('{element}').getBoundingClientRect();"
        "[Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2), innerHeight]")
    left, top = page_origin(display, inner_height)
    subprocess.run(["xdotool", "mousemove", "--sync", str(left + x), str(top + y),
                    *(arg for b in buttons or ("1",) for arg in ("click", b))],
                   env={"DISPLAY": display}, check=True)
