#!/usr/bin/env bash
# Runs every benchmark program in the folder given, then repeats the RATIO
# lines they ended with as one table, each marked ok or OVER its limit.
# Exits non-zero when a program fails; with BENCH_STRICT=1 also when a ratio
# is over its limit.
set -euo pipefail

bin=${1:?usage: run_all.sh <folder of *_bench programs>}
ratios=$(mktemp)
out=$(mktemp)
trap 'rm -f "$ratios" "$out"' EXIT

for b in "$bin"/*_bench; do
    echo "== $b"
    "$b" | tee "$out"
    # Colour codes of the console table may precede a line.
    sed 's/\x1b\[[0-9;]*m//g' "$out" | grep '^RATIO ' >>"$ratios" || true
done

echo
echo "== ratios (value / limit)"
over=0
while read -r _ name value limit; do
    if awk -v v="$value" -v l="$limit" 'BEGIN { exit !(v > l) }'; then
        mark=OVER
        over=$((over + 1))
    else
        mark=ok
    fi
    printf 'RATIO %-44s %9s %9s  %s\n' "$name" "$value" "$limit" "$mark"
done <"$ratios"
count=$(wc -l <"$ratios")
echo "$count ratios, $over over their limit"
if [[ $over -gt 0 && ${BENCH_STRICT:-0} == 1 ]]; then exit 1; fi
exit 0
