#!/usr/bin/env bash
# The game's load against 1, 2, 4, … servers on one PostgreSQL: for each step a fresh schema, that
# many quindal-server processes each pinned to cores of its own (--cores-per-server from
# --first-server-core on), the cluster pinned to --db-cores, and `quindal-game-load` on --load-cores
# spreading its players over the servers (--ports). Prints each step's turns/s, turn p50/p99 and the
# notifications missing, then a table with the speed-up over one server. During each step the
# cluster's backends are sampled (pg_stat_activity, twice a second): what the active ones wait for,
# counted over the samples, shows where a step stops scaling. Figures only.
#
#   bench/server/scale_out.sh [--bin BIN] [--load BIN] [--steps '1 2 4'] [--players 256] [--matches 4]
#                             [--seconds 10] [--db-cores 0,1] [--first-server-core 2] [--cores-per-server 2]
#                             [--load-cores 10-14] [--threads default]
set -euo pipefail

here=$(cd "$(dirname "$0")/../.." && pwd)
bin="$here/build-bench/server/quindal-server"
load="$here/build-bench/bench/server/quindal-game-load"
steps="1 2 4"
players=256
matches=4
seconds=10
db_cores="0,1"
first_core=2
per_server=2
load_cores="10-14"
threads=default
source "$(dirname "$0")/listening.sh"

while [ $# -gt 0 ]; do
  case "$1" in
    --bin) bin=$2; shift 2 ;;
    --load) load=$2; shift 2 ;;
    --steps) steps=$2; shift 2 ;;
    --players) players=$2; shift 2 ;;
    --matches) matches=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --db-cores) db_cores=$2; shift 2 ;;
    --first-server-core) first_core=$2; shift 2 ;;
    --cores-per-server) per_server=$2; shift 2 ;;
    --load-cores) load_cores=$2; shift 2 ;;
    --threads) threads=$2; shift 2 ;;
    --inner) shift; break ;;
    *) sed -n '2,11p' "$0" >&2; exit 2 ;;
  esac
done

if [ "${1:-}" != steps ]; then
  for b in "$bin" "$load"; do [ -x "$b" ] || { echo "scale_out: $b is not built" >&2; exit 1; }; done
  export SCALE_BIN=$bin SCALE_LOAD=$load SCALE_STEPS=$steps SCALE_PLAYERS=$players SCALE_MATCHES=$matches \
    SCALE_SECONDS=$seconds SCALE_FIRST=$first_core SCALE_PER=$per_server SCALE_LOAD_CORES=$load_cores \
    SCALE_THREADS=$threads SCALE_DB_CORES=$db_cores
  exec taskset -c "$db_cores" "$here/scripts/with-postgres" "$0" --inner steps
fi

results=$(mktemp /tmp/quindal-scale.XXXXXX)
for n in $SCALE_STEPS; do
  dir=$(mktemp -d /tmp/quindal-scale-run.XXXXXX)
  schema="qscale_${n}_$$"
  psql -q "$QUINDAL_TEST_PG" -c "CREATE SCHEMA $schema" >/dev/null
  pids=()
  ports=""
  for i in $(seq 0 $((n - 1))); do
    from=$((SCALE_FIRST + i * SCALE_PER))
    cores="$from-$((from + SCALE_PER - 1))"
    threads_json=""
    [ "$SCALE_THREADS" = default ] || threads_json="\"threads\": $SCALE_THREADS,"
    cat >"$dir/server$i.json" <<JSON
{"port": 0, "store": "postgres", "postgres": "$QUINDAL_TEST_PG options='-csearch_path=$schema'",
 "mailOutbox": "$dir/outbox$i", "apiKey": "$key", "apiSecret": "$secret", "logLevel": "warn", $threads_json
 "maxConnections": 8192, "maxConnectionsPerAddress": 4096, $quotas}
JSON
    taskset -c "$cores" "$SCALE_BIN" --config "$dir/server$i.json" >"$dir/server$i.log" 2>&1 &
    pids+=($!)
    port=$(listening_port "$dir/server$i.log" "${pids[-1]}")
    ports="${ports:+$ports,}$port"
  done
  (
    sleep 3
    for _ in $(seq $((SCALE_SECONDS * 2))); do
      psql -qAt "$QUINDAL_TEST_PG" -c "SELECT coalesce(wait_event_type || ':' || wait_event, 'on CPU')
        FROM pg_stat_activity WHERE state = 'active' AND pid <> pg_backend_pid() AND backend_type = 'client backend'"
      sleep 0.5
    done
  ) >"$dir/waits" 2>/dev/null &
  sampler=$!
  taskset -c "$SCALE_LOAD_CORES" "$SCALE_LOAD" --ports "$ports" --key "$key" --secret "$secret" \
    --players "$SCALE_PLAYERS" --matches "$SCALE_MATCHES" --seconds "$SCALE_SECONDS" >"$dir/load.out" 2>&1 || true
  wait "$sampler" 2>/dev/null || true
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  echo "== $n server(s) on cores from $SCALE_FIRST, $SCALE_PER each; PostgreSQL on $SCALE_DB_CORES"
  cat "$dir/load.out"
  echo "active backends, by what they wait for (samples):"
  sort "$dir/waits" | uniq -c | sort -rn | head -8
  python3 - "$dir/load.out" "$n" >>"$results" <<'PY'
import re, sys
text = open(sys.argv[1]).read()
turns = re.search(r"turns applied\s+([0-9.]+) /s", text)
lat = re.search(r"turn submission p50\s+([0-9.]+) ms\s+p99\s+([0-9.]+) ms", text)
missing = re.search(r"missing (\d+)", text)
if turns and lat:
    print(sys.argv[2], turns.group(1), lat.group(1), lat.group(2), missing.group(1) if missing else "0")
PY
  psql -q "$QUINDAL_TEST_PG" -c "SET client_min_messages = warning; DROP SCHEMA $schema CASCADE" >/dev/null
  rm -rf "$dir"
done
echo
echo "servers   turns/s   p50 ms   p99 ms   missing   speed-up"
python3 - "$results" <<'PY'
import sys
rows = [l.split() for l in open(sys.argv[1]) if l.strip()]
one = float(rows[0][1]) if rows else 0
for n, t, p50, p99, missing in rows:
    print(f"{n:>7} {float(t):9.0f} {float(p50):8.2f} {float(p99):8.2f} {missing:>9}   x{float(t) / one:.2f}" if one else "")
PY
rm -f "$results"
