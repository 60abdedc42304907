#!/usr/bin/env bash
# The look-up lists end to end: the real program, the real link library and
# tavrin-device over loopback, on a sample desktop logbook dated around
# 20 March 2024. A Pro run with a look-up date of 1 March 2024 refreshes all six
# lists from the flights of that date on; a standard run covers every flight and
# leaves the co-pilot and student lists as the device sent them.
set -u
BIN=$1
T=$(mktemp -d)
conduit=""
trap '[ -n "$conduit" ] && kill "$conduit" 2>/dev/null; rm -rf "$T"' EXIT
fail=0

same() {  # description, actual, expected
  if [ "$2" = "$3" ]; then echo "ok: $1"; else echo "FAIL: $1: got '$2', expected '$3'"; fail=1; fi
}
q() { sqlite3 "$1" "$2" 2>&1; }
list() { sqlite3 "$1" "$2" 2>&1 | paste -sd, -; }  # the rows joined by commas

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
no_box() { if grep -q '^\[\(Error\|Warning\|Information\)\]' "$T/conduit.out"; then echo "box"; else echo "none"; fi; }

# The PT flag of the sample's aircraft: missing from the register (G-NEWA) or
# multi-pilot (G-EZAA, G-JETB), or heavier than the limit of the unit ("xK" at
# 1600: G-CDEF; "KG"/"LB" at 3527: N123AB).
pt_of() {
  case $1 in
    G-NEWA|G-EZAA|G-JETB|G-CDEF|N123AB) echo 1 ;;
    *) echo 0 ;;
  esac
}
expected_ac() {  # desktop database, first date: "REGIST|PT" rows joined by commas
  local r rows=""
  for r in $(q "$1" "SELECT DISTINCT Regist FROM Logbook1 WHERE Date >= '$2' AND \"From\" <> '' ORDER BY Regist"); do
    rows="$rows${rows:+,}$r|$(pt_of "$r")"
  done
  echo "$rows"
}
# The distinct non-empty values of a flight column from a date on, ascending.
expected_names() { list "$1" "SELECT DISTINCT \"$2\" FROM Logbook1 WHERE Date >= '$3' AND \"$2\" <> '' ORDER BY 1"; }

install() {  # folder, pro?
  mkdir -p "$1"
  cp "$BIN/tavrin-conduit" "$BIN/iphoneserv.dll" "$1/"
  [ "$2" = pro ] && touch "$1/tavrnpro.exe"
  return 0
}

mkdir -p "$T/device"

# ---- Pro edition ----
PRO="$T/apps/Logbook Sync Pro"
PDATA="$T/home/.local/share/Tavrin Pro/Logbook Sync Pro"
install "$PRO" pro
"$BIN/tavrin-sample" --data-folder "$PDATA" --flights 120 --today 2024-03-20 >/dev/null || { echo "FAIL: tavrin-sample"; exit 1; }
printf '[registration]\nUserName=E2E Pilot\n[settings]\nmins=1\nDateFormat=dd/mm/yyyy\nfirstdate=01/01/2020\nlookupdate=01/03/2024\n' \
  >"$PDATA/TavrnPro.ini"
"$BIN/tavrin-device" make-sample --edition pro "$T/device/TavrinPro.db" || { echo "FAIL: make-sample"; exit 1; }
DESK="$PDATA/TavrinDesktop.db"
sync_once "$PRO" "$T/device/TavrinPro.db" "$T/device/back-pro.db"
B="$T/device/back-pro.db"
same "pro: exit status 0" "$status" 0
same "pro: no message box" "$(no_box)" none
same "pro: some flights lie before the look-up date" \
  "$(q "$DESK" "SELECT count(*) > 0 FROM Logbook1 WHERE Date < '2024-03-01'")" 1
same "pro: AC holds the registrations of the window with their PT" "$(list "$B" "SELECT REGIST || '|' || PT FROM AC")" \
  "$(expected_ac "$DESK" 2024-03-01)"
same "pro: AC's columns" "$(list "$B" "SELECT name || ' ' || type FROM pragma_table_info('AC')")" "REGIST TEXT,PT INTEGER"
same "pro: AP" "$(list "$B" "SELECT \"from\" FROM AP")" "$(expected_names "$DESK" From 2024-03-01)"
same "pro: P1" "$(list "$B" "SELECT capt FROM P1")" "$(expected_names "$DESK" Capt 2024-03-01)"
same "pro: P2" "$(list "$B" "SELECT copilot FROM P2")" "$(expected_names "$DESK" Copilot 2024-03-01)"
same "pro: STU holds the known students of the window" "$(list "$B" "SELECT stu || '|' || Last_Name || '|' || First_Name FROM STU")" \
  "$(list "$DESK" "SELECT DISTINCT s.STU || '|' || s.Last_Name || '|' || s.First_Name FROM LOGBOOK6 s JOIN Logbook1 f ON f.STU = s.STU WHERE f.Date >= '2024-03-01' ORDER BY s.STU")"
same "pro: STU leaves out a code no student has" "$(q "$B" "SELECT count(*) FROM STU WHERE stu = 'S09'")" 0
same "pro: SD holds the simulator types of the register" "$(list "$B" "SELECT type FROM SD")" "A320 FFS,B737 FFS"

# ---- standard edition ----
STD="$T/apps/Logbook Sync Std"
SDATA="$T/home/.local/share/Tavrin/Logbook Sync Std"
install "$STD" std
"$BIN/tavrin-sample" --data-folder "$SDATA" --flights 60 --today 2024-03-20 >/dev/null || { echo "FAIL: tavrin-sample (std)"; exit 1; }
# Times as hours and minutes, the form of the sample app file's session lengths.
printf '[registration]\nUserName=E2E Pilot\n[settings]\nmins=1\nDateFormat=dd/mm/yyyy\nlookupdate=01/03/2024\n' >"$SDATA/Tavrin.ini"
"$BIN/tavrin-device" make-sample --edition std "$T/device/TavrinStd.db" || { echo "FAIL: make-sample std"; exit 1; }
# The device's own co-pilot and student lists, which a standard run leaves alone.
q "$T/device/TavrinStd.db" "CREATE TABLE P2 (copilot TEXT); INSERT INTO P2 VALUES ('DEVICE FO');
  CREATE TABLE STU (stu TEXT, Last_Name TEXT, First_Name TEXT); INSERT INTO STU VALUES ('S77', 'Device', 'Student');" >/dev/null
SDESK="$SDATA/TavrinDesktop.db"
sync_once "$STD" "$T/device/TavrinStd.db" "$T/device/back-std.db"
B="$T/device/back-std.db"
same "std: exit status 0" "$status" 0
same "std: no message box" "$(no_box)" none
# The standard edition reads no look-up date: every flight counts.
same "std: AC covers every flight" "$(list "$B" "SELECT REGIST || '|' || PT FROM AC")" "$(expected_ac "$SDESK" 0000-01-01)"
same "std: AP" "$(list "$B" "SELECT \"from\" FROM AP")" "$(expected_names "$SDESK" From 0000-01-01)"
same "std: P1" "$(list "$B" "SELECT capt FROM P1")" "$(expected_names "$SDESK" Capt 0000-01-01)"
same "std: P2 as the device sent it" "$(list "$B" "SELECT * FROM P2")" "DEVICE FO"
same "std: STU as the device sent it" "$(list "$B" "SELECT * FROM STU")" "S77|Device|Student"
same "std: SD" "$(list "$B" "SELECT type FROM SD")" "A320 FFS,B737 FFS"

[ "$fail" = 0 ] || { echo "--- last conduit output:"; echo "$out"; }
exit $fail
