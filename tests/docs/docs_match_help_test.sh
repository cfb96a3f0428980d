#!/usr/bin/env bash
# Holds the guides in docs/ to the program's own help, so that neither drifts from the other:
# every option `zarnok CMD --help` shows (but --help) is named in docs/CMD.md, and every --option
# a guide names is one its command has. The program's own options and `help` are in
# docs/commands.md. An option written after another command's name, in the same backtick span or
# code line (`zarnok import --yes`, `render --view`), is held to that command instead, in every
# guide and in README.md.
#   docs_match_help_test.sh PROGRAM SOURCE_DIR
set -uo pipefail
program=$1
source_dir=$2
failures=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# The options of one help text, one a line with its names: "-o,--output TEXT" gives -o,--output.
# Every section but the commands' list holds options ("Options:", or a group's own heading).
option_lines_of() {
    awk '/^[A-Za-z].*:$/ { section = $0; next }
         section != "Subcommands:" && /^  -/ { print $1 }'
}

options_of() { # the same names, one a line
    option_lines_of | tr ',' '\n' | grep -E '^--?[A-Za-z]'
}

help_of() { # "zarnok" for the program's own
    if [[ $1 == zarnok ]]; then "$program" --help; else "$program" "$1" --help; fi
}

mapfile -t commands < <("$program" --help |
    awk '/^[A-Za-z].*:$/ { section = $0; next } section == "Subcommands:" && /^  [a-z]/ { print $1 }')
((${#commands[@]} >= 6)) || fail "zarnok --help lists ${#commands[@]} commands: ${commands[*]}"

declare -A options # command -> its option names, space-separated, with spaces at both ends
for command in zarnok "${commands[@]}"; do
    help=$(help_of "$command") || fail "zarnok $command --help failed"
    options[$command]=" $(options_of <<<"$help" | tr '\n' ' ')"
    [[ ${options[$command]} == *" --help "* ]] || fail "no options read from zarnok $command --help"
done
# docs/commands.md is the guide of the program itself and of `help`.
options[commands]="${options[zarnok]}${options[help]}"

guide_key() { # the key of options[] that a guide's own options are held to
    case $1 in commands | help) echo commands ;; *) echo "$1" ;; esac
}

is_command() {
    local c
    for c in "${commands[@]}"; do [[ $c == "$1" ]] && return 0; done
    return 1
}

# The spans of a Markdown file that name options: its indented code lines, and its backtick
# spans (which may run over a line break). One span a line.
spans_of() {
    grep -E '^    ' "$1" | sed 's/^ *//'
    grep -vE '^    ' "$1" | tr '\n' ' ' | grep -oE '`[^`]*`' | tr -d '`'
}

# Checks every --option of FILE against the command it belongs to; OWN is the guide's own
# command key, empty for files that are no command's guide (their unattributed options are
# left alone). Writes the spans held to OWN into $held_file, for the check the other way.
check_names() {
    local file=$1 own=$2 span word rest held name
    while IFS= read -r span; do
        read -r word rest <<<"$span"
        [[ $word == zarnok ]] && read -r word rest <<<"$rest"
        held=$own
        if is_command "$word"; then held=$(guide_key "$word"); fi
        [[ -n $held ]] || continue
        for name in $(grep -oE -- '--[a-z][a-z0-9-]*[a-z0-9]' <<<"$span"); do
            [[ ${options[$held]} == *" $name "* ]] ||
                fail "${file#"$source_dir"/} names $name in \`$span\`, an option of ${held/commands/the program or help} it does not have"
        done
        if [[ $held == "$own" ]]; then printf '%s\n' "$span" >>"$held_file"; fi
    done < <(spans_of "$file")
}

for command in "${commands[@]}"; do
    key=$(guide_key "$command")
    guide=$source_dir/docs/$key.md
    [[ -f $guide ]] || { fail "zarnok $command has no guide: docs/$key.md"; continue; }
done

held_file=$(mktemp)
trap 'rm -f "$held_file"' EXIT
shopt -s nullglob
for file in "$source_dir"/docs/*.md "$source_dir"/README.md; do
    name=$(basename "$file" .md)
    own=""
    if [[ $name == commands ]] || is_command "$name"; then own=$(guide_key "$name"); fi
    : >"$held_file"
    check_names "$file" "$own"
    held_spans=$(<"$held_file")
    [[ -n $own ]] || continue
    # Every option the help shows is named, by one of its names, in a span held to the command.
    for option in $(option_lines_of <<<"$(help_of "${name/commands/zarnok}")"; [[ $name == commands ]] &&
        option_lines_of <<<"$(help_of help)"); do
        [[ $option == -h,--help ]] && continue
        named=false
        for alias in ${option//,/ }; do
            grep -qE -- "(^|[^A-Za-z0-9-])$alias([^A-Za-z0-9-]|$)" <<<"$held_spans" && named=true
        done
        $named || fail "docs/$name.md does not name $option, which the help of zarnok ${name/commands/} shows"
    done
done

if ((failures > 0)); then
    echo "$failures mismatches between the guides in docs/ and the program's help"
    exit 1
fi
echo "every option of ${#commands[@]} commands is in its guide, and every guide's option in its help"
