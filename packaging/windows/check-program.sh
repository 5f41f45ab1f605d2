#!/usr/bin/env bash
# Checks the Windows program as a user gets it, without running it: it must need no DLL beyond
# those every Windows has (libjpeg-turbo, the C++ runtime and winpthreads linked in), and carry
# its icon as resource 1, in the sizes Windows asks for, and version information stating the
# project's version.
#
#   check-program.sh OBJDUMP WINDRES PROGRAM VERSION
set -euo pipefail

objdump=$1
windres=$2
program=$3
version=$4

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# The DLLs of Windows itself, present on every Windows 10 and 11. msvcrt.dll is the C runtime
# MinGW-w64 builds on; it has shipped with Windows since Windows 2000.
system_dlls=" advapi32.dll bcrypt.dll comctl32.dll comdlg32.dll crypt32.dll dwmapi.dll gdi32.dll
  imm32.dll iphlpapi.dll kernel32.dll msvcrt.dll mswsock.dll ntdll.dll ole32.dll oleaut32.dll
  rpcrt4.dll secur32.dll shell32.dll shlwapi.dll user32.dll userenv.dll uxtheme.dll version.dll
  winmm.dll ws2_32.dll "
system_dlls=$(echo "$system_dlls" | tr -s ' \n' ' ')

imports=$("$objdump" -p "$program" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr '[:upper:]' '[:lower:]' | sort -u)
echo "imports: $(tr '\n' ' ' <<<"$imports")"
[ -n "$imports" ] || fail "no imported DLL found: not a program objdump can read?"
# The program cannot run without these; finding them shows the list was read.
for needed in kernel32.dll ws2_32.dll; do
  grep -qx "$needed" <<<"$imports" || fail "$needed is not imported"
done
for dll in $imports; do
  [[ "$system_dlls" == *" $dll "* ]] || fail "$dll is not a DLL of Windows itself"
done

resources=$("$windres" -i "$program" -O rc) || fail "windres cannot read the program's resources"
# The icon group 1, which the window class loads, with one picture per size.
group=$(sed -n '/^1 14 \/\* RT_GROUP_ICON \*\//,/^END/p' <<<"$resources")
[ -n "$group" ] || fail "no icon group with resource id 1"
sizes=$(sed -n 's/^ *"\\\([0-7]\{3\}\)\\[0-7]\{3\}\\000\\000".*/\1/p' <<<"$group" |
  while read -r octal; do size=$((8#$octal)); echo $((size == 0 ? 256 : size)); done | tr '\n' ' ')
echo "icon sizes: $sizes"
[ "$sizes" = "16 24 32 48 64 256 " ] || fail "icon sizes are '$sizes'"

IFS=. read -r major minor patch <<<"$version"
grep -q "FILEVERSION $major, $minor, $patch, 0" <<<"$resources" ||
  fail "FILEVERSION is not $major, $minor, $patch, 0"
for field in FileVersion ProductVersion; do
  grep -q "VALUE \"$field\", \"$version\"" <<<"$resources" || fail "$field is not \"$version\""
done
grep -q 'VALUE "OriginalFilename", "zembroview.exe"' <<<"$resources" ||
  fail "OriginalFilename is not zembroview.exe"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "ok"
