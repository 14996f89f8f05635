"""The web content host in the real app: menu bar and page menus over D-Bus, the bridge,
links, popups, dialogs, zoom and downloads."""

import subprocess
import time

import pytest

from helpers import (SCALE, activate_action, activate_main_window, click_in_page, key,
                     main_window_visible, read_menubar, visible_windows, wait_until,
                     windows_titled)

# The last entry's id tries to break out of the call into the page.
MENU_DEFS = """[{t: '대화', items: [{t: '새 대화', k: 'n', id: 'new'}, {t: '-'},
                                   {t: '끈 항목', off: true, id: 'x'}]},
               {t: '도움말', items: [{t: '누리솔 도움말', id: "it's"},
                                    {t: '끼어들기', id: 'a"); window.__evil = 1; ("'}]}]"""


def page_loads(service):
    return sum(1 for r in service.state()["requests"] if r["path"] == "/talk/")


def test_menu_bar_page_menus_and_bridge(page, service, bus, launcher):
    bar = read_menubar(bus)
    assert [title for title, _ in bar] == ["누리솔", "편집", "보기", "창"]
    assert bar[0][1][:3] == [f"누리솔 {service.js('window.NURISOL_MAC.ver')}", "업데이트 확인…",
                             "로그인할 때 저절로 켜기"]
    assert bar[0][1][3:] == ["알림 끄기", "계정", "다시 불러오기", "브라우저로 열기", "누리솔 숨기기",
                             "끝내기 (알림도 멈춤)"]
    assert bar[1][1] == ["실행 취소", "다시 실행", "잘라내기", "복사", "붙여넣기", "모두 선택", "찾기…"]
    assert bar[2][1] == ["크게", "작게", "원래 크기"]
    assert bar[3][1] == ["최소화", "창 닫기 (앱은 뒤에서 알림)", "누리솔 창 보이기"]

    post = "webkit.messageHandlers.native.postMessage(%s); true"
    for junk in ['"badge"', '["op", "badge"]', '{op: "Badge", n: 3}', '{op: "menu", defs: 5}',
                 '{op: "menu", defs: [1]}', '{op: 7}', '{op: "rm -rf /"}']:
        service.js(post % junk)
    # The relay hands the app the page's text as it is: text that is not JSON (a NUL ends
    # nothing), or nests deeper than the app reads, does nothing.
    relay = "document.dispatchEvent(new CustomEvent('nurisol-native', {detail: %s})); true"
    for text in ["""'{"op":"badge","n":77,"x":' + '['.repeat(100) + ']'.repeat(100) + '}'""",
                 """'{op: "badge", n: 78}'""", """'{"op":"badge","n":79} x'""",
                 """'{"op":"badge","n":80}\\0x'""", "{op: 'badge', n: 81}"]:
        service.js(relay % text)
    service.js(post % "{op: 'menu', defs: %s}" % MENU_DEFS)
    service.js(post % "{op: 'menu', defs: %s}" % MENU_DEFS)  # replaced, not doubled
    wait_until(lambda: len(read_menubar(bus)) == 6, what="the page menus")
    bar = read_menubar(bus)
    assert [title for title, _ in bar] == ["누리솔", "편집", "대화", "도움말", "보기", "창"]
    assert bar[2][1] == ["새 대화", "끈 항목"]
    assert bar[3][1] == ["누리솔 도움말", "끼어들기"]

    service.js("window.__macMenuRun = function (id) { window.__ran = (window.__ran || []).concat([id]); }; 1")
    activate_action(bus, "web-menu-run", "it's")
    activate_action(bus, "web-menu-run", "a\"); window.__evil = 1; (\"")
    wait_until(lambda: service.js("(window.__ran || []).length") == 2, what="the page calls")
    assert service.js("window.__ran") == ["its", "a\"); window.__evil = 1; (\""]
    assert service.js("window.__evil === undefined")

    service.js(post % "{op: 'badge', n: 150}")
    launcher.wait_for(lambda u: u[1].get("count") == 99 or u[1].get("count") == 150)
    assert not {u[1].get("count") for u in launcher.updates()} & {77, 78, 79, 80, 81}
    service.js(post % "{op: 'menu', defs: []}")
    wait_until(lambda: len(read_menubar(bus)) == 4, what="the page menus to go")


def test_only_the_pages_current_menu_ids_reach_it(page, service, bus):
    post = "webkit.messageHandlers.native.postMessage({op: 'menu', defs: %s}); 1"
    service.js(post % "[{t: '대화', items: [{t: '새 대화', id: 'new'},"
                      " {t: '끈 항목', off: true, id: 'x'}]}]")
    wait_until(lambda: len(read_menubar(bus)) == 5, what="the page menu")
    service.js("window.__macMenuRun = function (id) {"
               " window.__ran = (window.__ran || []).concat([id]); }; 1")
    # Any client of the session bus can ask for the action, with any id; the last is the
    # entry's own, and actions run in order.
    for id in ["x", "never-defined", "", "new'", "new"]:
        activate_action(bus, "web-menu-run", id)
    wait_until(lambda: "new" in (service.js("window.__ran") or []), what="the entry's call")
    assert service.js("window.__ran") == ["new"]
    service.js(post % "[]")
    wait_until(lambda: len(read_menubar(bus)) == 4, what="the page menu gone")
    activate_action(bus, "web-menu-run", "new")
    service.js(post % "[{t: '다시', items: [{t: '또', id: 'again'}]}]")
    wait_until(lambda: len(read_menubar(bus)) == 5, what="the new page menu")
    activate_action(bus, "web-menu-run", "again")
    wait_until(lambda: "again" in service.js("window.__ran"), what="the new entry's call")
    assert service.js("window.__ran") == ["new", "again"]
    ignored = [line for line in page.stderr_lines() if "page menu" in line]
    assert len(ignored) == 1, ignored


def test_reload_and_zoom_keys_and_zoom_survives_a_restart(page, app, service, profile, xvfb):
    width = service.js("window.innerWidth")
    loads = page_loads(service)
    activate_main_window(xvfb)
    key(xvfb, "ctrl+r")
    wait_until(lambda: page_loads(service) == loads + 1, what="Ctrl+R to reload")
    wait_until(lambda: service.js("document.readyState") == "complete", what="the reload")

    activate_main_window(xvfb)
    key(xvfb, "ctrl+plus", "ctrl+plus")
    settings = profile.config_home / "nurisol" / "defaults.ini"
    wait_until(lambda: "zoom=1.2000000000000002" in settings.read_text(), what="the zoom to be kept")
    zoomed = service.js("window.innerWidth")
    assert zoomed < width
    page.terminate()

    app.start(scale=SCALE)
    wait_until(lambda: main_window_visible(xvfb), what="the window again")
    assert service.js("window.innerWidth") == zoomed


def open_by_key(service, xvfb, arguments):
    """Opens a popup as the user does: a key pressed in the page, a user gesture."""
    service.js("document.addEventListener('keydown', function () { window.open(%s); },"
               " {once: true}); 1" % arguments)
    activate_main_window(xvfb)
    key(xvfb, "o")


def test_links_leave_for_the_browser_and_popups_reload_the_page_once(page, service, xvfb,
                                                                     default_handler):
    service.js("var a = document.createElement('a'); a.href = 'https://example.invalid/x';"
               "document.body.appendChild(a); a.click(); 1")
    wait_until(lambda: "https://example.invalid/x" in default_handler.opened(),
               what="the default handler to get the link")
    assert default_handler.enchant_dirs() == []
    assert service.js("location.pathname") == "/talk/"

    loads = page_loads(service)
    open_by_key(service, xvfb, "'/member/login.php'")
    wait_until(lambda: windows_titled(xvfb, "로그인"), what="the login popup")
    assert service.js("window.NURISOL_MAC !== undefined", role="popup")  # bootstrap inside too
    service.js_start("window.close()", role="popup")
    wait_until(lambda: not windows_titled(xvfb, "로그인"), what="the popup to close")
    wait_until(lambda: page_loads(service) == loads + 1, what="the one reload")

    service.js("window.open('/talk/', '_blank', 'width=400,height=300'); 1")
    wait_until(lambda: (400, 300) in windows_titled(xvfb, "누리솔"), what="the sized popup")
    close_window_of_size(xvfb, "누리솔", "400x300")
    wait_until(lambda: (400, 300) not in windows_titled(xvfb, "누리솔"), what="the popup to close")
    time.sleep(1)
    assert page_loads(service) == loads + 3  # the popup's own page, then one reload


@pytest.mark.parametrize("features, size", [("width=400,height=300", [400, 300]),
                                           ("width=400", [400, 720]),  # a default height
                                           ("", [520, 720])])  # the default size
def test_a_popup_is_laid_out_at_its_size_from_its_first_layout(page, service, xvfb, features,
                                                                size):
    # The window shows once its page of the service committed, but the page never lays out for
    # a window of no size: at its load event it already has its window's size.
    service.js(f"window.open('/talk/?pop=1', 'p', '{features}'); 1")
    wait_until(lambda: tuple(size) in windows_titled(xvfb, "누리솔"), what="the popup")
    loaded = wait_until(lambda: service.js("window.__sizeAtLoad || null", role="popup"),
                        what="the popup's load event")
    assert loaded == size


@pytest.mark.parametrize("by", ["script", "user"])
def test_a_service_page_outside_the_app_reaches_the_browser_unrequested(page, service, xvfb,
                                                                       default_handler, profile,
                                                                       by):
    # One request only, the browser's: a single-use link stays unspent.
    outside = service.site + "/files/report.pdf?once=" + by
    service.js("var a = document.createElement('a'); a.id = 'outside'; a.href = %r;"
               " a.textContent = '보고서'; a.style = 'display: block; font-size: 40px';"
               " document.body.prepend(a); 1" % outside)
    if by == "user":
        click_in_page(xvfb, service, "outside")
    else:
        service.js_start("document.getElementById('outside').click()")
    asked = lambda: [r for r in service.state()["requests"] if r["query"] == "once=" + by]
    wait_until(lambda: outside in default_handler.opened(), what="the link at the browser")
    assert asked() == []
    # A link with a download attribute to the same kind of page is saved.
    downloads = profile.home / "Downloads"
    downloads.mkdir(exist_ok=True)
    service.js("var a = document.createElement('a'); a.href = '/files/report.pdf?kept=1';"
               " a.download = '보고서.pdf'; document.body.appendChild(a); a.click(); 1")
    wait_until(lambda: (downloads / "보고서.pdf").exists(), what="the saved file")
    time.sleep(1)
    assert asked() == []
    assert default_handler.opened() == [outside]
    assert service.js("location.pathname") == "/talk/"


def close_window_of_size(display, title, size):
    """Asks the window manager to close the visible window with that title and size."""
    env = {"DISPLAY": display}
    ids = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"], env=env,
                         capture_output=True, text=True).stdout.split()
    for window in ids:
        geometry = subprocess.run(["xdotool", "getwindowgeometry", window], env=env,
                                  capture_output=True, text=True).stdout
        if f"Geometry: {size}" in geometry:
            subprocess.run(["wmctrl", "-i", "-c", hex(int(window))], env=env, check=True)
            return
    raise AssertionError(f"no visible {title} window of {size}")


def test_downloads_get_free_names_and_are_shown(page, service, profile, file_manager):
    downloads = profile.home / "Downloads"
    downloads.mkdir(exist_ok=True)
    fetch = ("var f = document.createElement('iframe'); f.src = '%s';"
             "document.body.appendChild(f); 1")
    for url in ["/talk/files/report.pdf?attach=1", "/talk/files/report.pdf?attach=1",
                "/talk/files/data.bin"]:
        service.js(fetch % url)
        time.sleep(0.5)  # one at a time, so the free names come out in order
    wait_until(lambda: len(file_manager.calls()) == 3, what="three downloads shown")
    names = sorted(p.name for p in downloads.iterdir())
    assert names == ["data.bin", "report (2).pdf", "report.pdf"]
    assert (downloads / "report (2).pdf").read_bytes().startswith(b"%PDF")
    assert [f"file://{downloads}/report.pdf"] in file_manager.calls()


def test_confirm_and_prompt_answer_by_button(page, service, xvfb):
    def answer(code, *keys):
        job = service.js_start(code)
        wait_until(lambda: len(visible_windows(xvfb, page.pid)) == 2, what="the dialog")
        time.sleep(0.3)  # mapped; give the window manager a moment to focus it
        key(xvfb, *keys)
        result = service.js_wait(job)
        wait_until(lambda: len(visible_windows(xvfb, page.pid)) == 1, what="the dialog to go")
        return result

    assert answer("confirm('계속할까요?')", "Return") is True
    assert answer("confirm('계속할까요?')", "Escape") is False
    assert answer("prompt('이름은?', '홍길동')", "Return") == "홍길동"
    assert answer("prompt('이름은?', '홍길동')", "ctrl+a", "BackSpace", "Return") == ""
    assert answer("prompt('이름은?')", "Escape") is None
