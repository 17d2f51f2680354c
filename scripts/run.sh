#!/usr/bin/env bash
# Installs what is missing, builds in Release, starts the local server (signalling, media relays and
# the web services with the demo school), points the client at it and runs the client. The server
# stops when the client ends; without a display the server keeps running until Ctrl-C.
# "scripts/run.sh --student" also starts a second client as the demo student, in a profile folder of
# its own (settings, device settings, logs, recordings and its instance lock) with student1
# remembered, so teacher1 and student1 can meet in the running demo lesson on one machine. The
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
server_out=$data_dir/server.out
server_err=$data_dir/server.log
# Seconds to wait for the server's listening line (the first start makes a 4096-bit key pair).
listen_wait_s=120

server_pid=""
student_pid=""
stop_pid() { if [ -n "$1" ]; then kill "$1" 2>/dev/null || true; wait "$1" 2>/dev/null || true; fi; }
cleanup() {
  stop_pid "$student_pid"
  stop_pid "$server_pid"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The object store's credentials for this run: the server takes them from its environment (never
# its command line), the client from its settings.
store_key_id=${ORVANE_STORE_KEY_ID:-$(openssl rand -hex 8 | tr a-f A-F)}
store_key_secret=${ORVANE_STORE_KEY_SECRET:-$(openssl rand -hex 15)}
store_bucket=${ORVANE_STORE_BUCKET:-orvane-docs}

# 1. The server: three media relays on 127.0.0.1 .. 127.0.0.3 (each client ranks them by its own
# speed test; a relay passes the others' streams on), the backup API host on 127.0.0.4.
ORVANE_STORE_KEY_ID=$store_key_id ORVANE_STORE_KEY_SECRET=$store_key_secret ORVANE_STORE_BUCKET=$store_bucket \
"$server" --host 127.0.0.1 --media-port 18090 --media-hosts 3 --data-dir "$data_dir" --backup-host 127.0.0.4 --docs-warm \
  >"$server_out" 2>"$server_err" &
server_pid=$!

# 2. Its listening line.
line=""
for _ in $(seq $((listen_wait_s * 10))); do
  line=$(grep -m1 '^orvane-localserver listening ' "$server_out" || true)
  [ -n "$line" ] && break
  if ! kill -0 "$server_pid" 2>/dev/null; then
    echo "The local server did not start:" >&2
    cat "$server_err" >&2
    server_pid=""
    exit 1
  fi
  sleep 0.1
done
if [ -z "$line" ]; then
  echo "The local server printed no listening line within ${listen_wait_s} s (log: $server_err)." >&2
  exit 1
fi
field() { sed -n "s/.* $1=\([^ ]*\).*/\1/p" <<<"$line"; }
host=$(field host)
http_port=$(field http_port)
upload_port=$(field upload_port)
web="http://$host:$http_port"
public_key=$data_dir/signon-public.pem

# 3. The client's configuration beside the program (and in the student's profile folder): the
# [server] group is written anew, the rest of "setting.ini" (the remembered account, the version) is
# kept; the groups of the delivered client/config/setting.ini (version, video profiles) only when
# missing; with a second argument that account is remembered (never a password).
write_settings() {
  local settings=$1 account=${2:-}
  touch "$settings"
  chmod 600 "$settings"
  local kept
  kept=$(awk -v acc="$account" '/^\[/{skip=($0=="[server]" || (acc!="" && $0=="[security]"))} !skip' "$settings")
  {
    printf '%s\n' "$kept" | sed '/^$/N;/^\n$/D'
    echo
    echo "[server]"
    echo "api_url=$web"
    echo "backup_api_url=http://127.0.0.4:$http_port"
    echo "sign_on_url=$web"
    echo "second_sign_on_url=$web"
    echo "event_log_url=$web"
    # The SDK's event-log uploads go to the local server too (host and fallback).
    echo "event_push_hosts=$web,$web"
    echo "web_site_url=$web"
    echo "master_class_url=$web"
    echo "signal_select_url=$web/server/select.do"
    echo "media_url=$web"
    echo "upload_hosts=$host:$upload_port"
    echo "content_hosts=$host:$http_port,$host:$upload_port"
    echo "sign_on_public_key_file=$public_key"
    echo "document_url=$web"
    echo "whiteboard_url=$web/"
    echo "sample_doc_url=$web"
    echo "object_store_hosts=$host:$upload_port,$host:$http_port"
    echo "conversion_url=$web"
    # The document API answers on both ports; the upload port takes files over 100 kB.
    echo "doc_api_url=http://$host:$upload_port"
    echo "record_url=$web"
    echo "object_store_urls=http://$host:$upload_port,http://$host:$http_port"
    echo "object_store_bucket=$store_bucket"
    echo "object_store_key_id=$store_key_id"
    echo "object_store_key_secret=$store_key_secret"
    if [ -n "$account" ]; then
      echo
      echo "[security]"
      echo "name=$account"
    fi
  } >"$settings.new"
  # The delivered groups (version, video profiles) that the file does not have yet.
  local group
  for group in $(sed -n 's/^\[\(.*\)\]$/\1/p' client/config/setting.ini); do
    grep -q "^\[$group\]" "$settings.new" && continue
    printf '\n' >>"$settings.new"
    awk -v want="[$group]" '/^\[/{take=($0==want)} take' client/config/setting.ini >>"$settings.new"
  done
  mv "$settings.new" "$settings"
}
settings=$(dirname "$client")/setting.ini
write_settings "$settings"
student_profile=$data_dir/student-profile
if [ "$student" = 1 ]; then
  mkdir -p "$student_profile"
  write_settings "$student_profile/setting.ini" student1
fi

# 4. The demo accounts.
cat <<TEXT
Local server (pid $server_pid) on $web: signalling, media relays on 127.0.0.1 .. 127.0.0.3 port 18090, web
services and the upload store on port $upload_port; school data and server log in $data_dir.
Client settings: $settings
Student profile (with --student): $student_profile
Demo accounts (account / password):
  teacher1 / orvaneTeach1   (teacher)
  student1 / orvaneLearn1   (student)
  teacher2 / orvaneTeach2, student2 / orvaneLearn2, classteacher1 / orvaneClass1, support1 / orvaneHelp1
TEXT

# 5. The client, when there is a display to show it on.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display (neither DISPLAY nor WAYLAND_DISPLAY is set): the client cannot show its windows."
  echo "The local server keeps running until Ctrl-C."
  wait "$server_pid" || true
  server_pid=""
  exit 0
fi
# Its console output (the libraries' traces too) goes to a file; its own log is in its log folder.
client_out=$data_dir/client.out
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
"$client" >"$client_out" 2>&1 || status=$?
# 6. The student's client is left to end as the user closes it (Ctrl-C stops it, the exit trap).
if [ -n "$student_pid" ]; then
  echo "Teacher client exit status: $status"
  echo "Waiting for the student client (pid $student_pid) to be closed."
  student_status=0
  wait "$student_pid" || student_status=$?
  student_pid=""
  echo "Student client exit status: $student_status"
  if [ "$status" = 0 ]; then status=$student_status; fi
fi
# 7. The server stops with the clients (the exit trap).
exit "$status"
