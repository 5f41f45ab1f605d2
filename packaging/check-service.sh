#!/usr/bin/env bash
# Installs the build into a throwaway prefix and checks the systemd unit installed there with
# systemd's own tools: `systemd-analyze verify` must accept it without a word (it also runs the
# program's path and looks up the manual page the unit names), and the offline security review
# must find it hardened. Exits with 77, which CTest counts as skipped, where systemd-analyze is
# missing.
#
#   check-service.sh CMAKE BUILD_DIR
set -euo pipefail

cmake=$1
build=$2

# The overall exposure, as `systemd-analyze security` reports it, times ten: 0 is fully
# confined, 100 not at all. The unit scores 14; without its dynamic user it scores 18, without
# its empty capability set 32, so this leaves no room to lose any of its main settings.
max_exposure=15

# Settings the review weighs little or not at all once others are there (a dynamic user implies
# a read-only system and no new privileges), but that the unit must keep in its own right.
required_settings=(
  DynamicUser=yes
  NoNewPrivileges=yes
  ProtectSystem=strict
  ProtectHome=yes
  PrivateTmp=yes
  PrivateDevices=yes
  'RestrictAddressFamilies=AF_INET AF_INET6 AF_UNIX'
  ProtectKernelTunables=yes
  ProtectKernelModules=yes
  ProtectControlGroups=yes
  RestrictNamespaces=yes
  LockPersonality=yes
  MemoryDenyWriteExecute=yes
  SystemCallArchitectures=native
  CapabilityBoundingSet=
  # A bad command line is not restarted for ever; thousands of clients find threads and
  # descriptors; a reload reaches the program.
  RestartPreventExitStatus=2
  LimitNOFILE=65536
  TasksMax=16384
  'ExecReload=/bin/kill -HUP $MAINPID'
)

if ! command -v systemd-analyze >/dev/null; then
  echo "SKIP: systemd-analyze is not installed (package systemd), so the unit cannot be checked"
  exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

if ! "$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
  cat "$work/install.log" >&2
  echo "FAIL: cmake --install failed" >&2
  exit 1
fi

unit=$prefix/lib/systemd/system/zembroview.service
if [ ! -f "$unit" ]; then
  echo "FAIL: no unit at lib/systemd/system/zembroview.service under the prefix" >&2
  exit 1
fi

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# The unit runs the installed program, headless, with the options of its environment file.
grep -qx "ExecStart=$prefix/bin/zembroview --headless \$ZEMBROVIEW_OPTS" "$unit" ||
  fail "ExecStart does not run $prefix/bin/zembroview --headless \$ZEMBROVIEW_OPTS"
grep -qx 'EnvironmentFile=-/etc/default/zembroview' "$unit" ||
  fail "the unit does not read /etc/default/zembroview"
for setting in "${required_settings[@]}"; do
  grep -qxF -- "$setting" "$unit" || fail "the unit lacks $setting"
done

# verify checks that the program exists and that `man zembroview(1)` finds the page the unit
# names as its documentation, so both are looked for under the prefix.
if ! MANPATH=$prefix/share/man systemd-analyze verify "$unit" >"$work/verify.log" 2>&1; then
  fail "systemd-analyze verify rejects the unit: $(cat "$work/verify.log")"
elif [ -s "$work/verify.log" ]; then
  fail "systemd-analyze verify warns: $(cat "$work/verify.log")"
fi

# The example drop-in that passes the password file as a credential, laid over the unit as an
# administrator installs it: verify must accept the two together without a word.
dropin=$prefix/share/doc/zembroview/zembroview-auth.conf
units=$work/units
if [ -f "$dropin" ]; then
  mkdir -p "$units/zembroview.service.d"
  cp "$unit" "$units/"
  cp "$dropin" "$units/zembroview.service.d/auth.conf"
  grep -qx 'LoadCredential=users:/etc/zembroview/users' "$dropin" ||
    fail "the drop-in does not load /etc/zembroview/users as the credential users"
  # shellcheck disable=SC2016
  grep -qx "ExecStart=$prefix/bin/zembroview --headless \$ZEMBROVIEW_OPTS --auth-file %d/users" \
    "$dropin" || fail "the drop-in does not pass the credential's copy as --auth-file"
  if ! SYSTEMD_UNIT_PATH=$units: MANPATH=$prefix/share/man systemd-analyze verify \
      zembroview.service >"$work/verify-dropin.log" 2>&1; then
    fail "systemd-analyze verify rejects the unit with the drop-in: $(cat "$work/verify-dropin.log")"
  elif [ -s "$work/verify-dropin.log" ]; then
    fail "systemd-analyze verify warns about the drop-in: $(cat "$work/verify-dropin.log")"
  fi
else
  fail "no example drop-in at share/doc/zembroview/zembroview-auth.conf under the prefix"
fi
[ -f "$prefix/etc/default/zembroview" ] ||
  fail "no options file at etc/default/zembroview under the prefix"

if ! systemd-analyze security --offline=yes --threshold="$max_exposure" "$unit" \
    >"$work/security.log" 2>&1; then
  cat "$work/security.log" >&2
  fail "the unit's exposure is above $max_exposure"
fi
grep -F 'Overall exposure level' "$work/security.log" || true

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "the unit passes systemd-analyze verify and its security review"
