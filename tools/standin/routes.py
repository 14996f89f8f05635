"""Requests, responses and the route table the stand-in's modules fill (api, control, pages):
a route is a function of a Request that returns a Response."""

import json

COOKIE_NAME = "nsess"
SESSION_MAX_AGE = 30 * 24 * 3600  # the app keeps only cookies that carry an expiry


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
        self.drop = False  # hang up without answering at all
        self.cut_after = None  # hang up after this many body bytes
        self.on_sent = None  # called with time.time() taken just before the body went out


def html(text, headers=()):
    # Pages change with the config between loads; never let the app cache them.
    return Response(200, text, "text/html; charset=utf-8",
                    [("Cache-Control", "no-store"), *headers])


JSON_TYPE = "application/json; charset=utf-8"


def json_response(obj, status=200):
    return Response(status, json.dumps(obj, ensure_ascii=False), JSON_TYPE)


def dropped():
    response = Response(0)
    response.drop = True
    return response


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


def read_json(req):
    try:
        return json.loads(req.body.decode("utf-8"))
    except ValueError as e:  # covers bad UTF-8 as well as bad JSON
        raise ValueError(f"body is not JSON: {e}") from None
