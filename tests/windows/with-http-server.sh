#!/usr/bin/env bash
# Runs a command beside two loopback servers of tests/servers/http_server.py,
# one plain and one with TLS (a fresh self-signed certificate for 127.0.0.1),
# for the Windows download tests. The command learns them from
#   SORBELITUNE_TEST_HTTP_PORT, SORBELITUNE_TEST_HTTP_LOG,
#   SORBELITUNE_TEST_HTTPS_PORT, SORBELITUNE_TEST_HTTPS_LOG
# with paths in their Windows form (Z:\...). The servers stop with the command.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
work="$(mktemp -d)"
server_pids=()
cleanup() {
  for pid in "${server_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

python=/usr/bin/python3
[ -x "$python" ] || python=python3
windows_path() { local p="$1"; printf 'Z:%s' "${p//\//\\}"; }

# The servers also stop when this script goes away without its trap: they
# watch a pipe whose only writer is this shell.
mkfifo "$work/alive"
start_server() {  # name, further options
  local name="$1"; shift
  "$python" "$root/tests/servers/http_server.py" --root "$work/www" --log "$work/$name.log" \
    --stdin-watch --lifetime 900 "$@" <"$work/alive" >"$work/$name.port" 2>"$work/$name.err" &
  server_pids+=($!)
}
port_of() {  # name
  for _ in $(seq 100); do
    if [ -s "$work/$1.port" ]; then head -n1 "$work/$1.port"; return; fi
    sleep 0.05
  done
  echo "the $1 loopback server did not start: $(cat "$work/$1.err")" >&2
  exit 1
}

mkdir "$work/www"
touch "$work/plain.log" "$work/secure.log"
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout "$work/key.pem" \
  -out "$work/cert.pem" -days 2 -subj /CN=127.0.0.1 \
  -addext subjectAltName=IP:127.0.0.1,DNS:localhost >/dev/null 2>&1
start_server plain
start_server secure --tls "$work/cert.pem" "$work/key.pem"
exec 7>"$work/alive"

plain_port="$(port_of plain)"
secure_port="$(port_of secure)"
export SORBELITUNE_TEST_HTTP_PORT="$plain_port"
export SORBELITUNE_TEST_HTTPS_PORT="$secure_port"
export SORBELITUNE_TEST_HTTP_LOG="$(windows_path "$work/plain.log")"
export SORBELITUNE_TEST_HTTPS_LOG="$(windows_path "$work/secure.log")"

status=0
"$@" 7>&- || status=$?
exit "$status"
