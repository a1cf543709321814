#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds a second, Debug copy with AddressSanitizer and UndefinedBehaviorSanitizer
# (build-asan/) and runs every test that does not need the web engine under it,
# the replay of every fuzz corpus among them. The web-engine tests (label
# "webengine") are left out: QtWebEngine's Chromium does not run under
# AddressSanitizer.
#
# Any sanitizer report fails the run, also one from a program a test starts
# (litharvest-cli, the sample portal): every process writes its reports into
# one folder, read after the tests, and exits with a code the programs never
# use (86 for AddressSanitizer, 87 for UndefinedBehaviorSanitizer). No test is
# run twice: a rerun would hide a report that comes only now and then.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build-asan}
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Debug -DLITHARVEST_SANITIZE=ON -DLITHARVEST_BENCH=OFF \
  -DLITHARVEST_WERROR=ON >/dev/null
# Only the tests are built (the programs they run come with them).
targets=$(ctest --test-dir "$BUILD" -N -LE webengine 2>/dev/null | sed -n 's/^ *Test *#[0-9]*: *//p')
if [ -z "$targets" ]; then
  cmake --build "$BUILD" -j"$(nproc)"
  targets=$(ctest --test-dir "$BUILD" -N -LE webengine | sed -n 's/^ *Test *#[0-9]*: *//p')
fi
cmake --build "$BUILD" -j"$(nproc)" --target $targets
reports="$(pwd)/$BUILD/sanitizer-reports"
rm -rf "$reports"
mkdir -p "$reports"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:detect_stack_use_after_return=1:exitcode=86:log_path=$reports/asan"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:exitcode=87:log_path=$reports/ubsan"
status=0
ctest --test-dir "$BUILD" --output-on-failure -j"$(nproc)" -LE webengine || status=$?
if [ -n "$(ls -A "$reports")" ]; then
  echo "Sanitizer reports:"
  for report in "$reports"/*; do
    echo "== $report"
    cat "$report"
  done
  exit 1
fi
exit "$status"
