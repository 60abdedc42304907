#!/usr/bin/env bash
# Simulator sessions both ways, end to end: the real program, the real link
# library and tavrin-device over loopback, on a sample desktop logbook. A run
# adds the session entered on the device to "Logbook4" and sends back the
# desktop's sessions of the last 365 days, read-only; the same device file sent
# again (as if the device had never got the file back) adds the session a second
# time and ends with the duplicate warning; the file that came back adds nothing.
# Pro in hours and minutes, standard in decimal hours.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/lib/world.bash"
world_begin "$1"
# Dates in messages follow LC_TIME.
CONDUIT_ENV=(LC_ALL=C.UTF-8)
# The device's session, dated yesterday so that it is inside the window.
YESTERDAY=$(date -d yesterday +%F)
device_session() { q "$1" "UPDATE SR SET DATE = julianday('$YESTERDAY')$2" >/dev/null; }
# The desktop's sessions that belong in the app's table: the last 365 days and later.
in_window() { q "$1" "SELECT count(*) FROM Logbook4 WHERE Date >= date('now', 'localtime', '-364 days')"; }

# ---- Pro edition: hours and minutes ----
PRO="$T/apps/Logbook Sync Pro"
PDATA="$T/home/.local/share/Tavrin Pro/Logbook Sync Pro"
install_program "$PRO" pro
sample_desktop "$PDATA" --flights 200
write_settings "$PDATA/TavrnPro.ini" mins=1 DateFormat=dd/mm/yyyy firstdate=01/01/2020
sample_app_file pro "$T/device/TavrinPro.db"
device_session "$T/device/TavrinPro.db" ""
DESK="$PDATA/TavrinDesktop.db"
before=$(q "$DESK" "SELECT count(*) FROM Logbook4")
check "pro: the sample desktop holds sessions" test "$before" -gt 0

sync_once "$PRO" "$T/device/TavrinPro.db" "$T/device/back1.db"
same "pro run 1: exit status 0" "$status" 0
same "pro run 1: no message box" "$(boxes)" ""
same "pro run 1: the device's session is added" "$(q "$DESK" "SELECT count(*) FROM Logbook4")" $((before + 1))
same "pro run 1: the session as the device entered it" \
  "$(q "$DESK" "SELECT Date, Type, Code, Test, DUR, ILS1, VOR, DTO, DLDG, LOC, INS, I_A, Cat, quote(STU), Remarks FROM Logbook4 ORDER BY rowid DESC LIMIT 1")" \
  "$YESTERDAY|A320 FFS|LPC|Licence check|240|2|1|3|3|0|0|1|SIM|NULL|Entered on the device.2ILS1 1VOR"
same "pro run 1: the pull left no mark behind" \
  "$(q "$DESK" "SELECT count(*) FROM ConduitPullMark WHERE TableName = 'Logbook4'")" 0
expected=$(in_window "$DESK")
same "pro run 1: the desktop's sessions of the window go back, read-only" \
  "$(q "$T/device/back1.db" "SELECT count(*) FROM SR WHERE READONLY = 1 AND VALID = 1 AND LOC = '0'")" "$expected"
same "pro run 1: nothing else in the app's SR" "$(q "$T/device/back1.db" "SELECT count(*) FROM SR")" "$expected"
same "pro run 1: the device's session among them" \
  "$(q "$T/device/back1.db" "SELECT date(DATE), DUR, ILS1, VOR, REMARKS FROM SR WHERE CODE = 'LPC' AND date(DATE) = '$YESTERDAY'")" \
  "$YESTERDAY|4:00|2|1|Entered on the device.2ILS1 1VOR"
same "pro run 1: the app's SR in the conduit's 23 columns" \
  "$(q "$T/device/back1.db" "SELECT count(*) FROM pragma_table_info('SR')")" 23

# The device never got that file: it sends its sessions again.
sync_once "$PRO" "$T/device/TavrinPro.db" "$T/device/back2.db"
same "pro run 2: exit status 0" "$status" 0
warning="[Warning] Tavrin Velmar: There may be duplicate records in your Sim records database for date $(date -d yesterday +%m/%d/%y). Please check."
same "pro run 2: the duplicate warning alone" "$(boxes)" "$warning"
same "pro run 2: the warning comes last, once the file has gone back" "$(grep -v '^$' "$T/conduit.out" | tail -n 1)" "$warning"
same "pro run 2: the session is added a second time" "$(q "$DESK" "SELECT count(*) FROM Logbook4")" $((before + 2))
check "pro run 2: the file came back" test -s "$T/device/back2.db"

# The file that came back offers no session.
cp "$T/device/back1.db" "$T/device/TavrinPro.db"
sync_once "$PRO" "$T/device/TavrinPro.db" "$T/device/back3.db"
same "pro run 3: no message box" "$(boxes)" ""
same "pro run 3: nothing added" "$(q "$DESK" "SELECT count(*) FROM Logbook4")" $((before + 2))

# ---- standard edition: decimal hours ----
STD="$T/apps/Logbook Sync Std"
SDATA="$T/home/.local/share/Tavrin/Logbook Sync Std"
install_program "$STD" std
sample_desktop "$SDATA" --flights 60
write_settings "$SDATA/Tavrin.ini" mins=0 DateFormat=dd/mm/yyyy
sample_app_file std "$T/device/TavrinStd.db"
device_session "$T/device/TavrinStd.db" ", DUR = '1.55'"
SDESK="$SDATA/TavrinDesktop.db"
before=$(q "$SDESK" "SELECT count(*) FROM Logbook4")

sync_once "$STD" "$T/device/TavrinStd.db" "$T/device/back-std.db"
same "std run: exit status 0" "$status" 0
same "std run: no message box" "$(boxes)" ""
same "std run: the device's session is added, its length truncated to whole minutes" \
  "$(q "$SDESK" "SELECT count(*), max(rowid) > 0 FROM Logbook4")|$(q "$SDESK" "SELECT DUR, Cat, Remarks FROM Logbook4 ORDER BY rowid DESC LIMIT 1")" \
  "$((before + 1))|1|93|SIM|Entered on the device.2ILS1 1VOR"
expected=$(in_window "$SDESK")
same "std run: the desktop's sessions of the window go back, read-only" \
  "$(q "$T/device/back-std.db" "SELECT count(*), sum(READONLY) FROM SR")" "$expected|$expected"
same "std run: the device's session in decimal hours" \
  "$(q "$T/device/back-std.db" "SELECT DUR FROM SR WHERE CODE = 'LPC' AND date(DATE) = '$YESTERDAY'")" "1.6"

world_end
