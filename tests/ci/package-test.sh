#!/usr/bin/env bash
# The Debian package of the build: made with cpack, unpacked into a scratch
# root with dpkg -x, and the installed program answers --version as the
# built one does. Skips (77) where dpkg-deb or cpack is missing.
#   package-test.sh BUILD_DIR
set -uo pipefail
build=${1:?build directory}
for tool in dpkg-deb cpack; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is not installed"
    exit 77
  fi
done
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1; then
  echo "FAIL: cpack could not make the package:"
  cat "$scratch/cpack.log"
  exit 1
fi
debs=("$scratch"/out/*.deb)
if [ ! -f "${debs[0]}" ]; then
  echo "FAIL: cpack made no .deb"
  ls -R "$scratch/out"
  exit 1
fi
deb=${debs[0]}
dpkg-deb -f "$deb" Package Version Architecture
dpkg-deb -x "$deb" "$scratch/root" || { echo "FAIL: dpkg-deb -x"; exit 1; }

failures=0
for f in usr/bin/tovdos usr/share/man/man1/tovdos.1 usr/share/doc/tovdos/guide.md; do
  [ -f "$scratch/root/$f" ] || { echo "FAIL: the package lacks /$f"; failures=1; }
done
[ -x "$scratch/root/usr/bin/tovdos" ] || { echo "FAIL: /usr/bin/tovdos is not executable"; exit 1; }
want=$("$build/tovdos" --version)
got=$("$scratch/root/usr/bin/tovdos" --version)
if [ -z "$got" ] || [ "$got" != "$want" ]; then
  echo "FAIL: the installed tovdos --version said '$got', the built one '$want'"
  failures=1
fi
[ $failures -eq 0 ] && echo "installed from $(basename "$deb"): $got"
exit $failures
