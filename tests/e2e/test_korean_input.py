"""Korean typing through the input method frameworks people run, ibus and fcitx5, each with its
Hangul engine on the test's own bus and display: two-set keys typed into the chat page's message
box come out as the syllables they spell, and the syllable still being composed is kept exactly
once whether Enter, a click elsewhere in the page or hiding the window ends it."""

import os
import re
import signal
import subprocess
from pathlib import Path

import dbus
import dbus.bus
import pytest

from helpers import (SCALE, activate_main_window, click_in_page, close_main_window, key,
                     main_window_visible, wait_until)

# "한글 안녕" on the two-set layout, with what the message box holds after each key: the
# syllable being composed is part of the field's value, as a page sees it.
TWO_SET = [("g", "ㅎ"), ("k", "하"), ("s", "한"), ("r", "한ㄱ"), ("m", "한그"), ("f", "한글"),
           ("space", "한글 "), ("d", "한글 ㅇ"), ("k", "한글 아"), ("s", "한글 안"),
           ("s", "한글 안ㄴ"), ("u", "한글 안녀"), ("d", "한글 안녕")]
TYPED = "한글 안녕"
# Typed once the composition has ended: the input method still composes, and nothing of the
# earlier syllable comes back in front of it.
AFTER = [("g", "ㅎ"), ("k", "하")]
FOLLOWED = "하"


def plain_env(profile, bus, display):
    return {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": "C.UTF-8",
            "DISPLAY": display, "DBUS_SESSION_BUS_ADDRESS": bus, "GSETTINGS_BACKEND": "keyfile",
            **profile.env()}


class InputMethod:
    """A running input method framework; .app_env is what the app needs to use it."""

    def __init__(self, argv, env, log):
        self.log = log
        with open(log, "wb") as out:
            # Its own process group: the engines and helpers it starts go with it.
            self.proc = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=out,
                                         stderr=subprocess.STDOUT, start_new_session=True)

    def check_running(self):
        if self.proc.poll() is not None:
            log = self.log.read_text(errors="replace").splitlines()[-40:]
            pytest.fail(f"{self.proc.args[0]} exited with {self.proc.returncode}:\n"
                        + "\n".join(log), pytrace=False)

    def stop(self):
        try:
            os.killpg(self.proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.proc.wait()


def engine_version(component):
    match = re.search(r"<version>([\d.]+)</version>", component.read_text())
    return tuple(int(part) for part in match[1].split("."))


def start_ibus(profile, bus, display, tmp_path):
    # ibus-hangul reads its settings through GSettings; the profile's keyfile keeps them private.
    keyfile = profile.config_home / "glib-2.0" / "settings" / "keyfile"
    keyfile.parent.mkdir(parents=True, exist_ok=True)
    keyfile.write_text("[org/freedesktop/ibus/engine/hangul]\ninitial-input-mode='hangul'\n")
    env = plain_env(profile, bus, display)
    # No panel or emoji helper; the in-memory config component, since dconf has no service on
    # the test's bus (without any, the engine waits for one at start).
    im = InputMethod(["ibus-daemon", "--panel=disable", "--emoji-extension=disable",
                      "--config=/usr/libexec/ibus-memconf"], env, tmp_path / "ibus.log")

    def engine_set():
        im.check_running()
        # The client finds the daemon through the address file it writes under the profile.
        run = subprocess.run(["ibus", "engine", "hangul"], env=env, capture_output=True)
        return run.returncode == 0
    wait_until(engine_set, timeout=30, what="ibus to take the Hangul engine")
    im.app_env = {"GTK_IM_MODULE": "ibus"}
    # Before 1.5.5 the engine hands back every key it does not use (Enter among them) as a
    # forwarded key, which GTK 4 cannot deliver to a widget: in every GTK 4 app, Enter only
    # ends the syllable (ibus-hangul 1.5.4 on Debian 12).
    im.drops_enter = engine_version(Path("/usr/share/ibus/component/hangul.xml")) < (1, 5, 5)
    im.active = lambda: subprocess.run(["ibus", "engine"], env=env, capture_output=True,
                                       text=True).stdout.strip() == "hangul"
    return im


FCITX_PROFILE = """[Groups/0]
Name=Default
Default Layout=us
DefaultIM=hangul

[Groups/0/Items/0]
Name=keyboard-us
Layout=

[Groups/0/Items/1]
Name=hangul
Layout=

[GroupOrder]
0=Default
"""


def start_fcitx5(profile, bus, display, tmp_path):
    conf = profile.config_home / "fcitx5"
    conf.mkdir(parents=True, exist_ok=True)
    (conf / "profile").write_text(FCITX_PROFILE)
    # Every new input context starts in the group's Hangul input method, not in plain keys.
    (conf / "config").write_text("[Behavior]\nActiveByDefault=True\n")
    env = plain_env(profile, bus, display)
    # Only what GTK's frontend talks to (D-Bus), the X keyboard and the engine.
    im = InputMethod(["fcitx5", "--disable=all", "--enable=dbus,dbusfrontend,xcb,keyboard,hangul"],
                     env, tmp_path / "fcitx5.log")

    def remote(*args):
        return subprocess.run(["fcitx5-remote", *args], env=env, capture_output=True,
                              text=True).stdout.strip()

    connection = dbus.bus.BusConnection(bus)
    try:
        def started():
            im.check_running()
            return connection.name_has_owner("org.fcitx.Fcitx5")
        wait_until(started, timeout=30, what="fcitx5 on the bus")
    finally:
        connection.close()
    im.app_env = {"GTK_IM_MODULE": "fcitx"}
    im.drops_enter = False
    # The focused input context: "2" is active, and its input method is the engine.
    im.active = lambda: remote() == "2" and remote("-n") == "hangul"
    return im


@pytest.fixture(params=["ibus", "fcitx5"])
def input_method(request, profile, bus, xvfb, tmp_path):
    start = {"ibus": start_ibus, "fcitx5": start_fcitx5}[request.param]
    im = start(profile, bus, xvfb, tmp_path)
    yield im
    im.stop()


def draft(service):
    return service.js("document.getElementById('draft').value")


def composer(service):
    return service.js("({keys: composer.keys, sent: composer.sent, composing: composer.composing})")


def type_keys(display, service, steps, before=""):
    """One real key press at a time, each waited on until the box shows what it should."""
    for name, shown in steps:
        key(display, name)
        wait_until(lambda: draft(service) == before + shown, timeout=10,
                   what=f"{name!r} to leave {before + shown!r} in the box "
                        f"(it holds {draft(service)!r})")


@pytest.fixture
def typing_page(app, service, xvfb, input_method):
    """The chat page in the app with the input method in use, its message box clicked into."""
    service.config(autologin=True, remote=True)
    run = app.start(scale=SCALE, extra_env=input_method.app_env)
    wait_until(lambda: main_window_visible(xvfb), what="the window")
    assert service.js("location.pathname") == "/talk/"
    activate_main_window(xvfb)
    click_in_page(xvfb, service, "draft")
    wait_until(lambda: service.js("document.activeElement.id") == "draft",
               what="the message box to take the focus")
    wait_until(input_method.active, what="the Hangul engine on the focused box")
    return run


def test_two_set_keys_spell_hangul_and_the_page_sees_the_composition(typing_page, service, xvfb):
    type_keys(xvfb, service, TWO_SET)  # every step shows Hangul: the engine did the typing
    state = composer(service)
    # Each keydown reports what the page itself saw of the composition at that moment...
    assert [k for k in state["keys"] if k["isComposing"] != k["composing"]] == []
    # ...and every key pressed on an open syllable (all but the first of each word) comes to
    # the page as composing: a page that sends on Enter can tell.
    on_open_syllable = [name for (name, _), (_, before) in zip(TWO_SET[1:], TWO_SET)
                        if not before.endswith(" ")]  # k s r m f space, k s s u d
    assert len([k for k in state["keys"] if k["isComposing"]]) == len(on_open_syllable), \
        state["keys"]
    assert state["composing"] is True and state["sent"] == []


def end_with_enter(app, service, xvfb, input_method):
    key(xvfb, "Return")
    if input_method.drops_enter:
        wait_until(lambda: not composer(service)["composing"], what="Enter to end the syllable")
        return TYPED
    enter = wait_until(lambda: [k for k in composer(service)["keys"] if k["key"] == "Enter"],
                       what="the page to see Enter")[0]
    if enter["isComposing"]:
        # That Enter belonged to the input method, which commits the syllable; the next sends.
        wait_until(lambda: not composer(service)["composing"], what="Enter to end the syllable")
        assert draft(service) == TYPED and composer(service)["sent"] == []
        key(xvfb, "Return")
    # The page sends on Enter only when nothing is being composed: the whole text goes.
    wait_until(lambda: composer(service)["sent"], what="the message to be sent")
    return ""


def end_with_a_click(app, service, xvfb, input_method):
    click_in_page(xvfb, service, "room-title")
    wait_until(lambda: service.js("document.activeElement.id") != "draft",
               what="the click to take the focus from the box")
    wait_until(lambda: not composer(service)["composing"], what="the composition to end")
    click_in_page(xvfb, service, "draft")  # back in, caret at the end of the text
    wait_until(lambda: service.js("document.activeElement.id") == "draft",
               what="the box to take the focus back")
    service.js("var d = document.getElementById('draft'); "
               "d.setSelectionRange(d.value.length, d.value.length); 1")
    return TYPED


def hide_then_reopen(hide):
    def end(app, service, xvfb, input_method):
        hide(xvfb)
        wait_until(lambda: not main_window_visible(xvfb), what="the window to hide")
        # Hidden, the window still holds the box's focus: the app itself ends the composition.
        wait_until(lambda: not composer(service)["composing"], what="the composition to end")
        assert app.start().wait(30) == 0  # a second launch shows the window again
        wait_until(lambda: main_window_visible(xvfb), what="the window again")
        activate_main_window(xvfb)
        wait_until(lambda: service.js("document.activeElement.id") == "draft",
                   what="the box to have the focus again")
        return TYPED
    return end


@pytest.mark.parametrize("end", [
    end_with_enter, end_with_a_click,
    hide_then_reopen(close_main_window),  # the window's close button
    hide_then_reopen(lambda display: key(display, "ctrl+w")),  # pressed mid-syllable
], ids=["enter", "click", "hide-close", "hide-ctrl-w"])
def test_the_syllable_being_composed_is_kept_once(typing_page, app, service, xvfb,
                                                  input_method, end):
    type_keys(xvfb, service, TWO_SET)
    assert composer(service)["composing"] is True  # "녕" is still open when it ends
    left = end(app, service, xvfb, input_method)
    assert draft(service) == left
    sent = composer(service)["sent"]
    assert sent == ([TYPED] if left == "" else []), sent
    # Typing goes on where it was: the engine composes again and nothing of "녕" comes late.
    wait_until(input_method.active, what="the Hangul engine on the box again")
    type_keys(xvfb, service, AFTER, before=left)
    assert draft(service) == left + FOLLOWED
    assert composer(service)["sent"] == sent
