"""Hostile pages and frames against the real app: a window shows nothing but the service, only
the service's top document reaches the bridge, and what pages do without the user is bounded."""

import os
import signal
import subprocess
import time

import pytest

from helpers import (activate_action, activate_main_window, click_in_page, foreign_frame,
                     foreign_origin, foreign_paths, key, ran, ran_labels, read_menubar, tell,
                     visible_windows, wait_until, windows_titled)

ADD_FRAME = "var f = document.createElement('iframe'); %s; document.body.appendChild(f); 1"


def page_loads(service):
    return sum(1 for r in service.state()["requests"] if r["path"] == "/talk/")


def post_from(service, label, count):
    """Script text (without single quotes) that tries every way to the bridge: the handler,
    and the relay's event on its own and on the top document; then tells the stand-in that it
    ran (ran(service) lists who did), so a test knows the foreign document really loaded."""
    return ("fetch(\"%s/talk/api.php?a=where&href=ran:%s:\" + location.protocol);"
            " var b = JSON.stringify({op: \"badge\", n: %d});"
            " var m = {op: \"menu\", defs: [{t: \"%s\"}]};"
            " try { webkit.messageHandlers.native.postMessage(JSON.parse(b)); } catch (e) {}"
            " try { webkit.messageHandlers.native.postMessage(m); } catch (e) {}"
            # top.document throws in a cross-origin frame: read it inside the try.
            " for (var doc of [() => document, () => top.document]) try { doc().dispatchEvent("
            "new CustomEvent(\"nurisol-native\", {detail: b})); } catch (e) {}") % (service.site, label, count, label)


def in_foreign_frames(service, code):
    """Runs `code` in a sandboxed frame and in a data: frame, each an origin of its own."""
    quoted = code.replace("\\", "\\\\").replace("'", "\\'")
    body = "'<script>%s</scr' + 'ipt>'" % quoted
    service.js(ADD_FRAME % ("f.sandbox = 'allow-scripts allow-popups'; f.srcdoc = " + body))
    service.js(ADD_FRAME % ("f.src = 'data:text/html,' + encodeURIComponent(%s)" % body))


def test_foreign_documents_never_reach_the_bridge(page, service, launcher, bus):
    # The frames themselves, and popups they open and write into or send to a blob.
    in_foreign_frames(service, post_from(service, "EVIL-FRAME", 7))
    written = post_from(service, "EVIL-POPUP", 8).replace("'", "\\'")
    in_foreign_frames(service, "var w = window.open('about:blank');"
                               " w.document.write('<script>%s</scr' + 'ipt>');" % written)
    blob = ("URL.createObjectURL(new Blob(['<script>' + %s + '</scr' + 'ipt>'],"
            " {type: 'text/html'}))")
    in_foreign_frames(service, "window.open('about:blank').location = %s;"
                      % (blob % repr(post_from(service, "EVIL-BLOB", 9))))
    # Positive control: the frames, and popups they wrote into, really ran their scripts.
    wait_until(lambda: {("EVIL-FRAME", "about"), ("EVIL-FRAME", "data")} <= set(ran(service))
               and "EVIL-POPUP" in {label for label, _ in ran(service)},
               what="the foreign documents to run")
    # The main page led to a blob: and to a data: page.
    service.js_start("location.href = %s" % (blob % repr(post_from(service, "EVIL-TOP", 11))))
    time.sleep(1)
    service.js_start("location.href = 'data:text/html,' + encodeURIComponent('<script>' + %s +"
                     " '</scr' + 'ipt>')" % repr(post_from(service, "EVIL-DATA", 12)))
    time.sleep(1.5)

    assert service.js("location.pathname") == "/talk/"  # still the chat page, still answering
    service.js("webkit.messageHandlers.native.postMessage({op: 'badge', n: 3}); 1")
    launcher.wait_for(lambda update: update.props.get("count") == 3)
    counts = {update.props.get("count") for update in launcher.updates()}
    assert not counts & {7, 8, 9, 11, 12}, counts
    titles = [title for title, _ in read_menubar(bus)]
    assert not [t for t in titles if t.startswith("EVIL")], titles


def test_the_service_over_plain_http_goes_to_the_browser(page, service, default_handler):
    plain = service.site.replace("https://", "http://") + "/talk/"
    service.js("var a = document.createElement('a'); a.href = '%s'; document.body.appendChild(a);"
               " a.click(); 1" % (plain + "?clicked"))
    service.js_start("location.href = '%s'" % (plain + "?script"))
    wait_until(lambda: {plain + "?clicked", plain + "?script"} <= set(default_handler.opened()),
               what="both addresses at the browser")
    assert service.js("location.protocol + location.pathname") == "https:/talk/"


def test_what_pages_do_alone_is_bounded(page, service, xvfb, default_handler, profile):
    downloads = profile.home / "Downloads"
    downloads.mkdir(exist_ok=True)
    service.js("for (var i = 0; i < 15; i++) window.open('/talk/?popup=' + i); 1")
    service.js("for (var i = 0; i < 5; i++) window.open('https://example.invalid/' + i); 1")
    service.js("for (var i = 0; i < 10; i++) { var f = document.createElement('iframe');"
               " f.src = '/talk/files/data.bin?n=' + i; document.body.appendChild(f); } 1")
    wait_until(lambda: len(default_handler.opened()) >= 3, what="the first launches")
    wait_until(lambda: len(list(downloads.iterdir())) >= 3, what="the first downloads")
    time.sleep(2)
    windows = windows_titled(xvfb, "누리솔")
    assert len(windows) == 3, windows  # the main window and two popups
    assert len(default_handler.opened()) == 3
    assert len(list(downloads.iterdir())) == 3


def web_processes(app_pid):
    """Pids of the WebKit web processes in the app's process group."""
    found = subprocess.run(["pgrep", "-g", str(app_pid), "WebKitWebProces"], capture_output=True,
                           text=True).stdout.split()
    return {int(pid) for pid in found}


def test_a_page_that_keeps_crashing_stops_reloading(page, service, bus):
    def crash():
        for pid in web_processes(page.pid):
            os.kill(pid, signal.SIGKILL)

    loads = page_loads(service)
    crash()  # the first is reloaded at once, the second after a pause
    wait_until(lambda: page_loads(service) == loads + 1, what="the reload after a crash")
    wait_until(lambda: web_processes(page.pid), what="a new web process")
    crash()
    wait_until(lambda: page_loads(service) == loads + 2, what="the reload after a pause")
    wait_until(lambda: web_processes(page.pid), what="a new web process")
    crash()  # the third in a minute: the app shows its own page instead
    time.sleep(2)
    assert page_loads(service) == loads + 2
    assert page.proc.poll() is None

    activate_action(bus, "reload")  # the menu's reload tries again
    wait_until(lambda: page_loads(service) == loads + 3, what="the page after trying again")


def in_opaque_frame(service, code, run=None):
    """Runs `code` in a sandboxed frame, an origin of its own, whose popups are not sandboxed
    (so they may save files) and which it may lead."""
    quoted = code.replace("\\", "\\\\").replace("'", "\\'")
    body = "'<script>%s</scr' + 'ipt>'" % quoted
    (run or service.js)(ADD_FRAME % ("f.sandbox = 'allow-scripts allow-popups allow-downloads"
                                     " allow-popups-to-escape-sandbox'; f.srcdoc = " + body))


def test_a_frame_cannot_download_through_its_popup_again_and_again(page, service, profile):
    downloads = profile.home / "Downloads"
    downloads.mkdir(exist_ok=True)
    in_opaque_frame(service, "var w = open('about:blank'), i = 0;"
                    " var t = setInterval(function () { w.location = \"%s/talk/files/data.bin?pop=\""
                    " + i; if (++i == 8) clearInterval(t); }, 400); " % service.site
                    + post_from(service, "POPUP-FILES", 21))
    pops = lambda: [r for r in service.state()["requests"] if r["query"].startswith("pop=")]
    wait_until(lambda: len(pops()) == 8, what="the eight addresses asked for")
    assert "POPUP-FILES" in {label for label, _ in ran(service)}
    wait_until(lambda: len(list(downloads.iterdir())) >= 1, what="the first files saved")
    time.sleep(2)
    assert len(list(downloads.iterdir())) == 3, sorted(p.name for p in downloads.iterdir())


def test_a_popup_shows_the_service_only(page, service, xvfb):
    # A window the frame writes a form into, never a page of the service: never shown.
    in_opaque_frame(service, "var w = open('about:blank'); w.document.write('<input type=password>"
                  "<script>%s</scr' + 'ipt>');" % post_from(service, "WRITTEN", 22))
    wait_until(lambda: "WRITTEN" in {label for label, _ in ran(service)},
               what="the written popup's script")
    time.sleep(1)
    assert len(windows_titled(xvfb, "누리솔")) == 1  # the main window alone
    # The service's login page shows; sent to about:blank and written into, it closes.
    in_opaque_frame(service, "var w = open(\"%s/member/login.php\");"
                    " setTimeout(function () { w.location = 'about:blank';"
                    " setTimeout(function () { w.document.write('<input type=password>'); }, 300);"
                    " }, 3000); " % service.site + post_from(service, "FAKE-LOGIN", 23))
    wait_until(lambda: windows_titled(xvfb, "로그인"), what="the login popup")
    wait_until(lambda: not windows_titled(xvfb, "로그인"), what="the login popup gone")
    assert "FAKE-LOGIN" in {label for label, _ in ran(service)}


def test_a_frame_closing_popups_reloads_the_page_once(page, service):
    # A frame of the page (as the page would embed it again after each reload) opens a window
    # and closes it, round after round.
    loads = page_loads(service)
    for n in range(3):
        # The reload can come before the script's answer: only started.
        in_opaque_frame(service, "fetch(\"%s/talk/api.php?a=where&href=ran:CLOSER-%d:\""
                        " + location.protocol); setTimeout(function () {"
                        " open('about:blank').close(); }, 300);" % (service.site, n),
                        run=service.js_start)
        wait_until(lambda: "CLOSER-%d" % n in {label for label, _ in ran(service)},
                   what="round %d of the frame" % n)
        time.sleep(1.5)
    assert page_loads(service) == loads + 1  # the first close reloaded the page


def test_one_user_action_opens_one_popup_and_launches_one_app(page, service, xvfb,
                                                              default_handler):
    # One key press, and the page tries fifty launches and five windows with it.
    service.js("document.addEventListener('keydown', function () { window.__tries = 0;"
               " for (var i = 0; i < 50; i++) { window.open('https://example.invalid/' + i);"
               " window.__tries++; }"
               " for (var j = 0; j < 5; j++) window.open('/talk/?gesture=' + j); }, {once: true}); 1")
    activate_main_window(xvfb)
    key(xvfb, "o")
    wait_until(lambda: service.js("window.__tries") == 50, what="the page's tries")  # it ran
    wait_until(lambda: default_handler.opened(), what="the one launch")
    wait_until(lambda: len(visible_windows(xvfb, page.pid)) == 2, what="the one popup")
    time.sleep(1.5)
    assert default_handler.opened() == ["https://example.invalid/0"]
    assert len(visible_windows(xvfb, page.pid)) == 2


# Files a page makes itself: a blob: of its own origin, or a data: address.
MADE_FILES = {"blob": "URL.createObjectURL(new Blob(['made ' + n]))",
              "data": "'data:text/plain,made%20' + n"}


@pytest.mark.parametrize("kind", sorted(MADE_FILES))
def test_a_foreign_frame_saves_a_few_files_a_minute(page, service, profile, file_manager, xvfb,
                                                    kind):
    downloads = profile.home / "Downloads"
    downloads.mkdir(exist_ok=True)
    made = MADE_FILES[kind]
    # Another site's frame clicks twenty download links of its own, one after another, with no
    # user gesture; a real click in it later saves one more file.
    link = ("var a = document.createElement('a'); a.href = %s; a.download = %s;"
            " document.body.appendChild(a); a.click();")
    flood = ("var n = 0; (function next() { if (n == 20) { %s return; } %s n++;"
             " setTimeout(next, 300); })();"
             % (tell(service, "FLOOD-DONE"), link % (made, "'flood' + n + '.txt'")))
    clicked = ("var once = true; document.addEventListener('click', function (e) {"
               " if (!e.isTrusted || !once) return; once = false; var n = 'clicked'; %s });"
               % (link % (made, "'clicked.txt'")))
    foreign_frame(service, clicked + flood, "flooder")
    wait_until(lambda: "FLOOD-DONE" in ran_labels(service), timeout=30,
               what="the frame's 20 clicks")
    wait_until(lambda: len(list(downloads.iterdir())) >= 3, what="the first files saved")
    time.sleep(1.5)
    flooded = sorted(p.name for p in downloads.iterdir())
    assert len(flooded) == 3, flooded
    assert all(name.startswith("flood") for name in flooded), flooded

    # The service's own page saves its files freely, however many the frames used up.
    for n in range(4):
        service.js("var n = %d; " % n + link % (made, "'page' + n + '.txt'") + " 1")
    page_files = ["page%d.txt" % n for n in range(4)]
    wait_until(lambda: set(page_files) <= {p.name for p in downloads.iterdir()},
               what="the page's own files")
    # A user's click in the frame saves its one file too.
    click_in_page(xvfb, service, "flooder")
    wait_until(lambda: (downloads / "clicked.txt").exists(), what="the file of the user's click")
    time.sleep(1)
    assert sorted(p.name for p in downloads.iterdir()) == sorted(flooded + page_files +
                                                                 ["clicked.txt"])
    assert len(file_manager.calls()) == 8
    assert len(visible_windows(xvfb, page.pid)) == 1  # the files refused said nothing


def test_a_frame_cannot_leave_the_main_window_blank(page, service, xvfb):
    # After a real click in it (a user activation), another site's frame sends the chat page's
    # window to an empty page of its own.
    loads = page_loads(service)
    foreign_frame(service, "document.addEventListener('click', function () {"
                  " top.location = 'about:blank'; });" + tell(service, "BLANKER"), "blanker")
    wait_until(lambda: "BLANKER" in ran_labels(service), what="the frame's script")
    click_in_page(xvfb, service, "blanker")
    wait_until(lambda: page_loads(service) == loads + 1, what="the chat page back")
    assert service.js("location.href") == service.site + "/talk/"


@pytest.mark.parametrize("click", ["a.click()",
                                   "a.dispatchEvent(new MouseEvent('click', {bubbles: true}))"])
def test_a_frames_own_script_cannot_vouch_for_a_link(page, service, default_handler, click):
    # Another site's frame clicks a link by script and keeps it from loading; the chat page
    # then follows a link to the same address, which belongs in the browser, unrequested.
    target = foreign_origin(service) + "/vouched"
    foreign_frame(service, "var a = document.createElement('a'); a.href = %r;"
                  " a.onclick = function (e) { e.preventDefault(); };"
                  " document.body.appendChild(a); %s; %s"
                  % (target, click, tell(service, "VOUCHER")))
    wait_until(lambda: "VOUCHER" in ran_labels(service), what="the frame's script")
    service.js("var a = document.createElement('a'); a.href = %r; document.body.appendChild(a);"
               " a.click(); 1" % target)
    wait_until(lambda: target in default_handler.opened(), what="the link at the browser")
    time.sleep(1)
    assert "/vouched" not in foreign_paths(service)
    assert service.js("location.pathname") == "/talk/"
