#!/usr/bin/env bash
# On-demand benchmarks (never part of the test command). Each prints its ratio against a
# named peer measured in the same run, with the target and PASS/MISS; the exit status
# says only whether every benchmark ran.
#   download       the update run's downloader over libcurl vs curl -o, from nginx
#   download-wine  the control's download path under Wine (WinINet, progress dialog)
#                  vs a bare WinINet loop and curl -o, from nginx
#   upload         the uploader over libcurl vs curl -F, to a discarding sink; peak memory
#   upload-wine    the uploader over WinINet under Wine vs curl -F; peak memory
#   setups         GetXMLSetups over 1 000 / 10 000 / 100 000 files vs the bare lookups
#   soak           not run unless named (--only soak): 2 000 downloads, 50 at a time, 100 of
#                  them over WinINet under Wine (none with --no-wine), through a proxy that
#                  cuts, stalls, resets and fails answers in front of nginx, some runs ended
#                  midway and started again (bench/soak.py; figures in build/soak/soak.json)
#
# Usage: scripts/bench.sh [--quick] [--only NAME[,NAME...]] [--no-wine] [--size MiB]
#                         [--upload-size MiB] [--rounds N] [--wine-rounds N]
#                         [--setups-rounds N] [--setups-budget SECONDS] [--counts N,N,...]
#                         [--soak-runs N] [--soak-wine-runs N]
#   defaults  1024 MiB downloads, 256 MiB uploads, 5 rounds (Wine: 3), GetXMLSetups over
#             1000,10000,100000 files in up to 5 rounds (no new round past 300 s a count)
#   --quick   64 MiB downloads, 3 rounds (Wine: 2), up to 3 GetXMLSetups rounds (60 s)
# Times are taken inside each program (curl reports its own); verdicts are on the ratio
# of the minimum times, the medians are printed beside them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

args=()
soak_args=()
only="download,download-wine,upload,upload-wine,setups"
quick=0
soak_wine=1
while (($#)); do
    case "$1" in
        --quick) quick=1 ;;
        --no-wine) only=$(tr ',' '\n' <<<"$only" | grep -v -- '-wine$' | paste -sd, -); soak_wine=0 ;;
        --only) only=$2; shift ;;
        --size | --upload-size | --rounds | --wine-rounds | --setups-rounds | --setups-budget | --counts) args+=("$1" "$2"); shift ;;
        --soak-runs | --soak-wine-runs) soak_args+=("--${1#--soak-}" "$2"); shift ;;
        -h | --help) sed -n '2,24p' "$0"; exit 0 ;;
        *) echo "bench: unknown option $1" >&2; exit 2 ;;
    esac
    shift
done
if ((quick)); then
    args=(--size 64 --rounds 3 --wine-rounds 2 --setups-rounds 3 --setups-budget 60 "${args[@]}")
fi
# The soak has a script of its own; the rest go to bench/bench.py.
soak=0
[[ ,$only, == *,soak,* ]] && soak=1
only=$(tr "," "\n" <<<"$only" | { grep -vx soak || true; } | paste -sd, -)
wine_wanted=0
[[ ,$only, == *-wine,* ]] && wine_wanted=1
((soak && soak_wine)) && wine_wanted=1

scripts/bootstrap.sh
presets=release
((wine_wanted)) && presets="release win64"
ZU_PRESETS=$presets scripts/build.sh

work=$(mktemp -d "${TMPDIR:-/tmp}/zu-bench-XXXXXX")
nginx_pid=
cleanup() {
    [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null
    ((wine_wanted)) && zu_wine_down
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# nginx on a free loopback port, with its own configuration and prefix.
if [[ ,$only, == *,download* ]]; then
    mkdir -p "$work/nginx/www" "$work/nginx/tmp"
    port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
    cat >"$work/nginx/nginx.conf" <<EOF
daemon off;
master_process off;
worker_processes 1;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log warn;
events { worker_connections 64; }
http {
    access_log off;
    sendfile on;
    tcp_nopush on;
    default_type application/octet-stream;
    client_body_temp_path $work/nginx/tmp/body;
    proxy_temp_path $work/nginx/tmp/proxy;
    fastcgi_temp_path $work/nginx/tmp/fastcgi;
    uwsgi_temp_path $work/nginx/tmp/uwsgi;
    scgi_temp_path $work/nginx/tmp/scgi;
    server {
        listen 127.0.0.1:$port;
        root $work/nginx/www;
    }
}
EOF
    "$(command -v nginx || echo /usr/sbin/nginx)" -p "$work/nginx" -c "$work/nginx/nginx.conf" -e "$work/nginx/error.log" &
    nginx_pid=$!
    for _ in $(seq 50); do
        curl -s --noproxy '*' -o /dev/null "http://127.0.0.1:$port/" && break
        sleep 0.1
    done
    kill -0 "$nginx_pid" 2>/dev/null || { cat "$work/nginx/error.log"; exit 1; }
    args+=(--nginx-url "http://127.0.0.1:$port" --www "$work/nginx/www")
fi

if ((wine_wanted)); then
    source scripts/wine-env.sh
    zu_wine_up build/win64
    args+=(--win64 build/win64)
fi

if [ -n "$only" ]; then
    python3 bench/bench.py --only "$only" --work "$work" --release build/release "${args[@]}"
fi
if ((soak)); then
    wine_runs=()
    ((soak_wine)) && wine_runs=(--win64 build/win64)
    python3 bench/soak.py --native build/release/bench/zu_soak_download "${wine_runs[@]}" "${soak_args[@]}"
fi
