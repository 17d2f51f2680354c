#!/usr/bin/env bash
# Builds every libFuzzer target with clang and runs each for SECONDS on a copy of its seed corpus,
# two at a time (half the cores where there are more than four).
#   scripts/fuzz.sh SECONDS      scripts/fuzz.sh build  (only builds them)
# A target fuzz/<folder>/<name>_fuzzer takes its seeds from fuzz/corpus/<name>/ or else fuzz/corpus/<folder>/.
#   ZV_FUZZ_BUILD=<folder>  build folder (default build-fuzz)      ZV_FUZZ_JOBS=N  targets at a time
# The targets' own output (the library's log lines) is closed; libFuzzer's and the sanitizers' reports stay.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:?usage: scripts/fuzz.sh SECONDS|build}
build=${ZV_FUZZ_BUILD:-build-fuzz}

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZV_BUILD_FUZZ=ON -DZV_LINE_TABLES_ONLY=ON -DZV_BUILD_TESTS=OFF -DZV_BUILD_CLIENT=OFF -DZV_BUILD_BENCH=OFF >/dev/null
# Only the fuzz targets and what they need; the build's environment stays out of the fuzz runs.
mapfile -t fuzz_targets < <(ninja -C "$build" -t targets all | sed -n 's/^\([A-Za-z0-9_]*_fuzzer\): .*/\1/p' | sort -u)
(source scripts/lib/buildenv.sh && cmake --build "$build" -j "$(nproc)" --target "${fuzz_targets[@]}")
if [ "$seconds" = build ]; then exit 0; fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
mapfile -t targets < <(find "$build"/fuzz -type f -executable -name '*_fuzzer' | sort)
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz: no targets built"
  exit 1
fi
# One target's run; its verdict goes into $work/<name>.failed when it found something.
run_target() {
  local target=$1 name folder seeds corpus
  name=$(basename "$target" _fuzzer)
  folder=$(basename "$(dirname "$target")")
  seeds=fuzz/corpus/$name
  [ -d "$seeds" ] || seeds=fuzz/corpus/$folder
  corpus=$work/$name
  mkdir -p "$corpus"
  [ -d "$seeds" ] && cp -r "$seeds"/. "$corpus"/
  echo "fuzz: $name for ${seconds}s (seeds: $seeds)"
  if ! "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -close_fd_mask=3 \
       -artifact_prefix="$work/$name-" "$corpus" >"$work/$name.log" 2>&1; then
    touch "$work/$name.failed"
  fi
}

# Each libFuzzer run uses one core: two at a time, or half the cores where there are more than four.
cores=$(nproc)
jobs_at_once=${ZV_FUZZ_JOBS:-$(( cores > 4 ? cores / 2 : 2 ))}
for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs_at_once" ]; do wait -n || true; done
  run_target "$target" &
done
wait
for target in "${targets[@]}"; do
  name=$(basename "$target" _fuzzer)
  if [ -e "$work/$name.failed" ]; then
    echo "fuzz: $name FOUND A PROBLEM"
    tail -n 60 "$work/$name.log"
    mkdir -p "$build"/findings && cp "$work/$name"-* "$build"/findings/ 2>/dev/null || true
    status=1
  else
    echo "fuzz: $name: $(grep -E "stat::number_of_executed_units" "$work/$name.log" || echo "no stats")"
  fi
done
exit "$status"
