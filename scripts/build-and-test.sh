#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the dependencies, checks that every C++ file is formatted as
# .clang-format says (scripts/check-format.sh), builds everything, checks the layers
# (scripts/check-layers.py), runs every test headless, then
# builds the Debian package and checks it (scripts/check-package.sh), and runs
# the tests again in a sanitizer build (scripts/sanitizer-tests.sh).
# No test is run twice: a rerun would hide a fault that comes only now and
# then.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/check-format.sh
# ccache finds what another clone of the tree compiled: paths inside the tree
# are hashed relative to it, wherever it was cloned.
export CCACHE_BASEDIR="$(pwd)" CCACHE_NOHASHDIR=1
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLITHARVEST_WERROR=ON >/dev/null
cmake --build build -j"$(nproc)"
# No library includes the headers of one it does not link.
python3 scripts/check-layers.py build
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build --output-on-failure -j"$(nproc)"
bash scripts/check-package.sh build
bash scripts/sanitizer-tests.sh build-asan
