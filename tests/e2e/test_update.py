"""Self-update of the real app from the stand-in's signed archive, and what every failure
leaves behind: the installed app, byte for byte."""

import base64
import hashlib
import json
import os
import shutil
import subprocess
import time
import zipfile
from pathlib import Path

import pytest

from helpers import SCALE, key, main_window_visible, visible_windows, wait_until

REPO = Path(__file__).resolve().parents[2]
DEV_KEY = REPO / "tools" / "standin" / "dev-update-key.pem"


def folder_digest(folder):
    """Names, modes, link targets and contents of everything under folder."""
    digest = hashlib.sha256()
    for path in sorted(folder.rglob("*")):
        digest.update(str(path.relative_to(folder)).encode())
        digest.update(oct(path.lstat().st_mode).encode())
        if path.is_symlink():
            digest.update(os.readlink(path).encode())
        elif path.is_file():
            digest.update(path.read_bytes())
    return digest.hexdigest()


def copy_app(source, parent, build):
    """A copy of the built app folder under parent, with its Info.json saying `build`."""
    target = parent / "누리솔.app"
    shutil.copytree(source, target, symlinks=True)
    info = json.loads((target / "Info.json").read_text(encoding="utf-8"))
    info["CFBundleVersion"] = str(build)
    (target / "Info.json").write_text(json.dumps(info, ensure_ascii=False), encoding="utf-8")
    return target


def sign(path):
    signature = subprocess.run(["openssl", "pkeyutl", "-sign", "-rawin", "-inkey", str(DEV_KEY),
                                "-in", str(path)], check=True, capture_output=True).stdout
    return base64.b64encode(signature).decode()


def publish(service, out, archive, build, sig=None):
    """Serves archive (and a manifest for it) as the service's newest build."""
    out.mkdir(parents=True, exist_ok=True)
    if archive != out / "nurisol-linux.zip":
        shutil.copy(archive, out / "nurisol-linux.zip")
    manifest = {"build": build, "name": f"1.0.{build}", "notes": "새 판"}
    signature = sign(out / "nurisol-linux.zip") if sig is None else sig
    if signature:
        manifest["sig"] = signature
    (out / "nurisol-linux.json").write_text(json.dumps(manifest), encoding="utf-8")
    service._control("POST", "updates", {"dir": str(out)})


def release(app_folder, out, build):
    """The real release tooling packaging app_folder as build `build` into out."""
    subprocess.run([str(REPO / "tools" / "release"), "--package", str(app_folder), "--build",
                    str(build), "--key", str(DEV_KEY), "--out", str(out)], check=True,
                   capture_output=True)


def processes_running(executable):
    pids = []
    for entry in Path("/proc").iterdir():
        try:
            if entry.name.isdigit() and os.readlink(entry / "exe") == str(executable):
                pids.append(int(entry.name))
        except OSError:
            pass
    return pids


@pytest.fixture
def installed(app, tmp_path):
    """The app installed as build 1 in a folder of its own, run from there; whatever it
    starts by itself is stopped at the end."""
    folder = copy_app(app.binary.parent, tmp_path / "apps", 1)
    app.binary = folder / "nurisol"
    yield folder
    for pid in processes_running(folder / "nurisol-main"):
        os.kill(pid, 9)


def accept_offer(run, xvfb):
    """The quiet check after launch offers the published build: press its default button."""
    wait_until(lambda: len(visible_windows(xvfb, run.pid)) == 2, timeout=30, what="the offer")
    key(xvfb, "Return")


def test_update_installs_the_signed_build_and_starts_it(app, service, installed, tmp_path, xvfb,
                                                        profile):
    service.config(autologin=True, remote=True)
    release(copy_app(installed, tmp_path / "next", 2), tmp_path / "out", 2)
    service._control("POST", "updates", {"dir": str(tmp_path / "out")})

    run = app.start(scale=SCALE)
    accept_offer(run, xvfb)
    assert run.wait(60) == 0  # it quits so the script can swap the folders
    wait_until(lambda: processes_running(installed / "nurisol-main"), timeout=30,
               what="the new build to start by itself")
    info = json.loads((installed / "Info.json").read_text(encoding="utf-8"))
    assert info["CFBundleVersion"] == "2"
    assert service.js("window.NURISOL_MAC.build", timeout=30) == 2
    assert not leftover_work(profile)
    assert sorted(p.name for p in installed.parent.iterdir()) == ["누리솔.app"]  # nothing left


def leftover_work(profile):
    """Working folders of update attempts, wherever they were made."""
    return (list(profile.runtime_dir.glob("nurisol-update-*")) +
            list(profile.cache_home.rglob("nurisol-update-*")))


def zip_with(path, entries, how="w"):
    """A zip of (name, data, mode) entries; mode 0o120777 makes a symbolic link to data.
    how="a" adds them to the zip already at path."""
    with zipfile.ZipFile(path, how) as z:
        for name, data, mode in entries:
            info = zipfile.ZipInfo(name)
            info.external_attr = mode << 16
            z.writestr(info, data)
    return path


def bad_archive(kind, installed, tmp):
    tmp.mkdir(parents=True, exist_ok=True)
    if kind == "html page":
        return None  # served by the stand-in in place of the archive
    if kind == "other bundle name":
        folder = tmp / "other"
        shutil.copytree(installed, folder / "다른앱.app", symlinks=True)
        shutil.make_archive(str(tmp / "other-zip"), "zip", folder)
        return tmp / "other-zip.zip"
    if kind == "dot-dot entry":
        return zip_with(tmp / "dotdot.zip", [("누리솔.app/nurisol", b"#!/bin/sh\n", 0o100755),
                                            ("../escaped", b"x", 0o100644)])
    if kind == "escaping link":
        return zip_with(tmp / "link.zip", [("누리솔.app/nurisol", b"#!/bin/sh\n", 0o100755),
                                          ("누리솔.app/up", b"../../..", 0o120777)])
    if kind == "no nurisol-main":  # a real release of build 2 that lost the app's program
        release(copy_app(installed, tmp / "next", 2), tmp / "full", 2)
        with zipfile.ZipFile(tmp / "full" / "nurisol-linux.zip") as full, \
                zipfile.ZipFile(tmp / "incomplete.zip", "w") as incomplete:
            for info in full.infolist():
                if info.filename != "누리솔.app/nurisol-main":
                    incomplete.writestr(info, full.read(info))
            assert len(incomplete.infolist()) == len(full.infolist()) - 1
        return tmp / "incomplete.zip"
    if kind == "dangling link out of the app":  # a real release of build 2, plus the link
        release(copy_app(installed, tmp / "next", 2), tmp / "full", 2)
        return zip_with(tmp / "full" / "nurisol-linux.zip",
                        [("누리솔.app/docs-link", b"../outside", 0o120777)], how="a")
    if kind == "older signed build":  # a real release of build 1, offered as build 2
        older = tmp / "older"
        release(copy_app(installed, tmp / "prev", 1), older, 1)
        return older / "nurisol-linux.zip"
    good = tmp / "good"
    release(copy_app(installed, tmp / "next", 2), good, 2)
    return good / "nurisol-linux.zip"


@pytest.mark.parametrize("kind,sig,fault", [
    ("html page", None, "html"),
    ("other bundle name", None, None),
    ("good archive, wrong signature", base64.b64encode(bytes(64)).decode(), None),
    ("good archive, no signature", "", None),
    ("dot-dot entry", None, None),
    ("escaping link", None, None),
    ("good archive, cut off", None, "cut"),
    ("older signed build", None, None),
    ("no nurisol-main", None, None),
    ("dangling link out of the app", None, None),
])
def test_a_failed_update_leaves_the_installed_app_as_it_was(app, service, installed, tmp_path,
                                                           xvfb, profile, kind, sig, fault):
    before = folder_digest(installed.parent)
    archive = bad_archive(kind, installed, tmp_path / "make")
    out = tmp_path / "out"
    if archive is None:
        out.mkdir(parents=True)
        (out / "nurisol-linux.zip").write_bytes(b"the signed file the page replaces")
        archive = out / "nurisol-linux.zip"
    publish(service, out, archive, 2, sig)
    service._control("POST", "updates", {"fault": fault})

    run = app.start(scale=SCALE)
    accept_offer(run, xvfb)
    wait_until(lambda: any(r["path"] == "/talk/app/nurisol-linux.zip"
                           for r in service.state()["requests"]), what="the download")
    # The offer went away; the failure alert comes up in its place.
    wait_until(lambda: len(visible_windows(xvfb, run.pid)) == 2, timeout=30,
               what="the failure alert")
    assert run.proc.poll() is None, "a failed update does not quit the app"
    assert folder_digest(installed.parent) == before
    titles = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^누리솔$"],
                            env={"DISPLAY": xvfb}, capture_output=True, text=True).stdout.split()
    assert titles, "the window title is back to the app's name"
    assert not (tmp_path / "escaped").exists()
    assert not leftover_work(profile), "the failed attempt cleared up"
    # The attempt worked in the cache (a download is no job for the runtime folder).
    assert (profile.cache_home / "nurisol" / "update").is_dir()


def manifest_requests(service):
    return [r for r in service.state()["requests"] if r["path"] == "/talk/app/nurisol-linux.json"]


def serve_the_running_build(app, service, tmp_path):
    """The page in remote mode, and a manifest that offers nothing newer than the app."""
    service.config(autologin=True, remote=True)
    info = json.loads((app.binary.parent / "Info.json").read_text(encoding="utf-8"))
    out = tmp_path / "out"
    out.mkdir()
    (out / "nurisol-linux.json").write_text(json.dumps({"build": int(info["CFBundleVersion"])}),
                                            encoding="utf-8")
    service._control("POST", "updates", {"dir": str(out)})


def test_a_burst_of_update_requests_from_the_page_makes_one_check_and_one_alert(
        app, service, tmp_path, xvfb):
    serve_the_running_build(app, service, tmp_path)

    run = app.start(scale=100)  # the quiet check after launch stays out of the way (800 s)
    wait_until(lambda: main_window_visible(xvfb), timeout=30, what="the window")
    service.js("for (let i = 0; i < 30; i++) webkit.messageHandlers.native.postMessage("
               "{op: 'update'}); true", timeout=30)
    wait_until(lambda: len(visible_windows(xvfb, run.pid)) >= 2, timeout=30, what="the alert")
    assert len(manifest_requests(service)) == 1
    key(xvfb, "Return")  # the one alert goes; a second one would keep a window up
    wait_until(lambda: len(visible_windows(xvfb, run.pid)) == 1, timeout=30,
               what="no alert left")
    assert len(manifest_requests(service)) == 1
    assert run.proc.poll() is None


def test_launch_at_login_toggles_an_autostart_entry(app, service, profile, bus, xvfb):
    from helpers import action_state, activate_action, main_window_visible
    entry = profile.config_home / "autostart" / "kr.nurisol.Desktop.desktop"
    app.start(scale=SCALE)
    wait_until(lambda: main_window_visible(xvfb), what="the window")
    assert action_state(bus, "toggle-login") is False

    activate_action(bus, "toggle-login")
    wait_until(lambda: entry.exists(), what="the autostart entry")
    assert action_state(bus, "toggle-login") is True
    text = entry.read_text(encoding="utf-8")
    assert f'Exec="{app.binary}" --hidden' in text.splitlines()  # in the background
    assert subprocess.run(["desktop-file-validate", str(entry)], capture_output=True,
                          text=True).stdout.strip() == ""

    activate_action(bus, "toggle-login")
    wait_until(lambda: not entry.exists(), what="the entry to go")
    assert action_state(bus, "toggle-login") is False


def test_update_requests_the_page_spreads_out_make_one_check_and_one_alert(
        app, service, tmp_path, xvfb):
    # One request every 100 ms for 3 s: each would start a check of its own once the one
    # before had answered.
    serve_the_running_build(app, service, tmp_path)
    run = app.start(scale=100)  # the quiet check after launch stays out of the way
    wait_until(lambda: main_window_visible(xvfb), timeout=30, what="the window")
    service.js("window.__sent = 0; const t = setInterval(() => { webkit.messageHandlers.native"
               ".postMessage({op: 'update'}); if (++window.__sent == 30) clearInterval(t); }, 100);"
               " true")
    wait_until(lambda: service.js("window.__sent") == 30, timeout=30, what="every request sent")
    time.sleep(1)
    assert len(manifest_requests(service)) == 1
    assert len(visible_windows(xvfb, run.pid)) == 2  # the window and one alert
    key(xvfb, "Return")
    wait_until(lambda: len(visible_windows(xvfb, run.pid)) == 1, timeout=30, what="no alert left")
