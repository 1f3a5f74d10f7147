"""An HTTP proxy on loopback in front of one server, that records every request and can
spoil answers: cut the body after some bytes, stall it past a client's idle time-out,
reset the connection, answer 500/503 itself, or rewrite the body as a man in the middle
would (the server's answer read whole, edited, sent with its new length). One request per connection (the request
is passed on with "Connection: close"), so every answer is the server's whole answer or
the fault chosen for it.

    proxy = FaultProxy(upstream_port, choose=lambda request: Fault("cut", at=1000))
    proxy.url("/download?file=a.msi")   # http://127.0.0.1:<port>/download?file=a.msi
    proxy.requests                      # one dict per request: method, path, range,
                                        # if_range, status, sent (body bytes), fault
"""
import socket
import struct
import threading
import time
from dataclasses import dataclass
from typing import Callable, Optional

HEAD_LIMIT = 64 * 1024
CHUNK = 64 * 1024
HOP_HEADERS = {"connection", "keep-alive", "proxy-connection"}


@dataclass
class Fault:
    """What happens to one answer: "pass", "cut" (closed after `at` body bytes), "stall"
    (nothing more after `at` body bytes for `seconds`, then closed), "reset" (an RST after
    `at` body bytes; before the answer when `at` is 0), "status" (`status` answered by the
    proxy, the server never asked) or "rewrite" (the body becomes `edit(body)`)."""
    kind: str = "pass"
    at: int = 0
    seconds: float = 0.0
    status: int = 503
    edit: Optional[Callable[[bytes], bytes]] = None


def read_head(sock, first=b""):
    """(head bytes, what followed it) from SOCK, or (None, b"") when it ended first."""
    data = first
    while b"\r\n\r\n" not in data:
        if len(data) > HEAD_LIMIT:
            return None, b""
        block = sock.recv(CHUNK)
        if not block:
            return None, b""
        data += block
    end = data.index(b"\r\n\r\n") + 4
    return data[:end], data[end:]


def parse_head(head):
    """(first line, {lower-case name: value})"""
    lines = head.decode("latin-1").split("\r\n")
    headers = {}
    for line in lines[1:]:
        if ":" in line:
            name, value = line.split(":", 1)
            headers.setdefault(name.strip().lower(), value.strip())
    return lines[0], headers


def close(sock):
    """An orderly end (the shutdown also wakes a thread still reading SOCK)."""
    try:
        sock.shutdown(socket.SHUT_RDWR)
    except OSError:
        pass
    sock.close()


def reset(sock):
    """Closes SOCK with an RST instead of an orderly end."""
    try:
        sock.shutdown(socket.SHUT_RD)
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    except OSError:
        pass
    sock.close()


class FaultProxy:
    def __init__(self, upstream_port, choose=None, rate=None):
        """CHOOSE(request dict) gives each answer's Fault (passed when None); RATE paces
        every body at that many bytes a second (None: as fast as it comes)."""
        self.upstream_port = upstream_port
        self.choose = choose
        self.rate = rate
        self.requests = []
        self.lock = threading.Lock()
        self.stopping = threading.Event()
        self.listener = socket.socket()
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(256)
        self.port = self.listener.getsockname()[1]
        threading.Thread(target=self.accept_loop, daemon=True).start()

    def url(self, path):
        return f"http://127.0.0.1:{self.port}{path}"

    def requests_to(self, prefix):
        with self.lock:
            return [r for r in self.requests if r["path"].lower().startswith(prefix.lower())]

    def clear(self):
        with self.lock:
            self.requests.clear()

    def stop(self):
        self.stopping.set()
        self.listener.close()

    def accept_loop(self):
        while not self.stopping.is_set():
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            threading.Thread(target=self.serve, args=(client,), daemon=True).start()

    def serve(self, client):
        upstream = None
        try:
            head, rest = read_head(client)
            if head is None:
                return
            line, headers = parse_head(head)
            method, _, target = line.partition(" ")
            record = {"method": method, "path": target.rsplit(" ", 1)[0], "range": headers.get("range"),
                      "if_range": headers.get("if-range"), "status": None, "sent": 0, "fault": "pass"}
            with self.lock:
                self.requests.append(record)
            fault = (self.choose(record) if self.choose else None) or Fault()
            record["fault"] = fault.kind
            if fault.kind == "status":
                self.answer_status(client, record, fault.status)
                return
            if fault.kind == "reset" and fault.at == 0:
                reset(client)
                client = None
                return
            upstream = socket.create_connection(("127.0.0.1", self.upstream_port))
            upstream.sendall(self.closing_head(head) + rest)
            threading.Thread(target=self.pump_request, args=(client, upstream), daemon=True).start()
            answer, body = read_head(upstream)
            if answer is None:
                return
            record["status"] = int(parse_head(answer)[0].split(" ")[1])
            if fault.kind == "rewrite":
                self.rewrite(client, upstream, answer, body, record, fault.edit)
                return
            client.sendall(answer)
            client = self.pass_body(client, upstream, body, record, fault)
        except OSError:
            pass
        finally:
            for sock in (client, upstream):
                if sock is not None:
                    close(sock)

    @staticmethod
    def closing_head(head):
        lines = head.decode("latin-1").split("\r\n")
        kept = [lines[0]] + [h for h in lines[1:] if h and h.split(":", 1)[0].strip().lower() not in HOP_HEADERS]
        return ("\r\n".join(kept + ["Connection: close", "", ""])).encode("latin-1")

    @staticmethod
    def pump_request(client, upstream):
        """The rest of the request (an upload's body) to the server, as it comes."""
        try:
            while True:
                block = client.recv(CHUNK)
                if not block:
                    break
                upstream.sendall(block)
        except OSError:
            pass

    @staticmethod
    def answer_status(client, record, status):
        reason = {500: "Internal Server Error", 503: "Service Unavailable"}.get(status, "Error")
        body = f"{status} {reason}\n".encode()
        client.sendall(f"HTTP/1.1 {status} {reason}\r\nContent-Type: text/plain\r\nContent-Length: {len(body)}\r\n"
                       f"Connection: close\r\n\r\n".encode() + body)
        record["status"] = status

    def pass_body(self, client, upstream, first, record, fault):
        """The answer's body to the client, paced, until its end or the fault; returns the
        client socket still to close (None when already closed)."""
        started = time.monotonic()
        limit = fault.at if fault.kind in ("cut", "stall", "reset") else None
        pending = first
        while True:
            if not pending:
                pending = upstream.recv(CHUNK)
                if not pending:
                    return client
            if limit is not None and record["sent"] + len(pending) >= limit:
                client.sendall(pending[:max(0, limit - record["sent"])])
                record["sent"] = max(record["sent"], limit)
                return self.spoil(client, fault)
            client.sendall(pending)
            record["sent"] += len(pending)
            pending = b""
            if self.rate:
                ahead = record["sent"] / self.rate - (time.monotonic() - started)
                if ahead > 0:
                    time.sleep(ahead)

    @staticmethod
    def rewrite(client, upstream, answer, body, record, edit):
        """The whole answer read, its body edited, sent with the new length."""
        while True:
            block = upstream.recv(CHUNK)
            if not block:
                break
            body += block
        body = edit(body)
        lines = [line for line in answer.decode("latin-1").split("\r\n")
                 if line and line.split(":", 1)[0].strip().lower() not in ("content-length", "transfer-encoding",
                                                                          "etag", "content-encoding")]
        head = "\r\n".join(lines + [f"Content-Length: {len(body)}", "", ""]).encode("latin-1")
        client.sendall(head + body)
        record["sent"] = len(body)

    def spoil(self, client, fault):
        if fault.kind == "reset":
            reset(client)
            return None
        if fault.kind == "stall":
            self.stopping.wait(fault.seconds)
        return client  # "cut", and a stall once it is over: an orderly close
