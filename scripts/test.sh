#!/usr/bin/env bash
# Installs what is missing, checks the formatting of the folders that follow .clang-format, builds
# everything (the build also checks that the client's base library holds no widget class) and runs
# every test; then runs the library's, the engine's, the capture layer's, the local server's and the
# client base library's tests again under AddressSanitizer+UndefinedBehaviorSanitizer and under
# ThreadSanitizer (there also the recorder program's and the widget tests labelled gui-threads), and
# every fuzz target for a short while.
#   ZV_SKIP_SANITIZERS=1  skip the sanitizer passes      ZV_FUZZ_SECONDS=N  seconds per fuzz target (0: skip)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh

# One compiler cache for every tree (plain, sanitizers, fuzz), kept where the machine keeps caches so
# the next run starts warm; paths inside the checkout are hashed relative to it.
# A cache whose size nobody has set gets 10 GB: the plain, ASan and TSan build folders hold about 1.6,
# 3.1 and 1.5 GB; the cache keeps their objects compressed.
export CCACHE_DIR=${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/ccache}
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
# The client libraries' precompiled headers are cached too (client/CMakeLists.txt). Depend mode: a
# miss takes the compiler's own dependency list instead of running the preprocessor first (a miss
# of a library unit cost 39% more than compiling it, now 11%).
export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros}
export CCACHE_DEPEND=${CCACHE_DEPEND:-1}
if command -v ccache >/dev/null; then
  if ccache --show-config | grep -q '^(default) max_size'; then ccache --max-size 10G >/dev/null; fi
  ccache --zero-stats >/dev/null
fi
export QT_QPA_PLATFORM=offscreen
export QTWEBENGINE_DISABLE_SANDBOX=1
export QT_QUICK_BACKEND=software

# The trees and the cache need several GB: the free space at the start and the trees' sizes at the
# end are printed, so a build that failed for want of disk says so.
free_at_start=$(df -h --output=avail . | tail -n 1 | tr -d ' ')

failed=0
summary=()
junit_files=()
stage_times=()
stage_start=$SECONDS

# stage <name>: closes the stage before it (its wall time goes into the summary) and opens the next.
stage_name=""
stage() {
  if [ -n "$stage_name" ]; then stage_times+=("$(printf '%5d s  %s' $((SECONDS - stage_start)) "$stage_name")"); fi
  stage_name=$1
  stage_start=$SECONDS
  [ -z "$1" ] || echo "== $1"
}

# run_ctest <build folder> <name> <jobs> [ctest options...]: runs, records the summary line, marks
# failure. Each pass writes <build folder>/ctest-junit.xml; the summary names its slowest tests. A
# test that skipped itself fails the pass too, a whole entry or one case of a grouped entry (read from
# the entry's output, kept up to 256 KB with its end, where GoogleTest lists its skipped cases and Qt
# Test counts them): each pass runs the tests the README says it runs, and a skip would pass one that
# never ran (a missing daemon, device or tool of the CI machine). A pass that cannot run a case leaves
# it out by name (-E).
run_ctest() {
  local dir=$1 name=$2 jobs=$3
  shift 3
  local status=0
  (cd "$dir" && ctest --output-on-failure -j "$jobs" --output-junit ctest-junit.xml \
    --test-output-size-passed 262144 --test-output-truncation middle "$@" >ctest.log 2>&1) || status=$?
  cat "$dir/ctest.log"
  local line
  line=$(grep -E "tests passed|tests failed" "$dir/ctest.log" | tail -n 1 || true)
  summary+=("$name: ${line:-no summary}")
  junit_files+=("$name=$dir/ctest-junit.xml")
  if [ "$status" != 0 ]; then failed=1; fi
  if ! python3 scripts/slowest-tests.py --skipped "$dir/ctest-junit.xml"; then
    summary+=("$name: tests SKIPPED (named above), which this pass must run")
    failed=1
  fi
}

# Folders whose C++ files follow the repository's .clang-format; a folder joins once it is clean.
formatted_folders=(client tests/client bench/clientlog bench/upload bench/client)
stage "format of ${formatted_folders[*]}"
format_files=()
for folder in "${formatted_folders[@]}"; do
  while IFS= read -r file; do format_files+=("$file"); done < <(git ls-files -- "$folder/*.cpp" "$folder/*.h")
done
if clang-format --dry-run -Werror "${format_files[@]}"; then
  summary+=("format: ${#format_files[@]} files clean")
else
  summary+=("format: NOT CLEAN (clang-format -i the files named above)")
  failed=1
fi

# Every tree is built with clang: uncached, the plain tree took 2,950 s of CPU with gcc and 2,050 s
# with clang, whose test programs of one kind share a precompiled header (gcc's would be made per
# program). scripts/run.sh builds the program with the system's compiler, gcc.
compiler_options=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)

# On six cores or more the next tree builds while a pass's tests run, at idle priority (SCHED_IDLE,
# idle I/O class): there the tests leave cores unused (they wait on timers, sockets and child
# programs) and a pass ends in a tail of a few long tests. On two cores the passes fill the cores with
# more tests at once instead (below): a build beside them, tried there, made the tests 20-40 % slower
# and advanced little, so the trees build one after another.   ZV_CI_OVERLAP=0|1 overrides the choice.
overlap=${ZV_CI_OVERLAP:-$(( $(nproc) >= 6 ? 1 : 0 ))}
# Most tests wait on timers, sockets and child programs. Where no build runs beside the passes they
# run three per core and one more. Pinned to two cores, the plain pass with five at a time kept the
# cores 67 % busy (387 s), with seven 81 % (303 s); the sanitizer passes with three at a time 51-58 %
# (TSan 386 s, ASan 366 s), with seven 93-94 % (262 s, 280 s), all passing (with fourteen at once,
# two passes side by side, timing bounds began to fail). Where the next tree builds beside them, the
# build takes the idle cores: there the plain pass runs two per core and one more, the sanitizer
# passes one per core and one more (eight cores: three per core gave 18:51 against 19:14).
if [ "$overlap" = 1 ]; then
  plain_test_jobs=$(( 2 * $(nproc) + 1 ))
  sanitizer_test_jobs=$(( $(nproc) + 1 ))
else
  plain_test_jobs=$(( 3 * $(nproc) + 1 ))
  sanitizer_test_jobs=$plain_test_jobs
fi
build_logs=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$build_logs"' EXIT
declare -A build_pid build_start
# start_build <name> <command...>: builds a tree, in the background when overlapping, else at once
# as a stage of its own.
start_build() {
  local name=$1
  shift
  build_start[$name]=$SECONDS
  if [ "$overlap" = 1 ]; then
    (chrt --idle 0 ionice -c 3 "$@" >"$build_logs/$name.log" 2>&1; echo $? >"$build_logs/$name.status") &
    build_pid[$name]=$!
  else
    stage "$name"
    local status=0
    "$@" || status=$?
    echo "$status" >"$build_logs/$name.status"
  fi
}
# finish_build <name>: waits for a background build and shows its output; fails when it failed.
finish_build() {
  local name=$1 status
  if [ "$overlap" = 1 ]; then
    stage "rest of the $name"
    wait "${build_pid[$name]}" || true
    cat "$build_logs/$name.log"
  fi
  status=$(cat "$build_logs/$name.status" 2>/dev/null || echo 1)
  if [ "$overlap" = 1 ]; then
    summary+=("$name: $([ "$status" = 0 ] && echo built || echo BUILD FAILED) in $((SECONDS - build_start[$name])) s, beside the tests before it")
  elif [ "$status" != 0 ]; then
    summary+=("$name: BUILD FAILED")
  fi
  if [ "$status" != 0 ]; then failed=1; return 1; fi
}

fuzz_seconds=${ZV_FUZZ_SECONDS:-30}
run_fuzz=0
if [ "$fuzz_seconds" != 0 ] && [ -x scripts/fuzz.sh ]; then run_fuzz=1; fi
run_sanitizers=1
if [ "${ZV_SKIP_SANITIZERS:-0}" = 1 ]; then run_sanitizers=0; fi

# Of the client the address sanitizer's tree builds only the base library and its tests: its threads
# (log writer, message handler on any thread, reporter start) are what the sanitizers are for, and
# the widgets would cost build time. The thread sanitizer's tree builds the widgets too, but of their
# tests only those labelled gui-threads (widgets fed from the library's, engine's, capture layer's or
# recorder program's threads; ZV_GUI_THREAD_TESTS_ONLY) and not the client program.
# Each tree builds only the test folders its pass runs.
sanitizer_options=(-DCMAKE_BUILD_TYPE=Debug -DZV_LINE_TABLES_ONLY=ON -DZV_BUILD_CLIENT=ON -DZV_BUILD_BENCH=OFF
  "${compiler_options[@]}")
start_asan_build() {
  start_build "build with address,undefined" bash scripts/build.sh build-asan "${sanitizer_options[@]}" -DZV_SANITIZE=address,undefined \
    -DZV_BUILD_CLIENT_GUI=OFF '-DZV_SKIP_TEST_FOLDERS=platform/recorder;platform/crashdump'
}
start_tsan_build() {
  start_build "build with thread" bash scripts/build.sh build-tsan "${sanitizer_options[@]}" -DZV_SANITIZE=thread \
    -DZV_BUILD_CLIENT_GUI=ON -DZV_GUI_THREAD_TESTS_ONLY=ON -DZV_SKIP_TEST_FOLDERS=platform/crashdump
}
start_fuzz_build() {
  if [ "$run_fuzz" = 1 ]; then start_build "build of the fuzz targets" bash scripts/fuzz.sh build; fi
}

stage "build"
bash scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZV_LINE_TABLES_ONLY=ON "${compiler_options[@]}"
if [ "$run_sanitizers" = 1 ]; then start_asan_build; else start_fuzz_build; fi
stage "tests"
run_ctest build "all tests" "$plain_test_jobs"

tsan_labels='^(sdk/|localserver|platform/kcp|platform/recorderlink|platform/rtc|platform/capture|platform/recorder$|client-base$|gui-threads$|tsan-canary$)'
# Tests that run a mechanism at its product periods (label "realtime": "Realtime" in a GoogleTest
# suite or test name or a Qt Test function name) run in the plain pass only; a short-period test of
# the same mechanism runs in every pass.
# The real-time engine's tests run under AddressSanitizer too (rate checks off there) and under
# ThreadSanitizer (its cases at the product's periods, label realtime, stay in the plain pass; the
# others passed under it in 35 s, three at a time on eight shared cores).
# The capture engine layer's (label platform/capture, real libobs under Xvfb) run under both; under
# ThreadSanitizer so do the recorder program's (platform/recorder) and the widget tests fed from the
# library's, engine's, capture layer's or recorder's threads (gui-threads): libobs and Mesa's
# software GL run uninstrumented threads of their own, which ignore_noninstrumented_modules leaves
# unchecked, while our code on them is checked.
asan_labels='^(sdk/|localserver|platform/kcp|platform/recorderlink|platform/rtc|platform/capture|client-base$)'
if [ "$run_sanitizers" = 1 ]; then
  asan_built=0
  if finish_build "build with address,undefined"; then asan_built=1; fi
  start_tsan_build
  if [ "$asan_built" = 1 ]; then
    stage "library tests with address,undefined"
    # The media SDK's first play case waits for decoded frames of a real publish: on two loaded cores
    # under this sanitizer it decoded nothing in 84 s, as under the thread sanitizer (see below). The
    # conversion of a real presentation waits for LibreOffice's cold start, which the local server
    # bounds by its own limit and which under either sanitizer outlasts it on a loaded machine. Both
    # run in the plain pass.
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 ZV_TEST_TIME_SCALE=4 \
      LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0 \
      run_ctest build-asan "address,undefined" "$sanitizer_test_jobs" -L "$asan_labels" -LE realtime \
      -E 'MediaSdkPlayTest.AnAnnouncedStreamPlaysAndIsReportedOncePerListener|tst_client_docservices.realPresentationConverts'
  fi

  tsan_built=0
  if finish_build "build with thread"; then tsan_built=1; fi
  start_fuzz_build
  if [ "$tsan_built" = 1 ]; then
    stage "library tests with thread"
    # The simulated KCP transfers run on one thread over a simulated clock: nothing for the thread
    # sanitizer to check, and tens of minutes under it. The KCP soak over real UDP runs on one thread
    # on its own clock too. They run in the other two passes. The media
    # end-to-end test (two members encoding and decoding VP8) decodes too few frames under it for its
    # real-time checks; it too runs in the other two passes. So does the relay move of a publisher and a
    # player with decoded frames before and after it: under it the receiving side falls behind on two
    # cores and, key frames asked for every second, decodes nothing for tens of seconds. And so does
    # the stalled-GUI hand-over case, which decodes two streams and encodes a 720p preview in real time
    # around a blocked GUI thread: under it that ran past its five-minute limit on eight loaded cores.
    # And so does the media SDK's first play case, which waits for decoded frames of a real publish:
    # under it, with the pass's other tests around it, it once decoded nothing in 80 s (4 s alone).
    # And so does the conversion of a real presentation (LibreOffice's cold start, see above).
    # The canaries (tests/tsan, label tsan-canary) race on purpose where our code runs on a library's
    # thread: each passes only when the sanitizer reports it despite the suppressions.
    TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:ignore_noninstrumented_modules=1:suppressions=$PWD/tests/tsan.supp ZV_TEST_TIME_SCALE=4 \
      run_ctest build-tsan "thread" "$sanitizer_test_jobs" -L "$tsan_labels" -LE realtime \
      -E 'KcpSimulatedTransfer|KcpUdpSoak|SdkMediaEndToEnd|ARelaySilentLongerThanTheEngineWaitsMovesPublisherAndPlayerAndFramesComeBack|stalledGuiHoldsOneFramePerStream|MediaSdkPlayTest.AnAnnouncedStreamPlaysAndIsReportedOncePerListener|tst_client_docservices.realPresentationConverts'
  fi
fi

if [ "$run_fuzz" = 1 ] && finish_build "build of the fuzz targets"; then
  stage "fuzz targets, ${fuzz_seconds} s each"
  if bash scripts/fuzz.sh "$fuzz_seconds"; then
    summary+=("fuzz: no findings")
  else
    summary+=("fuzz: FINDINGS")
    failed=1
  fi
fi

stage ""
for entry in "${junit_files[@]}"; do
  echo "== slowest tests: ${entry%%=*}"
  python3 scripts/slowest-tests.py "${entry#*=}" 20 || true
done
echo "== compiler cache"
ccache --show-stats || true
echo "== disk"
echo "free before the run: $free_at_start, after it: $(df -h --output=avail . | tail -n 1 | tr -d ' ')"
du -sh build build-asan build-tsan build-fuzz 2>/dev/null || true
for entry in "${junit_files[@]}"; do
  if grep -q 'status="fail"' "${entry#*=}" 2>/dev/null; then
    echo "== failed tests: ${entry%%=*}"
    python3 scripts/slowest-tests.py --failed "${entry#*=}" || true
  fi
done
echo "== stage times"
printf '%s\n' "${stage_times[@]}"
echo "== summary"
printf '%s\n' "${summary[@]}"
exit "$failed"
