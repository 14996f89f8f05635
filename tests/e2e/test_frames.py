"""Pages of other sites inside the chat page's frames, the page's own downloads, retried
downloads, and popups that come back with the window: the real engine against the stand-in."""

import time

from helpers import (SCALE, activate_action, click_in_page, foreign_origin, foreign_paths,
                     visible_windows, wait_until, windows_titled)

FRAME = ("var f = document.createElement('iframe'); f.id = %r; window.__loads = 0;"
         " f.onload = () => window.__loads++; f.src = %r; document.body.prepend(f); 1")


def test_a_frame_of_another_site_loads_and_its_links_stay_in_it(page, service, default_handler,
                                                                xvfb):
    origin = foreign_origin(service)
    service.js(FRAME % ("other", origin + "/frame"))
    wait_until(lambda: service.js("window.__loads") == 1, what="the frame's page")
    # The user clicks the link inside the frame: it loads in the frame too.
    click_in_page(xvfb, service, "other")
    wait_until(lambda: foreign_paths(service) == ["/frame", "/frame/next"],
               what="the frame's page and the page its link leads to")
    wait_until(lambda: service.js("window.__loads") == 2, what="both loads in the frame")
    time.sleep(1)
    assert default_handler.opened() == []
    assert service.js("location.pathname") == "/talk/"

    # The same link clicked in the chat page itself leaves for the browser.
    service.js("var a = document.createElement('a'); a.href = %r; document.body.appendChild(a);"
               " a.click(); 1" % (origin + "/frame/main"))
    wait_until(lambda: default_handler.opened() == [origin + "/frame/main"],
               what="the main page's link at the browser")
    assert "/frame/main" not in foreign_paths(service)
    assert service.js("location.pathname") == "/talk/"


def test_links_with_a_download_attribute_save_files(page, service, profile, default_handler):
    downloads = profile.home / "Downloads"
    downloads.mkdir(exist_ok=True)
    click = ("var a = document.createElement('a'); a.href = %s; a.download = %r;"
             " document.body.appendChild(a); a.click(); 1")
    service.js(click % ("'/files/report.pdf'", "보고서.pdf"))
    service.js(click % ("URL.createObjectURL(new Blob(['만든 글'], {type: 'text/plain'}))",
                        "글.txt"))
    service.js(click % ("'data:text/plain,made%20here'", "data.txt"))
    wait_until(lambda: sorted(p.name for p in downloads.iterdir()) == ["data.txt", "글.txt",
                                                                       "보고서.pdf"],
               what="three saved files")
    wait_until(lambda: (downloads / "data.txt").read_bytes() == b"made here",
               what="the data: file written out")
    assert (downloads / "글.txt").read_text() == "만든 글"
    assert (downloads / "보고서.pdf").read_bytes().startswith(b"%PDF")
    assert default_handler.opened() == []
    assert service.js("location.pathname") == "/talk/"


def test_a_download_cut_short_frees_its_name(page, service, profile, file_manager):
    downloads = profile.home / "Downloads"
    downloads.mkdir(exist_ok=True)
    fetch = "var f = document.createElement('iframe'); f.src = %r; document.body.appendChild(f); 1"
    service.js(fetch % "/talk/files/report.pdf?attach=1&cut=1")
    wait_until(lambda: any(r["query"] == "attach=1&cut=1" for r in service.state()["requests"]),
               what="the first try")
    time.sleep(1)
    assert file_manager.calls() == []  # it failed: nothing to show
    service.js(fetch % "/talk/files/report.pdf?attach=1")
    wait_until(lambda: len(file_manager.calls()) == 1, what="the retried download")
    assert [p.name for p in downloads.iterdir()] == ["report.pdf"]
    assert (downloads / "report.pdf").read_bytes().endswith(b"%%EOF\n")


def test_popups_come_back_with_the_window(page, app, service, xvfb, bus):
    service.js("window.open('/member/login.php'); 1")
    wait_until(lambda: len(visible_windows(xvfb, page.pid)) == 2, what="the login popup")
    assert windows_titled(xvfb, "로그인")
    activate_action(bus, "hide")
    wait_until(lambda: visible_windows(xvfb, page.pid) == [], what="every window hidden")
    second = app.start(scale=SCALE)
    assert second.wait(30) == 0, second.stderr()
    wait_until(lambda: len(visible_windows(xvfb, page.pid)) == 2,
               what="the window and its popup back")
    # The same popup, still answering, and no second one.
    assert service.js("document.title", role="popup") == "로그인"
    assert len(windows_titled(xvfb, "로그인")) == 1
