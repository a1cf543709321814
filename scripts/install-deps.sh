#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what litharvest needs to build, run, test and package on Debian 12
# (libqt6sql6-sqlite and libssl-dev for the store of fetched documents and
# their SHA-256; qt6-translations-l10n
# for Qt's own dialogs in Chinese; dbus for
# dbus-run-session, which gives the desktop-notice test a bus of its own;
# clang-format for scripts/check-format.sh; xdg-utils for xdg-mime, which tells whether any program opens a file's
# type; groff-base to render the manual pages in a test;
# the package's tools: dpkg-dev and file for cpack's library dependencies, librsvg2-bin for
# the icon sizes, lintian, desktop-file-utils and appstream for
# scripts/check-package.sh).
#
# References: qt6-declarative-dev for QJSEngine, which runs citeproc-js for
# the GB/T 7714 list; citation-style-language-styles and -locales for its
# style and locales; libpoppler-qt6-dev for a PDF's Info dictionary; and the
# readers the tests read every export back with: bibutils (ris2xml,
# bib2xml), pandoc and python3-jsonschema (the CSL data schema). citeproc-js
# itself comes from the npm registry, at the version
# references/citeproc/package-lock.json pins, into /usr/local/lib/litharvest-npm
# (nodejs brings npm; Debian's npm package where it does not).
#
# tinyproxy is there for the tests, which start their own proxy on a port of
# their own (tests/support/TinyProxy). Debian would start it as a system
# service as well: a policy-rc.d keeps every service from starting during
# this install, and where systemd runs the service is then stopped and
# disabled, also when an earlier install left it enabled.
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
POLICY=/usr/sbin/policy-rc.d
if [ ! -e "$POLICY" ]; then
  printf '#!/bin/sh\n# Written by litharvest scripts/install-deps.sh for the length of its install.\nexit 101\n' \
    | $SUDO tee "$POLICY" >/dev/null
  $SUDO chmod 755 "$POLICY"
  trap '$SUDO rm -f "$POLICY"' EXIT
fi
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends \
  build-essential cmake ccache pkg-config curl ca-certificates python3 clang-format git \
  qt6-base-dev qt6-webengine-dev qt6-multimedia-dev qt6-svg-dev qt6-l10n-tools libgl-dev \
  libgumbo-dev libcpp-httplib-dev zlib1g-dev libbrotli-dev libssl-dev tinyproxy \
  libqt6sql6-sqlite fonts-noto-cjk qt6-translations-l10n \
  dbus xdg-utils groff-base \
  dpkg-dev file librsvg2-bin lintian desktop-file-utils appstream \
  qt6-declarative-dev libpoppler-qt6-dev citation-style-language-styles citation-style-language-locales \
  bibutils pandoc python3-jsonschema >/dev/null
if ! command -v npm >/dev/null; then
  $SUDO apt-get install -y -qq --no-install-recommends npm >/dev/null
fi
NPM_PREFIX=/usr/local/lib/litharvest-npm
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
$SUDO mkdir -p "$NPM_PREFIX"
$SUDO cp "$ROOT/references/citeproc/package.json" "$ROOT/references/citeproc/package-lock.json" "$NPM_PREFIX/"
$SUDO npm ci --prefix "$NPM_PREFIX" --ignore-scripts --no-audit --no-fund --loglevel=error >/dev/null
if [ -d /run/systemd/system ] && command -v systemctl >/dev/null; then
  $SUDO systemctl disable --now tinyproxy.service >/dev/null 2>&1 || true
fi
