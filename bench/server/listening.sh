# shellcheck shell=bash
# Sourced by the bench scripts. A server given "port": 0 takes a free port itself and prints
# "listening on ADDRESS:PORT": a port picked beforehand could be another run's, whose listener would
# then answer this run's load.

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
