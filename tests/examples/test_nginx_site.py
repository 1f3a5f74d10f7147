"""nginx with examples/server/nginx.conf against the reference server on the same folder:
every address answers the same (a page moves by changing only the host), and nginx adds
what production needs (validators and ranges, caching headers, uploads to the receiver)."""
import http.client
import shutil
import sys
import tempfile
import unittest
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parents[1] / "examples" / "server"))
sys.path.insert(0, str(HERE.parent / "e2e"))
import site_nginx  # noqa: E402
import zelto_server  # noqa: E402
from test_reference_server import upload_body  # noqa: E402


def request(port, method, path, body=None, headers=None):
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
    conn.request(method, path, body=body, headers=headers or {})
    r = conn.getresponse()
    data = r.read()
    conn.close()
    return r, data


@unittest.skipUnless(site_nginx.available(), "nginx or its JavaScript module is missing (scripts/bootstrap.sh)")
class NginxSiteTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        root = Path(cls.tmp.name) / "site"
        (root / "setups" / "Dic").mkdir(parents=True)
        (root / "packages").mkdir()
        (root / "products.xml").write_text("<catalog><products/></catalog>")
        (root / "setups" / "Dic" / "3.0.xml").write_text("<catalog id='3.0'/>")
        (root / "setups" / "Dic" / "default.xml").write_text("<catalog id='any'/>")
        (root / "setups" / "Atlas").mkdir()
        (root / "setups" / "Atlas" / "1.0.xml").write_text("<catalog id='atlas'/>")
        (root / "packages" / "upd1.msi").write_bytes(bytes(range(256)) * 40)
        (root / "packages" / "ZeltoUpdate.cab").write_bytes(bytes(range(256)) * 8)
        (root / "index.html").write_text("<html>pagina</html>")
        (root / "secret.txt").write_text("no")
        (root.parent / "fora.html").write_text("fora do site")
        (root / "segredo.html").symlink_to(root.parent / "fora.html")
        (root / "uploads" / "77").mkdir(parents=True)
        (root / "uploads" / "77" / "perfil.html").write_text("dados do cliente")
        # Names with accents and blanks, and links that lead out of the site.
        (root / "setups" / "Dicionário").mkdir()
        (root / "setups" / "Dicionário" / "1.0.xml").write_text("<catalog id='dicionario'/>")
        (root / "packages" / "lexico 1.1.msi").write_bytes(b"lexico" * 100)
        outside = root.parent / "fora"
        (outside / "1.0").mkdir(parents=True)
        (outside / "1.0.xml").write_text("<catalog id='fora'/>")
        (outside / "fora.msi").write_bytes(b"fora")
        (root / "setups" / "Ligado").symlink_to(outside)
        (root / "setups" / "Dic" / "4.0.xml").symlink_to(outside / "1.0.xml")
        (root / "packages" / "ligado.msi").symlink_to(outside / "fora.msi")
        cls.root = root
        cls.reference = zelto_server.ReferenceServer(root).__enter__()
        cls.nginx = site_nginx.NginxSite(root, Path(cls.tmp.name) / "server").__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.nginx.__exit__(None, None, None)
        cls.reference.__exit__(None, None, None)
        cls.tmp.cleanup()

    def both(self, method, path, **kwargs):
        return [request(port, method, path, **kwargs) for port in (self.reference.port, self.nginx.nginx_port)]

    def test_every_address_answers_as_the_reference_server_does(self):
        found = ["/products", "/PRODUCTS/", "/setups?productName=Dic&productVersion=3.0",
                 "/SETUPS?PRODUCTNAME=dic&productversion=3.0", "/setups?productName=Dic&productVersion=9.9",
                 "/setups?productName=atlas&productVersion=1.0", "/download?file=upd1.msi&codProduto=77",
                 "/download?FILE=UPD1.MSI&codProduto=77", "/", "/INDEX.HTML", "/ZeltoUpdate.cab",
                 "/zeltoupdate.CAB", "/upd1.msi"]
        refused = ["/setups?productName=Atlas&productVersion=2.0", "/setups?productName=Nada&productVersion=1",
                   "/setups?productName=..&productVersion=x", "/setups?productName=Dic%2F..&productVersion=3.0",
                   "/download?file=../secret.txt", "/download?file=..%2Fsecret.txt", "/download?file=%2E%2E",
                   "/download?file=", "/download?file=upd1%20.msi", "/download?file=nada.msi", "/secret.txt",
                   "/products.xml", "/setups/Dic/3.0.xml", "/packages/upd1.msi", "/uploads/77/perfil.html",
                   "/uploads%2F77%2Fperfil.html", "/..%2Findex.html", "/segredo.html"]
        # Accented and blank names, whichever escape form asks for them: the control escapes
        # its ANSI code page (Windows-1252), a browser UTF-8; the control may upper-case.
        found += ["/setups?productName=Dicion%E1rio&productVersion=1.0",
                  "/setups?productName=Dicion%C3%A1rio&productVersion=1.0",
                  "/SETUPS?PRODUCTNAME=DICION%C1RIO&PRODUCTVERSION=1.0",
                  "/download?file=lexico%201.1.msi&codProduto=9", "/download?file=lexico+1.1.msi",
                  "/download?file=LEXICO%201.1.MSI",
                  "/setups?productName=Dic&productVersion=4.0"]  # 4.0.xml is a link: default.xml answers
        refused += ["/download?file=lexico%201.1.msi%20", "/download?file=%20lexico%201.1.msi",
                    "/setups?productName=Dicion%E1rio%2F..&productVersion=1.0", "/download?file=" + "a" * 201,
                    "/setups?productName=Ligado&productVersion=1.0",
                    "/download?file=ligado.msi"]
        for path in found:
            (ref, ref_body), (ngx, ngx_body) = self.both("GET", path)
            self.assertEqual((ref.status, ngx.status, ngx_body), (200, 200, ref_body), path)
            self.assertEqual(ngx.getheader("Content-Type").split(";")[0], ref.getheader("Content-Type").split(";")[0],
                             path)
        for path in refused:
            statuses = [r.status for r, _ in self.both("GET", path)]
            self.assertEqual(statuses[0], 404, path)
            self.assertTrue(400 <= statuses[1] < 500, f"{path}: nginx answered {statuses[1]}")
        for method, path in [("POST", "/"), ("POST", "/products"), ("PUT", "/index.html"), ("GET", "/upload")]:
            statuses = [r.status for r, _ in self.both(method, path, body=b"" if method != "GET" else None)]
            self.assertTrue(all(400 <= s < 600 for s in statuses), f"{method} {path}: {statuses}")

    def test_validators_ranges_and_caching(self):
        whole = (self.root / "packages" / "upd1.msi").read_bytes()
        port = self.nginx.nginx_port
        r, data = request(port, "GET", "/download?file=upd1.msi&codProduto=77")
        tag = r.getheader("ETag")
        self.assertTrue(tag and not tag.startswith("W/"), tag)
        self.assertIsNotNone(r.getheader("Last-Modified"))
        self.assertEqual(r.getheader("Cache-Control"), "public, max-age=31536000, immutable")
        for validator in (tag, r.getheader("Last-Modified")):
            r, data = request(port, "GET", "/download?file=upd1.msi", headers={"Range": "bytes=5000-",
                                                                               "If-Range": validator})
            self.assertEqual((r.status, data), (206, whole[5000:]), validator)
            self.assertEqual(r.getheader("Content-Range"), f"bytes 5000-{len(whole) - 1}/{len(whole)}")
        r, data = request(port, "GET", "/download?file=upd1.msi", headers={"Range": "bytes=5000-", "If-Range": '"old"'})
        self.assertEqual((r.status, data), (200, whole))
        for path in ("/products", "/setups?productName=Dic&productVersion=3.0", "/", "/ZeltoUpdate.cab"):
            r, _ = request(port, "GET", path)
            self.assertEqual(r.getheader("Cache-Control"), "no-cache", path)
        r, _ = request(port, "GET", "/download?file=nada.msi")
        self.assertIsNone(r.getheader("Cache-Control"))  # a 404 is never kept for a year

    def test_an_upload_reaches_the_receiver_behind_nginx(self):
        data = b"perfil\r\n" * 5000
        boundary = "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"
        body = upload_body(boundary, r"c:\users\ana\appdata\perfil.dat", data)
        r, _ = request(self.nginx.nginx_port, "POST", "/upload?codProduto=88", body=body,
                       headers={"Content-Type": f"multipart/form-data; boundary={boundary}"})
        self.assertEqual(r.status, 200)
        stored = list((self.root / "uploads" / "88").iterdir())
        self.assertEqual([p.read_bytes() for p in stored], [data])
        self.assertTrue(stored[0].name.endswith("-perfil.dat"))
        shutil.rmtree(self.root / "uploads" / "88")


if __name__ == "__main__":
    unittest.main()
