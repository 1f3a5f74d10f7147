#!/usr/bin/env python3
"""Runs the benchmarks and prints each one's ratio against its named peer.

Started by scripts/bench.sh, which builds the programs, starts nginx and prepares the
Wine prefix. Every measurement runs in rounds interleaved with its peer (the order
rotates from round to round); times are taken inside each program (curl reports its
own), so process start-up, Wine's included, is not counted. Each ratio is printed for
the minimum and the median of the rounds; the PASS/MISS verdict is on the minimum (the
best each side does on this shared machine). The exit status says only whether every
benchmark ran.
"""
import argparse
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

MIB = 1 << 20
BENCHES = ("download", "download-wine", "upload", "upload-wine", "setups")


def parse_args():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--only", default=",".join(BENCHES), help="comma-separated subset of " + ", ".join(BENCHES))
    p.add_argument("--size", type=int, default=1024, help="download size in MiB")
    p.add_argument("--upload-size", type=int, default=256, help="upload size in MiB")
    p.add_argument("--rounds", type=int, default=5, help="rounds of each native measurement")
    p.add_argument("--wine-rounds", type=int, default=3, help="rounds of each Wine measurement")
    p.add_argument("--counts", default="1000,10000,100000", help="catalogued files for GetXMLSetups")
    p.add_argument("--setups-rounds", type=int, default=5, help="rounds of the GetXMLSetups measurement")
    p.add_argument("--setups-budget", type=float, default=300,
                   help="seconds after which no further GetXMLSetups round starts for a count (the first always runs)")
    p.add_argument("--nginx-url", help="base URL of the nginx serving --www")
    p.add_argument("--www", help="folder nginx serves")
    p.add_argument("--work", required=True, help="scratch folder (downloads, upload files, logs)")
    p.add_argument("--release", required=True, help="release build folder")
    p.add_argument("--win64", help="win64 build folder")
    return p.parse_args()


class BenchError(Exception):
    pass


def clean_env():
    env = dict(os.environ)
    for name in ("http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"):
        env.pop(name, None)
    env["no_proxy"] = env["NO_PROXY"] = "127.0.0.1,localhost"
    return env


ENV = clean_env()


def run(cmd, timeout):
    """Runs cmd; returns (stdout text, peak resident KiB of the process and its children)."""
    with tempfile.TemporaryFile() as err:
        proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=err, stdin=subprocess.DEVNULL, env=ENV,
                                start_new_session=True)
        timer = threading.Timer(timeout, lambda: os.killpg(proc.pid, signal.SIGKILL))
        timer.start()
        try:
            out = proc.stdout.read().decode(errors="replace")
            _, status, usage = os.wait4(proc.pid, 0)
            proc.returncode = os.waitstatus_to_exitcode(status)
        finally:
            timer.cancel()
            proc.stdout.close()
        if proc.returncode != 0:
            err.seek(0)
            detail = err.read().decode(errors="replace").strip()[-2000:]
            raise BenchError("%s exited with %s%s\n%s" % (
                cmd[0], proc.returncode, " (killed after %d s)" % timeout if proc.returncode == -9 else "", detail))
        return out, usage.ru_maxrss


def fields(text, who):
    """A measuring program's 'key value' lines as a dict of floats; "seconds" must be there."""
    values = {}
    for line in text.splitlines():
        parts = line.split()
        if len(parts) == 2:
            try:
                values[parts[0]] = float(parts[1])
            except ValueError:
                pass
    if "seconds" not in values:
        raise BenchError("%s reported no time:\n%s" % (who, text[-500:]))
    return values


def interleave(sides, rounds):
    """sides: list of (name, measure() -> dict). Rotates the order each round."""
    results = {name: [] for name, _ in sides}
    for r in range(rounds):
        k = r % len(sides)
        for name, measure in sides[k:] + sides[:k]:
            results[name].append(measure())
    return results


def stat(samples, key):
    values = [s[key] for s in samples]
    return min(values), statistics.median(values)


def verdict(value, target):
    return "PASS" if value <= target else "MISS"


def print_rows(title, rows, extra_header=""):
    print()
    print(title)
    print("  %-44s %9s %9s %10s%s" % ("", "min s", "median s", "MiB/s", extra_header))
    for label, samples, mib, extra in rows:
        lo, med = stat(samples, "seconds")
        print("  %-44s %9.3f %9.3f %10.1f%s" % (label, lo, med, mib / lo if lo > 0 else 0.0, extra))


def print_ratio(label, ours, peer, target=None):
    lo = min(s["seconds"] for s in ours) / min(s["seconds"] for s in peer)
    med = statistics.median(s["seconds"] for s in ours) / statistics.median(s["seconds"] for s in peer)
    goal = "   target <= %.1fx  %s" % (target, verdict(lo, target)) if target else ""
    print("  %-44s min %6.2fx  median %6.2fx%s" % (label, lo, med, goal))


def wine_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class Bench:
    def __init__(self, args):
        self.a = args
        self.work = args.work
        self.round_id = 0
        self.sink = None
        self.sink_log = os.path.join(self.work, "sink.log")

    # ---- shared pieces ---------------------------------------------------------------
    def program(self, name):
        path = os.path.join(self.a.release, "bench", name)
        if not os.path.exists(path):
            raise BenchError("missing %s (build the release preset)" % path)
        return path

    def win_program(self):
        path = os.path.join(self.a.win64 or "", "bench", "win32", "zu_bench_win.exe")
        if not self.a.win64 or not os.path.exists(path):
            raise BenchError("missing %s (build the win64 preset)" % path)
        return path

    def served_file(self, mib):
        if not self.a.nginx_url or not self.a.www:
            raise BenchError("no nginx: scripts/bench.sh starts it")
        name = "body-%d.bin" % mib
        path = os.path.join(self.a.www, name)
        if not os.path.exists(path) or os.path.getsize(path) != mib * MIB:
            make_file(path, mib)
        return name

    def fresh_url(self, name):
        # A new query per transfer: no URL cache may answer instead of the server.
        self.round_id += 1
        return "%s/%s?round=%d" % (self.a.nginx_url, name, self.round_id)

    def target(self):
        path = os.path.join(self.work, "download.bin")
        for stale in (path, path + ".zeltoupdate-part"):
            if os.path.exists(stale):
                os.remove(stale)
        return path

    def check_bytes(self, result, expected, who):
        if int(result.get("bytes", -1)) != expected:
            raise BenchError("%s delivered %s bytes instead of %d" % (who, result.get("bytes"), expected))
        return result

    def curl_download(self, name, expected, timeout):
        out, _ = run(["curl", "-sS", "--noproxy", "*", "-o", self.target(), "-w", "seconds %{time_total}\nbytes %{size_download}\n",
                      self.fresh_url(name)], timeout)
        return self.check_bytes(fields(out, "curl -o"), expected, "curl -o")

    # ---- download, portable adapter --------------------------------------------------
    def download(self):
        mib = self.a.size
        name = self.served_file(mib)
        expected = mib * MIB
        timeout = 120 + mib
        exe = self.program("zu_bench_download")

        def ours():
            out, _ = run([exe, self.fresh_url(name), self.target()], timeout)
            return self.check_bytes(fields(out, "zu_bench_download"), expected, "zu_bench_download")

        res = interleave([("ours", ours), ("curl", lambda: self.curl_download(name, expected, timeout))], self.a.rounds)
        print_rows("download, portable adapter: %d MiB from nginx (sendfile) on 127.0.0.1, %d interleaved rounds"
                   % (mib, self.a.rounds),
                   [("HttpDownloader + CurlDownloadClient", res["ours"], mib, ""),
                    ("curl -o", res["curl"], mib, "")])
        print_ratio("ratio portable adapter / curl -o", res["ours"], res["curl"], 1.1)

    # ---- download, Windows adapter with the dialog, under Wine -----------------------
    def clear_wine_cache(self):
        prefix = os.environ.get("WINEPREFIX")
        if not prefix:
            return
        users = os.path.join(prefix, "drive_c", "users")
        for root, dirs, _ in os.walk(users):
            for d in list(dirs):
                if d in ("INetCache", "Temporary Internet Files", "Content.IE5"):
                    shutil.rmtree(os.path.join(root, d), ignore_errors=True)
                    dirs.remove(d)

    def download_wine(self):
        mib = self.a.size
        name = self.served_file(mib)
        expected = mib * MIB
        exe = self.win_program()
        timeout = 300 + 4 * mib  # the dialog path has needed up to 2.6 s per MiB on a loaded machine

        def dialog():
            target = self.target()
            out, _ = run(["wine", exe, "dialog", self.fresh_url(name), wine_path(target), str(mib * 1024)], timeout)
            self.clear_wine_cache()
            return self.check_bytes(fields(out, "the dialog path"), expected, "the dialog path")

        def adapter():
            out, _ = run(["wine", exe, "adapter", self.fresh_url(name), wine_path(self.target())], timeout)
            self.clear_wine_cache()
            return self.check_bytes(fields(out, "the no-dialog adapter"), expected, "the no-dialog adapter")

        def bare():
            out, _ = run(["wine", exe, "bare", self.fresh_url(name), wine_path(self.target())], timeout)
            self.clear_wine_cache()
            return self.check_bytes(fields(out, "the bare WinINet loop"), expected, "the bare WinINet loop")

        res = interleave([("dialog", dialog), ("adapter", adapter), ("bare", bare),
                          ("curl", lambda: self.curl_download(name, expected, timeout))], self.a.wine_rounds)
        print_rows("download, Windows adapter under Wine: %d MiB from nginx on 127.0.0.1, %d interleaved rounds"
                   % (mib, self.a.wine_rounds),
                   [("Download phase, WinINet + progress dialog", res["dialog"], mib, ""),
                    ("HttpDownloader + WinInet, no dialog", res["adapter"], mib, ""),
                    ("bare WinINet loop, 64 KiB reads", res["bare"], mib, ""),
                    ("curl -o (native)", res["curl"], mib, "")])
        lo, med = stat(res["dialog"], "modal_seconds")
        print("  %-44s %9.3f %9.3f" % ("(whole modal dialog, for reference)", lo, med))
        print_ratio("ratio dialog path / bare WinINet loop", res["dialog"], res["bare"], 1.5)
        print_ratio("ratio dialog path / curl -o", res["dialog"], res["curl"])
        print_ratio("ratio no-dialog adapter / bare WinINet loop", res["adapter"], res["bare"])

    # ---- uploads -----------------------------------------------------------------------
    def start_sink(self):
        if self.sink:
            return
        self.sink = subprocess.Popen([self.program("zu_bench_sink"), self.sink_log, "7200"], stdout=subprocess.PIPE,
                                     stdin=subprocess.DEVNULL, env=ENV)
        port = self.sink.stdout.readline().decode().strip()
        if not port.isdigit():
            raise BenchError("the upload sink did not start")
        self.sink_url = "http://127.0.0.1:%s/upload?codProduto=1" % port

    def stop_sink(self):
        if self.sink:
            self.sink.terminate()
            self.sink.wait()
            self.sink = None

    def check_sink(self, size, who):
        with open(self.sink_log) as f:
            last = f.read().splitlines()[-1].split()
        received, declared = int(last[2]), int(last[3])
        if received != declared or declared < size:
            raise BenchError("%s: the sink got %d of %d declared bytes for a %d-byte file" % (who, received, declared, size))

    def upload_file(self):
        mib = self.a.upload_size
        path = os.path.join(self.work, "upload-%d.bin" % mib)
        if not os.path.exists(path) or os.path.getsize(path) != mib * MIB:
            make_file(path, mib)
        return path, mib

    def curl_upload(self, path, timeout):
        out, peak = run(["curl", "-sS", "--noproxy", "*", "-o", "/dev/null", "-w", "seconds %{time_total}\nstatus %{http_code}\n",
                         "-F", "file=@%s;type=application/octet-stream" % path, "-F", "TargetURL=teste.txt",
                         self.sink_url], timeout)
        result = fields(out, "curl -F")
        if int(result.get("status", 0)) != 200:
            raise BenchError("curl -F: status %s" % result.get("status"))
        self.check_sink(os.path.getsize(path), "curl -F")
        result["peak_kib"] = peak
        return result

    def upload(self):
        self.start_sink()
        path, mib = self.upload_file()
        exe = self.program("zu_bench_upload")
        timeout = 120 + mib * 2

        def ours():
            out, peak = run([exe, path, self.sink_url], timeout)
            self.check_sink(os.path.getsize(path), "zu_bench_upload")
            result = fields(out, "zu_bench_upload")
            result["peak_kib"] = peak
            return result

        res = interleave([("ours", ours), ("curl", lambda: self.curl_upload(path, timeout))], self.a.rounds)
        peak = lambda samples: "%12.1f" % (max(s["peak_kib"] for s in samples) / 1024)
        print_rows("upload, portable adapter: a %d MiB file to a discarding sink on 127.0.0.1, %d interleaved rounds"
                   % (mib, self.a.rounds),
                   [("HttpUploader + CurlUploadClient", res["ours"], mib, peak(res["ours"])),
                    ("curl -F", res["curl"], mib, peak(res["curl"]))],
                   "  peak RSS MiB")
        print_ratio("ratio portable adapter / curl -F", res["ours"], res["curl"], 1.2)
        worst = max(s["peak_kib"] for s in res["ours"]) / 1024
        print("  %-44s %6.1f MiB (largest of the rounds)   target < 32 MiB  %s"
              % ("peak resident memory, portable adapter", worst, "PASS" if worst < 32 else "MISS"))

    def upload_wine(self):
        self.start_sink()
        path, mib = self.upload_file()
        exe = self.win_program()
        timeout = 300 + mib * 2

        def ours():
            out, peak = run(["wine", exe, "upload", wine_path(path), self.sink_url], timeout)
            self.check_sink(os.path.getsize(path), "zu_bench_win upload")
            result = fields(out, "zu_bench_win upload")
            result["process_peak_kib"] = peak
            result["rise_kib"] = result.get("peak_kib", 0) - result.get("peak_before_kib", 0)
            return result

        res = interleave([("ours", ours), ("curl", lambda: self.curl_upload(path, timeout))], self.a.wine_rounds)
        top = lambda samples, key: max(s[key] for s in samples) / 1024
        print_rows("upload, Windows adapter under Wine: a %d MiB file to a discarding sink on 127.0.0.1, "
                   "%d interleaved rounds" % (mib, self.a.wine_rounds),
                   [("HttpUploader + WinInetUploadClient", res["ours"], mib, "%12.1f" % top(res["ours"], "peak_kib")),
                    ("curl -F (native)", res["curl"], mib, "%12.1f" % top(res["curl"], "peak_kib"))],
                   "  peak RSS MiB")
        print_ratio("ratio Windows adapter / curl -F", res["ours"], res["curl"], 1.2)
        rise = top(res["ours"], "rise_kib")
        print("  %-44s %6.1f MiB before the upload, %.1f MiB at the end (wine process: %.1f MiB)"
              % ("peak working set, Windows adapter", top(res["ours"], "peak_before_kib"), top(res["ours"], "peak_kib"),
                 top(res["ours"], "process_peak_kib")))
        print("  %-44s %6.1f MiB (largest of the rounds)   target < 32 MiB  %s"
              % ("rise of the peak during the upload", rise, "PASS" if rise < 32 else "MISS"))

    # ---- GetXMLSetups ----------------------------------------------------------------
    def setups(self):
        exe = self.program("zu_bench_setups")
        counts = [int(c) for c in self.a.counts.split(",") if c]
        rounds = self.a.setups_rounds
        rows, made, removed = {}, {}, {}
        for count in counts:
            out, _ = run([exe, str(count), str(rounds), self.work, str(self.a.setups_budget)], 7200)
            samples = []
            for line in out.splitlines():
                parts = line.split()
                if parts and parts[0] == "generated":
                    made[count] = float(parts[4])
                if parts and parts[0] == "removed":
                    removed[count] = float(parts[4])
                if parts and parts[0] == "round":
                    samples.append({"evaluation": float(parts[3]), "bare": float(parts[5]),
                                    "lookups": int(parts[7]), "bare_lookups": int(parts[9]),
                                    "evaluation_cpu": float(parts[11]), "bare_cpu": float(parts[13]),
                                    "teardown": float(parts[15])})
            if not samples:
                raise BenchError("zu_bench_setups %d: no round" % count)
            rows[count] = samples
        print()
        print("GetXMLSetups on real files (half outdated, each enabling its own setup), up to %d interleaved rounds "
              "(fewer past %.0f s)" % (rounds, self.a.setups_budget))
        print("  (outside the timed work: files made in %s; removed in %s; the state with its kept document "
              "released in at most %s)" % (
                  ", ".join("%.1f s for %d" % (made[c], c) for c in rows if c in made),
                  ", ".join("%.1f s for %d" % (removed[c], c) for c in rows if c in removed),
                  ", ".join("%.3f s for %d" % (max(x["teardown"] for x in rows[c]), c) for c in rows)))
        for clock, suffix in (("wall-clock", ""), ("CPU (user + system, unaffected by waiting for a core)", "_cpu")):
            print("  %s:" % clock)
            print("  %8s %6s %9s %9s %21s %21s %17s" % ("files", "rounds", "lookups", "bare", "evaluation min/med s",
                                                         "bare min/med s", "ratio min/med"))
            for count, samples in rows.items():
                ev, bare = stat(samples, "evaluation" + suffix), stat(samples, "bare" + suffix)
                ratio = (ev[0] / bare[0], ev[1] / bare[1])
                print("  %8d %6d %9d %9d %10.4f %10.4f %10.4f %10.4f %8.2fx %7.2fx   target <= 3x  %s"
                      % (count, len(samples), samples[0]["lookups"], samples[0]["bare_lookups"], ev[0], ev[1],
                         bare[0], bare[1], ratio[0], ratio[1], verdict(ratio[0], 3)))
            if 10000 in rows and 100000 in rows:
                big, small = stat(rows[100000], "evaluation" + suffix), stat(rows[10000], "evaluation" + suffix)
                growth = big[0] / small[0]
                print("  %-44s min %6.2fx  median %6.2fx   target <= 11x  %s"
                      % ("growth of the evaluation, 100000 / 10000 files", growth, big[1] / small[1],
                         verdict(growth, 11)))


def make_file(path, mib):
    """A file of mib MiB of incompressible bytes (one random MiB repeated)."""
    block = os.urandom(MIB)
    with open(path + ".tmp", "wb") as f:
        for _ in range(mib):
            f.write(block)
    os.replace(path + ".tmp", path)


def main():
    args = parse_args()
    if args.rounds < 1 or args.wine_rounds < 1 or args.setups_rounds < 1:
        sys.exit("rounds must be at least 1")
    chosen = [b for b in args.only.split(",") if b]
    unknown = [b for b in chosen if b not in BENCHES]
    if unknown:
        sys.exit("unknown benchmark %s; choose from %s" % (", ".join(unknown), ", ".join(BENCHES)))
    bench = Bench(args)
    failed = []
    print("machine: %d cores, load average %.1f %.1f %.1f at the start" % ((os.cpu_count() or 0,) + os.getloadavg()))
    try:
        for name in BENCHES:
            if name not in chosen:
                continue
            started = time.monotonic()
            try:
                getattr(bench, name.replace("-", "_"))()
                print("  (%s took %.0f s)" % (name, time.monotonic() - started))
            except BenchError as e:
                print("\n%s: FAILED: %s" % (name, e))
                failed.append(name)
            sys.stdout.flush()
    finally:
        bench.stop_sink()
    print("\nload average %.1f %.1f %.1f at the end" % os.getloadavg())
    if failed:
        print("\nbenchmarks that did not run: %s" % ", ".join(failed))
        sys.exit(1)


if __name__ == "__main__":
    main()
