#!/usr/bin/env bash
# The bash completion (docs/zarnok.bash-completion) run against the built program: commands,
# options, the values of options that take one of a list, and paths elsewhere.
#   completion_test.sh PROGRAM SOURCE_DIR
set -euo pipefail
program=$(realpath "$1")
source_dir=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
touch "$work/camp.model" "$work/crate.model"
cd "$work"
# shellcheck disable=SC1091
source "$source_dir/docs/zarnok.bash-completion"

failures=0
# expect WORDS... -- COMPLETIONS...: completing the last word gives exactly COMPLETIONS.
expect() {
    local words=() wanted=()
    while [ "$1" != -- ]; do words+=("$1"); shift; done
    shift
    wanted=("$@")
    COMP_WORDS=("$program" "${words[@]}")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _zarnok || true
    local got
    got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ')
    local want
    want=$(printf '%s\n' "${wanted[@]}" | sort | tr '\n' ' ')
    if [ "$got" != "$want" ]; then
        echo "FAILED: zarnok ${words[*]} -> [$got], wanted [$want]" >&2
        failures=$((failures + 1))
    fi
}

expect im -- import
expect render camp.model --view '' -- iso front back left right top
expect render camp.model --view t -- top
expect render camp.model --background '' -- transparent
expect import --alpha m -- mask
expect convert . -o out --format g -- glb gltf
expect render camp.model --alpha '' -- blend mask opaque auto
# Options that take a path or a number complete paths.
expect render c -- camp.model crate.model
expect import camp.model -o cr -- crate.model
expect convert --gal -- --gallery
[ "$failures" -eq 0 ] && echo "completion: all cases pass"
exit "$failures"
