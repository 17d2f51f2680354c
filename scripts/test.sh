#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo

export QT_QPA_PLATFORM=offscreen
export QTWEBENGINE_DISABLE_SANDBOX=1
export QT_QUICK_BACKEND=software
cd build
set +e
ctest --output-on-failure -j "$(nproc)" 2>&1 | tee ctest.log
status=${PIPESTATUS[0]}
set -e
grep -E "tests passed|tests failed" ctest.log || true
exit "$status"
