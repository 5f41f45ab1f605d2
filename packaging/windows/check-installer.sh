#!/usr/bin/env bash
# Builds the Windows installer from the current build and tries it under Wine, in a Windows of
# its own (a fresh Wine prefix, with its own Wine server), as a user would: a silent install (/S)
# must put the program in Program Files\Zembroview, where it runs, a Start-menu shortcut to it,
# and an entry in the installed programs; installing again over it must work silently too; then
# the uninstaller that entry names, run silently, must take all of them away.
#
#   check-installer.sh CPACK CPACK_CONFIG WINE64 VERSION
set -euo pipefail

cpack=$1
config=$2
wine=$3
version=$4

work=$(mktemp -d)
export WINEPREFIX="$work/prefix" WINEARCH=win64 WINEDEBUG=-all
# Mono and Gecko are not needed; without them wineboot does not offer to download them.
export WINEDLLOVERRIDES="mscoree,mshtml="
wineserver="$(dirname "$wine")/wineserver"
cleanup() {
  # Only this prefix's server and its processes.
  "$wineserver" -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
  fi
}

echo "=== building the installer"
if ! "$cpack" --config "$config" -G NSIS -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" "$work"/out/_CPack_Packages/*/NSIS/NSISOutput.log >&2 2>/dev/null || true
  echo "FAIL: cpack could not make the installer" >&2
  exit 1
fi
installer="$work/out/zembroview-$version-win64.exe"
[ -f "$installer" ] || { ls "$work/out" >&2; echo "FAIL: no $(basename "$installer")" >&2; exit 1; }
echo "installer: $(basename "$installer"), $(stat -c %s "$installer") bytes"

echo "=== preparing a Wine prefix"
timeout 120 "$wine" wineboot --init >"$work/wineboot.log" 2>&1 || {
  cat "$work/wineboot.log" >&2
  echo "FAIL: wineboot could not prepare the prefix" >&2
  exit 1
}

drive_c="$WINEPREFIX/drive_c"
program="$drive_c/Program Files/Zembroview/zembroview.exe"
install_dir="$drive_c/Program Files/Zembroview"
menu_folder="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Zembroview"
shortcut="$menu_folder/Zembroview.lnk"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Zembroview'

# A registry value as `reg query` prints it: "    Name    REG_SZ    value", in CR LF lines.
registry_value() {
  timeout 60 "$wine" reg query "$uninstall_key" /v "$1" 2>/dev/null | tr -d '\r' |
    sed -n "s/^ *$1 *REG_[A-Z_]* *//p" || true
}

check_installed() {
  [ -f "$program" ] || fail "no program at ${program#"$drive_c"/}"
  [ -f "$shortcut" ] || fail "no Start-menu shortcut at ${shortcut#"$drive_c"/}"
  # A shortcut holds its target's path, in the system's code page and in UTF-16.
  if [ -f "$shortcut" ] && ! strings -a "$shortcut" | grep -qxF 'C:\Program Files\Zembroview\zembroview.exe'; then
    fail "the shortcut does not lead to the program"
  fi
  local shown
  shown=$(registry_value DisplayName)
  [ "$shown" = Zembroview ] || fail "installed programs show '$shown', expected Zembroview"
  shown=$(registry_value DisplayVersion)
  [ "$shown" = "$version" ] || fail "installed programs show version '$shown', expected $version"
  # Windows reads these as numbers; as strings it would offer to modify or repair.
  local flag
  for flag in NoModify NoRepair; do
    timeout 60 "$wine" reg query "$uninstall_key" /v "$flag" 2>/dev/null |
      grep -Eq "^ *$flag +REG_DWORD +0x1"$'\r'"?$" || fail "$flag is not the number 1"
  done
  # The installed program itself runs. Under Wine its standard output ends lines in CR LF.
  local said
  said=$(timeout 60 "$wine" 'C:\Program Files\Zembroview\zembroview.exe' --version | tr -d '\r') ||
    fail "the installed program's --version failed"
  [[ "$said" == *" $version" ]] || fail "the installed program's --version said '$said'"
}

echo "=== installing silently"
timeout 120 "$wine" "$installer" /S || fail "the installer ended with status $?"
check_installed
finish

# A second installation replaces the first: its installer runs the first one's uninstaller, and
# must not stop to ask.
echo "=== installing again over it"
timeout 120 "$wine" "$installer" /S || fail "the second installation ended with status $?"
check_installed
finish

echo "=== uninstalling silently"
uninstaller=$(registry_value UninstallString)
uninstaller=${uninstaller//\"/}
echo "uninstaller: $uninstaller"
program_folder='C:\Program Files\Zembroview'
[[ "$uninstaller" == "$program_folder\\"* ]] || fail "the uninstaller is not in the program's folder"
finish
timeout 60 "$wine" "$uninstaller" /S || fail "the uninstaller ended with status $?"
# The uninstaller copies itself to the temporary folder, starts the copy and returns at once; the
# copy does the work. Wine's server ends once every process of the prefix has ended, so waiting
# for it waits for the copy.
timeout 120 "$wineserver" -w || fail "the uninstaller's processes did not end within 120 s"
[ ! -e "$program" ] || fail "the program is still there"
[ ! -e "$install_dir" ] || fail "the folder ${install_dir#"$drive_c"/} is still there"
[ ! -e "$shortcut" ] || fail "the shortcut is still there"
[ ! -e "$menu_folder" ] || fail "the Start-menu folder is still there"
if timeout 60 "$wine" reg query "$uninstall_key" >/dev/null 2>&1; then
  fail "the installed programs still list Zembroview"
fi
finish
echo "ok"
