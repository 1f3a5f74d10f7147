#!/usr/bin/env bash
# Installs, with apt-get, whatever the build, the tests and the demo need and the machine
# lacks. Safe to run again: it installs only what is missing.
set -euo pipefail

packages=(
    cmake make g++ pkg-config python3 curl ccache
    googletest                                   # GoogleTest sources, built for both sides
    libpugixml-dev libcurl4-openssl-dev libssl-dev   # portable adapters
    libxml2-dev nlohmann-json3-dev               # zelto-catalog: schemas, SHA-256, machine descriptions
    zlib1g-dev                                   # zelto-catalog: the codebase CAB's compressed folders
    libmsi-dev libglib2.0-dev                    # zelto-catalog: a package's ProductVersion (msitools' library)
    libexpat1-dev                                # the portable DOM's well-formedness check
    clang libclang-rt-dev                        # fuzz targets (libFuzzer)
    mingw-w64 g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
    gcc-mingw-w64-x86-64-posix gcc-mingw-w64-i686-posix
    binutils-mingw-w64-x86-64 binutils-mingw-w64-i686
    mingw-w64-tools                              # widl
    libwine-dev                                  # IDL files and standard type libraries
    wine wine64                                  # x64 only: this kernel runs no 32-bit programs
    fonts-wine                                   # Wine's fonts: Marlett draws the caption buttons
    wixl msitools                                # MSI packages (tests and deployment)
    gcab osslsigncode openssl                    # codebase CAB, Authenticode signatures
    xvfb                                         # the demo's display for its screenshot
    chromium                                     # the demo's pictures of the sample page (headless)
    nginx                                        # the production server's tests, the demo, benchmarks, https tests
    libnginx-mod-http-js                         # examples/server/nginx.conf: names matched without regard to case
)

missing=()
for p in "${packages[@]}"; do
    [[ $p == \#* ]] && continue
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if ((${#missing[@]})); then
    echo "bootstrap: installing ${missing[*]}"
    SUDO=""
    [ "$(id -u)" -eq 0 ] || SUDO="sudo"
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
