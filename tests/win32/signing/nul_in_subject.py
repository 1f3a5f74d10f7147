"""Puts a NUL byte inside a certificate's common name, which no command line can carry:
the name is written with the marker "#" ("Velmora Lda#evil") and each marker of that name
becomes a NUL, the length unchanged. The certificate's own signature no longer holds;
Wine's Authenticode check does not look at it.

usage: nul_in_subject.py CERT.pem NAME_WITH_MARKER
"""
import base64
import sys


def main() -> None:
    path, name = sys.argv[1], sys.argv[2].encode()
    body = "".join(line for line in open(path).read().splitlines() if not line.startswith("-----"))
    der = base64.b64decode(body)
    if name not in der:
        sys.exit(f"{name!r} is not in {path}")
    der = der.replace(name, name.replace(b"#", b"\0"))
    encoded = base64.encodebytes(der).decode().replace("\n", "")
    pem = "-----BEGIN CERTIFICATE-----\n"
    pem += "".join(encoded[i:i + 64] + "\n" for i in range(0, len(encoded), 64))
    pem += "-----END CERTIFICATE-----\n"
    open(path, "w").write(pem)


if __name__ == "__main__":
    main()
