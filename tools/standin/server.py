"""The stand-in's HTTPS server: TLS, the request handler that logs, checks and dispatches to
the routes, the two listeners beside it (a plain HTTP one elsewhere, another site's HTTPS one)
and the self-signed certificate."""

import http.cookies
import http.server
import ipaddress
import os
import socket
import socketserver
import ssl
import subprocess
import sys
import tempfile
import threading
import time
from html import escape
from pathlib import Path
from urllib.parse import parse_qs, urlsplit

from routes import COOKIE_NAME, ROUTES, Request, text

MAX_BODY = 64 * 1024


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
    disable_nagle_algorithm = True  # answers go out at once, as from a real web server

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
            service.log_request(method, path, url.query, token, self.session_cookies())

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

    def session_cookies(self):
        """How many session cookies the request carried, whoever they belong to."""
        count = 0
        for header in self.headers.get_all("Cookie") or ():
            count += sum(1 for part in header.split(";")
                         if part.strip().startswith(COOKIE_NAME + "="))
        return count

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
        if response.drop:
            # No status line, no TLS close_notify: the connection just ends.
            self.close_connection = True
            return
        self.send_response(response.status)
        for name, value in response.headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(response.body)))
        self.end_headers()
        t = time.time()
        if response.cut_after is not None:
            self.wfile.write(response.body[:response.cut_after])
            self.wfile.flush()
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)  # abrupt: no TLS close_notify
            return
        self.wfile.write(response.body)
        if response.on_sent:
            response.on_sent(t)  # only once written: a poll whose client left was never answered

    def log_message(self, fmt, *args):
        if self.server.verbose:
            super().log_message(fmt, *args)


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True  # open keep-alive connections must not hold up exit

    def __init__(self, host, port, service, tls, verbose=False, handler=None):
        family, _, _, _, address = socket.getaddrinfo(host, port, type=socket.SOCK_STREAM)[0]
        self.address_family = family
        self.service = service
        self.tls = tls
        self.verbose = verbose
        super().__init__(address[:2], handler or Handler)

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


class LoggingHandler(http.server.BaseHTTPRequestHandler):
    """A listener beside the service: logs each request into the service's list of it."""

    protocol_version = "HTTP/1.1"
    timeout = 30

    def logged(self, requests, **extra):
        url = urlsplit(self.path)
        with self.server.service.cond:
            requests.append({"path": url.path, "query": url.query, **extra, "t": time.time()})
            self.server.service.cond.notify_all()
        return url

    def answer(self, status, content_type, data):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def log_message(self, fmt, *args):
        pass


class ElsewhereHandler(LoggingHandler):
    """The plain HTTP listener of the "redirect" fault: logs each request, answers 404."""

    server_version = "NurisolElsewhere/1"

    def do_GET(self):
        self.logged(self.server.service.elsewhere, cookie=self.headers.get("Cookie"))
        self.answer(404, "text/plain; charset=utf-8", b"not here\n")


class ElsewhereServer(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, service):
        self.service = service
        super().__init__(("127.0.0.1", 0), ElsewhereHandler)

    def server_bind(self):
        # As in Server: no FQDN lookup.
        socketserver.TCPServer.server_bind(self)
        self.server_name, self.server_port = self.server_address[:2]


def start_elsewhere(service):
    """Starts the "redirect" fault's listener on a free port of 127.0.0.1."""
    server = ElsewhereServer(service)
    service.elsewhere_port = server.server_address[1]
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


class ForeignHandler(LoggingHandler):
    """Another site's pages, for embedding in a frame: logs each request."""

    server_version = "NurisolForeign/1"

    def do_GET(self):
        url = self.logged(self.server.service.foreign)
        if url.path == "/frame":
            body = ('<p id="first">다른 사이트</p>'
                    '<a id="next" href="/frame/next" style="display: block; height: 100vh">다음</a>')
        else:
            body = f'<p id="page">{escape(url.path)}</p>'
        # A hostile page: the script a test gives runs as this site's own.
        script = parse_qs(url.query).get("run", [""])[0]
        if script:
            body += "<script>%s</script>" % script.replace("</", "<\\/")
        data = f"<!doctype html><meta charset=utf-8><body>{body}</body>".encode()
        self.answer(200, "text/html; charset=utf-8", data)


def start_foreign(service, host, tls):
    """Starts another site's HTTPS listener on a free port of the same host name."""
    server = Server(host, 0, service, tls, handler=ForeignHandler)
    service.foreign_port = server.server_address[1]
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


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
