#!/usr/bin/env bash
# The package managers' manifests, written by scripts/windows-manifests.py for an archive, hold
# every key their formats require with the archive's SHA-256 (check_manifests.py); the check
# fails on a manifest without one of them, and on another archive.
#   tests/windows/manifests_test.sh SOURCE_DIR
set -euo pipefail
source=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "manifests_test: $*" >&2
    exit 1
}
printf 'an archive' >"$work/zarnok-windows-x64.zip"
url=https://example.org/zarnok/0.1.0/zarnok-windows-x64.zip
python3 "$source/scripts/windows-manifests.py" "$work/zarnok-windows-x64.zip" 0.1.0 "$url" \
    "$work/manifests"
check="$source/tests/windows/check_manifests.py"
python3 "$check" "$work/manifests" "$work/zarnok-windows-x64.zip" 0.1.0 ||
    fail "the manifests as written are refused"

# Each required key taken out in turn, and another archive: refused.
printf 'another archive' >"$work/other.zip"
! python3 "$check" "$work/manifests" "$work/other.zip" 0.1.0 2>/dev/null ||
    fail "manifests of another archive pass"
python3 - "$work/manifests" "$work/broken" "$check" "$work/zarnok-windows-x64.zip" <<'PY'
import json, os, shutil, subprocess, sys
sys.path.insert(0, os.path.dirname(sys.argv[3]))
import check_manifests as c
source, broken, check, archive = sys.argv[1:]
cases = [('scoop/zarnok.json', key) for key in c.SCOOP_REQUIRED]
for kind, keys in c.WINGET_REQUIRED.items():
    name = {'version': 'zarnok.zarnok.yaml', 'defaultLocale': 'zarnok.zarnok.locale.en-US.yaml',
            'installer': 'zarnok.zarnok.installer.yaml'}[kind]
    cases += [(f'winget/{name}', key) for key in keys]
for path, key in cases:
    shutil.rmtree(broken, ignore_errors=True)
    shutil.copytree(source, broken)
    file = os.path.join(broken, path)
    text = open(file).read()
    if path.endswith('.json'):
        data = json.loads(text)
        del data[key]
        text = json.dumps(data)
    else:
        lines = text.split('\n')
        at = next(i for i, l in enumerate(lines) if l.startswith(key + ':'))
        end = at + 1
        while end < len(lines) and lines[end].startswith(('- ', '  ')):
            end += 1
        text = '\n'.join(lines[:at] + lines[end:])
    open(file, 'w').write(text)
    if subprocess.run([sys.executable, check, broken, archive, '0.1.0'],
                      stderr=subprocess.DEVNULL).returncode == 0:
        sys.exit(f'manifests_test: {path} without {key} passes')
print(f'{len(cases)} manifests without a required key refused')
PY
