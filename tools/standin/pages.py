"""The stand-in's HTML pages: login, the chat page with its scripts (the remote-mode script
runner, the typing probe, the load beacon), a page of every thing the app handles for trying it
by hand, a login popup and attachments."""

import json
from html import escape
from urllib.parse import parse_qs

from routes import Response, expired_cookie, html, redirect, route, session_cookie
from state import DEFAULT_CONFIG, ROOMS

USER_NAME = "홍길동"
RECENT_ON_PAGE = 50

STYLE = """
body { font-family: "Noto Sans CJK KR", sans-serif; margin: 0; background: #f4f6f8; color: #222; }
header { display: flex; justify-content: space-between; align-items: center;
         padding: 12px 20px; background: #2f6fde; color: #fff; }
header a { color: #fff; }
main { display: flex; gap: 16px; padding: 20px; }
.rooms { list-style: none; margin: 0; padding: 0; min-width: 180px; }
.room { padding: 10px 14px; margin-bottom: 6px; background: #fff; border-radius: 8px; cursor: pointer; }
.room.selected { background: #dfe9fb; font-weight: bold; }
.unread { margin-left: 8px; padding: 0 7px; border-radius: 9px; background: #e5484d; color: #fff;
          font-size: 12px; }
.messages { flex: 1; min-height: 300px; background: #fff; border-radius: 8px; padding: 14px; }
.messages h2 { margin: 0 0 10px; font-size: 18px; }
.msg-list { list-style: none; margin: 0; padding: 0; }
.msg { padding: 6px 0; border-bottom: 1px solid #eef0f3; }
.msg .who { font-weight: bold; margin-right: 8px; }
.composer textarea { width: 100%; box-sizing: border-box; margin-top: 12px; font: inherit;
                     font-size: 16px; }
.call-banner { padding: 10px 20px; background: #1f9d55; color: #fff; font-weight: bold; }
.login, .signed-out { flex-direction: column; align-items: center; margin-top: 80px; }
"""


def page(title, body, config=None):
    return f"""<!DOCTYPE html>
<html lang="ko">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>{title}</title>
<style>{STYLE}</style>
</head>
<body>
{body}
{injected_scripts(config or DEFAULT_CONFIG)}
</body>
</html>
"""


def injected_scripts(config):
    # Separate blocks: one uncaught error each, so the app sees exactly N of them.
    parts = [f'<script>throw new Error("테스트 오류 " + {i});</script>'
             for i in range(1, config["page_errors"] + 1)]
    if config["remote"]:
        parts.append(f"<script>{REMOTE_SCRIPT}</script>")
    if config["typing_probe"]:
        parts.append(f"<script>{TYPING_PROBE}</script>")
    if config["bench_beacon"]:
        parts.append('<script>addEventListener("load", function () '
                     '{ navigator.sendBeacon("/_bench/loaded"); });</script>')
    return "\n".join(parts)


# A focused text field that reports when each key reached the page (ms since the epoch, the
# page's clock), in batches to /_bench/keys; an empty batch first says it has the focus.
TYPING_PROBE = """
(function () {
  var box = document.createElement("textarea");
  box.id = "bench-typing";
  box.spellcheck = true;
  box.style.cssText = "position:fixed;left:8px;right:8px;bottom:8px;height:90px;z-index:9999;" +
    "font-size:16px";
  document.body.appendChild(box);
  var times = [], told = false;
  box.addEventListener("keydown", function () {
    times.push(performance.timeOrigin + performance.now());
  });
  function flush() {
    var focused = document.activeElement === box && document.hasFocus();
    if (!times.length && told === focused) return;
    told = focused;
    var batch = times;
    times = [];
    fetch("/_bench/keys", {method: "POST", body: JSON.stringify({t: batch, focused: focused})})
      .catch(function () {});
  }
  box.focus();
  setInterval(flush, 200);
})();
"""


def login_page():
    return page("로그인 - 누리솔", """<main class="login">
<h1>누리솔</h1>
<form method="post" action="/login">
<label for="id">아이디</label>
<input type="text" id="id" name="id" autocomplete="username">
<button type="submit">로그인</button>
</form>
</main>""")


def shown(value):
    """A record field as page text; records sent as-is by tests may hold anything."""
    if value is None:
        return ""
    return value if isinstance(value, str) else json.dumps(value, ensure_ascii=False)


def call_banner(call):
    if call is None:
        return ""
    return f'<div id="call-banner" class="call-banner" role="status">통화 연결 중… ({escape(call)})</div>\n'


def talk_page(logged_in, config, messages=(), call=None):
    if not logged_in:
        body = call_banner(call) + """<main class="signed-out">
<p>로그인이 필요해요</p>
<a href="/login">로그인</a>
</main>"""
        return page("누리솔", body, config)
    # The first room until the page script reads location.hash, which never reaches us.
    room_key, room_name = ROOMS[0]
    rooms = "\n".join(f'<li class="room{" selected" if key == room_key else ""}" '
                      f'data-room="{key}">{name}</li>' for key, name in ROOMS)
    recent = [m for m in messages if m.get("room") == room_key][-RECENT_ON_PAGE:]
    items = "\n".join(f'<li class="msg" data-id="{escape(shown(m.get("id")))}">'
                      f'<span class="who">{escape(shown(m.get("name")))}</span>'
                      f'<span class="what">{escape(shown(m.get("text")))}</span></li>'
                      for m in recent)
    body = f"""{call_banner(call)}<header>
<h1>{USER_NAME}님, 반가워요</h1>
<a href="/logout">로그아웃</a>
</header>
<main>
<ul class="rooms">
{rooms}
</ul>
<section id="messages" class="messages" aria-live="polite">
<h2 id="room-title">{room_name}</h2>
<ol id="msg-list" class="msg-list">
{items}
</ol>
<p id="no-messages" class="hint"{"" if not recent else " hidden"}>아직 메시지가 없어요</p>
<form id="composer" class="composer">
<textarea id="draft" rows="2" aria-label="보낼 메시지" placeholder="메시지를 입력하세요"></textarea>
</form>
</section>
</main>
<script>{CHAT_SCRIPT}</script>"""
    return page("누리솔", body, config)


# Keeps the open room's messages and the unread badges fresh. Never throws: the
# app counts the page's uncaught errors, and tests count them exactly.
CHAT_SCRIPT = """
(function () {
  var rooms = Array.prototype.slice.call(document.querySelectorAll("li.room"));
  var list = document.getElementById("msg-list");
  var title = document.getElementById("room-title");
  var none = document.getElementById("no-messages");
  var names = {};
  rooms.forEach(function (li) {
    names[li.dataset.room] = li.textContent;
    var badge = document.createElement("span");
    badge.className = "unread";
    badge.hidden = true;
    li.appendChild(badge);
  });
  var data = null;

  function current() {
    var want = decodeURIComponent(location.hash.slice(1));
    return names.hasOwnProperty(want) ? want : rooms[0].dataset.room;
  }
  function shown(v) {
    return v == null ? "" : typeof v === "string" ? v : JSON.stringify(v);
  }
  function render() {
    var room = current();
    title.textContent = names[room];
    rooms.forEach(function (li) {
      li.classList.toggle("selected", li.dataset.room === room);
    });
    if (!data) return;
    var msgs = data.msgs.filter(function (m) {
      return m && typeof m === "object";
    });
    var items = msgs.filter(function (m) { return m.room === room; })
      .slice(-%d).map(function (m) {
        var li = document.createElement("li");
        li.className = "msg";
        li.dataset.id = shown(m.id);
        var who = document.createElement("span");
        who.className = "who";
        who.textContent = shown(m.name);
        var what = document.createElement("span");
        what.className = "what";
        what.textContent = shown(m.text);
        li.append(who, what);
        return li;
      });
    list.replaceChildren.apply(list, items);
    none.hidden = items.length > 0;
    var rd = data.rd && typeof data.rd === "object" ? data.rd : {};
    rooms.forEach(function (li) {
      var key = li.dataset.room, upto = rd[key];
      var count = msgs.filter(function (m) {
        return m.room === key && !(typeof upto === "number" && m.id <= upto);
      }).length;
      var badge = li.querySelector(".unread");
      badge.textContent = String(count);
      badge.hidden = count === 0;
    });
  }
  function refresh() {
    return fetch("/talk/api.php?a=list", {cache: "no-store"})
      .then(function (r) { return r.ok ? r.json() : null; })
      .then(function (d) {
        if (d && Array.isArray(d.msgs)) { data = d; render(); }
      })
      .catch(function () {});
  }
  rooms.forEach(function (li) {
    li.addEventListener("click", function () {
      var room = li.dataset.room;
      location.hash = room;
      fetch("/talk/api.php?a=read&room=" + encodeURIComponent(room), {method: "POST"})
        .then(refresh).catch(function () {});
    });
  });
  function reportWhere() {
    fetch("/talk/api.php?a=where&href=" + encodeURIComponent(location.href), {cache: "no-store"})
      .catch(function () {});
  }
  // Enter sends (Shift+Enter breaks the line), but never while an input method is still
  // composing: that Enter only finishes the syllable. The stand-in keeps nothing that is sent;
  // window.composer holds it, with every keydown and what the page knew then, for tests.
  var draft = document.getElementById("draft");
  var composer = window.composer = {keys: [], sent: [], composing: false};
  draft.addEventListener("compositionstart", function () { composer.composing = true; });
  draft.addEventListener("compositionend", function () { composer.composing = false; });
  draft.addEventListener("keydown", function (e) {
    composer.keys.push({key: e.key, isComposing: e.isComposing, composing: composer.composing,
                        value: draft.value});
    if (e.key !== "Enter" || e.shiftKey || e.isComposing) return;
    e.preventDefault();
    if (draft.value) composer.sent.push(draft.value);
    draft.value = "";
  });
  addEventListener("hashchange", function () { render(); reportWhere(); });
  reportWhere();
  render();
  refresh();
  setInterval(refresh, 2000);
})();
""" % RECENT_ON_PAGE


# Remote mode lets a test run script in the app's pages: each page asks for work every
# 150 ms (the main page as "main", a window opened by it as "popup") and posts the result.
# Each page also keeps the size it had at its load event, [innerWidth, innerHeight], as
# window.__sizeAtLoad.

REMOTE_SCRIPT = """
(function () {
  var role = window.opener ? "popup" : "main";
  addEventListener("load", function () { window.__sizeAtLoad = [innerWidth, innerHeight]; });
  function post(result) {
    fetch("/talk/api.php?a=js_result", {method: "POST", body: JSON.stringify(result)})
      .catch(function () {});
  }
  function run(job) {
    var value;
    try { value = (0, eval)(job.code); } catch (e) { return post({id: job.id, error: String(e)}); }
    Promise.resolve(value).then(function (v) {
      post({id: job.id, value: v === undefined ? null : v});
    }, function (e) { post({id: job.id, error: String(e)}); });
  }
  function ask() {
    fetch("/talk/api.php?a=js&role=" + role, {cache: "no-store"})
      .then(function (r) { return r.json(); })
      .then(function (d) { (d.scripts || []).forEach(function (job) { setTimeout(run, 0, job); }); })
      .catch(function () {})
      .then(function () { setTimeout(ask, 150); });
  }
  ask();
})();
"""


@route("GET", "/")
def root(req):
    return redirect("/talk/", 302)


@route("GET", "/login")
def login_form(req):
    return html(login_page())


@route("POST", "/login")
def login(req):
    # Any id logs in: the stand-in checks the app, not passwords. The id names the user.
    form = parse_qs(req.body.decode("utf-8", errors="replace"))
    user = form.get("id", [""])[0]
    return redirect("/talk/", headers=[session_cookie(req.service.new_session(user))])


@route("GET", "/logout")
def logout(req):
    if req.session:
        req.service.end_session(req.session)
    return redirect("/talk/", headers=[expired_cookie()])


@route("GET", "/talk/", "/talk/index.html")
def talk(req):
    config = req.service.settings()
    headers = []
    logged_in = req.session is not None
    if not logged_in and config["autologin"]:
        req.session = req.service.autologin_session()
        headers.append(session_cookie(req.session))
        logged_in = True
    # The app opens ?call=N&acc=1 when the user accepts a call from a notification.
    call = req.query.get("call", [None])[0] if req.query.get("acc") == ["1"] else None
    messages = req.service.message_list(req.session)["msgs"] if logged_in else []
    return html(talk_page(logged_in, config, messages, call), headers)


@route("GET", "/member/login.php")
def member_login(req):
    body = """<h1>로그인</h1><p>누리솔 계정으로 로그인해요.</p>
<button id="done" onclick="window.close()">닫기</button>"""
    return html(page("로그인", body, req.service.settings()))


@route("GET", "/talk/lab")
def lab(req):
    # A page with one of each thing the app must handle, for trying it by hand.
    body = """<h1>실험실</h1>
<ul>
<li><a href="/talk/">대화로 (안쪽)</a></li>
<li><a href="https://example.invalid/">다른 사이트 (브라우저로)</a></li>
<li><a href="/member/login.php" target="_blank">로그인 창</a></li>
<li><button onclick="window.open('/talk/', '_blank', 'width=400,height=300')">작은 창 열기</button></li>
<li><button onclick="window.open('/talk/')">창 열기</button></li>
<li><button onclick="alert('알림이에요')">alert</button>
    <button onclick="document.getElementById('answer').textContent = confirm('계속할까요?')">confirm</button>
    <button onclick="document.getElementById('answer').textContent = prompt('이름은?', '홍길동')">prompt</button>
    <span id="answer"></span></li>
<li><input type="file" id="one"> <input type="file" id="many" multiple></li>
<li><a href="/talk/files/report.pdf?attach=1">첨부 파일</a> · <a href="/talk/files/data.bin">보여 줄 수 없는 파일</a></li>
<li><button onclick="webkit.messageHandlers.native.postMessage({op: 'badge', n: 7})">배지 7</button>
    <button onclick="webkit.messageHandlers.native.postMessage({op: 'update'})">업데이트 확인</button>
    <button onclick="webkit.messageHandlers.native.postMessage({op: 'menu', defs: [
      {t: '대화', items: [{t: '새 대화', k: 'n', id: 'new'}, {t: '-'}, {t: '끈 항목', off: true, id: 'x'}]},
      {t: '도움말', items: [{t: '누리솔 도움말', id: 'help'}]}]})">메뉴 두 개</button></li>
</ul>
<script>window.__macMenuRun = function (id) {
  fetch("/talk/api.php?a=where&href=" + encodeURIComponent("menu:" + id));
};</script>"""
    return html(page("실험실", body, req.service.settings()))


FILES = {"report.pdf": ("application/pdf", b"%PDF-1.4\n% stand-in report\n%%EOF\n"),
         "data.bin": ("application/octet-stream", bytes(range(256)) * 4)}


@route("GET", "/talk/files/report.pdf", "/files/report.pdf", "/talk/files/data.bin",
       "/files/data.bin")
def files(req):
    name = req.path.rsplit("/", 1)[1]
    content_type, data = FILES[name]
    headers = []
    if req.query.get("attach") == ["1"]:
        headers.append(("Content-Disposition", f'attachment; filename="{name}"'))
    response = Response(200, data, content_type, headers)
    if req.query.get("cut") == ["1"]:
        response.cut_after = len(data) // 2
    return response
