#!/usr/bin/env bash
# zarnok.exe serve under Wine, as on Linux: the contact sheet of the sample (converted by
# zarnok.exe, with its LOD files and the 3D viewer's files) is answered on loopback: the index,
# a .glb with its type, a traversal refused with the one 404 and nothing of the file beside the
# tree, a Host that does not name the server refused (421); in Chromium the served sheet opens
# camp in the 3D viewer as render draws it (tests/gallery/browser/check_viewer.js); Ctrl-C
# (SIGINT, which Wine hands to the console's handler) ends it with status 130.
#   tests/windows/serve_test.sh WINDOWS_BUILD LINUX_ZARNOK   (inside a Wine session)
set -euo pipefail
cd "$(dirname "$0")/../.."
program="$1/bin/zarnok.exe"
linux=$2
work=$(mktemp -d "$1/serve-test.XXXXXX")
server=
cleanup() {
    [ -z "$server" ] || kill -KILL "$server" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "serve_test: $*" >&2
    [ ! -f "$work/serve.log" ] || cat "$work/serve.log" >&2
    exit 1
}

# The sample and a file that is not a model, whose card the sheet marks as failed.
cp -r examples/content "$work/content"
printf 'not a model' >"$work/content/meshes/broken.model"
status=0
wine "$program" convert --gallery --include-lods --meshes --quiet "$work/content" \
    -o "$work/site" 2>"$work/convert.err" || status=$?
[ "$status" = 1 ] || fail "convert: status $status, not 1 (one failed file): $(cat "$work/convert.err")"
[ -f "$work/site/viewer/viewer.js" ] || fail "convert --gallery wrote no 3D viewer"
printf 'SECRET-OUTSIDE' >"$work/secret.txt"

wine "$program" serve "$work/site" --port 0 >"$work/serve.log" 2>&1 &
server=$!
for _ in $(seq 600); do
    grep -q 'at http://' "$work/serve.log" && break
    kill -0 "$server" 2>/dev/null || fail "serve ended before listening"
    sleep 0.1
done
url=$(sed -n 's/.* at \(http:[^ ]*\) .*/\1/p' "$work/serve.log" | tr -d '\r')
[ -n "$url" ] || fail "serve printed no address in 60 s"
port=${url##*:}
port=${port%/}

# One request, its target and Host sent as written; the status, then the named header's value,
# then the body's length and whether it holds the secret.
ask() {
    python3 - "$port" "$1" "$2" "${3:-Content-Type}" <<'PY'
import socket, sys
port, target, host, header = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
s = socket.create_connection(('127.0.0.1', port), timeout=10)
s.sendall(f'GET {target} HTTP/1.1\r\nHost: {host}\r\nConnection: close\r\n\r\n'.encode())
data = b''
while chunk := s.recv(65536):
    data += chunk
head, _, body = data.partition(b'\r\n\r\n')
lines = head.decode('latin-1').split('\r\n')
value = next((l.split(':', 1)[1].strip() for l in lines[1:]
              if l.lower().startswith(header.lower() + ':')), '-')
print(lines[0].split(' ')[1], value, len(body), b'SECRET' in body)
PY
}
here="127.0.0.1:$port"
glb=$(stat -c %s "$work/site/meshes/camp.glb")
while IFS='|' read -r target host expected; do
    answer=$(ask "$target" "$host")
    [ "$answer" = "$expected" ] || fail "GET $target (Host $host): $answer, not $expected"
done <<EOF_CASES
/|$here|200 text/html; charset=utf-8 $(stat -c %s "$work/site/index.html") False
/meshes/camp.glb|$here|200 model/gltf-binary $glb False
/meshes/camp.glb|localhost:$port|200 model/gltf-binary $glb False
/../secret.txt|$here|404 text/plain; charset=utf-8 10 False
/meshes/..%5c..%5csecret.txt|$here|404 text/plain; charset=utf-8 10 False
/%2e%2e/secret.txt|$here|404 text/plain; charset=utf-8 10 False
/|evil.example:$port|421 text/plain; charset=utf-8 39 False
EOF_CASES

"$linux" render --view front --size 400x300 --quiet \
    examples/content/meshes/camp.model -o "$work/camp-front.png"
node tests/gallery/browser/check_viewer.js "$url" "$work/camp-front.png" 400 300 \
    "$work/viewer.png" >"$work/viewer.json" || fail "the 3D viewer: $(cat "$work/viewer.json")"

# Wine's loader waits for the program, which runs as a process of its own: the program's is
# the one named by its Windows path.
program_pid=$(pgrep -f "^[A-Z]:.*zarnok\.exe serve .*$(basename "$work")/site" | head -n 1)
[ -n "$program_pid" ] || fail "no zarnok.exe process to interrupt"
kill -INT "$program_pid"
status=0
timeout 20 tail --pid="$server" -f /dev/null || fail "serve did not end in 20 s after Ctrl-C"
wait "$server" || status=$?
server=
[ "$status" = 130 ] || fail "serve ended with status $status after Ctrl-C, not 130"
grep -q "Stopped serving" "$work/serve.log" || fail "serve did not say it stopped"
echo "serve_test: zarnok.exe served the sheet, refused what it should and ended on Ctrl-C"
