"""The reference server: what a page and the control ask of it, and what it refuses."""
import http.client
import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "examples" / "server"))
import zelto_server  # noqa: E402


def upload_body(boundary, local_path, data):
    """The multipart body exactly as the control writes it."""
    head = (f"--{boundary}\r\nContent-Disposition: form-data; name=\"file\"; filename=\"{local_path}\"\r\n"
            "Content-Type: application/octet-stream\r\n\r\n").encode("latin-1")
    trailer = (f"\r\n--{boundary}\r\nContent-Disposition: form-data; name=\"TargetURL\"\r\n\r\nteste.txt\r\n"
               f"--{boundary}--\r\n").encode("latin-1")
    return head + data + trailer


class ReferenceServerTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        root = Path(self.tmp.name)
        (root / "setups" / "Dic").mkdir(parents=True)
        (root / "packages").mkdir()
        (root / "products.xml").write_text("<catalog><products/></catalog>")
        (root / "setups" / "Dic" / "3.0.xml").write_text("<catalog id='3.0'/>")
        (root / "setups" / "Dic" / "default.xml").write_text("<catalog id='any'/>")
        (root / "packages" / "upd1.msi").write_bytes(bytes(range(256)) * 40)
        (root / "secret.txt").write_text("no")
        self.server = zelto_server.ReferenceServer(root).__enter__()
        self.root = root

    def tearDown(self):
        self.server.__exit__(None, None, None)
        self.tmp.cleanup()

    def request(self, method, path, body=None, headers=None):
        conn = http.client.HTTPConnection("127.0.0.1", self.server.port, timeout=10)
        conn.request(method, path, body=body, headers=headers or {})
        r = conn.getresponse()
        data = r.read()
        conn.close()
        return r, data

    def test_catalogues_by_product_and_version_in_any_case(self):
        cases = [
            ("/products", 200, b"<catalog><products/></catalog>"),
            ("/setups?productName=Dic&productVersion=3.0", 200, b"<catalog id='3.0'/>"),
            ("/SETUPS?productName=DIC&productVersion=3.0", 200, b"<catalog id='3.0'/>"),
            ("/setups?productName=Dic&productVersion=9.9", 200, b"<catalog id='any'/>"),
            ("/setups?productName=Nada&productVersion=1", 404, None),
        ]
        for path, status, body in cases:
            r, data = self.request("GET", path)
            self.assertEqual(r.status, status, path)
            if body is not None:
                self.assertEqual(data, body, path)

    def test_nothing_outside_the_folder_is_served(self):
        for path in ["/download?file=../secret.txt", "/download?file=..%2Fsecret.txt", "/download?file=%2E%2E",
                     "/download?file=", "/setups?productName=..&productVersion=x", "/secret.txt"]:
            r, _ = self.request("GET", path)
            self.assertEqual(r.status, 404, path)

    def test_the_page_and_the_control_packages_come_from_the_same_origin(self):
        page = b"<html>pagina</html>"
        cab = bytes(range(256)) * 8
        (self.root / "index.html").write_bytes(page)
        (self.root / "packages" / "ZeltoUpdate.cab").write_bytes(cab)
        (self.root / "uploads" / "77").mkdir(parents=True)
        (self.root / "uploads" / "77" / "perfil.html").write_text("dados do cliente")
        (self.root / "setups" / "Dic" / "notas.html").write_text("interno")
        (self.root / "segredo.html").symlink_to(self.root.parent / "fora.html")
        (self.root.parent / "fora.html").write_text("fora do site")
        self.addCleanup((self.root.parent / "fora.html").unlink)
        cases = [
            ("GET", "/", 200, "text/html; charset=utf-8", page),
            ("GET", "/INDEX.HTML", 200, "text/html; charset=utf-8", page),
            ("GET", "/ZeltoUpdate.cab", 200, "application/vnd.ms-cab-compressed", cab),
            ("HEAD", "/zeltoupdate.cab", 200, "application/vnd.ms-cab-compressed", b""),
            ("GET", "/upd1.msi", 200, "application/x-msi", (self.root / "packages" / "upd1.msi").read_bytes()),
            ("GET", "/products.xml", 404, None, None),  # catalogues only behind their routes
            ("GET", "/uploads/77/perfil.html", 404, None, None),
            ("GET", "/uploads%2F77%2Fperfil.html", 404, None, None),
            ("GET", "/setups/Dic/notas.html", 404, None, None),
            ("GET", "/..%2Findex.html", 404, None, None),
            ("GET", "/segredo.html", 404, None, None),  # a link that leads outside the folder
            ("POST", "/", 404, None, None),
            ("PUT", "/index.html", 501, None, None),
        ]
        for method, path, status, ctype, body in cases:
            r, data = self.request(method, path, body=b"" if method in ("POST", "PUT") else None)
            self.assertEqual(r.status, status, f"{method} {path}")
            if ctype is not None:
                self.assertEqual((r.getheader("Content-Type"), data), (ctype, body), f"{method} {path}")
        r, data = self.request("GET", "/ZeltoUpdate.cab", headers={"Range": "bytes=2000-"})
        self.assertEqual((r.status, data), (206, cab[2000:]))

    def test_packages_resume_only_against_the_same_version(self):
        whole = (self.root / "packages" / "upd1.msi").read_bytes()
        r, data = self.request("GET", "/download?file=UPD1.MSI&codProduto=77")
        self.assertEqual((r.status, data), (200, whole))
        tag = r.getheader("ETag")
        r, data = self.request("GET", "/download?file=upd1.msi", headers={"Range": "bytes=5000-", "If-Range": tag})
        self.assertEqual((r.status, data), (206, whole[5000:]))
        self.assertEqual(r.getheader("Content-Range"), f"bytes 5000-{len(whole) - 1}/{len(whole)}")
        r, data = self.request("GET", "/download?file=upd1.msi", headers={"Range": "bytes=5000-", "If-Range": '"old"'})
        self.assertEqual((r.status, data), (200, whole))

    def test_an_upload_keeps_the_file_bytes_under_its_base_name(self):
        data = b"perfil\r\n--not-the-boundary\r\n" * 1000
        boundary = "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"
        body = upload_body(boundary, r"c:\users\ana\appdata\perfil.dat", data)
        r, _ = self.request("POST", "/upload?codProduto=77", body=body,
                            headers={"Content-Type": f"multipart/form-data; boundary={boundary}"})
        self.assertEqual(r.status, 200)
        stored = list((self.root / "uploads" / "77").iterdir())
        self.assertEqual(len(stored), 1)
        self.assertTrue(stored[0].name.endswith("-perfil.dat"))
        self.assertEqual(stored[0].read_bytes(), data)
        r, _ = self.request("POST", "/upload?codProduto=77", body=b"junk",
                            headers={"Content-Type": f"multipart/form-data; boundary={boundary}"})
        self.assertEqual(r.status, 400)

    def test_an_upload_never_leaves_the_folder_and_always_answers(self):
        boundary = "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"
        headers = {"Content-Type": f"multipart/form-data; boundary={boundary}"}
        # A base name far longer than a file name may be: stored under its last characters.
        long_name = "c:\\dados\\" + "n" * 5000 + ".dat"
        r, _ = self.request("POST", "/upload?codProduto=78", body=upload_body(boundary, long_name, b"x"), headers=headers)
        self.assertEqual(r.status, 200)
        stored = list((self.root / "uploads" / "78").iterdir())
        self.assertEqual([p.read_bytes() for p in stored], [b"x"])
        self.assertTrue(stored[0].name.endswith("nnn.dat") and len(stored[0].name) < 255, stored[0].name)
        # A product folder that is a link to elsewhere is never written through.
        outside = self.root.parent / "fora-uploads"
        outside.mkdir()
        self.addCleanup(outside.rmdir)
        (self.root / "uploads" / "79").symlink_to(outside)
        r, _ = self.request("POST", "/upload?codProduto=79", body=upload_body(boundary, "a.dat", b"x"), headers=headers)
        self.assertEqual(r.status, 403)
        self.assertEqual(list(outside.iterdir()), [])


if __name__ == "__main__":
    unittest.main()
