"""The app as an installed Linux app: the two update channels, the desktop files a folder
install registers for the user, and the start by D-Bus activation."""

import json
import os
import shutil
import subprocess
from pathlib import Path

import pytest

from helpers import (SCALE, key, main_window_visible, read_menubar, visible_windows, wait_until,
                     windows_titled)

APP_ID = "kr.nurisol.Desktop"


def install_copy(source_folder, parent, channel=None):
    """A copy of the built app folder under parent, outside any build tree; channel, when
    given, is written into its Info.json."""
    target = parent / "누리솔.app"
    shutil.copytree(source_folder, target, symlinks=True)
    if channel is not None:
        info = json.loads((target / "Info.json").read_text(encoding="utf-8"))
        info["NurisolChannel"] = channel
        (target / "Info.json").write_text(json.dumps(info, ensure_ascii=False), encoding="utf-8")
    return target


def user_files(profile):
    data = profile.data_home
    return {"entry": data / "applications" / f"{APP_ID}.desktop",
            "icon": data / "icons" / "hicolor" / "scalable" / "apps" / f"{APP_ID}.svg",
            "service": data / "dbus-1" / "services" / f"{APP_ID}.service"}


def written(profile):
    """Every file under the profile's data folder but the app's own data."""
    data = profile.data_home
    return sorted(str(p.relative_to(data)) for p in data.rglob("*")
                  if p.is_file() and not p.relative_to(data).parts[0] == "nurisol")


def run_until_window(app, xvfb, extra_env=None):
    """A normal run, up to its window (the desktop files are done before it), then ended."""
    run = app.start(scale=SCALE, extra_env=extra_env)
    wait_until(lambda: main_window_visible(xvfb), timeout=30, what="the window")
    run.terminate()
    return run


def stamps(files):
    return {name: (f.stat().st_ino, f.stat().st_mtime_ns) for name, f in files.items()}


def entry_with(program):
    return f'[Desktop Entry]\nType=Application\nName=누리솔\nExec="{program}"\n'


def service_with(program):
    return f"[D-BUS Service]\nName={APP_ID}\nExec='{program}' --gapplication-service\n"


@pytest.fixture
def system_dirs(tmp_path):
    """XDG_DATA_DIRS with a system folder of the test's own in front of the machine's."""
    system = tmp_path / "system"
    (system / "applications").mkdir(parents=True)
    for folder in ("/usr/local/share", "/usr/share"):
        if (Path(folder) / "applications" / f"{APP_ID}.desktop").exists():
            pytest.skip(f"the package is installed on this machine ({folder})")
    return system, {"XDG_DATA_DIRS": f"{system}:/usr/local/share:/usr/share"}


# --- update channels ----------------------------------------------------------

def test_the_package_channel_points_to_the_software_updater_and_downloads_nothing(
        app, service, profile, tmp_path, xvfb, system_dirs):
    folder = install_copy(app.binary.parent, tmp_path / "apps", channel="package")
    app.binary = folder / "nurisol"
    info = json.loads((folder / "Info.json").read_text(encoding="utf-8"))
    newer = int(info["CFBundleVersion"]) + 1
    out = tmp_path / "out"
    out.mkdir()
    (out / "nurisol-linux.zip").write_bytes(b"an archive a packaged app must never fetch")
    (out / "nurisol-linux.json").write_text(
        json.dumps({"build": newer, "name": f"1.0.{newer}", "notes": "새 판", "sig": "c2ln"}),
        encoding="utf-8")
    service._control("POST", "updates", {"dir": str(out)})
    service.config(autologin=True, remote=True)

    run = app.start(scale=SCALE, extra_env={"NURISOL_TEST_HOOKS": "1", **system_dirs[1]})
    expected = (f"choice 누리솔 새 판 1.0.{newer} 이 있어요 (지금 "
                f"{info['CFBundleShortVersionString']}) | [확인] | 새 판\\n\\n시스템에 깔린 앱이라 "
                "스스로 바꿔 깔지 않아요. 소프트웨어 업데이트(또는 apt)로 새 판을 받아 주세요.")
    # The quiet check after launch, then the page's own request: the same one-button notice.
    seen = 0
    for asked_by_page in (False, True):
        if asked_by_page:
            seen = len(run.stderr_lines())
            service.js("webkit.messageHandlers.native.postMessage({op: 'update'}); true",
                       timeout=30)
        assert run.wait_for_stderr(r"^choice ", timeout=30, start=seen) == expected
        wait_until(lambda: len(visible_windows(xvfb, run.pid)) == 2, timeout=30,
                   what="the notice")
        key(xvfb, "Return")
        wait_until(lambda: len(visible_windows(xvfb, run.pid)) == 1, timeout=30,
                   what="the notice to close")
    paths = [r["path"] for r in service.state()["requests"]]
    assert paths.count("/talk/app/nurisol-linux.json") == 2
    assert "/talk/app/nurisol-linux.zip" not in paths
    assert run.proc.poll() is None, "the app stays"
    assert not list(profile.runtime_dir.glob("nurisol-update-*"))
    assert written(profile) == [], "a packaged app registers nothing for the user"


# --- desktop files of a folder install ----------------------------------------

def test_a_folder_install_registers_its_desktop_files_once(app, profile, tmp_path, xvfb,
                                                           system_dirs):
    folder = install_copy(app.binary.parent, tmp_path / "apps")
    app.binary = folder / "nurisol"
    files = user_files(profile)

    run_until_window(app, xvfb, system_dirs[1])
    assert written(profile) == sorted(str(f.relative_to(profile.data_home))
                                      for f in files.values())
    entry = files["entry"].read_text(encoding="utf-8")
    assert f'Exec="{app.binary}"' in entry.splitlines()
    assert f"Icon={APP_ID}" in entry.splitlines()
    assert "DBusActivatable=true" in entry.splitlines()
    assert subprocess.run(["desktop-file-validate", str(files["entry"])], capture_output=True,
                          text=True).stdout.strip() == ""
    assert files["icon"].read_bytes() == (folder / f"{APP_ID}.svg").read_bytes()
    assert files["service"].read_text(encoding="utf-8") == service_with(app.binary)

    before = stamps(files)
    run_until_window(app, xvfb, system_dirs[1])
    assert stamps(files) == before, "a second launch rewrites nothing"


def test_a_build_tree_run_and_a_self_test_register_nothing(app, profile, tmp_path, xvfb,
                                                           system_dirs):
    if not (app.binary.parent.parent / "CMakeCache.txt").exists():
        pytest.skip(f"{app.binary} is not in a build tree")
    run_until_window(app, xvfb, system_dirs[1])
    assert written(profile) == []

    app.binary = install_copy(app.binary.parent, tmp_path / "apps") / "nurisol"
    run = app.start(["--selftest"], scale=SCALE, extra_env=system_dirs[1])
    assert run.wait(60) == 0, run.stderr()
    assert written(profile) == []


@pytest.mark.parametrize("earlier", ["deleted folder", "another copy"])
def test_an_earlier_entry_is_replaced_only_when_its_app_is_gone(app, profile, tmp_path, xvfb,
                                                                system_dirs, earlier):
    folder = install_copy(app.binary.parent, tmp_path / "apps")
    app.binary = folder / "nurisol"
    if earlier == "deleted folder":
        other = tmp_path / "deleted" / "누리솔.app" / "nurisol"
    else:
        other = install_copy(app.binary.parent, tmp_path / "other") / "nurisol"
    files = user_files(profile)
    for name, text in (("entry", entry_with(other)), ("service", service_with(other))):
        files[name].parent.mkdir(parents=True)
        files[name].write_text(text, encoding="utf-8")

    run_until_window(app, xvfb, system_dirs[1])
    starts = app.binary if earlier == "deleted folder" else other
    assert f'Exec="{starts}"' in files["entry"].read_text(encoding="utf-8").splitlines()
    assert files["service"].read_text(encoding="utf-8") == service_with(starts)


def test_a_system_entry_means_nothing_is_written(app, profile, tmp_path, xvfb, system_dirs):
    system, env = system_dirs
    (system / "applications" / f"{APP_ID}.desktop").write_text(entry_with("/usr/bin/nurisol"),
                                                               encoding="utf-8")
    app.binary = install_copy(app.binary.parent, tmp_path / "apps") / "nurisol"
    run_until_window(app, xvfb, env)
    assert written(profile) == []


def test_the_package_removes_a_user_entry_that_would_hide_its_own(app, profile, tmp_path, xvfb,
                                                                   system_dirs):
    folder = install_copy(app.binary.parent, tmp_path / "apps", channel="package")
    app.binary = folder / "nurisol"
    files = user_files(profile)
    files["entry"].parent.mkdir(parents=True)
    files["entry"].write_text(entry_with(app.binary), encoding="utf-8")  # an earlier build's
    run_until_window(app, xvfb, system_dirs[1])
    assert written(profile) == []


# --- D-Bus activation ---------------------------------------------------------

def menu_bar(bus):
    """The exported menu bar; [] while there is none or it has no menus."""
    import dbus
    try:
        return read_menubar(bus)
    except (dbus.exceptions.DBusException, KeyError):
        return []


def test_started_as_a_service_it_launches_once_on_activate(app, service, bus, xvfb):
    import dbus
    import dbus.bus
    connection = dbus.bus.BusConnection(bus)
    try:
        run = app.start(["--gapplication-service"], scale=100)  # no update check meanwhile
        wait_until(lambda: connection.name_has_owner(APP_ID), timeout=30, what="the bus name")
        app_object = connection.get_object(APP_ID, "/kr/nurisol/Desktop")
        # It answers on the bus, so its main loop runs; only the launch fills the menu bar.
        dbus.Interface(app_object, "org.gtk.Actions").List()
        assert menu_bar(bus) == [], "launched before anyone asked"
        assert not [r for r in service.state()["requests"] if r["path"] == "/talk/"]

        application = dbus.Interface(app_object, "org.freedesktop.Application")
        application.Activate(dbus.Dictionary({}, signature="sv"))
        wait_until(lambda: main_window_visible(xvfb), timeout=30, what="the window")
        application.Activate(dbus.Dictionary({}, signature="sv"))  # a reopen, not a launch
        wait_until(lambda: [r for r in service.state()["requests"] if r["path"] == "/talk/"],
                   timeout=30, what="the page")
        wait_until(lambda: menu_bar(bus), what="the menu bar")
        assert windows_titled(xvfb, "누리솔") == [(460, 780)]
        assert len([r for r in service.state()["requests"] if r["path"] == "/talk/"]) == 1
        assert run.proc.poll() is None
    finally:
        connection.close()
