#!/bin/bash
# The lesson test again and again on two cores beside a CI-like load on the same cores, counting
# passes, failures, crashes (dumps) and the clients' "Invalid index" warnings. A developer's measure
# of how the lesson holds up on a loaded two-core machine, not a CI step.
#   tests/lesson/soak.sh <build folder> [runs (10)] [cores (0,1)]
#   ZV_SOAK_LOAD=busy   two busy loops on the cores (the default)
#   ZV_SOAK_LOAD=ctest  the client tests' plain pass (without the lesson), over and over
#   ZV_SOAK_LOAD=none   nothing beside
# Each run's output, and a failed run's failure files and both profiles (logs, dumps), are kept in
# a folder named at the end.
set -uo pipefail
build=$(cd "$1" && pwd)
runs=${2:-10}
cores=${3:-0,1}
load=${ZV_SOAK_LOAD:-busy}
out=$(mktemp -d /tmp/zv-lesson-soak.XXXXXX)
load_pids=()

stop_load() {
  for pid in "${load_pids[@]}"; do
    kill -- "-$pid" 2>/dev/null || kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  load_pids=()
}
trap stop_load EXIT
trap 'exit 143' TERM INT

case "$load" in
  busy)
    for _ in 1 2; do
      setsid taskset -c "$cores" bash -c 'while :; do :; done' &
      load_pids+=($!)
    done
    ;;
  ctest)
    setsid taskset -c "$cores" bash -c "while :; do ctest --test-dir '$build' -L client -LE 'lesson|realtime' -j2 >/dev/null 2>&1; done" &
    load_pids+=($!)
    ;;
  none) ;;
  *)
    echo "soak: unknown load $load (busy, ctest or none)" >&2
    exit 2
    ;;
esac

passed=0 failed=0 crashed=0 dumps=0 warned=0
for run in $(seq "$runs"); do
  log="$out/run-$run.log"
  started=$(date +%s)
  ZV_LESSON_KEEP=1 taskset -c "$cores" ctest --test-dir "$build" -R '^lesson$' --output-on-failure -V >"$log" 2>&1
  status=$?
  seconds=$(($(date +%s) - started))
  work=$(sed -n 's/^.*lesson: kept \(\/tmp\/zv-lesson\.[A-Za-z0-9]*\).*$/\1/p' "$log" | tail -1)
  run_dumps=0 run_warnings=0
  if [ -n "$work" ] && [ -d "$work" ]; then
    run_dumps=$(find "$work"/teacher/logs/crashes "$work"/student/logs/crashes -type f 2>/dev/null | wc -l)
    run_warnings=$(cat "$work"/teacher/client.out "$work"/student/client.out 2>/dev/null | grep -c "Invalid index")
    if [ "$status" != 0 ] || [ "$run_dumps" != 0 ]; then
      mkdir -p "$out/run-$run"
      cp -r "$work"/teacher "$work"/student "$out/run-$run/" 2>/dev/null
      cp -r "$build"/tests/lesson/failure "$out/run-$run/failure" 2>/dev/null
    fi
    rm -rf "$work"
  fi
  if [ "$status" = 0 ]; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
  if [ "$run_dumps" != 0 ] || grep -q "crashed; its dumps\|wrote crash dumps" "$log"; then crashed=$((crashed + 1)); fi
  dumps=$((dumps + run_dumps))
  [ "$run_warnings" != 0 ] && warned=$((warned + 1))
  step=$(grep -o "step [0-9]* [a-z_]* FAILED" "$log" | head -1)
  echo "soak: run $run/$runs: $([ "$status" = 0 ] && echo passed || echo "FAILED ${step:-}") in ${seconds} s," \
    "$run_dumps dumps, $run_warnings invalid-index warnings"
done
stop_load
echo "soak: $runs runs on cores $cores beside load '$load': $passed passed, $failed failed, $crashed crashed" \
  "($dumps dumps), $warned with invalid-index warnings; files in $out"
[ "$failed" = 0 ]
