#!/usr/bin/env bash
# Endurance run: two quindal-server processes on one PostgreSQL database under the game's load
# (quindal-endurance), one server killed with SIGKILL and started again every few minutes, and
# PostgreSQL itself restarted once half-way. The cluster is a throw-away one of this script's own
# (as scripts/with-postgres makes, but restartable), removed at the end with the servers' logs kept.
#
#   bench/server/endurance.sh BUILD_DIR [--minutes 60 | --seconds S] [--kill-every 180] [--down 5] [--players 32]
#                             [--matches 4] [--pause-ms 0] [--logs DIR]
#
# BUILD_DIR holds server/quindal-server and bench/server/quindal-endurance (a Release build). The
# exit status is quindal-endurance's: 0 when no turn answered 200 was lost or applied twice, every
# match replays, and every notification arrived.
set -euo pipefail

build=${1:?usage: bench/server/endurance.sh BUILD_DIR [--minutes M | --seconds S] [--kill-every S] [--down S] [--players N] [--matches M] [--pause-ms T] [--logs DIR]}
shift
seconds=3600 kill_every=180 down=5 players=32 matches=4 pause_ms=0 logs=""
while [ $# -gt 0 ]; do
  case "$1" in
    --minutes) seconds=$(( $2 * 60 )); shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --kill-every) kill_every=$2; shift 2 ;;
    --down) down=$2; shift 2 ;;
    --players) players=$2; shift 2 ;;
    --matches) matches=$2; shift 2 ;;
    --pause-ms) pause_ms=$2; shift 2 ;;
    --logs) logs=$2; shift 2 ;;
    *) echo "endurance.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
server_bin=$build/server/quindal-server
load_bin=$build/bench/server/quindal-endurance
[ -x "$server_bin" ] && [ -x "$load_bin" ] || { echo "endurance.sh: build quindal-server and quindal-endurance in $build" >&2; exit 2; }
bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1 || true)
[ -n "$bindir" ] && [ -x "$bindir/pg_ctl" ] || { echo "endurance.sh: PostgreSQL is not installed" >&2; exit 2; }

key=6f1c2a7e-0b4d-4c8e-9a31-5d2f7e8b9c10
secret=0f1e2d3c4b5a69788796a5b4c3d2e1f0
# Every simulated player comes from loopback and plays on and on: the quotas must not stop them.
quotas='"accountsPerAddressPerDay": 1000000, "accountsPerDevicePerDay": 1000000, "matchesPerPlayerPerHour": 1000000, "invitationsPerPlayer": 1000000, "chatsPerMatchPerMinute": 1000000'
dir=$(mktemp -d /tmp/quindal-endurance.XXXXXX)
logs=${logs:-$dir/logs}
mkdir -p "$logs"
pg_port=$(( 20000 + RANDOM % 20000 ))
ports=($(( pg_port + 1 )) $(( pg_port + 2 )))
as_owner=()
if [ "$(id -u)" -eq 0 ]; then
  chown postgres: "$dir"
  as_owner=(runuser -u postgres --)
fi
pg() { "${as_owner[@]}" "$bindir/pg_ctl" -D "$dir/data" -l "$dir/postgres.log" "$@"; }
pg_options="-p $pg_port -k $dir -c listen_addresses=127.0.0.1 -c fsync=off -c max_connections=200"

declare -A server_pid=()
load_pid=""
cleanup() {
  for i in "${!server_pid[@]}"; do kill "${server_pid[$i]}" 2>/dev/null || true; done
  [ -n "$load_pid" ] && kill "$load_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  pg -m immediate stop >/dev/null 2>&1 || true
  cp "$dir/postgres.log" "$logs/" 2>/dev/null || true
  rm -rf "$dir/data"
  [ "$logs" = "$dir/logs" ] || rm -rf "$dir"
}
trap cleanup EXIT

"${as_owner[@]}" "$bindir/initdb" -D "$dir/data" -U postgres -A trust --no-sync >"$dir/initdb.log" 2>&1 || {
  cat "$dir/initdb.log" >&2; exit 1; }
pg -w -t 60 -o "$pg_options" start >/dev/null
"${as_owner[@]}" "$bindir/createdb" -h 127.0.0.1 -p "$pg_port" -U postgres quindal_endurance
conninfo="host=127.0.0.1 port=$pg_port user=postgres dbname=quindal_endurance"

start_server() {  # index
  local i=$1
  mkdir -p "$dir/server$i"
  printf '{"port": %d, "store": "postgres", "postgres": "%s", "mailOutbox": "%s",
 "apiKey": "%s", "apiSecret": "%s", "logLevel": "warn", "threads": 16, "maxConnections": 1024, %s}\n' \
    "${ports[$i]}" "$conninfo" "$dir/server$i/outbox" "$key" "$secret" "$quotas" >"$dir/server$i/server.json"
  "$server_bin" --config "$dir/server$i/server.json" >>"$logs/server$i.log" 2>&1 &
  server_pid[$i]=$!
  for _ in $(seq 100); do
    curl -sf "http://127.0.0.1:${ports[$i]}/healthz" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  echo "endurance.sh: server $i did not start" >&2
  return 1
}
# The first server makes the schema; the second starts on it.
start_server 0
start_server 1

"$load_bin" --ports "${ports[0]},${ports[1]}" --key "$key" --secret "$secret" --postgres "$conninfo" \
  --players "$players" --matches "$matches" --seconds "$seconds" --pause-ms "$pause_ms" >"$logs/endurance.out" 2>&1 &
load_pid=$!

kills=0 pg_restarts=0
begin=$(date +%s)
next_kill=$(( begin + kill_every ))
pg_restart_at=$(( begin + seconds / 2 ))
note() { echo "[$(( $(date +%s) - begin )) s] $*" | tee -a "$logs/events.log"; }
while kill -0 "$load_pid" 2>/dev/null; do
  now=$(date +%s)
  if [ "$now" -ge "$next_kill" ] && [ "$now" -lt $(( begin + seconds - down - 10 )) ]; then
    kill -9 "${server_pid[1]}" 2>/dev/null || true
    wait "${server_pid[1]}" 2>/dev/null || true
    kills=$(( kills + 1 ))
    note "server 1 killed (SIGKILL), kill $kills"
    sleep "$down"
    start_server 1
    note "server 1 started again"
    next_kill=$(( next_kill + kill_every ))
  fi
  if [ "$pg_restarts" -eq 0 ] && [ "$now" -ge "$pg_restart_at" ]; then
    note "PostgreSQL restarting"
    pg -w -t 120 -m fast -o "$pg_options" restart >/dev/null
    pg_restarts=1
    note "PostgreSQL restarted"
  fi
  sleep 1
done
status=0
wait "$load_pid" || status=$?
load_pid=""
cat "$logs/endurance.out"
echo "endurance.sh: $seconds s, server 1 killed $kills times (down $down s each), PostgreSQL restarted $pg_restarts time(s); logs in $logs"
for i in 0 1; do
  n=$(grep -c -i -E "error|fatal" "$logs/server$i.log" 2>/dev/null || true)
  echo "  server $i log: ${n:-0} error lines"
done
exit $status
