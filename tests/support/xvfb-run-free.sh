#!/bin/bash
# Runs a command on an X display of its own. Xvfb chooses a free display number itself and reports
# it (-displayfd), so any number of these run at once; "xvfb-run -a" races for numbers, which made
# the tests on a display take turns.
#   xvfb-run-free.sh "<Xvfb screen arguments>" command [arguments...]
set -u
screen_args=$1
shift

work=$(mktemp -d)
xvfb_pid=
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 143' TERM INT

# shellcheck disable=SC2086  # the screen arguments are words
Xvfb -displayfd 3 $screen_args -nolisten tcp 3>"$work/display" 2>"$work/log" &
xvfb_pid=$!
# Xvfb writes the number once it accepts connections; a server that dies first says why.
for _ in $(seq 1 600); do
    [ -s "$work/display" ] && break
    if ! kill -0 "$xvfb_pid" 2>/dev/null; then
        echo "xvfb-run-free: Xvfb did not start:" >&2
        cat "$work/log" >&2
        exit 1
    fi
    sleep 0.05
done
if [ ! -s "$work/display" ]; then
    echo "xvfb-run-free: Xvfb gave no display number within 30 s" >&2
    exit 1
fi

DISPLAY=":$(head -n1 "$work/display")" "$@"
