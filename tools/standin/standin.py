#!/usr/bin/python3
"""Stand-in for the 누리솔 web service, used by 누리솔 Desktop's end-to-end tests.

It serves just enough of the service over HTTPS for the app to log in, show the
chat page, deliver in the background and be measured: a login page, a chat page
with three rooms and a message box that sends on Enter, the long-poll API the
app's background delivery reads, and a control interface under /_control/
through which tests post messages, calls and read marks, queue faults, and read
back what it saw. Standard library only, so it runs wherever tests run.

The long poll, GET /talk/api.php?a=wait&after=A&cseen=C with the session cookie:

    {"max": seq, "msgs": [...], "calls": [...], "rd": {"room": upto}}

msgs are the messages with id > A, rd the read marks made after event A (marks
take their event number from the same sequence as message ids), calls the calls
with id > C that still ring. With nothing to say, it holds up to poll_hold
seconds first. Every answered poll is logged as an event
{"kind": "answer", "t", "msg_ids", "call_ids", "status", "user", ...} with t taken just
before the body goes out, so a benchmark can time delivery from there.

Users: each session belongs to the user whose id it logged in with (autologins: the default
user "", or the next name queued by /_control/autologin). A session reads the mailbox named
like its user if there is one, else the default mailbox, deciding on every request: messages,
calls, read marks, queued faults and answers and page scripts all live in mailboxes. Control
routes marked [user] take an optional "user": a name (1 to 64 characters) to act on that
user's mailbox, made on first use; without it they act on the default mailbox.

Control (loopback only; JSON in, JSON out, 400 {"error"} on bad input):

    POST /_control/user      {"name"}  -> {"users"}: gives the user a mailbox (once)
    POST /_control/autologin {"users": [name, ...]}  -> {"queue"}: the next autologins log in
                             as these users, one each in order, then as the default user again

    POST /_control/message   {"room", "name", "text", "ding"}  -> {"id"}  [user]
                             {"record": {...}}  any object, stored verbatim but for
                             "id" (the new seq unless "keep_id": true)  -> {"id"}
    POST /_control/messages  {"count", "room", "name", "text" ("{n}" = 1..count),
                              "ding", "interval_ms"}  -> {"ids"}, once all are posted  [user]
    POST /_control/call      {"kind", "cname", "room", "with_message"}  -> {"id", "msg"}  [user]
    POST /_control/read      {"room", "upto"}  -> {"seq"}  [user]
    POST /_control/faults    {"queue": ["500", "500_text", "array", "truncated", "401",
                                        "down", "empty", "slow", "redirect",
                                        "redirect_same"]}  -> {"pending"}  [user]
    POST /_control/answer    {"answer": any JSON}  -> the next poll gets exactly that  [user]
    POST /_control/config    {"autologin", "page_errors", "bench_beacon", "typing_probe",
                              "poll_hold", "ring_seconds", "slow_seconds"}
    POST /_control/end_sessions  {}  -> {"ended"}: every session ends, as on a
                             password change; the next page load or login starts anew.
                             {"user": name} ends only that user's sessions
    POST /_control/js        {"code", "role" ("main" or "popup")}  -> {"id"}: a script for
                             the next page of that role to run (remote mode)  [user]
    GET  /_control/js_result?id=N  {"done", "result"}
    GET  /_control/state     config, sessions, events, requests, seq, messages,
                             calls, reads, pending (these five: the default mailbox's),
                             users {name: {seq, messages, calls, reads, pending,
                             sessions}}, autologin_users, elsewhere, foreign.
                             Requests carry "user" and "session" (the valid session
                             token the request carried, else both null)
    GET  /_control/polls?reach=N&timeout=S   {"polls", "statuses", "faults"}: polls
                             received so far, answers sent by status, and faults (and
                             verbatim answers, as "answer") taken by name; waits (up to
                             S <= 60 s) until N polls came in
    POST /_control/reset     clears the event and request logs only (elsewhere's too)

Benchmarks: with bench_beacon the page posts /_bench/loaded on window.onload (an event
{"kind": "loaded", "t", "ua"}); with typing_probe it carries a focused text field that posts
when keys reached it to /_bench/keys, every 200 ms (an event {"kind": "keys", "t",
"times": [ms since the epoch, the page's clock], "focused"}).

Faults and answers queue up together, in the order posted; each poll takes the
next one in place of its normal answer, and a poll being held takes one as soon
as it is queued. "500" carries a JSON body, "500_text" an HTML error page as a
proxy in front of the service would send; "slow" answers normally, but only
after slow_seconds (46 by default: just past the app's 45 s limit for a poll).
A poll_hold of 0 answers every poll at once, for runs of many thousand polls.

The "redirect" fault answers the poll with a 302 to the same path and query on
"elsewhere": a second listener, plain HTTP on another host name (127.0.0.1) and
port, that answers 404 to everything. State lists what reached it as
{"port", "requests": [{"path", "query", "cookie" (the raw header or null), "t"}]},
so a test can tell whether a session cookie went there. "redirect_same" answers with a 302
to the same poll on the service itself, "&hop=1" added: a redirect that stays in the origin.

"foreign": a third listener, HTTPS with the same certificate on another port of the
same host name, so an origin of its own that the app's trust still covers: the page
of another site that a chat page embeds. GET /frame is a page whose link (#next) to
/frame/next fills it, so a click anywhere in the frame follows it; every path answers a small
page, which runs the script given as "run" in the query, if any; state lists what reached it
as
{"port", "requests": [{"path", "query", "t"}]}.

Attachments (/talk/files/...) with "cut=1" in the query are cut off halfway, as a
dropped connection would leave them.

What it serves is in modules beside this one: state.py (what it remembers), user_mailbox.py
(one user's share of it), api.py (the poll and the page's API), control.py (/_control/),
pages.py (the HTML pages and their scripts), server.py (HTTPS, the listeners beside it, the
certificate); routes.py is their route table.

    standin.py [--port N] [--state-dir DIR] [--host HOST] [--verbose]

Prints one line when it listens:

    READY https://localhost:PORT CERT=/abs/path/cert.pem
"""

import argparse
import signal
import ssl
import subprocess
import sys
from pathlib import Path

# Each of these adds its routes to routes.ROUTES as it is imported.
import api  # noqa: F401
import control  # noqa: F401
import pages  # noqa: F401
from server import Server, ensure_certificate, start_elsewhere, start_foreign
from state import Service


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

    service = Service()
    service.update_dir = state_dir / "updates"  # what tools/release --out writes, by default
    server = Server(args.host, args.port, service, tls, args.verbose)
    elsewhere = start_elsewhere(service)
    foreign = start_foreign(service, args.host, tls)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    print(f"READY https://{args.host}:{server.server_port} CERT={cert}", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()
        elsewhere.server_close()
        foreign.server_close()


if __name__ == "__main__":
    main()
