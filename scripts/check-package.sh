#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian packages litharvest and litharvest-portal in a configured
# build folder (default build/) and checks them without installing anything
# from them: their file lists (each holds its own files and none of the
# other's), their relation (litharvest suggests litharvest-portal), the
# desktop entry, the metainfo, lintian, and the programs run from the
# packages' files unpacked into a temporary root. Called by
# scripts/build-and-test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"

fail() {
  echo "check-package: $*" >&2
  exit 1
}

version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
[ -n "$version" ] || fail "no project version in $build/CMakeCache.txt (configure first)"
deb="$build/litharvest_${version}_amd64.deb"
portal_deb="$build/litharvest-portal_${version}_amd64.deb"
rm -f "$build"/litharvest_*.deb "$build"/litharvest-portal_*.deb
(cd "$build" && cpack -G DEB >/dev/null) || fail "cpack failed"
for package in "$deb" "$portal_deb"; do
  [ -f "$package" ] || fail "cpack made no $package"
  echo "check-package: $package"
done

work="$(mktemp -d)"
portal_pid=""
cleanup() {
  if [ -n "$portal_pid" ]; then kill "$portal_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# The files a user gets from each package: all it should hold, and none of
# the other's.
app_id=org.litharvest.litharvest
program_files=(
  /usr/bin/litharvest /usr/bin/litharvest-cli
  "/usr/share/applications/$app_id.desktop"
  "/usr/share/metainfo/$app_id.metainfo.xml"
  /usr/share/icons/hicolor/scalable/apps/litharvest.svg
  /usr/share/man/man1/litharvest.1.gz /usr/share/man/man1/litharvest-cli.1.gz
  /usr/share/doc/litharvest/copyright /usr/share/doc/litharvest/changelog.gz
  /usr/share/litharvest/citeproc/citeproc_commonjs.js
)
for size in 16 22 24 32 48 64 128 256; do
  program_files+=("/usr/share/icons/hicolor/${size}x${size}/apps/litharvest.png")
done
portal_files=(
  /usr/bin/litharvest-portal /usr/share/man/man1/litharvest-portal.1.gz
  /usr/share/doc/litharvest-portal/copyright /usr/share/doc/litharvest-portal/changelog.gz
)
# check_files PACKAGE LIST-NAME OTHER-LIST-NAME
check_files() {
  local package="$1" list="$work/$(basename "$1").files"
  local -n wanted="$2" others="$3"
  dpkg-deb -c "$package" | awk '{print $NF}' | sed 's|^\./|/|' >"$list"
  for file in "${wanted[@]}"; do
    grep -qxF "$file" "$list" || fail "$(basename "$package") lacks $file"
  done
  for file in "${others[@]}"; do
    if grep -qxF "$file" "$list"; then fail "$(basename "$package") holds $file of the other package"; fi
  done
  # Nothing outside /usr (no build paths, no /usr/local).
  if grep -v '^/usr\(/\|$\)' "$list" | grep -v '^/$'; then
    fail "files outside /usr in $(basename "$package")"
  fi
}
check_files "$deb" program_files portal_files
check_files "$portal_deb" portal_files program_files
for package in "$deb" "$portal_deb"; do
  for field in Depends Recommends Suggests; do
    echo "check-package: $(basename "$package") $field: $(dpkg-deb -f "$package" "$field")"
  done
done
[ "$(dpkg-deb -f "$deb" Suggests)" = "litharvest-portal" ] || fail "litharvest does not suggest litharvest-portal"
if dpkg-deb -f "$portal_deb" Depends | grep -q 'qt6-qpa\|webengine\|fonts-noto'; then
  fail "litharvest-portal depends on what only the program needs"
fi

# Both packages unpacked into one root, as a user with both installed has them.
root="$work/root"
dpkg -x "$deb" "$root"
dpkg -x "$portal_deb" "$root"
desktop-file-validate "$root/usr/share/applications/$app_id.desktop" || fail "desktop-file-validate"
# Each package's metainfo, description and copyright file speak of that
# package alone.
metainfo="$root/usr/share/metainfo/$app_id.metainfo.xml"
if grep -q 'litharvest-portal' "$metainfo"; then fail "the metainfo of litharvest names litharvest-portal"; fi
if dpkg-deb -f "$deb" Description | grep -q 'litharvest-portal'; then
  fail "the description of litharvest names litharvest-portal"
fi
if grep -q 'litharvest-portal' "$root/usr/share/doc/litharvest/copyright"; then
  fail "the copyright file of litharvest names litharvest-portal"
fi
if dpkg-deb -f "$portal_deb" Description | grep -q 'litharvest-cli'; then
  fail "the description of litharvest-portal names litharvest-cli"
fi
if grep -q 'litharvest-cli\|metainfo\|icons' "$root/usr/share/doc/litharvest-portal/copyright"; then
  fail "the copyright file of litharvest-portal speaks of litharvest's files"
fi
# Every release the metainfo names has its changelog entry and a
# description; the newest is this version.
releases="$(grep -o '<release version="[^"]*"' "$metainfo" | sed 's/.*"\(.*\)"/\1/')"
[ "$(echo "$releases" | head -n 1)" = "$version" ] || fail "the metainfo's newest release is not $version"
for release in $releases; do
  zcat "$root/usr/share/doc/litharvest/changelog.gz" | grep -q "^litharvest ($release) " \
    || fail "the changelog has no entry for release $release"
  tr '\n' ' ' <"$metainfo" | grep -q "<release version=\"$release\"[^>]*> *<description> *<ul> *<li>" \
    || fail "the metainfo's release $release has no description"
done
appstreamcli validate --no-net "$root/usr/share/metainfo/$app_id.metainfo.xml" || fail "appstreamcli validate"
lintian --fail-on error "$deb" "$portal_deb" || fail "lintian reports errors"

# The programs from the unpacked files.
for program in litharvest litharvest-cli litharvest-portal; do
  answer="$("$root/usr/bin/$program" --version)" || fail "$program --version failed"
  [ "$answer" = "$program $version" ] || fail "$program --version says \"$answer\""
done

"$root/usr/bin/litharvest-portal" --port 0 >"$work/portal" &
portal_pid=$!
base=""
for _ in $(seq 100); do
  base="$(head -n 1 "$work/portal")"
  [ -n "$base" ] && break
  kill -0 "$portal_pid" 2>/dev/null || fail "the packaged portal did not start"
  sleep 0.1
done
[ -n "$base" ] || fail "the packaged portal printed no address"
curl -fsS "$base" | grep -q 'action="search"' || fail "the packaged portal's home page has no search form"
# A harvest and its downloads through the packaged command-line tool.
"$root/usr/bin/litharvest-cli" harvest "${base}search?q=survey&page=1" >"$work/items" \
  || fail "litharvest-cli harvest from the packaged files failed"
head -n 3 "$work/items" | "$root/usr/bin/litharvest-cli" download --folder "$work/documents" >/dev/null 2>&1 \
  || fail "litharvest-cli download from the packaged files failed"
[ "$(find "$work/documents" -type f | wc -l)" -eq 3 ] || fail "litharvest-cli download saved no three documents"
kill -TERM "$portal_pid"
status=0
wait "$portal_pid" || status=$?
portal_pid=""
[ "$status" -eq 0 ] || fail "the packaged portal ended with status $status on SIGTERM"
echo "check-package: $deb and $portal_deb pass"
