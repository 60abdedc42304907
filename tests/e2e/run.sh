#!/usr/bin/env bash
# Whole synchronisations with the real program, the real link library and
# tavrin-device over loopback: a normal run (file received, opened, sent back),
# Cancel during the wait, and a device that sends a bad header. The program
# ends with exit status 0 every time.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/lib/world.bash"
world_begin "$1"

INSTALL="$T/apps/Logbook Sync"
DATA="$T/home/.local/share/Tavrin Pro/Logbook Sync"
mkdir -p "$DATA/iPhone"
install_program "$INSTALL" pro
sample_desktop "$DATA" --flights 40
# Times as hours and minutes, the form the sample app file is written in.
write_settings "$DATA/TavrnPro.ini" mins=1 DateFormat=dd/mm/yyyy firstdate=01/01/2020
sample_app_file pro "$T/device/TavrinPro.db"

# A normal run.
start_conduit "$INSTALL"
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
start_conduit "$INSTALL"
kill -INT "$conduit"
finish_conduit
check "cancel: exit status 0" test "$status" = 0
check "cancel: Sync cancelled." contains "$out" "Sync cancelled."

# A device whose header names no plain file: "../TavrinPro.db" would reach the
# data folder's own copy from the "iPhone" subfolder.
cp "$DATA/TavrinPro.db" "$T/before.db"
echo "changed on the device" >>"$T/device/TavrinPro.db"
start_conduit "$INSTALL"
"$BIN/tavrin-device" send "$T/device/TavrinPro.db" --as "../TavrinPro.db" --host 127.0.0.1 --port "$port" \
  --out "$T/device/none.db" --timeout 10 >"$T/device.out" 2>&1
finish_conduit
check "bad header name: exit status 0" test "$status" = 0
check "bad header name: file not created" contains "$out" "Error: Could not open the app's data file on your PC"
check "bad header name: the data folder's file untouched" cmp -s "$DATA/TavrinPro.db" "$T/before.db"

# A header whose length text does not convert (a blank in the name takes the comma away).
start_conduit "$INSTALL"
"$BIN/tavrin-device" send "$T/device/TavrinPro.db" --as "Tavrin Pro.db" --host 127.0.0.1 --port "$port" \
  --out "$T/device/none.db" --timeout 10 >"$T/device.out" 2>&1
finish_conduit
check "bad header length: exit status 0" test "$status" = 0
check "bad header length: the conversion failure is shown" contains "$out" "is not a valid integer value"

world_end
