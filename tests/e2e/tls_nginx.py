"""nginx as a child process of the run: its own configuration, prefix, logs and temporary
folders in one folder of the run, one TLS server per certificate on free loopback ports,
all with the same `location` blocks. Stopped with the run; nothing of the machine's nginx
(its configuration, service or logs) is used."""
import ctypes
import signal
import socket
import subprocess
import time
from pathlib import Path

TEMP_FOLDERS = ("client_body", "proxy", "fastcgi", "uwsgi", "scgi")
PR_SET_PDEATHSIG = 1


def end_with_parent():
    """In the child before exec: nginx gets SIGTERM when the run dies without stopping it
    (killed by a time limit), so no server outlives the run."""
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


def free_ports(count):
    """COUNT loopback ports that were free a moment ago (held together, so all differ)."""
    sockets = [socket.socket() for _ in range(count)]
    try:
        for s in sockets:
            s.bind(("127.0.0.1", 0))
        return [s.getsockname()[1] for s in sockets]
    finally:
        for s in sockets:
            s.close()


def configuration(prefix, servers, locations):
    temp = "\n".join(f"    {kind}_temp_path {prefix}/{kind};" for kind in TEMP_FOLDERS)
    blocks = "".join(f"""
    server {{
        listen 127.0.0.1:{port} ssl;
        ssl_certificate {cert};
        ssl_certificate_key {key};
{locations}
    }}""" for port, cert, key in servers)
    return f"""worker_processes 1;
pid {prefix}/nginx.pid;
error_log {prefix}/error.log info;
events {{ worker_connections 64; }}
http {{
    access_log {prefix}/access.log;
{temp}
    client_max_body_size 64m;
    client_body_buffer_size 1m;
{blocks}
}}
"""


class Nginx:
    """`certificates` maps a server's name to its (certificate, key); `ports[name]` is where
    that server listens once started."""

    def __init__(self, folder, certificates, locations):
        self.prefix = Path(folder).resolve()
        self.prefix.mkdir(parents=True, exist_ok=True)
        self.ports = dict(zip(certificates, free_ports(len(certificates))))
        servers = [(self.ports[name], cert, key) for name, (cert, key) in certificates.items()]
        self.conf = self.prefix / "nginx.conf"
        self.conf.write_text(configuration(self.prefix, servers, locations))
        self.process = None

    def __enter__(self):
        self.process = subprocess.Popen(
            ["nginx", "-p", str(self.prefix), "-e", str(self.prefix / "error.log"), "-c", str(self.conf),
             "-g", "daemon off;"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            preexec_fn=end_with_parent)
        deadline = time.time() + 20
        waiting = set(self.ports.values())
        while waiting:
            if self.process.poll() is not None or time.time() > deadline:
                self.__exit__()
                raise AssertionError(f"nginx did not start: {self.error_log()[-1500:]}")
            for port in list(waiting):
                with socket.socket() as s:
                    if s.connect_ex(("127.0.0.1", port)) == 0:
                        waiting.discard(port)
            time.sleep(0.1)
        return self

    def __exit__(self, *exc):
        if self.process and self.process.poll() is None:
            self.process.send_signal(signal.SIGQUIT)  # graceful: the workers end with the master
            try:
                self.process.wait(timeout=20)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()

    def url(self, name, path, host="localhost"):
        return f"https://{host}:{self.ports[name]}{path}"

    def error_log(self):
        log = self.prefix / "error.log"
        return log.read_text(errors="replace") if log.exists() else ""
