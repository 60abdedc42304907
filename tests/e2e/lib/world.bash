# The end-to-end scripts' common world: a temporary folder with installations of
# the real program, data folders under a temporary home, sample desktop logbooks
# and app files, the checks, and one synchronisation with tavrin-device playing
# the app. Sourced by a script after `set -u`; world_begin takes the build's bin
# folder.

world_begin() {  # bin folder; sets $BIN, $T (removed at exit), $fail
  BIN=$1
  T=$(mktemp -d)
  conduit=""
  out=""
  fail=0
  CONDUIT_ENV=()  # more NAME=value settings for the program's runs
  trap '[ -n "$conduit" ] && kill "$conduit" 2>/dev/null; rm -rf "$T"' EXIT
  # The console dialogs: no display, even where the caller has one.
  unset DISPLAY WAYLAND_DISPLAY
  mkdir -p "$T/device"
}

world_end() {  # exits with the checks' verdict, showing the last run's output on a failure
  [ "$fail" = 0 ] || { echo "--- last conduit output:"; echo "$out"; }
  exit $fail
}

check() {  # description, condition...
  local what=$1; shift
  if "$@"; then echo "ok: $what"; else echo "FAIL: $what"; fail=1; fi
}
same() {  # description, actual, expected
  if [ "$2" = "$3" ]; then echo "ok: $1"; else echo "FAIL: $1: got '$2', expected '$3'"; fail=1; fi
}
contains() { printf '%s' "$1" | grep -qF -- "$2"; }
q() { sqlite3 "$1" "$2" 2>&1; }

install_program() {  # folder, pro|std: the program and the link library, and for pro the edition marker
  mkdir -p "$1"
  cp "$BIN/tavrin-conduit" "$BIN/iphoneserv.dll" "$1/"
  if [ "$2" = pro ]; then touch "$1/tavrnpro.exe"; fi
}
sample_desktop() {  # data folder, more tavrin-sample options...
  local data=$1; shift
  "$BIN/tavrin-sample" --data-folder "$data" "$@" >/dev/null || { echo "FAIL: tavrin-sample ($data)"; exit 1; }
}
write_settings() {  # settings file, lines of its [settings] section...
  local ini=$1; shift
  { printf '[registration]\nUserName=E2E Pilot\n[settings]\n'; printf '%s\n' "$@"; } >"$ini"
}
sample_app_file() {  # pro|std, file
  "$BIN/tavrin-device" make-sample --edition "$1" "$2" || { echo "FAIL: make-sample ($1)"; exit 1; }
}

start_conduit() {  # installation: starts the program and waits until it waits for the device; sets $conduit, $port
  local i
  export TAVRIN_LINK_PORT=$((30000 + RANDOM % 20000))
  env HOME="$T/home" XDG_DATA_HOME="" ${CONDUIT_ENV[@]+"${CONDUIT_ENV[@]}"} "$1/tavrin-conduit" \
    </dev/null >"$T/conduit.out" 2>&1 &
  conduit=$!
  for i in $(seq 200); do grep -q "Waiting to connect" "$T/conduit.out" 2>/dev/null && break; sleep 0.05; done
  port=$(sed -n 's/.*the link is open on port \([0-9]*\).*/\1/p' "$T/conduit.out" | tail -1)
  port=${port:-$TAVRIN_LINK_PORT}
}
finish_conduit() {  # [seconds to wait, 30]: waits for the program to end; sets $status, $out
  local i
  for i in $(seq $((${1:-30} * 20))); do kill -0 "$conduit" 2>/dev/null || break; sleep 0.05; done
  wait "$conduit"
  status=$?
  conduit=""
  out=$(cat "$T/conduit.out")
}
# One synchronisation: the installation, the device's file, where the returned
# file goes. Sets $status and $out.
sync_once() {
  start_conduit "$1"
  "$BIN/tavrin-device" send "$2" --host 127.0.0.1 --port "$port" --out "$3" --timeout 30 >"$T/device.out" 2>&1
  finish_conduit
}

boxes() { grep '^\[\(Error\|Warning\|Information\)\]' "$T/conduit.out"; }  # the message boxes shown
no_box() { ! boxes >/dev/null; }
