#!/usr/bin/env bash
# Side-by-side load of two quindal-server builds: each round runs `quindal-server-load` against a
# fresh server of each build in turn (alternated, so both see the same noise of a shared machine),
# with the server pinned to its cores and the load generator to others, on SQLite and PostgreSQL.
# Prints every run's figures, then per engine and operation the median requests/s, p50 and p99 of
# each build and the ratio of their requests/s (new / base). Figures only: nothing is checked.
# The operations are the load generator's (get one document, 10-document queries, creates, ...);
# after them each round runs "create Avatars" once more against servers that sync every commit
# ("durability": "power"), as "create Avatars (synced)". --only passes a list of operations on.
# With --game the load is the game's (`quindal-game-load`, --players × --matches): turns/s, turn
# p50/p99, and the notifications missing and out of order summed over the rounds.
#
#   bench/server/compare.sh [--base BIN] [--new BIN] [--store sqlite|postgres|both] [--rounds N]
#                           [--seconds S] [--connections N] [--load BIN] [--game [--players N --matches M]]
#                           [--server-cores 0,1] [--db-cores 2,3] [--load-cores 4-13] [--threads 32]
#                           [--only 'NAME,NAME'] [--no-synced] [--base-threads N]
#
# --threads default leaves the handler threads to the server's own default;
# --base-threads gives the base build another count (the same binary as --base and --new then
# compares two thread counts side by side).
# Without --base only --new is measured (one build). PostgreSQL runs start a throw-away cluster with
# scripts/with-postgres, pinned to --db-cores, with a schema of its own per server run.
set -euo pipefail

here=$(cd "$(dirname "$0")/../.." && pwd)
base=""
new="$here/build-bench/server/quindal-server"
load=""
game=0
players=64
matches=4
stores="both"
rounds=3
seconds=5
connections=64
server_cores="0,1"
db_cores="2,3"
load_cores="4-13"
threads=32
base_threads=""
only=""
synced=1
source "$(dirname "$0")/listening.sh"

while [ $# -gt 0 ]; do
  case "$1" in
    --base) base=$2; shift 2 ;;
    --new) new=$2; shift 2 ;;
    --load) load=$2; shift 2 ;;
    --game) game=1; shift ;;
    --players) players=$2; shift 2 ;;
    --matches) matches=$2; shift 2 ;;
    --store) stores=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --connections) connections=$2; shift 2 ;;
    --server-cores) server_cores=$2; shift 2 ;;
    --db-cores) db_cores=$2; shift 2 ;;
    --load-cores) load_cores=$2; shift 2 ;;
    --threads) threads=$2; shift 2 ;;
    --base-threads) base_threads=$2; shift 2 ;;
    --only) only=$2; shift 2 ;;
    --no-synced) synced=0; shift ;;
    # Inner call under scripts/with-postgres: run the PostgreSQL rounds.
    --inner) shift; break ;;
    *) sed -n '2,22p' "$0" >&2; exit 2 ;;
  esac
done
if [ -z "$load" ]; then
  load="$here/build-bench/bench/server/quindal-server-load"
  [ "$game" = 1 ] && load="$here/build-bench/bench/server/quindal-game-load"
fi

results=${COMPARE_RESULTS:-$(mktemp /tmp/quindal-compare.XXXXXX)}

# One server run: start the build pinned, load it, stop it; figures appended to $results as
# "engine build operation req/s p50 p99". With a fifth argument "synced" the server syncs every
# commit and only "create Avatars" runs.
run_one() {
  local engine=$1 label=$2 bin=$3 round=$4 mode=${5:-}
  local dir
  dir=$(mktemp -d /tmp/quindal-compare-run.XXXXXX)
  local run_threads=$threads
  [ "$label" = base ] && [ -n "$base_threads" ] && run_threads=$base_threads
  local store_json="\"database\": \"$dir/load.sqlite3\""
  if [ "$engine" = postgres ]; then
    local schema="qcompare_${round}_${label}_${mode}_$$"
    psql -q "$QUINDAL_TEST_PG" -c "CREATE SCHEMA $schema" >/dev/null
    store_json="\"store\": \"postgres\", \"postgres\": \"$QUINDAL_TEST_PG options='-csearch_path=$schema'\""
  fi
  cat >"$dir/server.json" <<EOF
{"port": 0, $store_json, "mailOutbox": "$dir/outbox", "apiKey": "$key", "apiSecret": "$secret",
 "logLevel": "warn", $([ "$run_threads" = default ] || echo "\"threads\": $run_threads,") "maxConnections": 4096,
 "maxConnectionsPerAddress": 2048, $quotas, "durability": "$([ "$mode" = synced ] && echo power || echo process)"}
EOF
  taskset -c "$server_cores" "$bin" --config "$dir/server.json" >"$dir/server.log" 2>&1 &
  local pid=$!
  local port
  port=$(listening_port "$dir/server.log" "$pid")
  local shape=(--connections "$connections")
  [ "$game" = 1 ] && shape=(--players "$players" --matches "$matches")
  if [ "$mode" = synced ]; then
    shape+=(--only "create Avatars")
  elif [ -n "$only" ] && [ "$game" = 0 ]; then
    shape+=(--only "$only")
  fi
  taskset -c "$load_cores" "$load" --port "$port" --key "$key" --secret "$secret" \
    "${shape[@]}" --seconds "$seconds" >"$dir/load.out" 2>&1 || true
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  echo "== $engine, $label${mode:+, $mode} (round $round): $bin"
  cat "$dir/load.out"
  if [ "$game" = 1 ]; then
    # As the operation "turns": turns/s, p50, p99, notifications missing, frames out of order.
    python3 - "$dir/load.out" "$engine" "$label" >>"$results" <<'EOF'
import re, sys
text = open(sys.argv[1]).read()
turns = re.search(r"turns applied\s+([0-9.]+) /s", text)
lat = re.search(r"turn submission p50\s+([0-9.]+) ms\s+p99\s+([0-9.]+) ms", text)
missing = re.search(r"missing (\d+)", text)
order = re.search(r"oddities\s+(\d+) out of order", text)
if turns and lat:
    print("|".join([sys.argv[2], sys.argv[3], "turns", turns.group(1), lat.group(1), lat.group(2),
                    missing.group(1) if missing else "0", order.group(1) if order else "0"]))
EOF
  else
    # "create Turnos   1234 req/s  p50 1.00 ms  p99 2.00 ms  (...)"
    sed -n 's/^\([a-zA-Z/ (),0-9-]*[a-z)]\)  *\([0-9.]*\) req\/s  p50 *\([0-9.]*\) ms  p99 *\([0-9.]*\) ms.*/\1|\2|\3|\4/p' \
      "$dir/load.out" | while IFS='|' read -r op rps p50 p99; do
        [ "$mode" = synced ] && op="$op (synced)"
        echo "$engine|$label|$op|$rps|$p50|$p99" >>"$results"
      done
  fi
  if [ "$engine" = postgres ]; then
    psql -q "$QUINDAL_TEST_PG" -c "SET client_min_messages = warning; DROP SCHEMA $schema CASCADE" >/dev/null
  fi
  rm -rf "$dir"
}

run_rounds() {
  local engine=$1
  for round in $(seq "$rounds"); do
    # The order alternates by round so neither build always runs first.
    if [ -n "$base" ] && [ $((round % 2)) -eq 1 ]; then run_one "$engine" base "$base" "$round"; fi
    run_one "$engine" new "$new" "$round"
    if [ -n "$base" ] && [ $((round % 2)) -eq 0 ]; then run_one "$engine" base "$base" "$round"; fi
    if [ "$synced" = 1 ] && [ "$game" = 0 ] && { [ -z "$only" ] || [[ ",$only" == *",create Avatars"* ]]; }; then
      if [ -n "$base" ] && [ $((round % 2)) -eq 1 ]; then run_one "$engine" base "$base" "$round" synced; fi
      run_one "$engine" new "$new" "$round" synced
      if [ -n "$base" ] && [ $((round % 2)) -eq 0 ]; then run_one "$engine" base "$base" "$round" synced; fi
    fi
  done
}

summary() {
  echo
  echo "median of $rounds rounds; server on cores $server_cores, PostgreSQL on $db_cores, load on $load_cores"
  python3 - "$results" <<'EOF'
import statistics, sys
rows = [l.rstrip("\n").split("|") for l in open(sys.argv[1]) if l.strip()]
fig = {}
for engine, label, op, rps, p50, p99, *notes in rows:
    fig.setdefault((engine, op), {}).setdefault(label, []).append(
        (float(rps), float(p50), float(p99), *map(int, notes)))
ops = []
for key in fig:
    if key not in ops: ops.append(key)
print(f"{'engine':9} {'operation':32} {'base req/s':>10} {'p50':>7} {'p99':>7}   {'new req/s':>10} {'p50':>7} {'p99':>7}   ratio")
def med(runs, i): return statistics.median(r[i] for r in runs)
for engine, op in ops:
    d = fig[(engine, op)]
    line = f"{engine:9} {op:32} "
    b, n = d.get("base"), d.get("new")
    line += f"{med(b,0):10.0f} {med(b,1):7.2f} {med(b,2):7.2f}   " if b else f"{'':10} {'':7} {'':7}   "
    line += f"{med(n,0):10.0f} {med(n,1):7.2f} {med(n,2):7.2f}   " if n else f"{'':10} {'':7} {'':7}   "
    if b and n:
        # The ratio of each round's pair, then their median: each pair ran under the same load.
        ratios = [nr[0] / br[0] for br, nr in zip(b, n) if br[0] > 0]
        line += f"x{statistics.median(ratios):.2f}" if ratios else ""
    print(line)
    # The game's load: notifications missing and frames out of order, all rounds together.
    for label in ("base", "new"):
        runs = d.get(label)
        if runs and len(runs[0]) == 5:
            print(f"{'':9} {label}: notifications missing {sum(r[3] for r in runs)}, "
                  f"frames out of order {sum(r[4] for r in runs)}")
EOF
}

if [ "${1:-}" = postgres-rounds ]; then
  run_rounds postgres
  exit 0
fi

for bin in "$new" ${base:+"$base"} "$load"; do
  [ -x "$bin" ] || { echo "compare: $bin is not built" >&2; exit 1; }
done
case "$stores" in sqlite | both) run_rounds sqlite ;; esac
case "$stores" in
  postgres | both)
    args=(--new "$new" --load "$load" --rounds "$rounds" --seconds "$seconds" --connections "$connections"
      --players "$players" --matches "$matches"
      --server-cores "$server_cores" --db-cores "$db_cores" --load-cores "$load_cores" --threads "$threads")
    [ -n "$base_threads" ] && args+=(--base-threads "$base_threads")
    [ -n "$only" ] && args+=(--only "$only")
    [ "$synced" = 0 ] && args+=(--no-synced)
    [ -n "$base" ] && args+=(--base "$base")
    [ "$game" = 1 ] && args+=(--game)
    COMPARE_RESULTS=$results taskset -c "$db_cores" "$here/scripts/with-postgres" \
      "$0" "${args[@]}" --inner postgres-rounds ;;
esac
summary
rm -f "$results"
