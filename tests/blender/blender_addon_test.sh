#!/usr/bin/env bash
# The Blender add-on in a real, headless Blender: installed from its zip into a throwaway user
# folder, then driven by addon_in_blender.py.
#   blender_addon_test.sh ADDON_ZIP ZARNOK SOURCE_DIR
set -euo pipefail
zip=$1 zarnok=$2 source=$3
here=$(cd "$(dirname "$0")" && pwd)
if ! command -v blender >/dev/null; then
    echo "blender is not installed (scripts/test.sh installs it)"
    exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Blender keeps installed add-ons and preferences here instead of the user's own folders.
BLENDER_USER_SCRIPTS="$work/scripts" BLENDER_USER_CONFIG="$work/config" \
    blender -b --factory-startup --python-exit-code 1 --python "$here/addon_in_blender.py" \
    -- "$zip" "$zarnok" "$source" "$work"
