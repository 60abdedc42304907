#!/usr/bin/env bash
# Flights both ways and the configuration record, end to end: the real program,
# the real link library and tavrin-device over loopback, on a sample desktop
# logbook. A Pro run takes the device's flights into the pending flights (and so
# sends no flights back); once the desktop product has taken them, the next Pro
# run sends the recent desktop flights. A standard run pulls the flights and
# sends back an empty flight table and its four configuration columns.
set -u
# The console dialogs: no display, even where the caller has one.
unset DISPLAY WAYLAND_DISPLAY
BIN=$1
T=$(mktemp -d)
conduit=""
trap '[ -n "$conduit" ] && kill "$conduit" 2>/dev/null; rm -rf "$T"' EXIT
fail=0

check() {  # description, condition...
  local what=$1; shift
  if "$@"; then echo "ok: $what"; else echo "FAIL: $what"; fail=1; fi
}
same() {  # description, actual, expected
  if [ "$2" = "$3" ]; then echo "ok: $1"; else echo "FAIL: $1: got '$2', expected '$3'"; fail=1; fi
}
q() { sqlite3 "$1" "$2" 2>&1; }

# One synchronisation: the installation, the device's file, where the returned
# file goes. Sets $status and $out.
sync_once() {
  local install=$1 file=$2 back=$3 port i
  export TAVRIN_LINK_PORT=$((30000 + RANDOM % 20000))
  HOME="$T/home" XDG_DATA_HOME="" "$install/tavrin-conduit" </dev/null >"$T/conduit.out" 2>&1 &
  conduit=$!
  for i in $(seq 200); do grep -q "Waiting to connect" "$T/conduit.out" 2>/dev/null && break; sleep 0.05; done
  port=$(sed -n 's/.*the link is open on port \([0-9]*\).*/\1/p' "$T/conduit.out" | tail -1)
  port=${port:-$TAVRIN_LINK_PORT}
  "$BIN/tavrin-device" send "$file" --host 127.0.0.1 --port "$port" --out "$back" --timeout 30 >"$T/device.out" 2>&1
  for i in $(seq 600); do kill -0 "$conduit" 2>/dev/null || break; sleep 0.05; done
  wait "$conduit"
  status=$?
  conduit=""
  out=$(cat "$T/conduit.out")
}
no_box() { ! grep -q '^\[\(Error\|Warning\|Information\)\]' "$T/conduit.out"; }

# ---- Pro edition ----
PRO="$T/apps/Logbook Sync Pro"
PDATA="$T/home/.local/share/Tavrin Pro/Logbook Sync Pro"
mkdir -p "$PRO" "$T/device"
cp "$BIN/tavrin-conduit" "$BIN/iphoneserv.dll" "$PRO/"
touch "$PRO/tavrnpro.exe"
"$BIN/tavrin-sample" --data-folder "$PDATA" --flights 120 >/dev/null || { echo "FAIL: tavrin-sample"; exit 1; }
printf '[registration]\nUserName=E2E Pilot\n[settings]\nmins=1\nfdhcat=0\nDateFormat=dd/mm/yyyy\nfirstdate=01/01/2020\nregn=G-EFGH\n' \
  >"$PDATA/TavrnPro.ini"
"$BIN/tavrin-device" make-sample --edition pro "$T/device/TavrinPro.db" || { echo "FAIL: make-sample"; exit 1; }
DESK="$PDATA/TavrinDesktop.db"
device_rows=$(q "$T/device/TavrinPro.db" "SELECT count(*) FROM FR WHERE READONLY = 0")

sync_once "$PRO" "$T/device/TavrinPro.db" "$T/device/back1.db"
same "pro run 1: exit status 0" "$status" 0
check "pro run 1: no message box" no_box
same "pro run 1: the device's flights are pending on the desktop" \
  "$(q "$DESK" "SELECT count(*) FROM PLogbook1")" "$device_rows"
same "pro run 1: a pending flight as the device entered it" \
  "$(q "$DESK" "SELECT Date, Dep, Regist, DayP1, DayP2, Capt, Copilot, Autolands, ILS1, DTO, DLDG, S_CREW FROM PLogbook1 ORDER BY rowid LIMIT 1")" \
  "2024-03-10|08:05:00|G-ABCD|1:35|0|SELF|F/O SMITH|1|1|1|1|0"
same "pro run 1: the pull left no mark behind" "$(q "$DESK" "SELECT count(*) FROM ConduitPullMark")" 0
same "pro run 1: the app's flights go back empty, in their 39 columns" \
  "$(q "$T/device/back1.db" "SELECT count(*) FROM FR"),$(q "$T/device/back1.db" "SELECT count(*) FROM pragma_table_info('FR')")" "0,39"
same "pro run 1: configuration with pending flights" \
  "$(q "$T/device/back1.db" "SELECT count(*), P2DEFAULT, OPDEFAULT, MINSFORMAT, FDHCAT, PC_PPCRECS, REGDEFAULT, COND_VER, DB_VER FROM iPhoneConfig")" \
  "1|F/O SMITH|1|1|0|1|G-EFGH|3.06|4.00"
same "pro run 1: the configuration's 28 columns" "$(q "$T/device/back1.db" "SELECT group_concat(name, ',') FROM pragma_table_info('iPhoneConfig')")" \
  "P2DEFAULT,PICDEFAULT,DEPDEFAULT,OPDEFAULT,MINSFORMAT,FDHCAT,DH7,DH14,DH28,FH3,FH7,FH28,PC_PPCRECS,SHOWPCRECS,REGDEFAULT,DD7,DD14,DD28,FD3,FD7,FD28,AUTOINST,AUTOILS,COND_VER,DB_VER,APPTYPE1,APPTYPE2,APPTYPE3"

# The device never got that file back (a failed send-back): it sends the same
# flights again, and none of them is pending twice.
sync_once "$PRO" "$T/device/TavrinPro.db" "$T/device/back1b.db"
same "pro run 1 again: exit status 0" "$status" 0
check "pro run 1 again: no flight message" eval '! grep -q "flight records have not been transferred" "$T/conduit.out"'
same "pro run 1 again: each of the device's flights pending once" \
  "$(q "$DESK" "SELECT count(*) FROM PLogbook1")" "$device_rows"
same "pro run 1 again: the app's flights go back empty" "$(q "$T/device/back1b.db" "SELECT count(*) FROM FR")" 0

# The desktop product takes the pending flights into its logbook.
q "$DESK" "DELETE FROM PLogbook1" >/dev/null
cp "$T/device/back1.db" "$T/device/TavrinPro.db"
sync_once "$PRO" "$T/device/TavrinPro.db" "$T/device/back2.db"
same "pro run 2: exit status 0" "$status" 0
check "pro run 2: no message box" no_box
# Category 0: from 28 days before today up to the last flight, those with a registration.
expected=$(q "$DESK" "SELECT count(*) FROM Logbook1 WHERE Date >= date('now', 'localtime', '-28 days') AND coalesce(Regist, '') <> ''")
same "pro run 2: the recent desktop flights come back" "$(q "$T/device/back2.db" "SELECT count(*) FROM FR")" "$expected"
check "pro run 2: some flights came back" test "$expected" -gt 0
same "pro run 2: every flight read-only and valid" \
  "$(q "$T/device/back2.db" "SELECT count(*) FROM FR WHERE READONLY = 1 AND VALID = 1 AND LOC = '' AND ARA = ''")" "$expected"
same "pro run 2: the latest flight goes too" \
  "$(q "$T/device/back2.db" "SELECT date(max(DATE)) FROM FR")" "$(q "$DESK" "SELECT max(Date) FROM Logbook1 WHERE coalesce(Regist, '') <> ''")"
same "pro run 2: nothing pending" "$(q "$T/device/back2.db" "SELECT PC_PPCRECS FROM iPhoneConfig")" 0
same "pro run 2: nothing new on the desktop" "$(q "$DESK" "SELECT count(*) FROM PLogbook1")" 0

# A crafted file whose "FR" is a view over an endless query passes the file's
# integrity check; the run refuses the view at once and ends with its text,
# sending nothing back, and the desktop gains nothing.
mkdir -p "$T/device/view"
cp "$T/device/TavrinPro.db" "$T/device/view/TavrinPro.db"
q "$T/device/view/TavrinPro.db" "DROP TABLE FR; CREATE VIEW FR AS WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT 2460000.5 + x AS DATE, 0 AS READONLY FROM c;" >/dev/null
pending_before=$(q "$DESK" "SELECT count(*) FROM PLogbook1")
started=$SECONDS
sync_once "$PRO" "$T/device/view/TavrinPro.db" "$T/device/back-view.db"
same "pro view run: exit status 0" "$status" 0
check "pro view run: ends within seconds" test $((SECONDS - started)) -lt 20
check "pro view run: the view is refused by name" grep -q '"FR" in the app'"'"'s data file is not a table' "$T/conduit.out"
check "pro view run: nothing sent back" test ! -s "$T/device/back-view.db"
same "pro view run: nothing new on the desktop" "$(q "$DESK" "SELECT count(*) FROM PLogbook1")" "$pending_before"

# ---- standard edition ----
STD="$T/apps/Logbook Sync Std"
SDATA="$T/home/.local/share/Tavrin/Logbook Sync Std"
mkdir -p "$STD"
cp "$BIN/tavrin-conduit" "$BIN/iphoneserv.dll" "$STD/"
"$BIN/tavrin-sample" --data-folder "$SDATA" --flights 60 >/dev/null || { echo "FAIL: tavrin-sample (std)"; exit 1; }
printf '[registration]\nUserName=E2E Pilot\n[settings]\nmins=0\nDateFormat=dd/mm/yyyy\n' >"$SDATA/Tavrin.ini"
"$BIN/tavrin-device" make-sample --edition std "$T/device/TavrinStd.db" || { echo "FAIL: make-sample std"; exit 1; }
# Under decimal hours the app writes its session lengths as decimal hours too.
q "$T/device/TavrinStd.db" "UPDATE SR SET DUR = '4.0'" >/dev/null
SDESK="$SDATA/TavrinDesktop.db"
device_rows=$(q "$T/device/TavrinStd.db" "SELECT count(*) FROM FR WHERE READONLY = 0")

sync_once "$STD" "$T/device/TavrinStd.db" "$T/device/back-std.db"
same "std run: exit status 0" "$status" 0
check "std run: no message box" no_box
same "std run: the device's flights are pending on the desktop" "$(q "$SDESK" "SELECT count(*) FROM PLogbook1")" "$device_rows"
same "std run: the app's flights go back empty" "$(q "$T/device/back-std.db" "SELECT count(*) FROM FR")" 0
same "std run: configuration of the standard edition" \
  "$(q "$T/device/back-std.db" "SELECT count(*), quote(P2DEFAULT), OPDEFAULT, MINSFORMAT, quote(FDHCAT), quote(PC_PPCRECS), quote(REGDEFAULT), COND_VER, DB_VER FROM iPhoneConfig")" \
  "1|NULL|1|0|NULL|NULL|NULL|3.06|4.00"

[ "$fail" = 0 ] || { echo "--- last conduit output:"; echo "$out"; }
exit $fail
