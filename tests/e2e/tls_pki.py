"""Throwaway certificates for the https cases, made with openssl in a folder of the run:
two roots (one the run trusts, one it does not) and server certificates signed by them.
Nothing outside that folder is read or written, and the keys die with it."""
import datetime
import subprocess
from dataclasses import dataclass
from pathlib import Path

LOOPBACK_NAMES = ("DNS:localhost", "IP:127.0.0.1")


@dataclass(frozen=True)
class ServerCertificate:
    """What one TLS server presents: `issuer` names the root that signed it; `names` the
    subjectAltName entries; `days` its validity around now (negative: it ended before now)."""
    name: str
    issuer: str
    names: tuple = LOOPBACK_NAMES
    days: tuple = (0, 30)


def openssl(*args, cwd):
    p = subprocess.run(["openssl", *args], cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE)
    if p.returncode != 0:
        raise AssertionError(f"openssl {args[0]} exited {p.returncode}: {p.stderr.decode(errors='replace')[-800:]}")


def asn1_time(days_from_now):
    when = datetime.datetime.now(datetime.timezone.utc) + datetime.timedelta(days=days_from_now)
    return when.strftime("%Y%m%d%H%M%SZ")


class Pki:
    """Roots are made on first use; `issue` signs a server certificate with one of them
    through `openssl ca`, the one command of openssl 3.0 that can date a certificate in
    the past."""

    def __init__(self, folder):
        self.folder = Path(folder)
        self.folder.mkdir(parents=True, exist_ok=True)

    def root(self, name):
        """The root NAME: (certificate path, key path)."""
        cert, key = self.folder / f"{name}.pem", self.folder / f"{name}.key"
        if not cert.exists():
            openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-keyout", key.name,
                    "-out", cert.name, "-subj", f"/O=Zu Tests/CN=Zu throwaway {name}",
                    "-addext", "basicConstraints=critical,CA:TRUE",
                    "-addext", "keyUsage=critical,keyCertSign,cRLSign", cwd=self.folder)
        return cert, key

    def issue(self, spec):
        """The certificate of SPEC signed by its root: (chain path, key path); the chain is
        the server's certificate alone (the root is what the client must already hold)."""
        root_cert, root_key = self.root(spec.issuer)
        base = self.folder / spec.name
        ca_dir = self.folder / f"{spec.name}.ca"
        ca_dir.mkdir(exist_ok=True)
        (ca_dir / "index.txt").write_text("")
        (ca_dir / "serial").write_text("1000\n")
        config = ca_dir / "ca.cnf"
        config.write_text(f"""[ca]
default_ca = test_ca
[test_ca]
database = {ca_dir}/index.txt
new_certs_dir = {ca_dir}
serial = {ca_dir}/serial
default_md = sha256
policy = any_name
unique_subject = no
copy_extensions = none
[any_name]
commonName = supplied
[server]
basicConstraints = critical,CA:FALSE
keyUsage = critical,digitalSignature,keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = {",".join(spec.names)}
""")
        common_name = spec.names[0].split(":", 1)[1]
        openssl("req", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout", f"{base}.key", "-out", f"{base}.csr",
                "-subj", f"/CN={common_name}", cwd=self.folder)
        start, end = spec.days
        openssl("ca", "-batch", "-notext", "-config", str(config), "-extensions", "server",
                "-cert", str(root_cert), "-keyfile", str(root_key), "-in", f"{base}.csr", "-out", f"{base}.pem",
                "-startdate", asn1_time(start), "-enddate", asn1_time(end), cwd=self.folder)
        return Path(f"{base}.pem"), Path(f"{base}.key")

    def bundle(self, system_bundle, roots):
        """The system's bundle followed by ROOTS' certificates, as a file of this folder."""
        path = self.folder / "ca-bundle.pem"
        parts = [Path(system_bundle).read_bytes()] + [self.root(r)[0].read_bytes() for r in roots]
        path.write_bytes(b"\n".join(parts))
        return path
