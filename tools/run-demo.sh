#!/usr/bin/env bash
# Starts the program connected to the instrument simulator, which stands in for a power analyzer.
# Settings, log and recordings are the demo's own, under build/demo; the user's are not touched.
# The settings live on from one start to the next, as the program's own do (test information kept
# at the end of a session is named at the next start); a first start gets the demo's recordings
# folder.
# The simulator's clock runs 60 times faster from the connection's wall-clock time, so a three-hour
# test takes three minutes and the dates run ahead of the day while the demo stays connected.
#   tools/run-demo.sh [program options, e.g. -lang de]
# Where there is no display: xvfb-run -a tools/run-demo.sh
# Environment:
#   DIDARAD_BIN_DIR       the built programs (default build/dev/bin)
#   DIDARAD_DEMO_DIR      settings, log and recordings (default build/demo)
#   DIDARAD_DEMO_SECONDS  ends the program (as Ctrl+C does) that many seconds after it has
#                         connected the simulator (checks, screenshots)
#   DIDARAD_DEMO_SIMULATOR_OPTIONS
#                         more simulator options, after the demo's own (tarvosim --help), e.g.
#                         "--scenario over-limit" for an appliance above the limit
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${DIDARAD_BIN_DIR:-$root/build/dev/bin}
demo=${DIDARAD_DEMO_DIR:-$root/build/demo}
for program in didarad tarvosim; do
    if [ ! -x "$bin/$program" ]; then
        echo "run-demo: $bin/$program is not built (cmake --preset dev && cmake --build --preset dev)" >&2
        exit 1
    fi
done

# The demo's appliance: 0.30 W with 2 % noise passes the program's default limit, "EuP 2013"
# with 0.5 W. The end-to-end demo test runs a test with these options.
appliance=(--power 0.30 --noise 0.02)
read -r -a more <<< "${DIDARAD_DEMO_SIMULATOR_OPTIONS:-}"

mkdir -p "$demo/config/QVN Orvalen" "$demo/data" "$demo/cache" "$demo/recordings"
name=didarad-demo-$$
idn=QVN,TarvoP7,062301,4.160
settings="$demo/config/QVN Orvalen/Kalmet Duvurid.ini"
# The program reconnects the last used device at start: the simulator of this start, whose socket
# is new. The identification is quoted, or the commas would make it a list.
device=$(cat <<EOF
lastUsedDevice="<!DOCTYPE device>\n<connectionParameters>\n <connectionParametersUnix serverName=\"$name\"/>\n</connectionParameters>\n"
lastUsedDeviceIdn="$idn"
EOF
)
# Everything else stays as the program left it; a first start (or a file without it) gets the
# demo's recordings folder. Written beside the file and moved over it in one step; anything but a
# file is left as it is, for the program to name.
if [ ! -e "$settings" ] || [ -f "$settings" ]; then
    current=/dev/null
    [ -f "$settings" ] && current=$settings
    {
        grep -qx '\[General\]' "$current" || printf '[General]\n%s\n\n' "$device"
        DEVICE=$device DATADIR=$demo/recordings awk '
            /^\[/ { section = $0 }
            section == "[General]" && /^lastUsedDevice(Idn)?=/ { next }
            section == "[paths]" && /^datadir=/ { datadir = 1 }
            { print }
            $0 == "[General]" { print ENVIRON["DEVICE"] }
            END { if (!datadir) printf "\n[paths]\ndatadir=\"%s\"\n", ENVIRON["DATADIR"] }
        ' "$current"
    } > "$settings.demo"
    mv "$settings.demo" "$settings"
fi

"$bin/tarvosim" --model TarvoP7 --idn "$idn" --local "$name" --speed 60 "${appliance[@]}" ${more[@]+"${more[@]}"} \
    > "$demo/tarvosim.out" 2>&1 &
simulator=$!
program=
trap 'kill $program "$simulator" 2>/dev/null || true; wait 2>/dev/null || true' EXIT
# However slowly a busy machine starts it: the wait ends when it listens or has ended.
for _ in $(seq 600); do
    grep -q '^listening local' "$demo/tarvosim.out" && break
    if ! kill -0 "$simulator" 2>/dev/null; then
        cat "$demo/tarvosim.out" >&2
        exit 1
    fi
    sleep 0.1
done

export XDG_CONFIG_HOME="$demo/config" XDG_DATA_HOME="$demo/data" XDG_CACHE_HOME="$demo/cache"
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    mkdir -p -m 0700 "$demo/runtime"
    export XDG_RUNTIME_DIR="$demo/runtime"
fi
status=0
if [ -n "${DIDARAD_DEMO_SECONDS:-}" ]; then
    # Counted from the connection, which a busy machine may take long to reach (at most ten
    # minutes); an end that does not come within a minute of the request is forced.
    log="$demo/data/QVN Orvalen/Kalmet Duvurid/qvn.log"
    # The program begins its log anew; the former start's must not be taken for this one's.
    rm -f "$log"
    "$bin/didarad" "$@" &
    program=$!
    for _ in $(seq 6000); do
        grep -q 'Connected device:' "$log" 2>/dev/null && break
        kill -0 "$program" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$program" 2>/dev/null && sleep "$DIDARAD_DEMO_SECONDS"
    kill -TERM "$program" 2>/dev/null || true
    for _ in $(seq 600); do
        kill -0 "$program" 2>/dev/null || break
        sleep 0.1
    done
    kill -KILL "$program" 2>/dev/null || true
    wait "$program" || status=$?
    program=
else
    "$bin/didarad" "$@" || status=$?
fi
echo "run-demo: log in $demo/data/QVN Orvalen/Kalmet Duvurid/qvn.log, recordings in $demo/recordings"
exit "$status"
