#!/usr/bin/env python3
"""A reference server for ZeltoUpdate pages: catalogues, packages and uploads from one folder.

usage: zelto_server.py --root DIR [--bind 127.0.0.1] [--port 8080]

Layout of DIR (every name compared without regard to case, as the control may send paths
in upper case):

    products.xml                          GET /products
    setups/<productName>/<version>.xml    GET /setups?productName=<name>&productVersion=<version>
    setups/<productName>/default.xml      ... when no file names that version
    packages/<file>                       GET /download?file=<file>&codProduto=<id>
                                          (ETag, Last-Modified, Range and If-Range honoured)
    uploads/<codProduto>/                 POST /upload?codProduto=<id>: each posted file is
                                          stored as <UTC time>-<its base name>
    index.html and the page's files       GET /, GET /<file>: the update page, served from the
    packages/ZeltoUpdate.cab, *.msi       catalogues' own origin, and the control's packages
                                          that it links to beside itself (top folder first,
                                          then packages/; .html .htm .css .js .png .gif .jpg
                                          .ico .svg .cab .msi only)

Pages set productsCatalogURL to .../products, catalogURL to .../setups, downloadURL to
.../download?file= and uploadURL to .../upload. Nothing outside DIR is ever read or
written: names are at most 200 bytes (UTF-8) of letters (A-Z and the accented letters
of Western European languages), digits, blanks, ".", "_" and "-", beginning with a letter
or a digit, never ending in "." or a blank and never holding ".."; any other name, and
any symbolic link below DIR, is answered 404, as nginx with nginx.conf answers them.
Names in a query are read as UTF-8 when their escapes are UTF-8, else as Windows-1252
(the control escapes its ANSI code page: "Dicion%E1rio" and "Dicion%C3%A1rio" both name
setups/Dicionário). Catalogues and uploads are never served as files. Only GET and HEAD
read; POST goes only to /upload.
"""
import argparse
import email.utils
import http.server
import re
import sys
import tempfile
import threading
import time
import urllib.parse
from pathlib import Path

# The names both servers (this one and nginx with zelto_names.js) serve, and the only ones
# `zelto-catalog lint --site` accepts.
LETTERS = "A-Za-z0-9\u00c0-\u00d6\u00d8-\u00f6\u00f8-\u00ff"
SAFE_NAME = re.compile(f"^[{LETTERS}]([{LETTERS} ._-]*[{LETTERS}_-])?$")
MAX_NAME_BYTES = 200
MAX_STORED_NAME = 100  # an upload's base name kept in the stored file's name
# The files of a site that a browser fetches by their own address: the page and what it
# links to, the control's codebase CAB and its installer packages.
STATIC_TYPES = {
    ".html": "text/html; charset=utf-8", ".htm": "text/html; charset=utf-8", ".css": "text/css",
    ".js": "text/javascript", ".png": "image/png", ".gif": "image/gif", ".jpg": "image/jpeg",
    ".ico": "image/x-icon", ".svg": "image/svg+xml",
    ".cab": "application/vnd.ms-cab-compressed", ".msi": "application/x-msi",
}
STATIC_FOLDERS = ("", "packages")  # the site's top folder, then its packages
INDEX = "index.html"
CHUNK = 256 * 1024
MAX_UPLOAD = 4 * 1024 * 1024 * 1024


def safe_name(text):
    if not text or len(text.encode("utf-8")) > MAX_NAME_BYTES or ".." in text or not SAFE_NAME.match(text):
        return None
    return text


def query_text(raw):
    """A query value as the control or a browser escaped it: its bytes read as UTF-8 when
    they are UTF-8, else as Windows-1252 (the control's ANSI code page), else as Latin-1."""
    data = urllib.parse.unquote_to_bytes(raw.replace("+", " "))
    for encoding in ("utf-8", "cp1252", "latin-1"):
        try:
            return data.decode(encoding)
        except UnicodeDecodeError:
            continue
    return ""


def parse_query(query):
    """{lower-case key: [values]} with every value read by query_text."""
    found = {}
    for pair in query.split("&"):
        if not pair:
            continue
        key, _, value = pair.partition("=")
        found.setdefault(query_text(key).lower(), []).append(query_text(value))
    return found


def find_child(folder, name):
    """The entry of FOLDER whose name equals NAME without regard to case, or None. A
    symbolic link is never an entry (nothing below the site may lead out of it): a version
    file that is a link leaves default.xml to answer, as nginx with zelto_names.js does."""
    name = safe_name(name)
    if name is None or folder is None or folder.is_symlink() or not folder.is_dir():
        return None
    exact = folder / name
    if not (exact.exists() or exact.is_symlink()):
        lowered = name.lower()
        exact = next((p for p in folder.iterdir() if p.name.lower() == lowered), None)
    return None if exact is None or exact.is_symlink() else exact


def etag_of(path):
    st = path.stat()
    return '"%x-%x"' % (st.st_size, int(st.st_mtime_ns // 1000))


def parse_range(header, size):
    """(start, end) for a single "bytes=N-" or "bytes=N-M" range within SIZE, else None."""
    m = re.fullmatch(r"bytes=(\d+)-(\d*)", header.strip())
    if not m:
        return None
    start = int(m.group(1))
    end = int(m.group(2)) if m.group(2) else size - 1
    if start >= size or end < start:
        return None
    return start, min(end, size - 1)


class Site:
    def __init__(self, root):
        self.root = Path(root).resolve()
        self.lock = threading.Lock()

    def products(self, query):
        return find_child(self.root, "products.xml")

    def setups(self, query):
        product = query.get("productname", [""])[0]
        version = query.get("productversion", [""])[0]
        folder = find_child(find_child(self.root, "setups"), product)
        if folder is None:
            return None
        return find_child(folder, version + ".xml") or find_child(folder, "default.xml")

    def package(self, query):
        return find_child(find_child(self.root, "packages"), query.get("file", [""])[0])

    def static(self, path):
        """(file, content type) of the static file at PATH ("" is the index page), or None:
        one name, of a kind in STATIC_TYPES, in one of STATIC_FOLDERS, inside the root."""
        name = safe_name(query_text(path.lstrip("/")) or INDEX)
        kind = STATIC_TYPES.get(Path(name).suffix.lower()) if name else None
        if kind is None:
            return None
        for folder in STATIC_FOLDERS:
            found = find_child(find_child(self.root, folder) if folder else self.root, name)
            if found is not None and found.is_file():
                return found, kind
        return None

    def upload_folder(self, query):
        """uploads/<codProduto>/, made when missing; None when a symbolic link is in the way."""
        product = safe_name(query.get("codproduto", [""])[0]) or "sem-produto"
        folder = self.root
        for name in ("uploads", product):
            folder = folder / name
            if folder.is_symlink():
                return None
            folder.mkdir(exist_ok=True)
        return folder


def make_handler(site, log):
    class Handler(http.server.BaseHTTPRequestHandler):
        server_version = "ZeltoReference/1.0"

        def log_message(self, fmt, *args):
            if log:
                sys.stderr.write("%s %s\n" % (self.address_string(), fmt % args))

        def route(self):
            parts = urllib.parse.urlsplit(self.path)
            return parts.path.rstrip("/").lower(), parse_query(parts.query)

        def send_plain(self, status, text):
            body = text.encode("utf-8")
            self.send_response(status)
            self.send_header("Content-Type", "text/plain; charset=utf-8")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            if self.command != "HEAD":
                self.wfile.write(body)

        def send_file(self, path, ctype):
            size = path.stat().st_size
            tag = etag_of(path)
            modified = email.utils.formatdate(path.stat().st_mtime, usegmt=True)
            span = None
            if "Range" in self.headers:
                validator = self.headers.get("If-Range")
                if validator is None or validator in (tag, modified):
                    span = parse_range(self.headers["Range"], size)
                    if span is None and validator is None:
                        self.send_response(416)
                        self.send_header("Content-Range", "bytes */%d" % size)
                        self.send_header("Content-Length", "0")
                        self.end_headers()
                        return
            start, end = span if span else (0, size - 1)
            self.send_response(206 if span else 200)
            self.send_header("Content-Type", ctype)
            self.send_header("Content-Length", str(end - start + 1 if size else 0))
            self.send_header("ETag", tag)
            self.send_header("Last-Modified", modified)
            self.send_header("Accept-Ranges", "bytes")
            if span:
                self.send_header("Content-Range", "bytes %d-%d/%d" % (start, end, size))
            self.end_headers()
            if self.command == "HEAD" or size == 0:
                return
            with open(path, "rb") as f:
                f.seek(start)
                left = end - start + 1
                while left > 0:
                    block = f.read(min(CHUNK, left))
                    if not block:
                        break
                    self.wfile.write(block)
                    left -= len(block)

        def do_GET(self):
            path, query = self.route()
            lookups = {"/products": (site.products, "text/xml"), "/setups": (site.setups, "text/xml"),
                       "/download": (site.package, "application/octet-stream")}
            lookup = lookups.get(path)
            if lookup is None:
                return self.send_static(path)
            found = lookup[0](query)
            if found is None or not found.is_file():
                return self.send_plain(404, "not found")
            self.send_file(found, lookup[1])

        def send_static(self, path):
            found = site.static(path)
            if found is None:
                return self.send_plain(404, "not found")
            self.send_file(*found)

        do_HEAD = do_GET

        def do_POST(self):
            path, query = self.route()
            if path != "/upload":
                return self.send_plain(404, "not found")
            length = self.headers.get("Content-Length")
            boundary = re.search(r'boundary="?([^";]+)"?', self.headers.get("Content-Type", ""))
            if length is None or not length.isdigit() or int(length) > MAX_UPLOAD or not boundary:
                return self.send_plain(400, "a multipart body with a declared length is expected")
            folder = site.upload_folder(query)
            if folder is None:
                return self.send_plain(403, "the upload folder is a symbolic link")
            try:
                stored = self.store_upload(int(length), boundary.group(1).encode("latin-1"), folder)
            except ValueError as e:
                return self.send_plain(400, str(e))
            except OSError as e:
                return self.send_plain(500, "the file could not be stored: %s" % e.strerror)
            self.send_plain(200, "stored %s\n" % stored.name)

        def store_upload(self, length, boundary, folder):
            """Spools the body to disk (memory stays flat), then keeps the bytes of the part
            named "file" under its base name."""
            with tempfile.TemporaryFile(dir=folder) as spool:
                left = length
                while left > 0:
                    block = self.rfile.read(min(CHUNK, left))
                    if not block:
                        raise ValueError("the body ended early")
                    spool.write(block)
                    left -= len(block)
                spool.seek(0)
                head = spool.read(min(length, 64 * 1024))
                header_end = head.find(b"\r\n\r\n")
                disposition = re.search(rb'name="file"; filename="([^"\r\n]*)"', head[:max(header_end, 0)])
                if not head.startswith(b"--" + boundary + b"\r\n") or header_end < 0 or not disposition:
                    raise ValueError("no file part")
                tail_size = min(length, 64 * 1024)
                spool.seek(length - tail_size)
                tail = spool.read()
                closing = tail.rfind(b"\r\n--" + boundary + b"\r\n")
                if closing < 0:
                    raise ValueError("no end of the file part")
                data_start = header_end + 4
                data_end = length - tail_size + closing
                original = disposition.group(1).decode("latin-1").replace("/", "\\").split("\\")[-1]
                name = re.sub(r"[^A-Za-z0-9._-]", "_", original)[-MAX_STORED_NAME:].lstrip(".") or "ficheiro"
                with site.lock:
                    target = folder / ("%s-%s" % (time.strftime("%Y%m%dT%H%M%SZ", time.gmtime()), name))
                    n = 1
                    while target.exists():
                        n += 1
                        target = folder / ("%s-%d-%s" % (time.strftime("%Y%m%dT%H%M%SZ", time.gmtime()), n, name))
                    with open(target, "wb") as out:
                        spool.seek(data_start)
                        left = data_end - data_start
                        while left > 0:
                            block = spool.read(min(CHUNK, left))
                            out.write(block)
                            left -= len(block)
                return target

    return Handler


class ReferenceServer:
    """The server in a thread, for scripts and tests: url(path) gives its addresses."""

    def __init__(self, root, bind="127.0.0.1", port=0, log=False):
        self.site = Site(root)
        self.httpd = http.server.ThreadingHTTPServer((bind, port), make_handler(self.site, log))
        self.port = self.httpd.server_address[1]
        self.host = bind
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.httpd.shutdown()
        self.httpd.server_close()

    def url(self, path):
        return "http://%s:%d%s" % (self.host, self.port, path)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--root", required=True, help="the folder with products.xml, setups/, packages/")
    parser.add_argument("--bind", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=8080)
    args = parser.parse_args()
    if not Path(args.root).is_dir():
        parser.error("no such folder: %s" % args.root)
    server = ReferenceServer(args.root, args.bind, args.port, log=True)
    print("serving %s on %s" % (server.site.root, server.url("/")), flush=True)
    try:
        server.httpd.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
