#!/usr/bin/env bash
# Installs a build tree into a temporary prefix and checks what was
# installed; with dpkg-deb present, also builds the Debian package and checks
# its fields and files. Usage: check_install.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/prefix" >/dev/null
for f in bin/veska share/man/man1/veska.1 share/doc/veska/README.md; do
  [ -f "$work/prefix/$f" ] || { echo "not installed: $f"; exit 1; }
done
[ -x "$work/prefix/bin/veska" ] || { echo "bin/veska is not executable"; exit 1; }
version=$("$work/prefix/bin/veska" --version)
[ "$version" = "veska 1.01" ] || { echo "installed veska --version says: $version"; exit 1; }
if command -v man >/dev/null; then
  MANWIDTH=80 man -l "$work/prefix/share/man/man1/veska.1" | grep -q "veska - list the files" ||
    { echo "the installed manual page does not render"; exit 1; }
fi
echo "install: bin/veska, share/man/man1/veska.1, share/doc/veska/README.md"

if ! command -v dpkg-deb >/dev/null; then
  echo "dpkg-deb not found: the package is not built"
  exit 0
fi
(cd "$build" && cpack -G DEB -B "$work/package") >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/package/*.deb)
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = veska ] && [ "$(field Version)" = 1.01 ] && [ "$(field Section)" = utils ] ||
  { echo "package fields wrong:"; dpkg-deb -f "$deb"; exit 1; }
[ -n "$(field Maintainer)" ] && [ -n "$(field Description)" ] && field Depends | grep -q libc6 ||
  { echo "package fields missing:"; dpkg-deb -f "$deb"; exit 1; }
contents=$(dpkg-deb -c "$deb")
for f in ./usr/bin/veska ./usr/share/man/man1/veska.1 ./usr/share/doc/veska/README.md; do
  grep -q " $f\$" <<<"$contents" || { echo "not in the package: $f"; exit 1; }
done
dpkg-deb -x "$deb" "$work/unpacked"
[ "$("$work/unpacked/usr/bin/veska" --version)" = "veska 1.01" ] || { echo "packaged veska does not run"; exit 1; }
echo "package: $(basename "$deb") (Depends: $(field Depends))"
