#!/bin/bash
# The lesson test's surroundings, on the X display it is given (tests/support/xvfb-run-free.sh): a
# private D-Bus session with the accessibility bus and its registry, the local server as
# scripts/run.sh starts it (a fresh data folder, the demo school, the document services warm) and a
# profile folder each for the teacher's and the student's client; then lesson.py drives the lesson.
#   run-lesson.sh <OrvaneClient> <orvane-localserver> <folder for failure files> [lesson.py options]
set -euo pipefail
client=$1 server=$2 artifacts=$3
shift 3
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d /tmp/zv-lesson.XXXXXX)
dbus_pid=""
atspi_pid=""
display_holder_pid=""
school_pid=""
cleanup() {
  stop_process "$school_pid"
  stop_accessibility_session
  if [ "${ZV_LESSON_KEEP:-0}" = 1 ]; then echo "lesson: kept $work"; else rm -rf "$work"; fi
}
# Ends a child process of this shell and waits for it (its status, a signal's, is not the test's).
stop_process() {
  if [ -n "$1" ]; then
    kill "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
  fi
}
source "$here/../../scripts/lib/localschool.sh"
trap cleanup EXIT
trap 'exit 143' TERM INT

# A D-Bus session of this run alone, its accessibility bus started at once and the registry on it
# answering before a client asks for it (lesson.py waits for it). The accessibility bus's socket lies
# in the runtime folder, else in one fixed place for every run: a private folder keeps runs side by
# side apart.
# The bus's address is also named on the display's root window (AT_SPI_BUS), and must stay there
# until the clients have read it. A Qt 5 client that finds it there opens its connection to the bus
# while its accessibility bridge is made; without it the client asks the session bus, and when that
# answer comes after the bridge's own queued start (a loaded machine), the bridge registers on a
# connection not yet open and never tries again: the client stays missing from the tree. An X server
# that no client holds resets and forgets the root window's properties (Xvfb without -noreset), so
# a silent watcher of the property holds the display from before it is set until the session ends.
start_accessibility_session() {
  export XDG_RUNTIME_DIR=$work/runtime
  mkdir -m 700 "$XDG_RUNTIME_DIR"
  eval "$(dbus-launch --sh-syntax)"
  dbus_pid=$DBUS_SESSION_BUS_PID
  /usr/libexec/at-spi-bus-launcher --launch-immediately >"$work/atspi.log" 2>&1 &
  atspi_pid=$!
  atspi_address=""
  for _ in $(seq 100); do
    atspi_address=$(dbus-send --session --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
      2>/dev/null | tr -d ' ' || true)
    [ -n "$atspi_address" ] && break
    sleep 0.1
  done
  if [ -z "$atspi_address" ]; then
    echo "lesson: the accessibility bus did not start:" >&2
    cat "$work/atspi.log" >&2
    return 1
  fi
  # The watcher prints the property's first state once connected.
  xprop -root -spy AT_SPI_BUS >"$work/display-holder.out" 2>&1 &
  display_holder_pid=$!
  for _ in $(seq 100); do
    [ -s "$work/display-holder.out" ] && break
    sleep 0.1
  done
  xprop -root -f AT_SPI_BUS 8s -set AT_SPI_BUS "$atspi_address"
  if ! xprop -root AT_SPI_BUS | grep -qF "\"$atspi_address\""; then
    echo "lesson: the display did not keep the accessibility bus's address (AT_SPI_BUS):" >&2
    xprop -root AT_SPI_BUS >&2 || true
    return 1
  fi
}
stop_accessibility_session() {
  stop_process "$display_holder_pid"
  stop_process "$atspi_pid"
  # Not a child of this shell: not waited for.
  if [ -n "$dbus_pid" ]; then kill "$dbus_pid" 2>/dev/null || true; fi
  display_holder_pid=""
  atspi_pid=""
  dbus_pid=""
}

export QT_ACCESSIBILITY=1 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 NO_AT_BRIDGE=0
# The engine's synthetic camera, tone microphone and null speaker; the web pages without the
# sandbox (the test may run as root).
export ZV_RTC_SYNTHETIC_DEVICES=1 QTWEBENGINE_DISABLE_SANDBOX=1
# Real windows on the display: not the offscreen platform the other client tests use.
unset QT_QPA_PLATFORM QT_QUICK_BACKEND

mkdir -p "$work/data" "$work/teacher" "$work/student"
# Ports the server picks and a media port free on the three relay addresses, so the test runs
# beside others and scripts/run.sh.
school_media_port=$(/usr/bin/python3 - <<'PY'
import socket
while True:
    probe = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    probe.bind(("127.0.0.1", 0))
    port = probe.getsockname()[1]
    try:
        others = [socket.socket(socket.AF_INET, socket.SOCK_DGRAM) for _ in range(2)]
        others[0].bind(("127.0.0.2", port))
        others[1].bind(("127.0.0.3", port))
    except OSError:
        continue
    print(port)
    break
PY
)
school_free_ports=1
start_local_school "$server" "$work/data"
write_client_settings "$work/teacher/setting.ini" teacher1 left
write_client_settings "$work/student/setting.ini" student1 right

start_accessibility_session
status=0
/usr/bin/python3 -B "$here/lesson.py" --client "$client" --work "$work" --artifacts "$artifacts" \
  --web "$school_web" "$@" || status=$?
exit "$status"
