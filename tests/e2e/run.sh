#!/usr/bin/env bash
# Whole synchronisations with the real program, the real link library and
# tavrin-device over loopback: a normal run (file received, opened, sent back),
# Cancel during the wait, and a device that sends a bad header. The program
# ends with exit status 0 every time.
set -u
# The console dialogs: no display, even where the caller has one.
unset DISPLAY WAYLAND_DISPLAY
BIN=$1
T=$(mktemp -d)
conduit=""
trap '[ -n "$conduit" ] && kill "$conduit" 2>/dev/null; rm -rf "$T"' EXIT
fail=0

INSTALL="$T/apps/Logbook Sync"
DATA="$T/home/.local/share/Tavrin Pro/Logbook Sync"
mkdir -p "$INSTALL" "$DATA/iPhone" "$T/device"
cp "$BIN/tavrin-conduit" "$BIN/iphoneserv.dll" "$INSTALL/"
touch "$INSTALL/tavrnpro.exe"
"$BIN/tavrin-sample" --data-folder "$DATA" --flights 40 >/dev/null || { echo "FAIL: tavrin-sample"; exit 1; }
# Times as hours and minutes, the form the sample app file is written in.
printf '[registration]\nUserName=E2E Pilot\n[settings]\nmins=1\nDateFormat=dd/mm/yyyy\nfirstdate=01/01/2020\n' \
  >"$DATA/TavrnPro.ini"
"$BIN/tavrin-device" make-sample --edition pro "$T/device/TavrinPro.db" || { echo "FAIL: make-sample"; exit 1; }

check() {  # description, condition...
  local what=$1; shift
  if "$@"; then echo "ok: $what"; else echo "FAIL: $what"; fail=1; fi
}
contains() { printf '%s' "$1" | grep -qF -- "$2"; }

# Starts the conduit and waits until it waits for the device; sets $conduit and $port.
start_conduit() {
  export TAVRIN_LINK_PORT=$((30000 + RANDOM % 20000))
  HOME="$T/home" XDG_DATA_HOME="" "$INSTALL/tavrin-conduit" </dev/null >"$T/conduit.out" 2>&1 &
  conduit=$!
  local i
  for i in $(seq 200); do grep -q "Waiting to connect" "$T/conduit.out" 2>/dev/null && break; sleep 0.05; done
  port=$(sed -n 's/.*the link is open on port \([0-9]*\).*/\1/p' "$T/conduit.out" | tail -1)
  port=${port:-$TAVRIN_LINK_PORT}
}
finish_conduit() {  # waits for the conduit; sets $status and $out
  local i
  for i in $(seq 600); do kill -0 "$conduit" 2>/dev/null || break; sleep 0.05; done
  wait "$conduit"
  status=$?
  conduit=""
  out=$(cat "$T/conduit.out")
}

# A normal run.
start_conduit
"$BIN/tavrin-device" send "$T/device/TavrinPro.db" --host 127.0.0.1 --port "$port" --out "$T/device/back.db" \
  --timeout 30 >"$T/device.out" 2>&1
device_status=$?
finish_conduit
check "normal run: exit status 0" test "$status" = 0
check "normal run: the device got a file back" test "$device_status" = 0 -a -s "$T/device/back.db"
check "normal run: the file came back whole" test "$(sqlite3 "$T/device/back.db" 'PRAGMA quick_check' 2>&1)" = ok
check "normal run: received whole into the iPhone subfolder" cmp -s "$DATA/iPhone/TavrinPro.db" "$T/device/TavrinPro.db"
check "normal run: the data folder's copy is the file sent back" cmp -s "$DATA/TavrinPro.db" "$T/device/back.db"
check "normal run: no message box" bash -c "! grep -q '^\[\(Error\|Warning\|Information\)\]' '$T/conduit.out'"
contains "$out" "Synchronising Tavrin Pro Databases..." || { echo "FAIL: normal run: progress"; echo "$out"; fail=1; }

# Cancel during the wait: Ctrl-C is the dialog's Cancel.
start_conduit
kill -INT "$conduit"
finish_conduit
check "cancel: exit status 0" test "$status" = 0
check "cancel: Sync cancelled." contains "$out" "Sync cancelled."

# A device whose header names no plain file: "../TavrinPro.db" would reach the
# data folder's own copy from the "iPhone" subfolder.
cp "$DATA/TavrinPro.db" "$T/before.db"
echo "changed on the device" >>"$T/device/TavrinPro.db"
start_conduit
"$BIN/tavrin-device" send "$T/device/TavrinPro.db" --as "../TavrinPro.db" --host 127.0.0.1 --port "$port" \
  --out "$T/device/none.db" --timeout 10 >"$T/device.out" 2>&1
finish_conduit
check "bad header name: exit status 0" test "$status" = 0
check "bad header name: file not created" contains "$out" "Error: Could not open the app's data file on your PC"
check "bad header name: the data folder's file untouched" cmp -s "$DATA/TavrinPro.db" "$T/before.db"

# A header whose length text does not convert (a blank in the name takes the comma away).
start_conduit
"$BIN/tavrin-device" send "$T/device/TavrinPro.db" --as "Tavrin Pro.db" --host 127.0.0.1 --port "$port" \
  --out "$T/device/none.db" --timeout 10 >"$T/device.out" 2>&1
finish_conduit
check "bad header length: exit status 0" test "$status" = 0
check "bad header length: the conversion failure is shown" contains "$out" "is not a valid integer value"

[ "$fail" = 0 ] || { echo "--- last conduit output:"; echo "$out"; }
exit $fail
