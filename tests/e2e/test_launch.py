"""The real app starting in a window, loading the chat page and reporting on itself."""

import json
import shutil
import socket
import time

import pytest

from helpers import SCALE, answers, main_window_visible, wait_until, windows_titled


def report_of(lines):
    """The two SELFTEST lines: (page report as a dict, cookie word)."""
    selftest = [line for line in lines if line.startswith("SELFTEST ")]
    assert len(selftest) == 2, lines
    first, second = selftest
    assert first.endswith(" "), "no error text expected after the report"
    page = json.loads(first[len("SELFTEST "):-1])
    assert second.startswith("SELFTEST cookie ")
    return page, second[len("SELFTEST cookie "):]


def info_json(app):
    return json.loads((app.binary.parent / "Info.json").read_text(encoding="utf-8"))


def test_fresh_profile_reports_page_and_no_login(app, service, profile):
    code, lines, err = app.run_selftest()
    assert code == 0, err
    page, cookie = report_of(lines)
    info = info_json(app)
    assert page["url"] == service.site + "/talk/"
    assert page["title"] == "누리솔"
    assert page["app"] == {"ver": info["CFBundleShortVersionString"],
                           "build": int(info["CFBundleVersion"])}
    assert page["rooms"] == 0  # the logged-out page has no rooms
    assert page["errs"] == []
    assert cookie == "없음(로그인 전)"
    # A self-test registers no desktop entry for the user (nor does a build-tree run).
    assert not (profile.data_home / "applications" / "kr.nurisol.Desktop.desktop").exists()


def test_login_survives_a_restart(app, service):
    service.config(autologin=True)
    code, lines, err = app.run_selftest()
    assert code == 0, err
    assert report_of(lines)[1] == "있음"

    service.config(autologin=False)
    service.reset()
    code, lines, err = app.run_selftest()
    assert code == 0, err
    page, cookie = report_of(lines)
    assert cookie == "있음"
    assert page["rooms"] == 3
    talk = [r for r in service.state()["requests"] if r["path"] == "/talk/"]
    assert talk and all(r["cookie"] for r in talk), "the stored session cookie went with the page"


def test_page_errors_are_collected(app, service):
    service.config(page_errors=2)
    code, lines, err = app.run_selftest()
    assert code == 0, err
    errs = report_of(lines)[0]["errs"]
    assert len(errs) == 2, errs
    assert "테스트 오류 1" in errs[0] and "테스트 오류 2" in errs[1]


def test_unreachable_service_still_reports(app):
    with socket.socket() as s:  # a port nobody listens on
        s.bind(("127.0.0.1", 0))
        port = s.getsockname()[1]
    run = app.start(["--selftest"], extra_env={"NURISOL_SITE": f"https://localhost:{port}"})
    assert run.wait(60) == 0, run.stderr()
    lines = [l for l in run.lines() if l.startswith("SELFTEST")]
    assert len(lines) == 2 and lines[1] == "SELFTEST cookie 없음(로그인 전)", lines


@pytest.mark.parametrize("content", [None, "{not json", '{"CFBundleVersion": 12}'])
def test_missing_or_broken_info_json_falls_back(app, tmp_path, content):
    folder = tmp_path / "누리솔.app"
    shutil.copytree(app.binary.parent, folder)
    if content is None:
        (folder / "Info.json").unlink()
    else:
        (folder / "Info.json").write_text(content, encoding="utf-8")
    app.binary = folder / "nurisol"
    code, lines, err = app.run_selftest()
    assert code == 0, err
    assert report_of(lines)[0]["app"] == {"ver": "1.0", "build": 0}


def test_normal_run_shows_the_window_and_keeps_running(app, xvfb):
    run = app.start(scale=0.05)  # the deferred job comes after 0.4 s
    assert wait_until(lambda: windows_titled(xvfb, "누리솔") == [(460, 780)]), \
        windows_titled(xvfb, "누리솔")
    time.sleep(1.5)
    assert run.proc.poll() is None, "a normal run does not quit by itself"
    assert not any(line.startswith("SELFTEST") for line in run.lines())

    # A second launch hands over to the running app and leaves one window.
    second = app.start()
    assert second.wait(30) == 0, second.stderr()
    assert run.proc.poll() is None
    assert windows_titled(xvfb, "누리솔") == [(460, 780)]


def test_the_command_line_answers_without_a_display(app, profile):
    no_display = {"DISPLAY": None, "WAYLAND_DISPLAY": None}
    info = info_json(app)
    run = app.start(["--version"], extra_env=no_display)
    assert run.wait(30) == 0, run.stderr()
    assert run.lines() == [f"누리솔 {info['CFBundleShortVersionString']} ({info['CFBundleVersion']})"]

    run = app.start(["--help"], extra_env=no_display)
    assert run.wait(30) == 0, run.stderr()
    text = "\n".join(run.lines())
    for option in ("--help", "--version", "--selftest", "--hidden", "--gapplication-service"):
        assert option in text, text
    assert "창을 띄우지 않고" in text  # the options are described in Korean

    run = app.start(["--frobnicate"], extra_env=no_display)
    assert run.wait(30) == 2
    assert run.lines() == []
    errors = [line for line in run.stderr_lines() if line.strip()]
    assert len(errors) == 1 and "--frobnicate" in errors[0], errors
    # Nothing of the desktop was touched for these.
    assert not (profile.data_home / "applications" / "kr.nurisol.Desktop.desktop").exists()


def test_a_start_at_login_shows_no_window_and_delivers(app, service, notifications, xvfb):
    service.config(autologin=True, poll_hold=2)
    run = app.start(["--hidden"], scale=SCALE)
    wait_until(lambda: answers(service), what="the first answered poll")
    service.message(room="family", name="엄마", text="어디니?")
    wait_until(lambda: notifications.notified(), what="the notification")
    assert not main_window_visible(xvfb)
    again = app.start(["--hidden"], scale=SCALE)  # while it runs: nothing happens
    assert again.wait(30) == 0, again.stderr()
    time.sleep(0.5)
    assert not main_window_visible(xvfb)
    second = app.start(scale=SCALE)  # opening it shows the window
    assert second.wait(30) == 0, second.stderr()
    wait_until(lambda: main_window_visible(xvfb), what="the window")
    assert run.proc.poll() is None
