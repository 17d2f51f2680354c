#!/usr/bin/env bash
# Installs what is missing, builds in Release and starts what can run: the local server, then the client.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/build.sh build-release -DCMAKE_BUILD_TYPE=Release -DZV_BUILD_TESTS=OFF -DZV_BUILD_BENCH=OFF

server=build-release/localserver/orvane-localserver
client=build-release/client/OrvaneClient
if [ ! -x "$server" ] && [ ! -x "$client" ]; then
  echo "Built the library; nothing runnable exists yet (no local server, no client)."
  exit 0
fi

server_pid=""
cleanup() { [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true; }
trap cleanup EXIT INT TERM

if [ -x "$server" ]; then
  # Media relays on 127.0.0.1, .2 and .3 (UDP 18090); the media web service is http://127.0.0.1:18080.
  # The web services keep the school (seeded with a demo school on the first start) in $data_dir;
  # the upload store is http://127.0.0.1:18083, the backup API host 127.0.0.4:18080.
  data_dir=${ORVANE_DATA_DIR:-build-release/localserver-data}
  "$server" --host 127.0.0.1 --media-port 18090 --media-hosts 3 --data-dir "$data_dir" --backup-host 127.0.0.4 &
  server_pid=$!
  # The client encrypts its browser links with the sign-on key the server made in its data folder.
  export ORVANE_SIGNON_PUBLIC_KEY="$PWD/$data_dir/signon-public.pem"
  echo "Local server started (pid $server_pid): signalling, media and web services on http://127.0.0.1:18080, media relays on 127.0.0.1-3 port 18090, school data in $data_dir (demo accounts: localserver/README.md)."
fi
if [ -x "$client" ]; then
  "$client"
else
  echo "The client cannot start yet; the local server runs until Ctrl-C."
  wait "$server_pid"
fi
