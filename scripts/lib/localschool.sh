# Sourced by scripts/run.sh and the lesson test: starts the local server as the demo school's
# services on this machine and writes a client's settings for it.
#   start_local_school <server program> <data folder>   sets school_pid, school_host, school_web,
#                                                        school_upload_port, school_public_key
#   write_client_settings <setting.ini> [account [area]] the [server] group anew, the rest kept
# The object store's credentials of the run come from ORVANE_STORE_KEY_ID, ORVANE_STORE_KEY_SECRET
# and ORVANE_STORE_BUCKET, made up when unset: the server takes them from its environment (never
# its command line), the client from its settings.

school_source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
# Seconds to wait for the server's listening line (the first start makes a 4096-bit key pair).
school_listen_wait_s=${school_listen_wait_s:-120}
# The media relays' UDP port (the same on each relay address).
school_media_port=${school_media_port:-18090}
# 1: the HTTP, signalling and upload ports are free ones the server picks (a test beside others);
# else the fixed ones the server defaults to.
school_free_ports=${school_free_ports:-0}
school_pid=""

start_local_school() {
  local server=$1 data_dir=$2
  : "${ORVANE_STORE_KEY_ID:=$(openssl rand -hex 8 | tr a-f A-F)}"
  : "${ORVANE_STORE_KEY_SECRET:=$(openssl rand -hex 15)}"
  : "${ORVANE_STORE_BUCKET:=orvane-docs}"
  export ORVANE_STORE_KEY_ID ORVANE_STORE_KEY_SECRET ORVANE_STORE_BUCKET
  local out=$data_dir/server.out err=$data_dir/server.log
  # Three media relays on 127.0.0.1 .. 127.0.0.3 (each client ranks them by its own speed test; a
  # relay passes the others' streams on), the backup API host on 127.0.0.4.
  local ports=()
  if [ "$school_free_ports" = 1 ]; then ports=(--http-port 0 --tcp-port 0 --udp-port 0 --upload-port 0); fi
  "$server" --host 127.0.0.1 "${ports[@]}" --media-port "$school_media_port" --media-hosts 3 --data-dir "$data_dir" --backup-host 127.0.0.4 --docs-warm \
    >"$out" 2>"$err" &
  school_pid=$!
  local line=""
  for _ in $(seq $((school_listen_wait_s * 10))); do
    line=$(grep -m1 '^orvane-localserver listening ' "$out" || true)
    [ -n "$line" ] && break
    if ! kill -0 "$school_pid" 2>/dev/null; then
      echo "The local server did not start:" >&2
      cat "$err" >&2
      school_pid=""
      return 1
    fi
    sleep 0.1
  done
  if [ -z "$line" ]; then
    echo "The local server printed no listening line within ${school_listen_wait_s} s (log: $err)." >&2
    return 1
  fi
  local field
  field() { sed -n "s/.* $1=\([^ ]*\).*/\1/p" <<<"$line"; }
  school_host=$(field host)
  school_http_port=$(field http_port)
  school_upload_port=$(field upload_port)
  school_web="http://$school_host:$school_http_port"
  school_public_key=$data_dir/signon-public.pem
}

# The [server] group is written anew, the rest of "setting.ini" (the remembered account, the version)
# is kept; the groups of the delivered client/config/setting.ini (version, video profiles) only when
# missing; with a second argument that account is remembered (never a password); with a third the
# client's windows open in that half of the screen ("left", "right").
write_client_settings() {
  local settings=$1 account=${2:-} area=${3:-}
  local web=$school_web host=$school_host
  local delivered=$school_source_dir/client/config/setting.ini
  touch "$settings"
  chmod 600 "$settings"
  local kept
  kept=$(awk -v acc="$account" -v area="$area" \
    '/^\[/{skip=($0=="[server]" || (acc!="" && $0=="[security]") || (area!="" && $0=="[display]"))} !skip' "$settings")
  {
    printf '%s\n' "$kept" | sed '/^$/N;/^\n$/D'
    echo
    echo "[server]"
    echo "api_url=$web"
    echo "backup_api_url=http://127.0.0.4:$school_http_port"
    echo "sign_on_url=$web"
    echo "second_sign_on_url=$web"
    echo "event_log_url=$web"
    # The SDK's event-log uploads go to the local server too (host and fallback).
    echo "event_push_hosts=$web,$web"
    echo "web_site_url=$web"
    echo "master_class_url=$web"
    echo "signal_select_url=$web/server/select.do"
    echo "media_url=$web"
    echo "upload_hosts=$host:$school_upload_port"
    echo "content_hosts=$host:$school_http_port,$host:$school_upload_port"
    echo "sign_on_public_key_file=$school_public_key"
    echo "document_url=$web"
    echo "whiteboard_url=$web/"
    echo "sample_doc_url=$web"
    echo "object_store_hosts=$host:$school_upload_port,$host:$school_http_port"
    echo "conversion_url=$web"
    # The document API answers on both ports; the upload port takes files over 100 kB.
    echo "doc_api_url=http://$host:$school_upload_port"
    echo "record_url=$web"
    echo "object_store_urls=http://$host:$school_upload_port,http://$host:$school_http_port"
    echo "object_store_bucket=$ORVANE_STORE_BUCKET"
    echo "object_store_key_id=$ORVANE_STORE_KEY_ID"
    echo "object_store_key_secret=$ORVANE_STORE_KEY_SECRET"
    if [ -n "$account" ]; then
      echo
      echo "[security]"
      echo "name=$account"
    fi
    if [ -n "$area" ]; then
      echo
      echo "[display]"
      echo "screen_area=$area"
    fi
  } >"$settings.new"
  # The delivered groups (version, video profiles) that the file does not have yet.
  local group
  for group in $(sed -n 's/^\[\(.*\)\]$/\1/p' "$delivered"); do
    grep -q "^\[$group\]" "$settings.new" && continue
    printf '\n' >>"$settings.new"
    awk -v want="[$group]" '/^\[/{take=($0==want)} take' "$delivered" >>"$settings.new"
  done
  mv "$settings.new" "$settings"
}
