"""One user's share of the stand-in: messages, calls, read marks, queued faults and answers,
and scripts for that user's pages. The default user has one, and so has every named user."""

import collections
import time

FIRST_SEQ = 1000
KEEP_MESSAGES = 500
KEEP_CALLS = 500
SCRIPT_ROLES = ("main", "popup")


class Mailbox:
    """What one user's sessions read. It has no lock of its own: Service calls it only while
    holding its Condition, and notifies waiters after every change."""

    def __init__(self):
        # Message ids and read-mark event numbers come from one sequence, as the
        # poll's "after" covers both.
        self.seq = FIRST_SEQ
        self.messages = collections.deque(maxlen=KEEP_MESSAGES)  # (event seq, record)
        self.reads = {}  # room -> (upto, event seq)
        self.call_seq = 0
        self.calls = collections.deque(maxlen=KEEP_CALLS)  # (monotonic start, record)
        self.pending = collections.deque()  # ("fault", name) or ("answer", value)
        # Scripts for pages to run (remote mode): role -> [(id, code)].
        self.scripts = {role: collections.deque() for role in SCRIPT_ROLES}

    def store(self, record, keep_id=False):
        self.seq += 1
        if not keep_id:
            record["id"] = self.seq
        self.messages.append((self.seq, record))
        return record

    def start_call(self, kind, cname, room, message):
        msg = self.store(message)["id"] if message is not None else 0
        self.call_seq += 1
        record = {"id": self.call_seq, "kind": kind, "cname": cname, "room": room, "msg": msg}
        self.calls.append((time.monotonic(), record))
        return self.call_seq, msg

    def mark_read(self, room, upto):
        self.seq += 1
        self.reads[room] = (upto, self.seq)
        return self.seq

    def mark_room_read(self, room):
        newest = next((r for _, r in reversed(self.messages) if r.get("room") == room), None)
        if newest is None:
            return None
        upto = newest.get("id")
        if self.reads.get(room, (None,))[0] != upto:  # no event when nothing changed
            self.mark_read(room, upto)
        return upto

    def message_list(self):
        return {"msgs": [r for _, r in self.messages],
                "rd": {room: upto for room, (upto, _) in self.reads.items()}}

    def news(self, after, cseen, ringing):
        """What a poll with these bounds gets; ringing(start) tells a call still rings."""
        return {"max": self.seq,
                "msgs": [r for seq, r in self.messages if seq > after],
                "calls": [r for start, r in self.calls if r["id"] > cseen and ringing(start)],
                "rd": {room: upto for room, (upto, seq) in self.reads.items() if seq > after}}

    def pending_names(self):
        return [value if kind == "fault" else "answer" for kind, value in self.pending]

    def take_scripts(self, role):
        queue = self.scripts.get(role)
        if not queue:
            return []
        taken = [{"id": i, "code": code} for i, code in queue]
        queue.clear()
        return taken

    def snapshot(self, ringing):
        return {"seq": self.seq,
                "messages": [record for _, record in self.messages],
                "calls": [dict(record, ringing=ringing(start)) for start, record in self.calls],
                "reads": {room: {"upto": upto, "seq": seq}
                          for room, (upto, seq) in self.reads.items()},
                "pending": self.pending_names()}
