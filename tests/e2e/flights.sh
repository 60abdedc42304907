#!/usr/bin/env bash
# Flights both ways and the configuration record, end to end: the real program,
# the real link library and tavrin-device over loopback, on a sample desktop
# logbook. A Pro run takes the device's flights into the pending flights (and so
# sends no flights back); once the desktop product has taken them, the next Pro
# run sends the recent desktop flights. A standard run pulls the flights and
# sends back an empty flight table and its four configuration columns.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/lib/world.bash"
world_begin "$1"

# ---- Pro edition ----
PRO="$T/apps/Logbook Sync Pro"
PDATA="$T/home/.local/share/Tavrin Pro/Logbook Sync Pro"
install_program "$PRO" pro
sample_desktop "$PDATA" --flights 120
write_settings "$PDATA/TavrnPro.ini" mins=1 fdhcat=0 DateFormat=dd/mm/yyyy firstdate=01/01/2020 regn=G-EFGH
sample_app_file pro "$T/device/TavrinPro.db"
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
install_program "$STD" std
sample_desktop "$SDATA" --flights 60
write_settings "$SDATA/Tavrin.ini" mins=0 DateFormat=dd/mm/yyyy
sample_app_file std "$T/device/TavrinStd.db"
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

world_end
