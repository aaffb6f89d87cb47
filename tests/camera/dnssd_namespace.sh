#!/bin/sh
# Runs a command inside a private network and mount namespace that has only
# loopback, a private /run, its own D-Bus system bus and its own avahi-daemon,
# so no mDNS traffic and no daemon ever reaches the machine's own namespaces.
# Needs root (unshare). usage: dnssd_namespace.sh COMMAND [ARGS...]
set -u

fail() {
    echo "dnssd_namespace: $*" >&2
    exit 2
}

[ $# -gt 0 ] || fail "usage: $0 COMMAND [ARGS...]"
for tool in unshare ip mount dbus-daemon avahi-daemon; do
    command -v "$tool" >/dev/null 2>&1 || fail "$tool not found"
done
outer_net=$(readlink /proc/self/ns/net)
outer_mnt=$(readlink /proc/self/ns/mnt)
[ -n "$outer_net" ] && [ -n "$outer_mnt" ] || fail "cannot read the namespaces of this process"
if ! why=$(unshare --net --mount true 2>&1); then
    fail "cannot create a private network and mount namespace (needs root): $why"
fi

# The part that runs inside; only reachable through unshare below.
inside=$(cat <<'INSIDE'
fail() {
    echo "dnssd_namespace: $*" >&2
    exit 2
}
set -u
outer_net=$1
outer_mnt=$2
shift 2
# Refuse to touch anything unless both namespaces are new and only lo is there.
net=$(readlink /proc/self/ns/net)
mnt=$(readlink /proc/self/ns/mnt)
[ -n "$net" ] && [ "$net" != "$outer_net" ] || fail "not in a private network namespace"
[ -n "$mnt" ] && [ "$mnt" != "$outer_mnt" ] || fail "not in a private mount namespace"
links=$(ip -o link show | awk -F': ' '{print $2}' | tr '\n' ' ')
[ "$links" = "lo " ] || fail "the namespace has more than loopback: $links"

mount -t tmpfs -o mode=0755 tmpfs /run || fail "cannot mount a private /run"
ip link set lo up || fail "cannot bring up lo"
ip link set lo multicast on || fail "cannot switch on multicast on lo"
mkdir -p /run/dbus /run/avahi-daemon
work=/run/dnssd-test

mkdir -p "$work"
cat >"$work/dbus.conf" <<'CONF'
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=/run/dbus/system_bus_socket</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_type="method_call"/>
    <allow send_type="signal"/>
    <allow send_type="method_return"/>
    <allow send_type="error"/>
    <allow receive_type="method_call"/>
    <allow receive_type="signal"/>
    <allow receive_type="method_return"/>
    <allow receive_type="error"/>
  </policy>
</busconfig>
CONF
cat >"$work/avahi-daemon.conf" <<'CONF'
[server]
use-ipv4=yes
use-ipv6=yes
allow-interfaces=lo
enable-dbus=yes
ratelimit-interval-usec=1000000
ratelimit-burst=1000
[wide-area]
enable-wide-area=no
[publish]
publish-hinfo=no
publish-workstation=no
[reflector]
enable-reflector=no
[rlimits]
CONF

export DBUS_SYSTEM_BUS_ADDRESS=unix:path=/run/dbus/system_bus_socket
export AVAHI_COMPAT_NOWARN=1

dbus-daemon --config-file="$work/dbus.conf" --nofork --nopidfile --nosyslog &
dbus_pid=$!
avahi_pid=
cleanup() {
    [ -n "$avahi_pid" ] && kill "$avahi_pid" 2>/dev/null && wait "$avahi_pid" 2>/dev/null
    kill "$dbus_pid" 2>/dev/null && wait "$dbus_pid" 2>/dev/null
}
trap cleanup EXIT

waited=0
until [ -S /run/dbus/system_bus_socket ]; do
    kill -0 "$dbus_pid" 2>/dev/null || fail "dbus-daemon did not start"
    [ $waited -lt 100 ] || fail "dbus-daemon has no socket after 10 s"
    sleep 0.1
    waited=$((waited + 1))
done

avahi-daemon -f "$work/avahi-daemon.conf" --no-drop-root --no-chroot --no-rlimits \
    --no-proc-title >"$work/avahi.log" 2>&1 &
avahi_pid=$!
waited=0
until grep -q "Server startup complete" "$work/avahi.log"; do
    if ! kill -0 "$avahi_pid" 2>/dev/null; then
        cat "$work/avahi.log" >&2
        avahi_pid=
        fail "avahi-daemon did not start"
    fi
    [ $waited -lt 200 ] || fail "avahi-daemon not ready after 20 s"
    sleep 0.1
    waited=$((waited + 1))
done

export PYROVANT_DNSSD_NAMESPACE=inside
"$@"
exit $?
INSIDE
)

exec unshare --net --mount --propagation private -- \
    /bin/sh -c "$inside" dnssd_namespace "$outer_net" "$outer_mnt" "$@"
