#!/usr/bin/python3
"""Stand-in for the 누리솔 web service, used by 누리솔 Desktop's end-to-end tests.

It serves just enough of the service over HTTPS for the app to log in, show the
chat page and be measured: a login page, a chat page with three rooms, and a
control interface under /_control/ through which tests steer the stand-in and
read back what it saw. Standard library only, so it runs wherever tests run.

    standin.py [--port N] [--state-dir DIR] [--host HOST] [--verbose]

Prints one line when it listens:

    READY https://localhost:PORT CERT=/abs/path/cert.pem
"""

import argparse
import collections
import http.cookies
import http.server
import ipaddress
import json
import os
import secrets
import signal
import socket
import socketserver
import ssl
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path
from urllib.parse import parse_qs, urlsplit

COOKIE_NAME = "nsess"
SESSION_MAX_AGE = 30 * 24 * 3600  # the app keeps only cookies that carry an expiry
LOG_SIZE = 500
MAX_BODY = 64 * 1024
MAX_PAGE_ERRORS = 100

DEFAULT_CONFIG = {"autologin": False, "page_errors": 0, "bench_beacon": False}
CONFIG_TYPES = {"autologin": bool, "page_errors": int, "bench_beacon": bool}

USER_NAME = "홍길동"
ROOMS = [("family", "가족"), ("work", "회사 동료"), ("club", "동호회")]


# --- state --------------------------------------------------------------------

class Service:
    """Everything the stand-in remembers between requests.

    One Condition guards it all: handlers that have to wait for something to
    change (a long-poll) can wait on it, and every change notifies it.
    """

    def __init__(self):
        self.cond = threading.Condition()
        self.config = dict(DEFAULT_CONFIG)
        self.sessions = set()
        self.events = collections.deque(maxlen=LOG_SIZE)
        self.requests = collections.deque(maxlen=LOG_SIZE)

    def new_session(self):
        token = secrets.token_hex(16)
        with self.cond:
            self.sessions.add(token)
            self.cond.notify_all()
        return token

    def end_session(self, token):
        with self.cond:
            self.sessions.discard(token)
            self.cond.notify_all()

    def has_session(self, token):
        with self.cond:
            return token in self.sessions

    def settings(self):
        with self.cond:
            return dict(self.config)

    def configure(self, changes):
        """Merges changes into the config, all or nothing; ValueError names the first bad key."""
        if not isinstance(changes, dict):
            raise ValueError("config must be a JSON object")
        for key, value in changes.items():
            kind = CONFIG_TYPES.get(key)
            if kind is None:
                raise ValueError(f"unknown config key {key!r}")
            # type() rather than isinstance(): JSON true must not pass as an int.
            if type(value) is not kind:
                raise ValueError(f"{key} must be {'a boolean' if kind is bool else 'an integer'}")
            if key == "page_errors" and not 0 <= value <= MAX_PAGE_ERRORS:
                raise ValueError(f"page_errors must be between 0 and {MAX_PAGE_ERRORS}")
        with self.cond:
            self.config.update(changes)
            self.cond.notify_all()
            return dict(self.config)

    def log_request(self, method, path, query, cookie):
        with self.cond:
            self.requests.append({"method": method, "path": path, "query": query,
                                  "cookie": cookie, "t": time.time()})
            self.cond.notify_all()

    def record(self, event):
        with self.cond:
            self.events.append(event)
            self.cond.notify_all()

    def snapshot(self):
        with self.cond:
            return {"config": dict(self.config), "sessions": len(self.sessions),
                    "events": list(self.events), "requests": list(self.requests)}

    def reset(self):
        with self.cond:
            self.events.clear()
            self.requests.clear()
            self.cond.notify_all()


# --- requests, responses, routes ----------------------------------------------

class Request:
    """What a route gets: the parsed request and the shared Service."""

    def __init__(self, service, method, path, query, headers, body, session):
        self.service = service
        self.method = method
        self.path = path
        self.query = query
        self.headers = headers
        self.body = body
        self.session = session  # a valid session token, or None


class Response:
    def __init__(self, status, body=b"", content_type=None, headers=()):
        self.status = status
        self.body = body.encode("utf-8") if isinstance(body, str) else body
        self.headers = list(headers)
        if content_type:
            self.headers.append(("Content-Type", content_type))


def html(text, headers=()):
    # Pages change with the config between loads; never let the app cache them.
    return Response(200, text, "text/html; charset=utf-8",
                    [("Cache-Control", "no-store"), *headers])


def json_response(obj, status=200):
    return Response(status, json.dumps(obj, ensure_ascii=False), "application/json; charset=utf-8")


def redirect(location, status=303, headers=()):
    return Response(status, headers=[("Location", location), *headers])


def text(status, message):
    return Response(status, message + "\n", "text/plain; charset=utf-8")


ROUTES = {}  # path -> {method: handler}


def route(method, *paths):
    def add(handler):
        for path in paths:
            ROUTES.setdefault(path, {})[method] = handler
        return handler
    return add


def session_cookie(token):
    return ("Set-Cookie", f"{COOKIE_NAME}={token}; Path=/; Max-Age={SESSION_MAX_AGE}; "
                          "Secure; HttpOnly; SameSite=Lax")


def expired_cookie():
    return ("Set-Cookie", f"{COOKIE_NAME}=; Path=/; Max-Age=0; Secure; HttpOnly; SameSite=Lax")


@route("GET", "/")
def root(req):
    return redirect("/talk/", 302)


@route("GET", "/login")
def login_form(req):
    return html(login_page())


@route("POST", "/login")
def login(req):
    # Any id logs in: the stand-in checks the app, not passwords.
    return redirect("/talk/", headers=[session_cookie(req.service.new_session())])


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
        headers.append(session_cookie(req.service.new_session()))
        logged_in = True
    return html(talk_page(logged_in, config), headers)


@route("POST", "/_bench/loaded")
def bench_loaded(req):
    req.service.record({"kind": "loaded", "t": time.time(),
                        "ua": req.headers.get("User-Agent", "")})
    return Response(204)


def read_json(req):
    try:
        return json.loads(req.body.decode("utf-8"))
    except ValueError as e:  # covers bad UTF-8 as well as bad JSON
        raise ValueError(f"body is not JSON: {e}") from None


@route("POST", "/_control/config")
def control_config(req):
    try:
        return json_response(req.service.configure(read_json(req)))
    except ValueError as e:
        return json_response({"error": str(e)}, 400)


@route("GET", "/_control/state")
def control_state(req):
    return json_response(req.service.snapshot())


@route("POST", "/_control/reset")
def control_reset(req):
    req.service.reset()
    return json_response({"ok": True})


# --- pages --------------------------------------------------------------------

STYLE = """
body { font-family: "Noto Sans CJK KR", sans-serif; margin: 0; background: #f4f6f8; color: #222; }
header { display: flex; justify-content: space-between; align-items: center;
         padding: 12px 20px; background: #2f6fde; color: #fff; }
header a { color: #fff; }
main { display: flex; gap: 16px; padding: 20px; }
.rooms { list-style: none; margin: 0; padding: 0; min-width: 180px; }
.room { padding: 10px 14px; margin-bottom: 6px; background: #fff; border-radius: 8px; cursor: pointer; }
.messages { flex: 1; min-height: 300px; background: #fff; border-radius: 8px; padding: 14px; }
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
    if config["bench_beacon"]:
        parts.append('<script>addEventListener("load", function () '
                     '{ navigator.sendBeacon("/_bench/loaded"); });</script>')
    return "\n".join(parts)


def login_page():
    return page("로그인 - 누리솔", """<main class="login">
<h1>누리솔</h1>
<form method="post" action="/login">
<label for="id">아이디</label>
<input type="text" id="id" name="id" autocomplete="username">
<button type="submit">로그인</button>
</form>
</main>""")


def talk_page(logged_in, config):
    if not logged_in:
        body = """<main class="signed-out">
<p>로그인이 필요해요</p>
<a href="/login">로그인</a>
</main>"""
        return page("누리솔", body, config)
    rooms = "\n".join(f'<li class="room" data-room="{key}">{name}</li>' for key, name in ROOMS)
    body = f"""<header>
<h1>{USER_NAME}님, 반가워요</h1>
<a href="/logout">로그아웃</a>
</header>
<main>
<ul class="rooms">
{rooms}
</ul>
<section id="messages" class="messages" aria-live="polite">
<p class="hint">대화방을 골라 주세요</p>
</section>
</main>"""
    return page("누리솔", body, config)


# --- HTTP plumbing ------------------------------------------------------------

def is_loopback(host):
    try:
        ip = ipaddress.ip_address(host.split("%", 1)[0])
    except ValueError:
        return False
    if ip.version == 6 and ip.ipv4_mapped:
        ip = ip.ipv4_mapped
    return ip.is_loopback


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"  # keep-alive, so the app reuses connections as it would in use
    server_version = "NurisolStandin/1"
    timeout = 120  # drops idle keep-alive connections; outlasts a long-poll

    def setup(self):
        # The handshake runs here, in the connection's own thread, so a client
        # that stalls or rejects the certificate never blocks accept().
        self.request.settimeout(self.timeout)
        self.request.do_handshake()
        super().setup()

    def do_GET(self):
        self.dispatch("GET")

    def do_POST(self):
        self.dispatch("POST")

    def dispatch(self, method):
        service = self.server.service
        url = urlsplit(self.path)
        path = url.path
        if "Transfer-Encoding" in self.headers:
            # Only Content-Length bodies are read; anything else would desync the connection.
            self.close_connection = True
            return self.send(text(411, "length required"))
        try:
            length = int(self.headers.get("Content-Length") or 0)
        except ValueError:
            self.close_connection = True
            return self.send(text(400, "bad Content-Length"))
        if length > MAX_BODY:
            self.close_connection = True
            return self.send(text(413, "too large"))
        body = self.rfile.read(length) if length > 0 else b""
        token = self.session_token(service)

        if path.startswith("/_control/"):
            # Tests steer the stand-in from this machine only.
            if not is_loopback(self.client_address[0]):
                return self.send(text(403, "forbidden"))
        else:
            # The log tells what the app did; the tests' own control calls stay out.
            service.log_request(method, path, url.query, token is not None)

        handlers = ROUTES.get(path)
        if handlers is None:
            response = text(404, "not found")
        elif method not in handlers:
            response = text(405, "method not allowed")
            response.headers.append(("Allow", ", ".join(sorted(handlers))))
        else:
            req = Request(service, method, path, parse_qs(url.query), self.headers, body, token)
            response = handlers[method](req)
        self.send(response)

    def session_token(self, service):
        for header in self.headers.get_all("Cookie") or ():
            cookies = http.cookies.SimpleCookie()
            try:
                cookies.load(header)
            except http.cookies.CookieError:
                continue
            morsel = cookies.get(COOKIE_NAME)
            if morsel and service.has_session(morsel.value):
                return morsel.value
        return None

    def send(self, response):
        self.send_response(response.status)
        for name, value in response.headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(response.body)))
        self.end_headers()
        self.wfile.write(response.body)

    def log_message(self, fmt, *args):
        if self.server.verbose:
            super().log_message(fmt, *args)


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True  # open keep-alive connections must not hold up exit

    def __init__(self, host, port, service, tls, verbose=False):
        family, _, _, _, address = socket.getaddrinfo(host, port, type=socket.SOCK_STREAM)[0]
        self.address_family = family
        self.service = service
        self.tls = tls
        self.verbose = verbose
        super().__init__(address[:2], Handler)

    def server_bind(self):
        # HTTPServer.server_bind would look up the host's FQDN, which can stall
        # without a resolver; nothing here needs it.
        socketserver.TCPServer.server_bind(self)
        self.server_name, self.server_port = self.server_address[:2]

    def get_request(self):
        sock, address = super().get_request()
        return self.tls.wrap_socket(sock, server_side=True, do_handshake_on_connect=False), address

    def handle_error(self, request, client_address):
        # Clients hang up mid-handshake or on idle keep-alives all the time;
        # only real faults deserve a traceback.
        if isinstance(sys.exc_info()[1], (ssl.SSLError, ConnectionError, TimeoutError)):
            return
        super().handle_error(request, client_address)


# --- certificate and main -----------------------------------------------------

def ensure_certificate(state_dir):
    """Returns (cert, key) in state_dir, making a self-signed pair on first use."""
    cert, key = state_dir / "cert.pem", state_dir / "key.pem"
    if cert.is_file() and key.is_file():
        return cert, key
    state_dir.mkdir(parents=True, exist_ok=True)
    with tempfile.TemporaryDirectory(dir=state_dir) as tmp:
        new_cert, new_key = Path(tmp, "cert.pem"), Path(tmp, "key.pem")
        subprocess.run(
            ["openssl", "req", "-x509", "-nodes", "-days", "3650",
             "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
             "-subj", "/CN=localhost",
             "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1",
             "-keyout", str(new_key), "-out", str(new_cert)],
            check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.PIPE)
        # Key first: a cert on disk then always has its key beside it.
        os.replace(new_key, key)
        os.replace(new_cert, cert)
    return cert, key


def main(argv=None):
    parser = argparse.ArgumentParser(description="Stand-in 누리솔 web service for tests.")
    parser.add_argument("--port", type=int, default=8443, help="0 picks a free port")
    parser.add_argument("--host", default="localhost")
    parser.add_argument("--state-dir", default="~/.cache/nurisol-standin",
                        help="where the certificate is kept")
    parser.add_argument("--verbose", action="store_true", help="log every request to stderr")
    args = parser.parse_args(argv)

    state_dir = Path(args.state_dir).expanduser().resolve()
    try:
        cert, key = ensure_certificate(state_dir)
    except subprocess.CalledProcessError as e:
        sys.exit(f"standin: openssl failed: {e.stderr.decode(errors='replace').strip()}")

    tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    tls.load_cert_chain(cert, key)
    tls.set_alpn_protocols(["http/1.1"])

    server = Server(args.host, args.port, Service(), tls, args.verbose)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    print(f"READY https://{args.host}:{server.server_port} CERT={cert}", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()


if __name__ == "__main__":
    main()
