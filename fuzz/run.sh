#!/usr/bin/env bash
# Builds the libFuzzer targets in build-fuzz (clang), replays the seed corpus and the stored
# regression inputs (tests/regress/), then fuzzes each target for a while. Any crash, sanitizer
# report, leak, timeout or memory overrun fails the run.
#
#   fuzz/run.sh [ci]
#
# Settings (environment):
#   ZARNOK_FUZZ_SECONDS  seconds of fuzzing per target (default 180; 0 only replays)
#   ZARNOK_FUZZ_TARGETS  which targets (default "model import dds report")
#   ZARNOK_FUZZ_EMPTY    1: start from an empty corpus instead of the kept one; what it finds
#                        is merged into the kept corpus afterwards
#   ZARNOK_FUZZ_JOBS     how many targets fuzz at once, each on one core (default 1)
#   ZARNOK_FUZZ_HOLD     a file (absolute path): while it exists, one target at a time (a run that shares the
#                        machine with other work removes it when that work ends)
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
mode=${1:-ci}
if [ "$mode" != ci ]; then
    echo "usage: fuzz/run.sh [ci]" >&2
    exit 2
fi
seconds=${ZARNOK_FUZZ_SECONDS:-180}
targets=${ZARNOK_FUZZ_TARGETS:-"model import dds report"}
empty=${ZARNOK_FUZZ_EMPTY:-0}
jobs=${ZARNOK_FUZZ_JOBS:-1}
hold=${ZARNOK_FUZZ_HOLD:-}
build=$root/build-fuzz
limits=(-rss_limit_mb=2048 -malloc_limit_mb=512 -timeout=10)
# The import target also runs every writer: its faults of scale (many nodes, many references)
# need inputs larger than the others'.
max_len_for() { [ "$1" = import ] && echo 1048576 || echo 65536; }

scripts/deps.sh clang libclang-rt-14-dev || exit 1
# Line tables (-g1) are all a finding's stack needs.
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZARNOK_FUZZ=ON \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" \
    -DZARNOK_TESTS=OFF -DZARNOK_BENCH=OFF >/dev/null || exit 1
cmake --build "$build" -j 2 --target fuzz_model fuzz_import fuzz_dds fuzz_seeds fuzz_report \
    fuzz_report_seeds >/dev/null || {
    echo "fuzz: FAIL (build)"
    exit 1
}

# Seeds are written by code, so they follow the format's writer rather than stored bytes.
rm -rf "$build/seeds"
"$build/bin/fuzz_seeds" "$build/seeds/model" "$build/seeds/dds" || exit 1
"$build/bin/fuzz_report_seeds" "$build/seeds/report" || exit 1
mkdir -p "$build/seeds/import"
cp "$build/seeds/model/"* "$build/seeds/import/"

# Regression inputs are stored as hex text: "# ..." lines are comments, whitespace is ignored.
rm -rf "$build/regress"
while read -r target name expected; do
    case "$target" in '' | \#*) continue ;; esac
    mkdir -p "$build/regress/$target"
    printf '%b' "$(grep -v '^#' "$root/tests/regress/$name.hex" | tr -d ' \t\n' | sed 's/../\\x&/g')" \
        >"$build/regress/$target/$name"
done <"$root/tests/regress/manifest.txt"

dict_for() {
    case "$1" in
    dds) echo "$root/fuzz/dds.dict" ;;
    report) echo "$root/fuzz/report.dict" ;;
    *) echo "$root/fuzz/model.dict" ;;
    esac
}

# The import looks textures up on the file system, relative to the working directory: an empty
# one keeps that cheap and the outcome independent of where the script runs.
mkdir -p "$build/work"
cd "$build/work" || exit 1

# One target: replays its seeds and stored inputs, fuzzes, keeps the corpus minimal. Its summary
# line goes to $build/logs/TARGET.summary; the exit status says whether it failed.
fuzz_target() {
    local target=$1
    local binary=$build/bin/fuzz_$target
    local findings=$build/findings/$target
    local corpus=$build/corpus/$target
    local log=$build/logs/$target.log
    local summary=$build/logs/$target.summary
    mkdir -p "$findings" "$corpus" "$build/logs"
    local replay=("$build/seeds/$target/"*)
    [ -d "$build/regress/$target" ] && replay+=("$build/regress/$target/"*)
    if ! "$binary" "${limits[@]}" -artifact_prefix="$findings/" "${replay[@]}" >"$log.replay" 2>&1; then
        echo "fuzz: $target: replay failed, see $log.replay"
        echo "$target: replay FAILED" >"$summary"
        return 1
    fi
    if [ "$seconds" -eq 0 ]; then
        echo "$target: replayed ${#replay[@]} inputs" >"$summary"
        return 0
    fi

    # The kept corpus stays minimal: seeds join it only where they add coverage.
    "$binary" -merge=1 "${limits[@]}" "$corpus" "$build/seeds/$target" >/dev/null 2>&1
    local work=$corpus
    if [ "$empty" = 1 ]; then
        work=$(mktemp -d "$build/corpus/$target.empty.XXXX")
    fi
    "$binary" "${limits[@]}" -max_len="$(max_len_for "$target")" -max_total_time="$seconds" -print_final_stats=1 \
        -dict="$(dict_for "$target")" -artifact_prefix="$findings/" "$work" >"$log" 2>&1
    local status=$?
    if [ "$empty" = 1 ]; then
        "$binary" -merge=1 "${limits[@]}" "$corpus" "$work" >/dev/null 2>&1
        rm -rf "$work"
    fi
    local minimal
    minimal=$(mktemp -d "$build/corpus/$target.min.XXXX")
    "$binary" -merge=1 "${limits[@]}" "$minimal" "$corpus" >/dev/null 2>&1 &&
        rm -rf "$corpus" && mv "$minimal" "$corpus"

    local runs speed cov found line
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
    cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
    found=$(find "$findings" -type f | wc -l)
    line="$target: ${runs:-?} runs, ${speed:-?} exec/s, cov ${cov:-?}, corpus $(ls "$corpus" | wc -l), findings $found"
    if [ "$status" -ne 0 ] || [ "$found" -ne 0 ]; then
        line="$line (exit $status; see $log and $findings)"
        echo "$line" >"$summary"
        return 1
    fi
    echo "$line" >"$summary"
}

# Each target fuzzes for its full time on a core of its own: a second one starts only when the
# jobs allow it and no hold file says the other core is busy.
slots() { if [ -n "$hold" ] && [ -e "$hold" ]; then echo 1; else echo "$jobs"; fi; }
running=()
declare -A pids
for target in $targets; do
    while :; do
        still=()
        for pid in "${running[@]}"; do
            kill -0 "$pid" 2>/dev/null && still+=("$pid")
        done
        running=("${still[@]}")
        [ "${#running[@]}" -lt "$(slots)" ] && break
        sleep 1
    done
    rm -f "$build/logs/$target.summary"
    fuzz_target "$target" &
    running+=($!)
    pids[$target]=$!
done
failures=0
summary=()
for target in $targets; do
    wait "${pids[$target]}" || failures=$((failures + 1))
    summary+=("$(cat "$build/logs/$target.summary" 2>/dev/null || echo "$target: no summary")")
done

printf 'fuzz:   %s\n' "${summary[@]}"
if [ "$failures" -ne 0 ]; then
    echo "fuzz: FAIL ($failures of $(wc -w <<<"$targets") targets)"
    exit 1
fi
echo "fuzz: PASS ($(wc -w <<<"$targets") targets, ${seconds}s each)"
