#!/usr/bin/env bash
# The real program's windows on a virtual X display: the progress dialog while it
# waits for the device (its title, kept above, a marquee that moves), Cancel
# clicked with the mouse and the message box that follows, a whole
# synchronisation (its new instruction and moving bar while the run pauses) that
# leaves no window behind, an unforeseen failure with its error icon, a start-up
# refusal in a window, and the console when the display cannot be opened. With
# TAVRIN_SCREENSHOTS=DIR the shots of the progress dialog and of the message box
# are kept in DIR (docs/ shows them).
set -u
BIN=$(cd "$1" && pwd)
for tool in xvfb-run xdotool xprop /usr/bin/import /usr/bin/compare /usr/bin/convert /usr/bin/identify; do
  command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool is not installed"; exit 77; }
done
# Each run takes a display of its own (-a), so parallel runs never clash.
if [ -z "${TAVRIN_UNDER_XVFB:-}" ]; then
  TAVRIN_UNDER_XVFB=1 exec timeout 240 xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" "$@"
fi
unset WAYLAND_DISPLAY
# In the sanitizer build: what GTK's libraries keep until the end is not the program's leak.
export LSAN_OPTIONS="suppressions=$(cd "$(dirname "$0")" && pwd)/gtk-leaks.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

T=$(mktemp -d)
conduit=""
holder=""
cleanup() {
  [ -n "$conduit" ] && kill "$conduit" 2>/dev/null
  [ -n "$holder" ] && kill -- "-$holder" 2>/dev/null
  rm -rf "$T"
}
trap cleanup EXIT
fail=0
# The checks and the installation's helpers; this script keeps its display.
source "$(dirname "${BASH_SOURCE[0]}")/lib/world.bash"

PROGRESS="Tavrin Apple Conduit V3.06"
BOX="Tavrin Velmar"
INSTALL="$T/apps/Logbook Sync"
DATA="$T/home/.local/share/Tavrin Pro/Logbook Sync"
mkdir -p "$DATA/iPhone" "$T/device" "$T/shots"
install_program "$INSTALL" pro
sample_desktop "$DATA" --flights 20
printf '[registration]\nUserName=Window Pilot\n[settings]\nmins=1\nDateFormat=dd/mm/yyyy\nfirstdate=01/01/2020\n' \
  >"$DATA/TavrnPro.ini"
sample_app_file pro "$T/device/TavrinPro.db"

# The shown window of that exact title, waited for up to 20 s; empty when none came.
window() {
  local i id
  for i in $(seq 200); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1)
    [ -n "$id" ] && { echo "$id"; return; }
    sleep 0.1
  done
}
# Clicks the button at the bottom right of a window (Cancel, OK): no window
# manager runs here, so the click goes by the window's own geometry.
click_button() {  # window id, distance of the button's middle from the bottom edge
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$1")"
  xdotool mousemove $((X + WIDTH - 40)) $((Y + HEIGHT - $2)) click 1
}
shot() { /usr/bin/import -window "$1" "$2"; }
differ() {  # two pictures: some pixels differ
  local n
  n=$(/usr/bin/compare -metric AE "$1" "$2" null: 2>&1 >/dev/null)
  [ "${n%%.*}" -gt 0 ] 2>/dev/null
}
# The instruction's part of a shot of the progress window (above the bar), as a new picture.
instruction() {
  /usr/bin/convert "$1" -crop x40+0+0 +repage "${1%.png}-text.png"
  echo "${1%.png}-text.png"
}
# Waits until the run waits for the device, then gives the port its link is open on.
link_port() {
  local i
  for i in $(seq 200); do grep -q "Waiting to connect" "$T/conduit.out" && break; sleep 0.1; done
  sed -n 's/.*open on port \([0-9]*\).*/\1/p' "$T/conduit.out" | tail -1 | grep . || echo "$TAVRIN_LINK_PORT"
}
start_conduit() {
  export TAVRIN_LINK_PORT=$((30000 + RANDOM % 20000))
  HOME="$T/home" XDG_DATA_HOME="" "$INSTALL/tavrin-conduit" </dev/null >"$T/conduit.out" 2>&1 &
  conduit=$!
}
finish_conduit() {  # waits up to 30 s; sets $status ("running" when it did not end) and $out
  local i
  for i in $(seq 300); do kill -0 "$conduit" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$conduit" 2>/dev/null; then
    kill "$conduit"
    wait "$conduit"
    status=running
  else
    wait "$conduit"
    status=$?
  fi
  conduit=""
  out=$(cat "$T/conduit.out")
}

# Waiting for the device: the progress window, its marquee moving; Cancel by mouse.
start_conduit
id=$(window "$PROGRESS")
check "wait: the progress window is shown with the run's title" test -n "$id"
if [ -n "$id" ]; then
  for i in $(seq 100); do grep -q "Waiting to connect" "$T/conduit.out" && break; sleep 0.1; done
  shot "$id" "$T/shots/progress1.png"
  sleep 0.3
  shot "$id" "$T/shots/progress2.png"
  check "wait: the marquee moves between two shots" differ "$T/shots/progress1.png" "$T/shots/progress2.png"
  check "wait: the window asks to be kept above the others" \
    bash -c "xprop -id '$id' _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE"
  click_button "$id" 33
  box=$(window "$BOX")
  check "cancel: a message box comes up" test -n "$box"
  check "cancel: the progress window is gone first" bash -c "! xdotool search --onlyvisible --name '^$PROGRESS\$' >/dev/null"
  check "cancel: the box says Sync cancelled." grep -qF "[Information] $BOX: Sync cancelled." "$T/conduit.out"
  if [ -n "$box" ]; then
    shot "$box" "$T/shots/message.png"
    sleep 0.5
    kill -0 "$conduit" 2>/dev/null
    check "cancel: the program waits for the box's OK" test $? = 0
    click_button "$box" 22
  fi
fi
finish_conduit
check "cancel: OK ends the program with exit status 0" test "$status" = 0
check "cancel: it was the wait that ended (no device message)" bash -c "! grep -q 'Could not find a Conduit' '$T/conduit.out'"

# A whole synchronisation under the display: no box waits for OK, no window is left.
start_conduit
id=$(window "$PROGRESS")
check "sync: the progress window is shown" test -n "$id"
port=$(link_port)
"$BIN/tavrin-device" send "$T/device/TavrinPro.db" --host 127.0.0.1 --port "$port" \
  --out "$T/device/back.db" --timeout 30 >"$T/device.out" 2>&1
device_status=$?
# The file is back: the run pauses a few seconds, handling no messages, before it
# closes the dialog. The new instruction shows all the same, and the bar moves.
if [ -n "$id" ] && kill -0 "$conduit" 2>/dev/null; then
  shot "$id" "$T/shots/sending1.png"
  sleep 0.3
  shot "$id" "$T/shots/sending2.png"
  check "sync: the bar moves while the run pauses" differ "$T/shots/sending1.png" "$T/shots/sending2.png"
  check "sync: the new instruction is shown at once" differ "$(instruction "$T/shots/sending1.png")" \
    "$(instruction "$T/shots/progress1.png")"
fi
finish_conduit
check "sync: the program ended by itself with exit status 0" test "$status" = 0
check "sync: the device got the file back" test "$device_status" = 0 -a -s "$T/device/back.db"
check "sync: the receive was shown" contains "$out" "Synchronising Tavrin Pro Databases..."
check "sync: no message box" bash -c "! grep -q '^\[\(Error\|Warning\|Information\)\]' '$T/conduit.out'"
check "sync: no window is left" bash -c "! xdotool search --onlyvisible --name '^($PROGRESS|$BOX)\$' >/dev/null"

# A failure that no step foresees (a header length that is no number): its own
# text in a box with the error icon, drawn unlike the information icon.
start_conduit
id=$(window "$PROGRESS")
port=$(link_port)
"$BIN/tavrin-device" send "$T/device/TavrinPro.db" --as "Tavrin Pro.db" --host 127.0.0.1 \
  --port "$port" --out "$T/device/none.db" --timeout 10 >"$T/device.out" 2>&1
box=$(window "$BOX")
check "unforeseen failure: its text comes up in a window" test -n "$box"
check "unforeseen failure: an error box" grep -q "^\[Error\] $BOX: .*is not a valid integer value" "$T/conduit.out"
if [ -n "$box" ]; then
  shot "$box" "$T/shots/error.png"
  click_button "$box" 22
fi
finish_conduit
check "unforeseen failure: OK ends the program with exit status 0" test "$status" = 0
if [ -f "$T/shots/error.png" ] && [ -f "$T/shots/message.png" ]; then
  for kind in error message; do
    /usr/bin/convert "$T/shots/$kind.png" -crop 64x64+8+8 +repage "$T/shots/$kind-icon.png"
  done
  colours=$(/usr/bin/identify -format %k "$T/shots/error-icon.png")
  check "unforeseen failure: an icon is drawn" test "$colours" -gt 10
  check "unforeseen failure: the error icon is not the information icon" \
    differ "$T/shots/error-icon.png" "$T/shots/message-icon.png"
fi

# A start-up refusal: the desktop database held by another opener.
setsid flock "$DATA/TavrinDesktop.db" sleep 60 >/dev/null 2>&1 &
holder=$!
sleep 0.5
start_conduit
box=$(window "$BOX")
check "refusal: the close message comes up in a window" test -n "$box"
check "refusal: it is the close message" grep -qF "[Information] $BOX: Please close Tavrin Pro" "$T/conduit.out"
check "refusal: no progress window" bash -c "! xdotool search --onlyvisible --name '^$PROGRESS\$' >/dev/null"
[ -n "$box" ] && click_button "$box" 22
finish_conduit
check "refusal: OK ends the program with exit status 0" test "$status" = 0
kill -- "-$holder" 2>/dev/null
wait "$holder" 2>/dev/null
holder=""

# A display that cannot be opened: the console, as without a display.
HOME="$T/home" XDG_DATA_HOME="" DISPLAY=:999 TAVRIN_LINK_PORT=$((30000 + RANDOM % 20000)) \
  "$INSTALL/tavrin-conduit" </dev/null >"$T/conduit.out" 2>&1 &
conduit=$!
for i in $(seq 100); do grep -q "Waiting to connect" "$T/conduit.out" && break; sleep 0.1; done
kill -INT "$conduit"
finish_conduit
check "no display: Ctrl-C is Cancel on the console" contains "$out" "[Information] $BOX: Sync cancelled."
check "no display: exit status 0" test "$status" = 0

if [ -n "${TAVRIN_SCREENSHOTS:-}" ]; then
  cp "$T/shots/progress1.png" "$TAVRIN_SCREENSHOTS/progress-dialog.png"
  cp "$T/shots/message.png" "$TAVRIN_SCREENSHOTS/message-box.png"
fi
[ "$fail" = 0 ] || { echo "--- last conduit output:"; echo "$out"; }
exit $fail
