#!/usr/bin/env python3
"""A large download cut off at half, on both adapters: the downloader must finish it with
exactly one Range request (validated by If-Range on the first answer's ETag) and leave a
file equal to the served one.

usage: run_large_transfers.py NATIVE_BUILD WIN64_BUILD [--mib N] [--junit FILE]

The native side is the libcurl adapter (NATIVE_BUILD/bench/zu_bench_download), the Windows
side the WinINet adapter under Wine (WIN64_BUILD/bench/win32/zu_bench_win.exe adapter), in
the prefix of scripts/wine-env.sh. The server sends the first answer's body up to half and
then closes the connection; later answers honour Range when If-Range matches.
"""
import argparse
import hashlib
import http.server
import os
import re
import shutil
import socketserver
import subprocess
import sys
import threading
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

import run_e2e  # noqa: E402

ETAG = '"large-1"'
MIB = 1024 * 1024


class CuttingServer:
    """Serves one file; the first GET is cut at half its body. Records (Range, If-Range)."""

    def __init__(self, path):
        self.path = path
        self.size = path.stat().st_size
        self.requests = []
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def do_GET(self):
                rng, if_range = self.headers.get("Range"), self.headers.get("If-Range")
                first = not server.requests
                server.requests.append((rng, if_range))
                start = 0
                match = re.fullmatch(r"bytes=(\d+)-", rng or "")
                if match and if_range == ETAG:
                    start = int(match.group(1))
                self.send_response(206 if start else 200)
                if start:
                    self.send_header("Content-Range", f"bytes {start}-{server.size - 1}/{server.size}")
                self.send_header("Content-Length", str(server.size - start))
                self.send_header("ETag", ETAG)
                self.send_header("Accept-Ranges", "bytes")
                self.send_header("Connection", "close")
                self.end_headers()
                count = server.size // 2 if first else server.size - start
                with open(server.path, "rb") as f:
                    try:
                        self.connection.sendfile(f, offset=start, count=count)
                    except OSError:
                        pass  # the client went away
                self.close_connection = True

        class Threaded(socketserver.ThreadingMixIn, http.server.HTTPServer):
            daemon_threads = True

        self.httpd = Threaded(("127.0.0.1", 0), Handler)
        self.url = f"http://127.0.0.1:{self.httpd.server_address[1]}/large.bin"
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def stop(self):
        self.httpd.shutdown()
        self.httpd.server_close()


def make_file(path, mib):
    """MIB MiB of random bytes (a repeated pattern could hide a misplaced range)."""
    digest = hashlib.sha256()
    with open(path, "wb") as f:
        for _ in range(mib):
            block = os.urandom(MIB)
            f.write(block)
            digest.update(block)
    return digest.hexdigest()


def sha256_of(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        while chunk := f.read(4 * MIB):
            digest.update(chunk)
    return digest.hexdigest()


def check_resumed(server, target, expected_digest, output):
    run_e2e.expect(target.exists(), f"no file was left: {output[-400:]!r}")
    run_e2e.expect(target.stat().st_size == server.size,
                   f"{target.stat().st_size} bytes instead of {server.size}")
    run_e2e.expect(sha256_of(target) == expected_digest, "the file differs from the served one")
    half = f"bytes={server.size // 2}-"
    run_e2e.expect(server.requests == [(None, None), (half, ETAG)],
                   f"requests were {server.requests}, wanted one plain GET and one {half} with If-Range")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("native", type=Path)
    parser.add_argument("win64", type=Path)
    parser.add_argument("--mib", type=int, default=1024)
    parser.add_argument("--junit", type=Path)
    args = parser.parse_args()
    work = args.win64.resolve() / "large-transfers"
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    source = work / "large.bin"
    expected = make_file(source, args.mib)
    wine = run_e2e.Wine(run_e2e.wine_environment(args.win64.resolve()))

    def portable(server, target):
        p = subprocess.run([str(args.native / "bench" / "zu_bench_download"), server.url, str(target)],
                           stdin=subprocess.DEVNULL, capture_output=True, timeout=900)
        return (p.stdout + p.stderr).decode(errors="replace")

    def windows(server, target):
        exe = args.win64 / "bench" / "win32" / "zu_bench_win.exe"
        p = wine.run(str(exe), "adapter", server.url, wine.windows_path(target), timeout=900)
        return (p.stdout + p.stderr).decode(errors="replace")

    cases = [(f"resume_{args.mib}mib_cut_at_half_portable", portable),
             (f"resume_{args.mib}mib_cut_at_half_wine", windows)]
    start = time.time()
    results = []
    for name, download in cases:
        server = CuttingServer(source)
        target = work / f"{name}.out"
        try:
            run_e2e.run_case(name, lambda: check_resumed(server, target, expected, download(server, target)), results)
        finally:
            server.stop()
            target.unlink(missing_ok=True)
    shutil.rmtree(work, ignore_errors=True)
    return run_e2e.finish("large transfers", results, args.junit, start)


if __name__ == "__main__":
    sys.exit(main())
