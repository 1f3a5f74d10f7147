"""A site folder served as a vendor serves it in production: nginx with the repository's own
configuration (examples/server/nginx.conf, its two marked lines set to free loopback
ports), the reference server behind it as the upload receiver, and a FaultProxy in front
that records every request (and spoils answers when told). A child of the run: it ends
with the run even when the run is killed.

    with NginxSite(root, folder) as site:
        site.url("/products")           # through the proxy, then nginx
        site.requests_to("/download")   # what the control asked
        site.site.root                  # the folder served (as ReferenceSite has it)
"""
import grp
import os
import pwd
import shutil
import socket
import subprocess
import sys
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
SOURCE = HERE.parent.parent
sys.path.insert(0, str(HERE))
sys.path.insert(0, str(SOURCE / "examples" / "server"))

import fault_proxy  # noqa: E402
import tls_nginx  # noqa: E402
import zelto_server  # noqa: E402

CONFIGURATION = SOURCE / "examples" / "server" / "nginx.conf"
NAMES_SCRIPT = SOURCE / "examples" / "server" / "zelto_names.js"
LISTEN_LINE = "listen 127.0.0.1:8080;"
RECEIVER_LINE = "server 127.0.0.1:8081;"


def available():
    """Whether nginx and its JavaScript module (which the configuration loads) are here."""
    return shutil.which("nginx") is not None and Path(module_path()).exists()


def module_path():
    for line in CONFIGURATION.read_text().splitlines():
        if line.startswith("load_module "):
            return line.split()[1].rstrip(";")
    return ""


def render(port, receiver_port):
    """The configuration with its address and receiver set; fails when the marked lines moved."""
    text = CONFIGURATION.read_text()
    for line in (LISTEN_LINE, RECEIVER_LINE):
        if text.count(line) != 1:
            raise AssertionError(f"{CONFIGURATION} no longer holds exactly one {line!r}")
    return text.replace(LISTEN_LINE, f"listen 127.0.0.1:{port};").replace(RECEIVER_LINE,
                                                                       f"server 127.0.0.1:{receiver_port};")


class _Root:
    def __init__(self, root):
        self.root = root


class NginxSite:
    def __init__(self, root, folder, choose=None, rate=None):
        self.site = _Root(Path(root).resolve())
        self.prefix = Path(folder).resolve()
        self.choose, self.rate = choose, rate
        self.receiver = None
        self.process = None
        self.proxy = None

    def __enter__(self):
        shutil.rmtree(self.prefix, ignore_errors=True)
        for sub in ("logs", "tmp"):
            (self.prefix / sub).mkdir(parents=True)
        (self.prefix / "site").symlink_to(self.site.root, target_is_directory=True)
        self.receiver = zelto_server.ReferenceServer(self.site.root).__enter__()
        self.nginx_port = tls_nginx.free_ports(1)[0]
        conf = self.prefix / "nginx.conf"
        conf.write_text(render(self.nginx_port, self.receiver.port))
        shutil.copyfile(NAMES_SCRIPT, self.prefix / NAMES_SCRIPT.name)
        self.process = subprocess.Popen(
            ["nginx", "-p", str(self.prefix), "-c", str(conf), "-e", str(self.prefix / "logs" / "error.log"),
             "-g", "daemon off;" + self.worker_user()], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            preexec_fn=tls_nginx.end_with_parent)
        self.wait_until_listening()
        self.proxy = fault_proxy.FaultProxy(self.nginx_port, choose=self.choose, rate=self.rate)
        return self

    def worker_user(self):
        """Started by root, nginx's workers would read as "nobody": they read as the site's
        owner instead, whatever the folder's mode (a temporary folder is private)."""
        if os.geteuid() != 0:
            return ""
        owner = self.site.root.stat()
        return f" user {pwd.getpwuid(owner.st_uid).pw_name} {grp.getgrgid(owner.st_gid).gr_name};"

    def wait_until_listening(self):
        deadline = time.time() + 20
        while True:
            if self.process.poll() is not None or time.time() > deadline:
                self.__exit__()
                raise AssertionError(f"nginx did not start: {self.error_log()[-1500:]}")
            with socket.socket() as s:
                if s.connect_ex(("127.0.0.1", self.nginx_port)) == 0:
                    return
            time.sleep(0.1)

    def __exit__(self, *exc):
        if self.proxy:
            self.proxy.stop()
        if self.process and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=20)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        if self.receiver:
            self.receiver.__exit__(None, None, None)

    @property
    def port(self):
        """The port pages name: the proxy's."""
        return self.proxy.port

    def url(self, path):
        return self.proxy.url(path)

    def requests_to(self, prefix):
        return self.proxy.requests_to(prefix)

    @property
    def requests(self):
        return self.proxy.requests

    def error_log(self):
        log = self.prefix / "logs" / "error.log"
        return log.read_text(errors="replace") if log.exists() else ""
