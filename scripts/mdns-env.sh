# mdns-env.sh -- sourced by scripts/mdns-tests: a private D-Bus "system" bus and an
# avahi-daemon restricted to loopback, started and stopped again by PID. Programs
# linked against libavahi-client find the daemon through the exported
# DBUS_SYSTEM_BUS_ADDRESS.
#
#   . scripts/mdns-env.sh
#   mdns_start || exit 1    # exports DBUS_SYSTEM_BUS_ADDRESS and MDNS_HOST_NAME
#   trap mdns_stop EXIT
#
# - IPv6 multicast does not work on loopback: the daemon runs with use-ipv6=no.
# - Only one avahi-daemon can run per machine (fixed pid file); mdns_start fails
#   when one already runs.

export MDNS_HOST_NAME=conduit-test

mdns_start() {
    MDNS_DIR=$(mktemp -d /tmp/mdns.XXXXXX)
    cat > "$MDNS_DIR/dbus.conf" <<XML
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$MDNS_DIR/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/> <allow own="*"/>
    <allow send_type="method_call"/> <allow send_type="signal"/>
    <allow send_type="method_return"/> <allow send_type="error"/>
    <allow receive_type="method_call"/> <allow receive_type="signal"/>
    <allow receive_type="method_return"/> <allow receive_type="error"/>
  </policy>
</busconfig>
XML
    cat > "$MDNS_DIR/avahi-daemon.conf" <<INI
[server]
host-name=$MDNS_HOST_NAME
use-ipv4=yes
use-ipv6=no
allow-interfaces=lo
enable-dbus=yes
ratelimit-interval-usec=1000000
ratelimit-burst=1000
[wide-area]
enable-wide-area=no
[publish]
publish-hinfo=no
publish-workstation=no
publish-domain=no
publish-aaaa-on-ipv4=no
[reflector]
enable-reflector=no
[rlimits]
INI
    dbus-daemon --config-file="$MDNS_DIR/dbus.conf" --nofork --nopidfile \
        --print-address=1 >"$MDNS_DIR/dbus.addr" 2>"$MDNS_DIR/dbus.log" &
    MDNS_DBUS_PID=$!
    local i
    for i in $(seq 100); do [ -s "$MDNS_DIR/dbus.addr" ] && break; sleep 0.05; done
    [ -s "$MDNS_DIR/dbus.addr" ] || { echo "dbus-daemon did not start:" >&2; cat "$MDNS_DIR/dbus.log" >&2; return 1; }
    export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$MDNS_DIR/bus"

    if avahi-daemon -c 2>/dev/null; then
        echo "mdns_start: an avahi-daemon already runs on this machine;" \
             "run the test under 'unshare -n -m' with a tmpfs on /run/avahi-daemon" >&2
        return 1
    fi
    avahi-daemon -f "$MDNS_DIR/avahi-daemon.conf" --no-drop-root --no-chroot --no-proc-title \
        >"$MDNS_DIR/avahi.log" 2>&1 &
    MDNS_AVAHI_PID=$!
    for i in $(seq 200); do
        grep -q 'Server startup complete' "$MDNS_DIR/avahi.log" && return 0
        kill -0 "$MDNS_AVAHI_PID" 2>/dev/null || break
        sleep 0.05
    done
    echo "avahi-daemon did not start:" >&2; cat "$MDNS_DIR/avahi.log" >&2; return 1
}

mdns_stop() {
    [ -n "${MDNS_AVAHI_PID:-}" ] && { kill -TERM "$MDNS_AVAHI_PID" 2>/dev/null; wait "$MDNS_AVAHI_PID" 2>/dev/null; }
    [ -n "${MDNS_DBUS_PID:-}" ]  && { kill -TERM "$MDNS_DBUS_PID"  2>/dev/null; wait "$MDNS_DBUS_PID"  2>/dev/null; }
    MDNS_AVAHI_PID= MDNS_DBUS_PID=
    unset DBUS_SYSTEM_BUS_ADDRESS
    [ -n "${MDNS_DIR:-}" ] && rm -rf "$MDNS_DIR"
    return 0
}
