#!/usr/bin/env bash
# Broken and hostile devices against the real program and link library, played
# by tavrin-device's misbehaviour options. Each case checks the message, the
# exit status, the data folder's files and the desktop database afterwards.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/lib/world.bash"
world_begin "$1"

INSTALL="$T/apps/Logbook Sync"
DATA="$T/home/.local/share/Tavrin Pro/Logbook Sync"
DESK="$DATA/TavrinDesktop.db"
mkdir -p "$DATA/iPhone"
install_program "$INSTALL" pro
sample_desktop "$DATA" --flights 40
# Times as hours and minutes, the form the sample app file is written in.
write_settings "$DATA/TavrnPro.ini" mins=1 DateFormat=dd/mm/yyyy firstdate=01/01/2020
DEVICE="$T/device/TavrinPro.db"
sample_app_file pro "$DEVICE"
# A file of many chunks, larger than the sockets' buffers hold.
BIG="$T/device/big/TavrinPro.db"
mkdir -p "$(dirname "$BIG")"
cp "$DEVICE" "$BIG"
sqlite3 "$BIG" "CREATE TABLE padding (b BLOB); INSERT INTO padding VALUES (randomblob(24000000));" ||
  { echo "FAIL: padding"; exit 1; }
device_rows=$(sqlite3 "$DEVICE" "SELECT count(*) FROM FR WHERE READONLY = 0")

NOT_RECEIVED="Error: the app's data file was not received correctly"
NOT_SENT="Your Tavrin Apple device's database has not been transferred to your Apple device due to an error."

pending() { q "$DESK" "SELECT count(*) FROM PLogbook1"; }

# One run: the device tool's arguments follow. Sets $status, $out, $device_out,
# $took (seconds the conduit ran).
run_case() {
  local began
  rm -f "$T/back.db"
  began=$(date +%s)
  start_conduit "$INSTALL"
  "$BIN/tavrin-device" send "$@" --host 127.0.0.1 --port "$port" --out "$T/back.db" --timeout 20 \
    >"$T/device.out" 2>&1
  finish_conduit 120
  took=$(($(date +%s) - began))
  device_out=$(cat "$T/device.out")
}

# What a refused device leaves: the message, exit 0, nothing sent back, nothing
# received, the data folder's file and the desktop database as they were.
refused() {  # case name, message
  same "$1: exit status 0" "$status" 0
  check "$1: the message" contains "$out" "$2"
  check "$1: nothing sent back" test ! -s "$T/back.db"
  check "$1: no received file left in iPhone" test -z "$(ls -A "$DATA/iPhone")"
  check "$1: the data folder's app file untouched" cmp -s "$DATA/TavrinPro.db" "$T/last-good.db"
  same "$1: no pending flight added" "$(pending)" "$pending_before"
  same "$1: desktop database sound" "$(q "$DESK" "PRAGMA integrity_check")" ok
}

# A first good sync puts a last good copy in the data folder; the desktop
# product then takes the pending flights.
run_case "$DEVICE"
same "first sync: exit status 0" "$status" 0
q "$DESK" "DELETE FROM PLogbook1" >/dev/null
cp "$DATA/TavrinPro.db" "$T/last-good.db"
rm -f "$DATA/iPhone/"*
pending_before=$(pending)

# A name of a file of the user's in the data folder.
echo "the user's own" >"$DATA/Other.txt"
run_case "$DEVICE" --as Other.txt
refused "other name" "$NOT_RECEIVED"
same "other name: the user's file untouched" "$(cat "$DATA/Other.txt")" "the user's own"

# A standard app talking to this Pro conduit.
run_case "$DEVICE" --as TavrinStd.db
refused "standard file" "$NOT_RECEIVED"
check "standard file: nothing under its name" test ! -e "$DATA/TavrinStd.db"

# Empty chunks every half second keep no receive alive: 30 s without a byte.
run_case "$DEVICE" --announce 5000000 --empty-every 500
refused "empty chunks" "$NOT_RECEIVED"
check "empty chunks: gave up after about 30 s ($took s)" test "$took" -ge 29 -a "$took" -le 60

# A size the data folder's disk cannot hold: refused before a byte is written.
# As root the data folder lies on a small file system of its own (a 128 MB
# tmpfs in a mount namespace); elsewhere the machine's own disk decides.
if [ "$(id -u)" = 0 ] && unshare -m true 2>/dev/null; then
  rm -rf "$T/home-saved" && cp -a "$T/home" "$T/home-saved"
  export T BIN INSTALL DATA DESK DEVICE
  export -f run_case start_conduit finish_conduit pending q
  unshare -m bash -c '
    mount --make-rprivate / && mount -t tmpfs -o size=128m tmpfs "$T/home" && cp -a "$T/home-saved/." "$T/home/" ||
      exit 3
    run_case "$DEVICE" --announce 40000000
    echo "$status $took" >"$T/small.status"
    ls -A "$DATA/iPhone" >"$T/small.iphone"
    cmp -s "$DATA/TavrinPro.db" "$T/last-good.db" && echo same >"$T/small.app"
    pending >"$T/small.pending"
  '
  small=$?
  same "small disk: the namespace ran" "$small" 0
  same "small disk: exit status 0" "$(cut -d" " -f1 "$T/small.status" 2>/dev/null)" 0
  check "small disk: refused at once" test "$(cut -d" " -f2 "$T/small.status" 2>/dev/null || echo 99)" -lt 15
  check "small disk: the message" contains "$(cat "$T/conduit.out")" "$NOT_RECEIVED"
  check "small disk: nothing written to iPhone" test ! -s "$T/small.iphone"
  check "small disk: the data folder's app file untouched" test -s "$T/small.app"
  same "small disk: no pending flight added" "$(cat "$T/small.pending" 2>/dev/null)" "$pending_before"
else
  run_case "$DEVICE" --announce 2147483647
  refused "huge size" "$NOT_RECEIVED"
fi

# A device that frames as the PC does: a first chunk of 65,574 bytes, then
# chunks of 65,534. The file arrives byte for byte and the sync is normal.
run_case "$BIG" --pc-framing
same "pc framing: exit status 0" "$status" 0
# (The sessions of the first sync come again, so the duplicate warning may show.)
check "pc framing: no error, no transfer warning" \
  bash -c "! grep -q '^\[Error\]\|has not been transferred' '$T/conduit.out'"
check "pc framing: received byte for byte" cmp -s "$DATA/iPhone/TavrinPro.db" "$BIG"
check "pc framing: the file came back" test -s "$T/back.db"
same "pc framing: the device's flights pending" "$(pending)" "$((pending_before + device_rows))"
q "$DESK" "DELETE FROM PLogbook1" >/dev/null

# A device that hangs up half-way through the file sent back: the warning.
run_case "$BIG" --hang-up-after 65494
same "hang-up: exit status 0" "$status" 0
check "hang-up: the device hung up" contains "$device_out" "hung up after"
check "hang-up: the transfer warning" contains "$out" "$NOT_SENT"
same "hang-up: desktop database sound" "$(q "$DESK" "PRAGMA integrity_check")" ok

[ "$fail" = 0 ] || { echo "--- last conduit output:"; echo "$out"; echo "--- device:"; echo "$device_out"; }
exit $fail
