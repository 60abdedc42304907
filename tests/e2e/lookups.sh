#!/usr/bin/env bash
# The look-up lists end to end: the real program, the real link library and
# tavrin-device over loopback, on a sample desktop logbook dated around
# 20 March 2024. A Pro run with a look-up date of 1 March 2024 refreshes all six
# lists from the flights of that date on; a standard run covers every flight and
# leaves the co-pilot and student lists as the device sent them.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/lib/world.bash"
world_begin "$1"
list() { sqlite3 "$1" "$2" 2>&1 | paste -sd, -; }  # the rows joined by commas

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

# ---- Pro edition ----
PRO="$T/apps/Logbook Sync Pro"
PDATA="$T/home/.local/share/Tavrin Pro/Logbook Sync Pro"
install_program "$PRO" pro
sample_desktop "$PDATA" --flights 120 --today 2024-03-20
write_settings "$PDATA/TavrnPro.ini" mins=1 DateFormat=dd/mm/yyyy firstdate=01/01/2020 lookupdate=01/03/2024
sample_app_file pro "$T/device/TavrinPro.db"
DESK="$PDATA/TavrinDesktop.db"
sync_once "$PRO" "$T/device/TavrinPro.db" "$T/device/back-pro.db"
B="$T/device/back-pro.db"
same "pro: exit status 0" "$status" 0
check "pro: no message box" no_box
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
install_program "$STD" std
sample_desktop "$SDATA" --flights 60 --today 2024-03-20
# Times as hours and minutes, the form of the sample app file's session lengths.
write_settings "$SDATA/Tavrin.ini" mins=1 DateFormat=dd/mm/yyyy lookupdate=01/03/2024
sample_app_file std "$T/device/TavrinStd.db"
# The device's own co-pilot and student lists, which a standard run leaves alone.
q "$T/device/TavrinStd.db" "CREATE TABLE P2 (copilot TEXT); INSERT INTO P2 VALUES ('DEVICE FO');
  CREATE TABLE STU (stu TEXT, Last_Name TEXT, First_Name TEXT); INSERT INTO STU VALUES ('S77', 'Device', 'Student');" >/dev/null
SDESK="$SDATA/TavrinDesktop.db"
sync_once "$STD" "$T/device/TavrinStd.db" "$T/device/back-std.db"
B="$T/device/back-std.db"
same "std: exit status 0" "$status" 0
check "std: no message box" no_box
# The standard edition reads no look-up date: every flight counts.
same "std: AC covers every flight" "$(list "$B" "SELECT REGIST || '|' || PT FROM AC")" "$(expected_ac "$SDESK" 0000-01-01)"
same "std: AP" "$(list "$B" "SELECT \"from\" FROM AP")" "$(expected_names "$SDESK" From 0000-01-01)"
same "std: P1" "$(list "$B" "SELECT capt FROM P1")" "$(expected_names "$SDESK" Capt 0000-01-01)"
same "std: P2 as the device sent it" "$(list "$B" "SELECT * FROM P2")" "DEVICE FO"
same "std: STU as the device sent it" "$(list "$B" "SELECT * FROM STU")" "S77|Device|Student"
same "std: SD" "$(list "$B" "SELECT type FROM SD")" "A320 FFS,B737 FFS"

world_end
