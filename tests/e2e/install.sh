#!/usr/bin/env bash
# The installed program: cmake --install into a prefix whose path needs quoting
# gives the program folder, the launcher and the menu entry; the launcher (and the
# menu entry's command) starts the program from its folder, whose name makes the
# data folder "Tavrin", or "Tavrin Pro" with the edition marker beside the program.
set -u
# The console dialogs: no display, even where the caller has one.
unset DISPLAY WAYLAND_DISPLAY
BIN=$(cd "$1" && pwd)
BUILD=$(dirname "$BIN")
CMAKE=${CMAKE_COMMAND:-cmake}
T=$(mktemp -d)
conduit=""
trap '[ -n "$conduit" ] && kill "$conduit" 2>/dev/null; rm -rf "$T"' EXIT
fail=0
source "$(dirname "${BASH_SOURCE[0]}")/lib/world.bash"  # the checks
CLOSE="Please close Tavrin Pro and re-start the Velmar."

PREFIX="$T/my \$apps"
"$CMAKE" --install "$BUILD" --prefix "$PREFIX" >"$T/install.out" 2>&1 || { cat "$T/install.out"; echo "FAIL: install"; exit 1; }
FOLDER="$PREFIX/lib/tavrin-conduit"
ENTRY="$PREFIX/share/applications/tavrin-conduit.desktop"
check "the program in its own folder" test -x "$FOLDER/tavrin-conduit"
check "the link library beside it" cmp -s "$FOLDER/iphoneserv.dll" "$BIN/iphoneserv.dll"
check "the launcher in bin" test -x "$PREFIX/bin/tavrin-conduit"
check "the menu entry" test -f "$ENTRY"
check "the menu entry starts the launcher, quoted" grep -qxF "Exec=\"$T/my \\\\\$apps/bin/tavrin-conduit\"" "$ENTRY"
check "the menu entry needs no terminal" grep -qx "Terminal=false" "$ENTRY"

SHARE="$T/home/.local/share"
launch() {  # prints what the user saw and the exit status
  HOME="$T/home" XDG_DATA_HOME="" timeout 60 "$PREFIX/bin/tavrin-conduit" </dev/null 2>&1
  echo "exit=$?"
}
cancel_at_wait() {  # starts the launcher, waits until it waits for the device, then cancels
  HOME="$T/home" XDG_DATA_HOME="" TAVRIN_LINK_PORT=$((30000 + RANDOM % 20000)) "$PREFIX/bin/tavrin-conduit" \
    </dev/null >"$T/conduit.out" 2>&1 &
  conduit=$!
  for _ in $(seq 100); do grep -q "Waiting to connect" "$T/conduit.out" && break; sleep 0.1; done
  kill -INT "$conduit" 2>/dev/null
  wait "$conduit"
  conduit=""
}
make_db() { mkdir -p "$1" && sqlite3 "$1/TavrinDesktop.db" "PRAGMA user_version=1;"; }

# No desktop database yet: the start-up refusal.
out=$(launch)
check "launcher: the program starts and refuses without a database" contains "$out" "$CLOSE"
check "launcher: exit status 0" contains "$out" "exit=0"

# Started from another folder through a link to the launcher.
mkdir -p "$T/elsewhere"
ln -s "$PREFIX/bin/tavrin-conduit" "$T/elsewhere/conduit"
out=$(cd / && HOME="$T/home" XDG_DATA_HOME="" timeout 60 "$T/elsewhere/conduit" </dev/null 2>&1)
check "a link to the launcher starts the program too" contains "$out" "$CLOSE"

# The standard edition's data folder is "Tavrin" itself: the run gets as far as the wait.
make_db "$SHARE/Tavrin"
mkdir -p "$SHARE/Tavrin/iPhone"
cancel_at_wait
out=$(cat "$T/conduit.out")
check "standard: the database in Tavrin opens" bash -c "! grep -qF '$CLOSE' '$T/conduit.out'"
check "standard: the run waits for the device" contains "$out" "Waiting to connect..."

# The Pro edition: the marker beside the program moves the data folder to "Tavrin Pro".
touch "$FOLDER/tavrnpro.exe"
out=$(launch)
check "pro: no database in Tavrin Pro yet" contains "$out" "$CLOSE"
make_db "$SHARE/Tavrin Pro"
cancel_at_wait
check "pro: the database in Tavrin Pro opens" bash -c "! grep -qF '$CLOSE' '$T/conduit.out'"

# The menu entry's command as the desktop runs it.
if command -v gio >/dev/null 2>&1; then
  rm -f "$FOLDER/tavrnpro.exe" "$SHARE/Tavrin/TavrinDesktop.db"
  HOME="$T/home" XDG_DATA_HOME="" gio launch "$ENTRY" </dev/null >"$T/menu.out" 2>&1
  for _ in $(seq 100); do grep -qF "$CLOSE" "$T/menu.out" && break; sleep 0.1; done
  check "the menu entry starts the program" grep -qF "$CLOSE" "$T/menu.out"
fi

exit $fail
