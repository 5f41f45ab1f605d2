#!/usr/bin/env bash
# Builds the Debian package from the current build into a throwaway folder and checks what it
# holds and what it declares: the program, the desktop entry, the icons, the manual page, the
# systemd unit, the copyright file and changelog, the control fields and the dependencies; then
# lintian, Debian's own check, must find no error in it. The package is then unpacked (not
# installed) and its program is checked to find every library it links on this system.
#
#   check-deb.sh CPACK CPACK_CONFIG VERSION
set -euo pipefail

cpack=$1
config=$2
version=$3

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if ! "$cpack" --config "$config" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  echo "FAIL: cpack could not make the package" >&2
  exit 1
fi
shopt -s nullglob
debs=("$work"/out/*.deb)
if [ "${#debs[@]}" -ne 1 ]; then
  cat "$work/cpack.log" >&2
  echo "FAIL: expected one .deb, found ${#debs[@]}" >&2
  exit 1
fi
deb=${debs[0]}
echo "package: $(basename "$deb")"

# The control fields.
field() { dpkg-deb -f "$deb" "$1"; }
expect_field() {
  local actual
  actual=$(field "$1")
  [ "$actual" = "$2" ] || fail "$1 is '$actual', expected '$2'"
}
expect_field Package zembroview
expect_field Version "$version"
expect_field Architecture "$(dpkg --print-architecture)"
# A name and a mail address, as Debian requires.
maintainer=$(field Maintainer)
[[ "$maintainer" =~ ^Zembroview\ developers\ \<[^@\ ]+@[^@\ ]+\>$ ]] ||
  fail "Maintainer is '$maintainer', expected 'Zembroview developers <address>'"
expect_field Section video
[ -n "$(field Description)" ] || fail "no Description"

# Depends: a comma-separated list whose entries may carry versions and alternatives; only the
# package names matter here.
depends=$(field Depends)
echo "Depends: $depends"
declared=" $(echo "$depends" | tr ',|' '\n' | sed -E 's/^ *([^ (]+).*/\1/' | tr '\n' ' ') "
for needed in libcairo2 libgtk-3-0 libjpeg62-turbo fonts-liberation2 xdg-utils; do
  case "$declared" in
    *" $needed "*) ;;
    *) fail "Depends lacks $needed" ;;
  esac
done

# The files, by their listing: the program must be executable.
dpkg-deb -c "$deb" >"$work/contents"
expect_entry() {
  grep -Eq "^$1 .* \./$2\$" "$work/contents" || fail "no $2 (mode $1) in the package"
}
expect_entry '-rwxr-xr-x' usr/bin/zembroview
expect_entry '-rw-r--r--' usr/share/applications/zembroview.desktop
icon_sizes=(16 32 48 64 128 256)
for size in "${icon_sizes[@]}"; do
  expect_entry '-rw-r--r--' "usr/share/icons/hicolor/${size}x${size}/apps/zembroview.png"
done
expect_entry '-rw-r--r--' usr/share/man/man1/zembroview.1.gz
expect_entry '-rw-r--r--' usr/lib/systemd/system/zembroview.service
expect_entry '-rw-r--r--' usr/share/doc/zembroview/copyright
expect_entry '-rw-r--r--' usr/share/doc/zembroview/changelog.gz
expect_entry '-rw-r--r--' usr/share/doc/zembroview/zembroview-auth.conf
expect_entry '-rw-r--r--' etc/default/zembroview
# The unit is installed, not enabled: nothing links it into a target, and no maintainer script
# enables it.
if grep -Eq ' \./etc/systemd/' "$work/contents"; then
  fail "the package puts files under /etc/systemd: $(grep -E ' \./etc/systemd/' "$work/contents")"
fi
dpkg-deb -e "$deb" "$work/control"
# The options file is the administrator's once installed: an upgrade must not overwrite it.
if ! grep -qx '/etc/default/zembroview' "$work/control/conffiles" 2>/dev/null; then
  fail "/etc/default/zembroview is not a conffile"
fi
for script in preinst postinst prerm postrm; do
  if [ -f "$work/control/$script" ] && grep -Eq 'enable|start' "$work/control/$script"; then
    fail "$script enables or starts something"
  fi
done

# The unpacked files themselves.
root=$work/root
dpkg-deb -x "$deb" "$root"

for size in "${icon_sizes[@]}"; do
  icon=$root/usr/share/icons/hicolor/${size}x${size}/apps/zembroview.png
  [ -f "$icon" ] || continue
  # A PNG starts with its 8-byte signature and the IHDR chunk, whose width and height are
  # big-endian 32-bit numbers at offsets 16 and 20.
  signature=$(od -An -tx1 -N8 "$icon" | tr -d ' \n')
  read -r w3 w2 w1 w0 h3 h2 h1 h0 < <(od -An -tu1 -j16 -N8 "$icon")
  width=$(((w3 << 24) | (w2 << 16) | (w1 << 8) | w0))
  height=$(((h3 << 24) | (h2 << 16) | (h1 << 8) | h0))
  [ "$signature" = 89504e470d0a1a0a ] || fail "$size px icon is not a PNG"
  if [ "$width" != "$size" ] || [ "$height" != "$size" ]; then
    fail "$size px icon is ${width}x${height}"
  fi
done

desktop=$root/usr/share/applications/zembroview.desktop
if [ -f "$desktop" ]; then
  grep -qx 'Exec=zembroview' "$desktop" || fail "the desktop entry does not run zembroview"
  grep -qx 'Icon=zembroview' "$desktop" || fail "the desktop entry does not show the icon"
  # Not a word from the validator, hints included: a hint that the entry has more than one main
  # category means it shows up more than once in a menu.
  if command -v desktop-file-validate >/dev/null; then
    validation=$(desktop-file-validate "$desktop" 2>&1) ||
      fail "desktop-file-validate rejects the desktop entry"
    [ -z "$validation" ] || fail "desktop-file-validate: $validation"
  else
    fail "desktop-file-validate is not installed (scripts/install-deps.sh installs it)"
  fi
fi

# The manual page, the changelog and the copyright file are read by tools, so their formats
# matter: the page and the changelog must name this version, and the copyright file must be in
# the machine-readable format.
manual=$root/usr/share/man/man1/zembroview.1.gz
if [ -f "$manual" ]; then
  zcat "$manual" | grep -Eq "^\.TH ZEMBROVIEW 1 .*\"zembroview $version\"" ||
    fail "the manual page is not that of zembroview $version"
fi
changelog=$root/usr/share/doc/zembroview/changelog.gz
if [ -f "$changelog" ]; then
  first=$(zcat "$changelog" | head -n 1)
  [[ "$first" == "zembroview ($version) "* ]] ||
    fail "the changelog's latest entry is '$first', not version $version"
fi
copyright=$root/usr/share/doc/zembroview/copyright
if [ -f "$copyright" ]; then
  head -n 1 "$copyright" |
    grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "the copyright file is not in the machine-readable format"
fi
if [ -f "$copyright" ]; then
  grep -qx 'License: Expat' "$copyright" || fail "the copyright file does not give the MIT (Expat) licence"
  if grep -qi 'all rights reserved' "$copyright"; then
    fail "the copyright file reserves all rights"
  fi
fi
unit=$root/usr/lib/systemd/system/zembroview.service
if [ -f "$unit" ]; then
  # $ZEMBROVIEW_OPTS is the unit's own variable, which systemd expands, so it is matched as is.
  # shellcheck disable=SC2016
  grep -qx 'ExecStart=/usr/bin/zembroview --headless $ZEMBROVIEW_OPTS' "$unit" ||
    fail "the unit does not run /usr/bin/zembroview --headless \$ZEMBROVIEW_OPTS"
fi

program=$root/usr/bin/zembroview
if [ -x "$program" ]; then
  ldd "$program" >"$work/ldd" 2>&1 || fail "ldd cannot read the program: $(cat "$work/ldd")"
  if grep -q 'not found' "$work/ldd"; then
    fail "libraries not found: $(grep 'not found' "$work/ldd" | tr -s ' \t' ' ')"
  fi
fi

# Lintian's errors are what Debian refuses a package for; its warnings and notes are shown.
# It exits with 1 when it finds an error, and with 2 when it could not check at all.
if command -v lintian >/dev/null; then
  lintian_status=0
  lintian --info --fail-on error "$deb" >"$work/lintian.log" 2>&1 || lintian_status=$?
  # It warns about running as root, which the check does in a container.
  grep -v 'running with root privileges' "$work/lintian.log" || true
  if grep -q '^E: ' "$work/lintian.log"; then
    fail "lintian finds errors: $(grep '^E: ' "$work/lintian.log" | tr '\n' ' ')"
  elif [ "$lintian_status" -ne 0 ]; then
    fail "lintian could not check the package (status $lintian_status)"
  fi
else
  fail "lintian is not installed (scripts/install-deps.sh installs it)"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "the package holds and declares what it should"
