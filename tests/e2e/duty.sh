#!/usr/bin/env bash
# Duty days and the duty-limit table, end to end: the real program, the real link
# library and tavrin-device over loopback, on a sample desktop logbook. A Pro run
# takes the days entered on the device into "Logbook5" (a day replaces the
# desktop's day of its date) and sends back the desktop's days of the last 28
# days and the whole duty-limit table; running it again adds no day twice. An
# app file without its duty days ends the run with nothing sent back. A
# standard run leaves the app's "DH" and "FDP" as they came.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/lib/world.bash"
world_begin "$1"

# ---- Pro edition ----
PRO="$T/apps/Logbook Sync Pro"
PDATA="$T/home/.local/share/Tavrin Pro/Logbook Sync Pro"
install_program "$PRO" pro
sample_desktop "$PDATA" --flights 60
write_settings "$PDATA/TavrnPro.ini" mins=1 fdhcat=0 DateFormat=dd/mm/yyyy firstdate=01/01/2020
sample_app_file pro "$T/device/TavrinPro.db"
DESK="$PDATA/TavrinDesktop.db"
today=$(date +%Y-%m-%d)
# Today's duty day as changed on the device, and an older app file that lacks two limit columns.
q "$T/device/TavrinPro.db" "INSERT INTO DH VALUES (julianday('$today'), '2', '05:00', '16:11', '', '', '11:11', '7', '0', 0);
  CREATE TABLE FDP2 AS SELECT F_CREW, STIME, ETIME, H1, H2, H3, H4, H5, H6, H7, H8 FROM FDP; DROP TABLE FDP;
  ALTER TABLE FDP2 RENAME TO FDP; UPDATE iPhoneConfig SET COND_VER = '3.05'" >/dev/null
desk_days=$(q "$DESK" "SELECT count(*) FROM Logbook5 WHERE Date <> '$today'")

sync_once "$PRO" "$T/device/TavrinPro.db" "$T/device/back1.db"
same "pro run: exit status 0" "$status" 0
check "pro run: no message box" no_box
same "pro run: the device's days are in the desktop's diary" \
  "$(q "$DESK" "SELECT Date, Day, DP1STIME, DP1ETIME, DHOURS, DP1, DP2 FROM Logbook5 WHERE Date < '2025-01-01' ORDER BY Date")" \
  "2024-03-10|7|07:00|13:30|390|2|0
2024-03-11|1|||0|0|0"
same "pro run: today's day replaced, not added" \
  "$(q "$DESK" "SELECT count(*), DHOURS, DP1, DP1ETIME FROM Logbook5 WHERE Date = '$today'")" "1|671|7|16:11"
same "pro run: every other desktop day still there" \
  "$(q "$DESK" "SELECT count(*) FROM Logbook5 WHERE Date <> '$today'")" "$((desk_days + 2))"
window=$(q "$DESK" "SELECT count(*) FROM Logbook5 WHERE Date >= date('now', 'localtime', '-27 days')")
same "pro run: the app gets the desktop's days of the last 28 days and later" \
  "$(q "$T/device/back1.db" "SELECT count(*), date(min(DATE)) >= date('now', 'localtime', '-27 days'), date(max(DATE)) FROM DH")" \
  "$window|1|$(q "$DESK" "SELECT max(Date) FROM Logbook5")"
check "pro run: the window holds days" test "$window" -gt 5
same "pro run: days before today go read-only" \
  "$(q "$T/device/back1.db" "SELECT count(*) FROM DH WHERE READONLY <> (date(DATE) < '$today')")" 0
same "pro run: today's day goes back as the device entered it" \
  "$(q "$T/device/back1.db" "SELECT DAY, DP1STIME, DP1ETIME, DHOURS, DP1, DP2, READONLY FROM DH WHERE date(DATE) = '$today'")" \
  "2|05:00|16:11|11:11|7|0|0"
same "pro run: the duty days' ten columns" \
  "$(q "$T/device/back1.db" "SELECT group_concat(name, ',') FROM pragma_table_info('DH')")" \
  "DATE,DAY,DP1STIME,DP1ETIME,DP2STIME,DP2ETIME,DHOURS,DP1,DP2,READONLY"
same "pro run: the duty-limit table in code order, in whole minutes" \
  "$(q "$T/device/back1.db" "SELECT F_CREW, quote(STIME), quote(ETIME), H1, H2, H10 FROM FDP")" \
  "A|'360'|'809'|780|765|645
A|'810'|'1319'|750|735|615
A|'1320'|'359'|660|645|525
B|'360'|'1079'|795|780|660
B|'1080'|'359'|705|690|570
FWECMU|NULL|NULL|570|555|435
FWN|NULL|NULL|600|585|465"
same "pro run: the duty-limit table's thirteen columns" \
  "$(q "$T/device/back1.db" "SELECT count(*) FROM pragma_table_info('FDP')")" 13

# The returned file again: today's day comes back editable and replaces itself.
cp "$T/device/back1.db" "$T/device/TavrinPro.db"
sync_once "$PRO" "$T/device/TavrinPro.db" "$T/device/back2.db"
same "pro run again: exit status 0" "$status" 0
check "pro run again: no message box" no_box
same "pro run again: no day twice" \
  "$(q "$DESK" "SELECT count(*), count(DISTINCT Date) FROM Logbook5")" "$((desk_days + 3))|$((desk_days + 3))"
same "pro run again: the same days go back" \
  "$(q "$T/device/back2.db" "SELECT count(*), sum(READONLY) FROM DH")" "$(q "$T/device/back1.db" "SELECT count(*), sum(READONLY) FROM DH")"

# An app file without its duty days: the run ends there and sends nothing back.
# (sent under the edition's file name, as the app does)
mkdir -p "$T/device/noduty"
cp "$T/device/back1.db" "$T/device/noduty/TavrinPro.db"
q "$T/device/noduty/TavrinPro.db" "DROP TABLE DH" >/dev/null
before=$(q "$DESK" "SELECT count(*) FROM Logbook5")
sync_once "$PRO" "$T/device/noduty/TavrinPro.db" "$T/device/back3.db"
same "no duty days: exit status 0" "$status" 0
check "no duty days: the count message" grep -q "^\[Warning\] .*Your app's Duty Hours records have not been transferred  to your PC due to an error. Please check your records for errors and try another sync." "$T/conduit.out"
check "no duty days: nothing sent back" test ! -e "$T/device/back3.db"
same "no duty days: the diary unchanged" "$(q "$DESK" "SELECT count(*) FROM Logbook5")" "$before"

# ---- standard edition ----
STD="$T/apps/Logbook Sync Std"
SDATA="$T/home/.local/share/Tavrin/Logbook Sync Std"
install_program "$STD" std
sample_desktop "$SDATA" --flights 30
write_settings "$SDATA/Tavrin.ini" mins=1 DateFormat=dd/mm/yyyy
sample_app_file std "$T/device/TavrinStd.db"
# Duty tables in the standard app file are none of the conduit's business.
q "$T/device/TavrinStd.db" "CREATE TABLE DH (DATE REAL, DHOURS TEXT, READONLY INTEGER);
  INSERT INTO DH VALUES (julianday('$today'), '1:00', 0); CREATE TABLE FDP (F_CREW TEXT); INSERT INTO FDP VALUES ('X')" \
  >/dev/null
SDESK="$SDATA/TavrinDesktop.db"
std_days=$(q "$SDESK" "SELECT group_concat(Date || DHOURS) FROM Logbook5")

sync_once "$STD" "$T/device/TavrinStd.db" "$T/device/back-std.db"
same "std run: exit status 0" "$status" 0
check "std run: no message box" no_box
same "std run: DH and FDP as they came" \
  "$(q "$T/device/back-std.db" "SELECT * FROM DH; SELECT * FROM FDP")" "$(q "$T/device/TavrinStd.db" "SELECT * FROM DH; SELECT * FROM FDP")"
same "std run: the diary unchanged" "$(q "$SDESK" "SELECT group_concat(Date || DHOURS) FROM Logbook5")" "$std_days"

world_end
