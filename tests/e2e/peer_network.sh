#!/usr/bin/env bash
# Only a host on one of this computer's networks may play the device. In a
# network namespace of its own (the machine's own networks are not touched), a
# second namespace behind a veth pair plays a host on a network this computer
# only routes to: its connection is refused and named on stderr, and a device on
# loopback still synchronises within the same wait. Skipped where namespaces
# cannot be made.
set -u
BIN=$1

if [ "${2:-}" != inside ]; then
  if [ "$(id -u)" != 0 ] || ! command -v ip >/dev/null || ! command -v nsenter >/dev/null ||
    ! unshare -n true 2>/dev/null; then
    echo "skip: network namespaces are not available here"
    exit 0
  fi
  exec unshare -n bash "$0" "$BIN" inside
fi

source "$(dirname "${BASH_SOURCE[0]}")/lib/world.bash"
world_begin "$BIN"
holder="" outside=""
cleanup() {
  for p in $conduit $outside $holder; do kill "$p" 2>/dev/null; done
  rm -rf "$T"
}
trap cleanup EXIT

# This computer: loopback, and 10.202.0.1/32 on a veth whose far end leads to
# 10.201.0.0/24, a network it routes to but has no address on.
ip link set lo up
unshare -n sleep 600 &
holder=$!
for i in $(seq 50); do
  [ "$(readlink /proc/$holder/ns/net)" != "$(readlink /proc/self/ns/net)" ] && break
  sleep 0.05
done
if ! { ip link add vh type veth peer name vo &&
  ip link set vo netns "$holder" &&
  ip addr add 10.202.0.1/32 dev vh && ip link set vh up && ip route add 10.201.0.0/24 dev vh &&
  nsenter -t "$holder" -n sh -c 'ip link set lo up && ip addr add 10.201.0.2/24 dev vo && ip link set vo up &&
    ip route add 10.202.0.1/32 dev vo'; } 2>"$T/ip.err"; then
  echo "skip: the test networks could not be made: $(cat "$T/ip.err")"
  exit 0
fi

INSTALL="$T/apps/Logbook Sync"
DATA="$T/home/.local/share/Tavrin Pro/Logbook Sync"
mkdir -p "$DATA/iPhone"
install_program "$INSTALL" pro
sample_desktop "$DATA" --flights 20
# Times as hours and minutes, the form the sample app file is written in.
write_settings "$DATA/TavrnPro.ini" mins=1 DateFormat=dd/mm/yyyy firstdate=01/01/2020
sample_app_file pro "$T/device/TavrinPro.db"
device_rows=$(sqlite3 "$T/device/TavrinPro.db" "SELECT count(*) FROM FR WHERE READONLY = 0")

start_conduit "$INSTALL"

# The outside host connects first and sends a file of its own.
nsenter -t "$holder" -n "$BIN/tavrin-device" send "$T/device/TavrinPro.db" --host 10.202.0.1 --port "$port" \
  --out "$T/device/stolen.db" --timeout 10 >"$T/outside.out" 2>&1 &
outside=$!
for i in $(seq 100); do grep -q "refused a connection" "$T/conduit.out" && break; sleep 0.1; done

# Then the device on loopback, within the same wait.
"$BIN/tavrin-device" send "$T/device/TavrinPro.db" --host 127.0.0.1 --port "$port" --out "$T/device/back.db" \
  --timeout 30 >"$T/device.out" 2>&1
device_status=$?
finish_conduit
wait "$outside"
outside_status=$?
outside=""

check "the outside host is refused and named" contains "$out" "refused a connection from 10.201.0.2"
check "the outside host got nothing back" test "$outside_status" != 0 -a ! -s "$T/device/stolen.db"
check "exit status 0" test "$status" = 0
check "the loopback device synchronised" test "$device_status" = 0 -a -s "$T/device/back.db"
check "no message box" bash -c "! grep -q '^\[\(Error\|Warning\|Information\)\]' '$T/conduit.out'"
check "the device's flights pending, once" \
  test "$(sqlite3 "$DATA/TavrinDesktop.db" "SELECT count(*) FROM PLogbook1")" = "$device_rows"

[ "$fail" = 0 ] || { echo "--- conduit:"; echo "$out"; echo "--- outside:"; cat "$T/outside.out"; }
exit $fail
