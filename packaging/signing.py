"""Authenticode signatures with osslsigncode.

The vendor's certificate comes from the environment: ZU_SIGN_CERT (a PEM/DER certificate
chain, or a .pfx/.p12 file that also holds the key), ZU_SIGN_KEY (the private key, unless
ZU_SIGN_CERT is a .pfx/.p12), ZU_SIGN_PASS (the key's password, optional) and
ZU_SIGN_TIMESTAMP_URL (a time-stamping server, optional; it needs the network).
ZU_SIGN_CAFILE names the roots that verify it (default: the system's bundle).

Without ZU_SIGN_CERT a throwaway test certificate (its own root and a code-signing
certificate issued by it) is made once with openssl in the given folder. It proves that
the packaging signs and that verification works; it is trusted by nobody.
"""
import os
import subprocess
import tempfile
from pathlib import Path

SYSTEM_ROOTS = "/etc/ssl/certs/ca-certificates.crt"
DESCRIPTION = "ZeltoUpdate"
INFO_URL = "https://www.velmora.example/zeltoupdate"

CODE_SIGNING_EXTENSIONS = """\
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = codeSigning
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
"""


def run(*args, **kwargs):
    subprocess.run([str(a) for a in args], check=True, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, **kwargs)


def make_test_certificate(folder):
    """Root and code-signing certificate under FOLDER, made once; returns the paths."""
    folder = Path(folder)
    paths = {n: folder / n for n in ("root.pem", "root.key", "code.pem", "code.key", "chain.pem")}
    if paths["chain.pem"].exists():
        return paths
    folder.mkdir(parents=True, exist_ok=True)
    run("openssl", "req", "-x509", "-newkey", "rsa:3072", "-nodes", "-sha256", "-days", "3650",
        "-subj", "/CN=ZeltoUpdate throwaway test root", "-keyout", paths["root.key"], "-out", paths["root.pem"],
        "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    csr = folder / "code.csr"
    run("openssl", "req", "-new", "-newkey", "rsa:3072", "-nodes", "-sha256",
        "-subj", "/CN=ZeltoUpdate throwaway test signer/O=Velmora (test)", "-keyout", paths["code.key"], "-out", csr)
    extensions = folder / "code.ext"
    extensions.write_text(CODE_SIGNING_EXTENSIONS)
    run("openssl", "x509", "-req", "-in", csr, "-CA", paths["root.pem"], "-CAkey", paths["root.key"],
        "-CAcreateserial", "-sha256", "-days", "3650", "-extfile", extensions, "-out", paths["code.pem"])
    csr.unlink()
    # Written last: its presence marks a complete set.
    paths["chain.pem"].write_text(paths["code.pem"].read_text() + paths["root.pem"].read_text())
    return paths


class Signer:
    """Signs files with the vendor's certificate or the throwaway one."""

    def __init__(self, test_folder, environ=os.environ):
        cert = environ.get("ZU_SIGN_CERT")
        self.password = environ.get("ZU_SIGN_PASS")
        self.timestamp_url = environ.get("ZU_SIGN_TIMESTAMP_URL")
        if cert:
            self.throwaway = False
            if cert.lower().endswith((".pfx", ".p12")):
                self.credentials = ["-pkcs12", cert]
            else:
                key = environ.get("ZU_SIGN_KEY")
                if not key:
                    raise SystemExit("packaging: ZU_SIGN_CERT is set but ZU_SIGN_KEY is not")
                self.credentials = ["-certs", cert, "-key", key]
            self.cafile = environ.get("ZU_SIGN_CAFILE", SYSTEM_ROOTS)
            self.summary = f"signed with the vendor's certificate {cert}"
        else:
            self.throwaway = True
            paths = make_test_certificate(test_folder)
            self.credentials = ["-certs", paths["chain.pem"], "-key", paths["code.key"]]
            self.cafile = str(paths["root.pem"])
            self.summary = (f"signed with a THROWAWAY TEST certificate ({paths['code.pem']}); "
                            "set ZU_SIGN_CERT and ZU_SIGN_KEY to sign with the vendor's")

    def sign(self, source, target):
        """Writes TARGET, the signed copy of SOURCE."""
        target = Path(target)
        if target.exists():
            target.unlink()
        args = ["osslsigncode", "sign", *self.credentials, "-h", "sha256", "-n", DESCRIPTION, "-i", INFO_URL]
        if self.timestamp_url:
            args += ["-ts", self.timestamp_url]
        with tempfile.NamedTemporaryFile("w", delete=True) as secret:
            if self.password:
                os.chmod(secret.name, 0o600)
                secret.write(self.password)
                secret.flush()
                args += ["-readpass", secret.name]
            args += ["-in", source, "-out", target]
            try:
                run(*args)
            except subprocess.CalledProcessError as e:
                raise SystemExit(f"packaging: signing {source} failed: {e.stderr.decode(errors='replace')}")


def verify(path, cafile):
    """(ok, osslsigncode's output) for the signature of PATH checked against CAFILE."""
    p = subprocess.run(["osslsigncode", "verify", "-CAfile", str(cafile), "-in", str(path)],
                       stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    return p.returncode == 0, p.stdout.decode(errors="replace")
