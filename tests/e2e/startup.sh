#!/usr/bin/env bash
# Start-up of the real program: the edition from "tavrnpro.exe" beside it, the
# data folder from its folder's name, and the exclusive opening of the desktop
# database. A start that finds the database never shows the close message.
set -u
# The console dialogs: no display, even where the caller has one.
unset DISPLAY WAYLAND_DISPLAY
BIN=$1
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
fail=0
CLOSE="Please close Tavrin Pro and re-start the Velmar."

install_at() {  # folder
  mkdir -p "$1"
  cp "$BIN/tavrin-conduit" "$1/"
}
make_db() {  # data folder
  mkdir -p "$1"
  sqlite3 "$1/TavrinDesktop.db" "PRAGMA user_version=1;"
}
run() {  # folder; prints what the user saw
  HOME="$T/home" XDG_DATA_HOME= timeout 60 "$1/tavrin-conduit" </dev/null 2>&1
  echo "exit=$?"
}
expect() {  # description, output, pattern, present(1)/absent(0)
  if printf '%s' "$2" | grep -qF -- "$3"; then found=1; else found=0; fi
  if [ "$found" != "$4" ]; then echo "FAIL: $1"; printf '%s\n' "$2"; fail=1; else echo "ok: $1"; fi
}
SHARE="$T/home/.local/share"

# Standard edition, folder name appended.
install_at "$T/apps/Logbook Sync"
make_db "$SHARE/Tavrin/Logbook Sync"
out=$(run "$T/apps/Logbook Sync")
expect "standard edition finds Tavrin/Logbook Sync" "$out" "$CLOSE" 0
expect "exit status 0" "$out" "exit=0" 1

# Pro edition: the marker beside the program.
touch "$T/apps/Logbook Sync/tavrnpro.exe"
out=$(run "$T/apps/Logbook Sync")
expect "pro edition looks in Tavrin Pro/Logbook Sync (no database there)" "$out" "$CLOSE" 1
make_db "$SHARE/Tavrin Pro/Logbook Sync"
out=$(run "$T/apps/Logbook Sync")
expect "pro edition finds Tavrin Pro/Logbook Sync" "$out" "$CLOSE" 0

# The marker as a folder is no marker.
install_at "$T/apps/Flight Log"
mkdir "$T/apps/Flight Log/tavrnpro.exe"
make_db "$SHARE/Tavrin/Flight Log"
out=$(run "$T/apps/Flight Log")
expect "tavrnpro.exe as a folder keeps the standard edition" "$out" "$CLOSE" 0

# A folder name holding "TAV" in any case appends nothing.
install_at "$T/apps/Octavia"
make_db "$SHARE/Tavrin"
out=$(run "$T/apps/Octavia")
expect "Octavia uses Tavrin alone" "$out" "$CLOSE" 0

# Held by another program through SQLite's own lock.
rm -f "$T/apps/Logbook Sync/tavrnpro.exe"
DB="$SHARE/Tavrin/Logbook Sync/TavrinDesktop.db"
# Each holder runs in a process group of its own, so that it can be stopped whole.
setsid bash -c '(echo "BEGIN EXCLUSIVE; CREATE TABLE IF NOT EXISTS held(x);"; sleep 30) | sqlite3 "$1"' _ "$DB" >/dev/null 2>&1 &
holder=$!
sleep 1
out=$(run "$T/apps/Logbook Sync")
expect "database locked by sqlite3 shows the close message" "$out" "$CLOSE" 1
expect "exit status 0 after the close message" "$out" "exit=0" 1
kill -- -$holder 2>/dev/null; wait $holder 2>/dev/null

# Held by another opener through the engine's advisory lock.
setsid flock "$DB" sleep 30 >/dev/null 2>&1 &
holder=$!
sleep 1
out=$(run "$T/apps/Logbook Sync")
expect "database held by another opener shows the close message" "$out" "$CLOSE" 1
kill -- -$holder 2>/dev/null; wait $holder 2>/dev/null

# No application-data folder at all.
out=$(env -u HOME -u XDG_DATA_HOME timeout 60 "$T/apps/Logbook Sync/tavrin-conduit" </dev/null 2>&1; echo "exit=$?")
expect "no HOME gives the support message" "$out" "cannot determine your computer's application data folder" 1
expect "no HOME exits 0" "$out" "exit=0" 1

exit $fail
