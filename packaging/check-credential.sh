#!/usr/bin/env bash
# Checks that the program reads its password file as the service gets it through systemd's
# LoadCredential=: a copy owned by root, mode 0400, in a folder owned by root, both opened to the
# service's user by an ACL entry naming that user, as systemd makes them. The program runs as
# that user (nobody here, with setpriv), must start, and must let that user's client in. A file
# that every user may read is still refused. Exits with 77, which CTest counts as skipped, where
# the test is not run as root or setfacl or curl is missing.
#
#   check-credential.sh PROGRAM
set -euo pipefail

program=$1
service_user=nobody
service_group=nogroup
# Long enough for a program to start and print its address line on a busy machine.
limit_seconds=20

if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: needs root to make files of root's that another user reads"
  exit 77
fi
for tool in setfacl setpriv curl htpasswd; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed"
    exit 77
  fi
done

work=$(mktemp -d)
server=
cleanup() {
  if [ -n "$server" ]; then kill "$server" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
chmod 755 "$work"

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# The service's user must be able to run the program wherever the build lies (a build under
# /root is closed to others), so it runs a copy.
cp "$program" "$work/zembroview"
chmod 755 "$work/zembroview"

credentials=$work/credentials
mkdir -m 0500 "$credentials"
htpasswd -nbB alice secret >"$credentials/users"
chmod 0400 "$credentials/users"
setfacl -m "u:$service_user:rx" "$credentials"
setfacl -m "u:$service_user:r" "$credentials/users"

# Starts the program as the service's user with the password file $1, in the background; sets
# `server` to its process and `address` to its address, or to nothing if it did not start.
start() {
  env -u DISPLAY -u WAYLAND_DISPLAY setpriv --reuid="$service_user" --regid="$service_group" \
    --clear-groups "$work/zembroview" --headless --port 0 --listen 127.0.0.1 \
    --auth-file "$1" --snapshot /s.jpg >"$work/out" 2>"$work/err" </dev/null &
  server=$!
  for _ in $(seq 1 $((limit_seconds * 10))); do
    if grep -q 'http://' "$work/out" || ! kill -0 "$server" 2>/dev/null; then break; fi
    sleep 0.1
  done
  address=$(grep -o -m1 'http://[^ ]*' "$work/out" || true)
}

# Ends the program started last and waits for it, so that no process of the service's user
# outlives the check.
stop() {
  kill "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
  server=
}

start "$credentials/users"
if [ -z "$address" ]; then
  fail "the program does not start with the credential's copy: $(cat "$work/err")"
else
  status=$(curl -s -o /dev/null -w '%{http_code}' -u alice:secret "$address/s.jpg" || true)
  [ "$status" = 200 ] || fail "alice's snapshot is answered $status, not 200"
  status=$(curl -s -o /dev/null -w '%{http_code}' -u alice:wrong "$address/s.jpg" || true)
  [ "$status" = 401 ] || fail "a wrong password is answered $status, not 401"
fi
stop

# The same file opened to every user: refused, whatever the ACL says besides.
chmod 0444 "$credentials/users"
start "$credentials/users"
if [ -n "$address" ]; then
  fail "the program starts with a password file that every user may read"
elif ! grep -q 'readable by other users' "$work/err"; then
  fail "the refusal of a file every user may read does not say so: $(cat "$work/err")"
fi
stop

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "the program reads a credential's copy opened to its user by an ACL, and refuses one open to all"
