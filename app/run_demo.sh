#!/usr/bin/env bash
# Starts the demo broker on 127.0.0.1, then the client's terminal view
# pointed at it; Ctrl-C (or the client ending) stops both, and nothing is
# left running. On a terminal the client takes keys (b: demo orders, q: quit).
# Usage: run_demo.sh <bin folder> [vlqv flags, e.g. --demo-order]
set -u
# A command started with & reads /dev/null unless told otherwise; the client
# gets the script's own input, so its keys work on a terminal.
exec 3<&0
bin=$1
shift
dir=$(mktemp -d /tmp/vlqv_run.XXXXXX)
server=
client=

stop() {
    # Each child gets its own stop signal by id; the server also takes TERM.
    [ -n "$client" ] && kill -INT "$client" 2>/dev/null
    [ -n "$client" ] && wait "$client" 2>/dev/null
    [ -n "$server" ] && kill -TERM "$server" 2>/dev/null
    [ -n "$server" ] && wait "$server" 2>/dev/null
    rm -rf "$dir"
}
trap 'stop; exit 0' INT TERM

"$bin/vl_demo_server" >"$dir/line" </dev/null 3<&- &
server=$!
for _ in $(seq 100); do
    grep -q '^VL_DEMO_SERVER ' "$dir/line" 2>/dev/null && break
    kill -0 "$server" 2>/dev/null || break
    sleep 0.1
done
if ! grep -q '^VL_DEMO_SERVER ' "$dir/line" 2>/dev/null; then
    echo "run: the demo server did not start" >&2
    stop
    exit 1
fi
echo "run: demo server on 127.0.0.1 port $(sed -n 's/.* port=\([0-9]*\).*/\1/p' "$dir/line")," \
    "configuration over https on port $(sed -n 's/.* config_port=\([0-9]*\).*/\1/p' "$dir/line"); Ctrl-C stops both"

"$bin/vlqv" --console --demo-line-file "$dir/line" "$@" <&3 3<&- &
client=$!
wait "$client"
code=$?
client=
stop
exit "$code"
