#!/usr/bin/env python3
"""The soak: thousands of download runs against a network that cuts, stalls, resets and
fails at random, some of them ended midway and started again, all on loopback.

usage: soak.py --native BIN [--win64 BUILD_DIR] [--runs N] [--wine-runs N] [--parallel N]
               [--wine-parallel N] [--ended SHARE] [--seed N] [--budget SECONDS] [--work DIR]

Each run downloads one file through the update run's downloader (BIN is zu_soak_download,
the libcurl adapter; --win64 adds --wine-runs of them through the WinINet adapter under
Wine, BUILD_DIR/bench/win32/zu_bench_win.exe soak, in the prefix of scripts/wine-env.sh)
with the file's SHA-256 and length promised, as a catalogue promises them. The file comes
from nginx with examples/server/nginx.conf, through a FaultProxy (tests/e2e) that spoils
a share of the answers: cut mid-body, stalled past the downloader's idle time-out, reset,
or answered 500/503. A share of the runs (--ended) is ended midway (SIGKILL, as a crash or
a closed page ends the host) once or twice and started again on the same folder, so that
the next process finds the part and its record.

Counted: runs that ended whole (SHA-256 equal), runs that reported a failure, resumes
within a run (a Range request after a cut) and across runs (a part kept by an ended
process taken up), and what must be zero: a corrupt or partial file under the final name,
a failure reported as success, a process that outlived its time-outs (a hang), a part
left without its record, and anything left behind by a run that ended by itself. Prints
the figures and writes them to WORK/soak.json; exits 1 when a must-be-zero figure is not.
"""
import argparse
import concurrent.futures
import hashlib
import json
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import threading
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
SOURCE = HERE.parent
sys.path.insert(0, str(SOURCE / "tests" / "e2e"))

import fault_proxy  # noqa: E402
import site_nginx  # noqa: E402

MIB = 1024 * 1024
FILE_BYTES = 3 * MIB + 4321
RATE = 6 * MIB          # bytes a second for every answer: a run lasts about half a second
IDLE_MS = 1500          # the downloader's idle time-out in the soak
STALL_SECONDS = IDLE_MS / 1000 + 1.5
# A process that lives longer than this has hung: four attempts, each up to the idle
# time-out and a whole transfer, the back-off between them, and room for a loaded machine.
HANG_SECONDS = 4 * (IDLE_MS / 1000 + FILE_BYTES / RATE) + 1.5 + 25
# What the proxy does to an answer of the file: (share, fault kind).
FAULTS = [(0.56, "pass"), (0.14, "cut"), (0.08, "stall"), (0.10, "reset"), (0.06, "500"), (0.06, "503")]
RESUMED_LINE = re.compile(r"\[http\] GET \S+ from byte (\d+) -> (\d+)")
KEPT_LINE = "a part kept by an earlier run: resumed"


class Chooser:
    """The fault of each answer of the file, drawn from FAULTS with one seeded generator."""

    def __init__(self, seed):
        self.random = random.Random(seed)
        self.lock = threading.Lock()
        self.counts = {kind: 0 for _, kind in FAULTS}

    def __call__(self, request):
        if not request["path"].startswith("/download"):
            return None
        with self.lock:
            draw, at = self.random.random(), self.random.randrange(FILE_BYTES)
            for share, kind in FAULTS:
                if draw < share:
                    break
                draw -= share
            self.counts[kind] += 1
        if kind in ("500", "503"):
            return fault_proxy.Fault("status", status=int(kind))
        if kind == "reset" and at < FILE_BYTES // 10:
            at = 0  # before the answer
        return fault_proxy.Fault(kind, at=at, seconds=STALL_SECONDS)


class Totals:
    NAMES = ["runs", "whole", "reported_failure", "ended_midway", "resumed_within_run", "resumed_across_runs",
             "started_over_across_runs", "corrupt_under_final_name", "failure_reported_as_success", "hangs",
             "crashed", "part_without_record", "left_behind_by_finished_run", "not_started_budget"]
    MUST_BE_ZERO = ["corrupt_under_final_name", "failure_reported_as_success", "hangs", "crashed",
                    "part_without_record", "left_behind_by_finished_run"]

    def __init__(self):
        self.lock = threading.Lock()
        self.values = {name: 0 for name in self.NAMES}
        self.examples = {}

    def add(self, name, n=1, example=None):
        with self.lock:
            self.values[name] += n
            if example and n and name in self.MUST_BE_ZERO:
                self.examples.setdefault(name, example)


def sha256_of(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        while chunk := f.read(MIB):
            digest.update(chunk)
    return digest.hexdigest()


class Side:
    """How one kind of run starts its process: natively or under Wine."""

    def __init__(self, name, command, target_text, env=None):
        self.name, self.command, self.target_text, self.env = name, command, target_text, env


def run_once(side, url, target, expected, log_path, end_after, totals, label):
    """One process of a run; (exit code or "ended" or "hang", log text)."""
    with open(log_path, "wb") as log:
        process = subprocess.Popen([*side.command, url, side.target_text(target), expected["sha256"],
                                    str(expected["bytes"]), str(IDLE_MS)], stdin=subprocess.DEVNULL,
                                   stdout=log, stderr=log, env=side.env, start_new_session=True)
        try:
            code = process.wait(timeout=end_after if end_after else HANG_SECONDS)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()
            code = "ended" if end_after else "hang"
            if code == "hang":
                totals.add("hangs", example=label)
    return code, log_path.read_text(errors="replace")


def check_leftovers(target, totals, label, finished):
    """What a process leaves: a file under the final name must be whole; a part must have
    its record; a run that ended by itself leaves neither."""
    part, record = Path(str(target) + ".zeltoupdate-part"), Path(str(target) + ".zeltoupdate-part-record")
    if target.exists() and sha256_of(target) != totals.expected_sha:
        totals.add("corrupt_under_final_name", example=label)
    if part.exists() and not record.exists():
        totals.add("part_without_record", example=label)
    if finished and (part.exists() or record.exists()):
        totals.add("left_behind_by_finished_run", example=label)


def one_run(index, side, site, expected, work, generator_seed, ended_share, totals, deadline):
    if time.time() > deadline:
        totals.add("not_started_budget")
        return
    rng = random.Random(generator_seed * 100003 + index)
    folder = work / "runs" / f"{side.name}-{index:05d}"
    folder.mkdir(parents=True)
    target = folder / "soak.bin"
    url = site.url(f"/download?file=soak.bin&codProduto={index}")
    label = f"{side.name} run {index} ({folder})"
    ends = rng.choice([1, 1, 2]) if rng.random() < ended_share else 0
    totals.add("runs")
    if ends:
        totals.add("ended_midway")
    transfer = FILE_BYTES / RATE
    code = None
    for process_index in range(ends + 1):
        end_after = None if process_index == ends else rng.uniform(0.25, 1.0) * transfer + 0.2
        code, text = run_once(side, url, target, expected, folder / f"log{process_index}.txt", end_after, totals,
                              label)
        kept = KEPT_LINE in text
        totals.add("resumed_across_runs", int(kept))
        totals.add("resumed_within_run", len(RESUMED_LINE.findall(text)) - int(kept))
        if process_index > 0 and not kept:
            totals.add("started_over_across_runs")
        check_leftovers(target, totals, label, finished=code not in ("ended", "hang"))
        if code != "ended" or target.exists():  # an ended process may have finished just before
            break
    if code == 0 or (code == "ended" and target.exists()):
        whole = target.exists() and target.stat().st_size == expected["bytes"] and sha256_of(target) == expected[
            "sha256"]
        totals.add("whole" if whole else "failure_reported_as_success", example=label)
    elif code == 1:
        totals.add("reported_failure")
    elif code != "hang":
        totals.add("crashed", example=f"{label}: exit {code}")
    if not totals.keep_folders:
        shutil.rmtree(folder, ignore_errors=True)


def wine_side(build_dir):
    script = f'source "{SOURCE}/scripts/wine-env.sh" && zu_wine_up "{build_dir}" && env -0'
    out = subprocess.run(["bash", "-c", script], check=True, stdout=subprocess.PIPE, stdin=subprocess.DEVNULL).stdout
    env = dict(item.decode(errors="replace").split("=", 1) for item in out.split(b"\0") if b"=" in item)
    exe = Path(build_dir) / "bench" / "win32" / "zu_bench_win.exe"
    return Side("wine", ["wine", str(exe), "soak"], lambda p: "Z:" + str(Path(p).resolve()).replace("/", "\\"), env)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--native", type=Path, required=True)
    parser.add_argument("--win64", type=Path)
    parser.add_argument("--runs", type=int, default=2000, help="runs in all, the Wine ones included")
    parser.add_argument("--wine-runs", type=int, default=100)
    parser.add_argument("--parallel", type=int, default=50)
    parser.add_argument("--wine-parallel", type=int, default=10)
    parser.add_argument("--ended", type=float, default=0.15, help="the share of runs ended midway")
    parser.add_argument("--seed", type=int, default=20261213)
    parser.add_argument("--budget", type=float, default=1800, help="no run starts after this many seconds")
    parser.add_argument("--work", type=Path, default=SOURCE / "build" / "soak")
    parser.add_argument("--keep", action="store_true", help="keep every run's folder and logs")
    args = parser.parse_args()
    if not site_nginx.available():
        sys.exit("soak: nginx and its JavaScript module are needed (scripts/bootstrap.sh)")

    work = args.work.resolve()
    shutil.rmtree(work, ignore_errors=True)
    (work / "site" / "packages").mkdir(parents=True)
    data = random.Random(args.seed).randbytes(FILE_BYTES)
    (work / "site" / "packages" / "soak.bin").write_bytes(data)
    expected = {"sha256": hashlib.sha256(data).hexdigest(), "bytes": FILE_BYTES}
    totals = Totals()
    totals.expected_sha = expected["sha256"]
    totals.keep_folders = args.keep
    chooser = Chooser(args.seed)

    sides = [(Side("native", [str(args.native.resolve())], str), args.runs - (args.wine_runs if args.win64 else 0),
              args.parallel)]
    if args.win64:
        sides.append((wine_side(args.win64.resolve()), args.wine_runs, args.wine_parallel))
    start = time.time()
    deadline = start + args.budget
    print(f"soak: {args.runs} runs of a {FILE_BYTES}-byte file at {RATE // MIB} MiB/s, idle time-out {IDLE_MS} ms; "
          f"faults {FAULTS}; {args.ended:.0%} of the runs ended midway", flush=True)
    with site_nginx.NginxSite(work / "site", work / "server", choose=chooser, rate=RATE) as site:
        with concurrent.futures.ThreadPoolExecutor(sum(p for _, _, p in sides)) as pool:
            futures = []
            for side, count, parallel in sides:
                gate = threading.Semaphore(parallel)

                def limited(i, side=side, gate=gate):
                    with gate:
                        one_run(i, side, site, expected, work, args.seed, args.ended, totals, deadline)

                futures += [pool.submit(limited, i) for i in range(count)]
            for done, future in enumerate(concurrent.futures.as_completed(futures), 1):
                future.result()
                if done % 250 == 0:
                    print(f"soak: {done}/{len(futures)} runs, {time.time() - start:.0f} s", flush=True)
        requests = list(site.requests)
    figures = dict(totals.values)
    figures["seconds"] = round(time.time() - start, 1)
    figures["answers_spoiled"] = {k: v for k, v in chooser.counts.items()}
    figures["requests"] = len(requests)
    figures["examples"] = totals.examples
    (work / "soak.json").write_text(json.dumps(figures, indent=2))
    for name in Totals.NAMES:
        flag = "  (must be 0)" if name in Totals.MUST_BE_ZERO else ""
        print(f"soak: {name:28} {figures[name]}{flag}")
    print(f"soak: answers of the file {figures['requests']}, faults drawn {figures['answers_spoiled']}")
    print(f"soak: {figures['seconds']} s; figures in {work / 'soak.json'}")
    bad = [name for name in Totals.MUST_BE_ZERO if figures[name]]
    if bad:
        print(f"soak: FAIL: {', '.join(bad)}; first of each: {totals.examples}")
        return 1
    print("soak: PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())
