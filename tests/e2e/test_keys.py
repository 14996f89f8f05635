"""Keys in the real app: the page sees a key before the menu's shortcut does, quit, close and
hide stay the app's, and find in page (Ctrl+F) counts and steps through matches. On X11 here;
test_wayland.py runs the same checks (key_checks.py) on Wayland."""

import pytest

from helpers import SCALE, X11Screen, main_window_visible, read_menubar, wait_until
from key_checks import (check_find_in_page_counts_and_steps_through_matches,
                        check_the_page_gets_keys_first_and_can_keep_them)


@pytest.fixture
def page(app, service, xvfb):
    """The app running with test hooks, logged in, its page taking scripts from the test."""
    service.config(autologin=True, remote=True)
    run = app.start(scale=SCALE, extra_env={"NURISOL_TEST_HOOKS": 1})
    wait_until(lambda: main_window_visible(xvfb), what="the window")
    assert service.js("location.pathname") == "/talk/"
    return run


def test_menu_shows_every_shortcut(page, bus):
    shown = {label: accel for _, items in read_menubar(bus, accels=True) for label, accel in items}
    assert {label: shown[label] for label in
            ["실행 취소", "다시 실행", "모두 선택", "찾기…", "다시 불러오기", "크게", "원래 크기",
             "누리솔 숨기기", "끝내기 (알림도 멈춤)", "창 닫기 (앱은 뒤에서 알림)"]} == {
        "실행 취소": "<Control>z", "다시 실행": "<Control><Shift>z", "모두 선택": "<Control>a",
        "찾기…": "<Control>f", "다시 불러오기": "<Control>r", "크게": "<Control>plus",
        "원래 크기": "<Control>0", "누리솔 숨기기": "<Control>h",
        "끝내기 (알림도 멈춤)": "<Control>q", "창 닫기 (앱은 뒤에서 알림)": "<Control>w"}


def test_the_page_gets_keys_first_and_can_keep_them(page, service, profile, xvfb, bus):
    check_the_page_gets_keys_first_and_can_keep_them(X11Screen(xvfb), service, profile, bus)


def test_find_in_page_counts_and_steps_through_matches(page, service, xvfb):
    check_find_in_page_counts_and_steps_through_matches(X11Screen(xvfb), page, service)
