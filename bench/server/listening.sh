# shellcheck shell=bash
# Sourced by the bench scripts: what their servers share. A server given "port": 0 takes a free port
# itself and prints "listening on ADDRESS:PORT": a port picked beforehand could be another run's,
# whose listener would then answer this run's load.

# The throw-away servers' application key and secret, which the load generators sign with.
readonly key="6f1c2a7e-0b4d-4c8e-9a31-5d2f7e8b9c10"
readonly secret="0f1e2d3c4b5a69788796a5b4c3d2e1f0"
# Every simulated player comes from loopback and plays on and on: the quotas must not stop them.
readonly quotas='"accountsPerAddressPerDay": 1000000, "accountsPerDevicePerDay": 1000000, "matchesPerPlayerPerHour": 1000000, "invitationsPerPlayer": 1000000, "chatsPerMatchPerMinute": 1000000'

# listening_port LOG PID: the port once the server printed it to LOG; fails when it exits first.
listening_port() {
  local log=$1 pid=$2 line
  for _ in $(seq 300); do
    line=$(grep -m1 -o 'listening on .*:[0-9]*' "$log" 2>/dev/null || true)
    if [ -n "$line" ]; then
      echo "${line##*:}"
      return 0
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "bench: the server did not start listening (see $log)" >&2
  return 1
}
