#!/usr/bin/env bash
# Installs what is missing, builds in Release, starts the local server (signalling, media relays and
# the web services with the demo school), points the client at it and runs the client. The server
# stops when the client ends; without a display the server keeps running until Ctrl-C.
# "scripts/run.sh --student" starts two clients, the demo teacher's and the demo student's, each in a
# profile folder of its own (settings, device settings, logs, recordings and its instance lock) with
# its account remembered, so teacher1 and student1 can meet in the running demo lesson on one
# machine: the teacher's windows open in the left half of the screen, the student's in the right,
# and their titles end with the account. The
# server then stops once both clients have ended; each client's exit status is reported, and the
# script ends with the teacher's if it is not 0, else with the student's.
set -euo pipefail
cd "$(dirname "$0")/.."
student=0
case "${1:-}" in
  --student) student=1 ;;
  "") ;;
  *) echo "usage: $0 [--student]" >&2; exit 2 ;;
esac
bash scripts/deps.sh
build=${ORVANE_BUILD_DIR:-build-release}
bash scripts/build.sh "$build" -DCMAKE_BUILD_TYPE=Release -DZV_BUILD_TESTS=OFF -DZV_BUILD_BENCH=OFF

server=$build/localserver/orvane-localserver
client=$build/client/OrvaneClient
# The school's data stays under the build folder (seeded with the demo school on the first start).
data_dir=${ORVANE_DATA_DIR:-$build/localserver-data}
# The school's data, the server's log and its console output are the user's alone (the server
# also narrows files it is given that were made wider).
umask 077
mkdir -p "$data_dir"
data_dir=$(cd "$data_dir" && pwd)
server_pid=""
student_pid=""
stop_pid() { if [ -n "$1" ]; then kill "$1" 2>/dev/null || true; wait "$1" 2>/dev/null || true; fi; }
cleanup() {
  stop_pid "$student_pid"
  stop_pid "$server_pid"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# 1. The server: signalling, three media relays on 127.0.0.1 .. 127.0.0.3, the web services, the
# upload store and the document services (warm), the backup API host on 127.0.0.4.
# Its output and log: server.out and server.log in the data folder.
source scripts/lib/localschool.sh
school_status=0
start_local_school "$server" "$data_dir" || school_status=$?
server_pid=$school_pid
if [ "$school_status" != 0 ]; then exit 1; fi
web=$school_web
upload_port=$school_upload_port

# 2. The client's configuration beside the program; with --student the teacher and the student each
# get a profile folder of their own instead, with their account remembered and their windows in the
# left and the right half of the screen.
settings=$(dirname "$client")/setting.ini
teacher_profile=$data_dir/teacher-profile
student_profile=$data_dir/student-profile
if [ "$student" = 1 ]; then
  mkdir -p "$teacher_profile" "$student_profile"
  write_client_settings "$teacher_profile/setting.ini" teacher1 left
  write_client_settings "$student_profile/setting.ini" student1 right
  settings=$teacher_profile/setting.ini
else
  write_client_settings "$settings"
fi

# 3. The demo accounts.
cat <<TEXT
Local server (pid $server_pid) on $web: signalling, media relays on 127.0.0.1 .. 127.0.0.3 port 18090, web
services and the upload store on port $upload_port; school data and server log in $data_dir.
Client settings: $settings
Profile folders (with --student): $teacher_profile, $student_profile
Demo accounts (account / password):
  teacher1 / orvaneTeach1   (teacher)
  student1 / orvaneLearn1   (student)
  teacher2 / orvaneTeach2, student2 / orvaneLearn2, classteacher1 / orvaneClass1, support1 / orvaneHelp1
TEXT

# 4. The client, when there is a display to show it on.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display (neither DISPLAY nor WAYLAND_DISPLAY is set): the client cannot show its windows."
  echo "The local server keeps running until Ctrl-C."
  wait "$server_pid" || true
  server_pid=""
  exit 0
fi
# Its console output (the libraries' traces too) goes to a file; its own log is in its log folder.
client_out=$data_dir/client.out
teacher_args=()
if [ "$student" = 1 ]; then
  client_out=$teacher_profile/client.out
  teacher_args=(--profile "$teacher_profile")
fi
echo "Client console output: $client_out"
# The previous run's output is kept beside it. Console output may hold what the client log holds:
# readable by the user alone, like the log files.
if [ -f "$client_out" ]; then mv -f "$client_out" "$client_out.1"; fi
umask 077
# The engine lists its synthetic camera, tone microphone and null speaker only when asked: on one
# machine two clients then publish to and see each other without real devices. Set it to 0 to list
# only the machine's own devices.
export ZV_RTC_SYNTHETIC_DEVICES=${ZV_RTC_SYNTHETIC_DEVICES:-1}
# The classroom's document and whiteboard pages run in Qt WebEngine, which ends the whole client when
# started as root with its sandbox on; as root (a container, a test machine) it runs without it.
if [ "$(id -u)" = 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=${QTWEBENGINE_DISABLE_SANDBOX:-1}; fi
if [ "$student" = 1 ]; then
  echo "Student client console output: $student_profile/client.out"
  "$client" --profile "$student_profile" >"$student_profile/client.out" 2>&1 &
  student_pid=$!
fi
status=0
"$client" "${teacher_args[@]}" >"$client_out" 2>&1 || status=$?
# 5. The student's client is left to end as the user closes it (Ctrl-C stops it, the exit trap).
if [ -n "$student_pid" ]; then
  echo "Teacher client exit status: $status"
  echo "Waiting for the student client (pid $student_pid) to be closed."
  student_status=0
  wait "$student_pid" || student_status=$?
  student_pid=""
  echo "Student client exit status: $student_status"
  if [ "$status" = 0 ]; then status=$student_status; fi
fi
# 6. The server stops with the clients (the exit trap).
exit "$status"
