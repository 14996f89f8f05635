"""What came of a soak run (bench/soak.py): delivery checks, faults, memory, and
the printed report."""

import contextlib
import os
import platform

MIB = 1024 * 1024
FAULT_LABELS = {
    "500": "HTTP 500 with a JSON body", "500_text": "HTTP 500 with an HTML page",
    "truncated": "truncated body", "array": "JSON array body", "down": "dropped connection",
    "empty": "empty body", "401": "a single 401",
    "relogin": "session ended: 401 until the page logs in again",
    "slow": "answer held past the app's 45 s limit",
    "notify_restart": "notification server restarted (new bus owner)"}
MEMORY_FROM = 1000       # polls: growth is measured from here on, once caches have filled
TARGET_GROWTH_MIB = 5
TARGET_RATIO = 0.5


def check_delivery(soak):
    server = soak.server
    with server.cond:
        soak._scan()
        lost = [soak.posted[m][0] for m in soak.order if m not in soak.by_marker]
        doubled = {soak.posted[m][0]: len(soak.by_marker[m]) for m in soak.order
                   if len(soak.by_marker.get(m, ())) > 1}
        others = list(soak.by_marker.get(None, ()))
        closes = list(server.closes)
    by_name = {c["cname"]: c for c in soak.calls}
    alerts = {c["cname"]: [] for c in soak.calls}
    call_messages, strays = [], []
    for notice in others:
        if notice.summary not in by_name:
            strays.append(f"{notice.summary}: {notice.body}")
        elif notice.hints.get("urgency") == 2:
            alerts[notice.summary].append(notice)
        else:
            call_messages.append(by_name[notice.summary]["id"])
    calls = {"rung": len(soak.calls),
             "once": sum(1 for a in alerts.values() if len(a) == 1),
             "never": [by_name[n]["id"] for n, a in alerts.items() if not a],
             "twice_or_more": [by_name[n]["id"] for n, a in alerts.items() if len(a) > 1],
             "withdrawn": sum(1 for a in alerts.values() if a and a[0].closed),
             "own_message_shown": call_messages}
    unknown, unread = [], []
    for t, gen, nid, notice in closes:
        if notice is None:
            unknown.append([gen, nid])
        elif notice.summary not in by_name:
            if not any(soak._covered(notice, room, upto) and t0 <= t
                       for room, upto, t0 in soak.read_marks):
                message = soak._message_of(notice)
                unread.append(message[0] if message else notice.body)
    reads = {"marks": len(soak.reads),
             "withdrawn": sum(r["expected"] - len(r["missing"]) for r in soak.reads),
             "left_open": sum(len(r["missing"]) for r in soak.reads),
             "closed_without_read_mark": unread, "closed_unknown_id": unknown}
    messages = {"posted": len(soak.order), "lost": lost, "doubled": doubled,
                "other_notifications": strays}
    return messages, calls, reads


def fault_summary(faults):
    kinds = {}
    for f in faults:
        entry = kinds.setdefault(f["kind"], {"label": FAULT_LABELS[f["kind"]], "times": 0,
                                             "recovered": 0, "seconds": []})
        entry["times"] += 1
        entry["recovered"] += f["recovered"]
        if f["seconds"] is not None:
            entry["seconds"].append(f["seconds"])
    return kinds


def least_squares_slope(points):
    n = len(points)
    if n < 2:
        return None
    mx = sum(x for x, _ in points) / n
    my = sum(y for _, y in points) / n
    sxx = sum((x - mx) ** 2 for x, _ in points)
    return sum((x - mx) * (y - my) for x, y in points) / sxx if sxx else None


def memory_summary(args, samples, loaded, hidden_start, hidden_after):
    start_poll = min(MEMORY_FROM, args.polls // 10)
    series = [s for s in samples if s["poll"] >= start_poll] or samples[-1:]
    first, last = series[0], series[-1]
    summary = {"page_loaded": loaded, "hidden_at_start": hidden_start,
               "hidden_after_run": hidden_after,
               "growth_from_poll": first["poll"], "growth_to_poll": last["poll"],
               "samples_page_released": sum(bool(s.get("released")) for s in series),
               "samples": len(series)}
    for i, kind in enumerate(("pss", "anon")):
        slope = least_squares_slope([(s["poll"], s[kind] / MIB) for s in series])
        summary[kind] = {
            "growth_mib": round((last[kind] - first[kind]) / MIB, 2),
            "slope_mib_per_1000_polls": round(slope * 1000, 3) if slope is not None else None,
            "growth_by_process_mib": {
                key: round((value[i] - first["processes"][key][i]) / MIB, 2)
                for key, value in last["processes"].items() if key in first["processes"]},
            "after_run_vs_loaded_mib": round((hidden_after[kind] - loaded[kind]) / MIB, 2)}
    return summary


def machine():
    model = ""
    with contextlib.suppress(OSError):
        for line in open("/proc/cpuinfo"):
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    memory = 0
    with contextlib.suppress(OSError, ValueError):
        memory = int(open("/proc/meminfo").readline().split()[1]) * 1024
    return {"cores": os.cpu_count(), "cpu": model, "memory_gib": round(memory / 2**30, 1),
            "kernel": platform.release()}


def verdict(ok):
    return "met" if ok else "MISSED"


def print_report(result):
    m, c, r = result["messages"], result["calls"], result["reads"]
    print()
    print(f"messages   {m['posted']} posted: lost {len(m['lost'])}, doubled {len(m['doubled'])}"
          f" (target 0: {verdict(not m['lost'] and not m['doubled'])})"
          + (f"; lost ids {m['lost'][:20]}" if m["lost"] else "")
          + (f"; doubled {dict(list(m['doubled'].items())[:20])}" if m["doubled"] else ""))
    if m["other_notifications"]:
        print(f"           {len(m['other_notifications'])} other notification(s): "
              f"{m['other_notifications'][:3]}")
    print(f"calls      {c['once']} of {c['rung']} rung exactly once (never {c['never']}, "
          f"more than once {c['twice_or_more']}); {c['withdrawn']} withdrawn; "
          f"a call's own message shown {len(c['own_message_shown'])} time(s)")
    print(f"read marks {r['marks']}: {r['withdrawn']} notification(s) withdrawn, "
          f"{r['left_open']} left open; closed without a read mark "
          f"{len(r['closed_without_read_mark'])}, unknown ids closed {len(r['closed_unknown_id'])}")
    kinds = result["faults"]
    total = sum(k["times"] for k in kinds.values())
    good = sum(k["recovered"] for k in kinds.values())
    print(f"faults     {good} of {total} recovered from")
    for kind, k in kinds.items():
        secs = sorted(k["seconds"])
        times = (f"median {secs[len(secs) // 2]:.2f} s, max {secs[-1]:.2f} s" if secs else "")
        print(f"  {k['recovered']}/{k['times']}  {k['label']:<52} {times}")
    p = result["polls"]
    print(f"polls      {p['run']} in {p['seconds']:.0f} s ({p['run'] / p['seconds']:.1f}/s); "
          f"answers by status {p['statuses']}")
    mem = result["memory"]
    for kind in ("pss", "anon"):
        m = mem[kind]
        label = "PSS" if kind == "pss" else "anon"
        print(f"memory {label:<4} page loaded {mem['page_loaded'][kind] / MIB:.1f} MiB, hidden at "
              f"start {mem['hidden_at_start'][kind] / MIB:.1f} MiB, hidden after the run "
              f"{mem['hidden_after_run'][kind] / MIB:.1f} MiB "
              f"({m['after_run_vs_loaded_mib']:+.1f} MiB against page loaded)")
        met = f" (target < {TARGET_GROWTH_MIB} MiB: {verdict(m['growth_mib'] < TARGET_GROWTH_MIB)})"
        print(f"            growth poll {mem['growth_from_poll']} -> {mem['growth_to_poll']}: "
              f"{m['growth_mib']:+.1f} MiB{met if kind == 'pss' else ''}; trend "
              f"{m['slope_mib_per_1000_polls']:+.2f} MiB per 1000 polls; by process: "
              + ", ".join(f"{k} {v:+.1f}" for k, v in m["growth_by_process_mib"].items()
                          if abs(v) >= 0.05))
    print(f"            the page let go in {mem['samples_page_released']} of {mem['samples']} "
          f"samples from poll {mem['growth_from_poll']} (at the end: "
          f"{'let go' if mem['hidden_after_run'].get('released') else 'kept'})")
    ch = result.get("chromium")
    if ch and "pss" in ch:
        ratio = mem["hidden_after_run"]["pss"] / ch["pss"]
        print(f"chromium   --app on the same page: PSS {ch['pss'] / MIB:.1f} MiB (anon "
              f"{ch['anon'] / MIB:.1f} MiB) in {ch['processes']} processes")
        print(f"           ours at the end / chromium: PSS {ratio:.2f} (target <= {TARGET_RATIO}: "
              f"{verdict(ratio <= TARGET_RATIO)}), anon "
              f"{mem['hidden_after_run']['anon'] / ch['anon']:.2f}")
    elif ch:
        print(f"chromium   FAILED: {ch['error']}")


def delivery_ok(result):
    m, c, r = result["messages"], result["calls"], result["reads"]
    return (not m["lost"] and not m["doubled"] and c["once"] == c["rung"]
            and not c["own_message_shown"] and not r["left_open"]
            and not r["closed_without_read_mark"] and not r["closed_unknown_id"]
            and all(k["recovered"] == k["times"] for k in result["faults"].values()))
