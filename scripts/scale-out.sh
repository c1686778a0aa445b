#!/usr/bin/env bash
# One cloud service of several instances on loopback: a throw-away PostgreSQL (scripts/cloud-pg.sh), N
# blessing-cloud instances on free ports sharing its database, and haproxy (deploy/haproxy.cfg) in front.
#   scripts/scale-out.sh [-n N] [-b BUILD] [-t SECONDS] [-f "INSTANCE FLAGS"] [COMMAND ARGS...]
#     -n  instances (default 2)            -b  build directory (default ./build)
#     -t  runs COMMAND for at most this long (default 300)
#     -f  extra flags of every instance, e.g. "--threads 4 --rate-limit 40"
# Prints the front address and, without COMMAND, serves until interrupted. With COMMAND, runs it with
#   SCALE_FRONT       haproxy's address (host:port)
#   SCALE_INSTANCES   the instances' addresses, space-separated
#   SCALE_PIDS        their process ids, in the same order
#   SCALE_PG_RESTART  a command that restarts PostgreSQL (fast shutdown, then start on the same port)
#   BLESSING_CLOUD_DATABASE  the database address the instances use
# and exits with its status. Everything it started is stopped on exit. haproxy comes from apt when missing
# (scripts/install-deps.sh, WITH_HAPROXY=1).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
instances=2 build="$root/build" limit=300 flags=""
while getopts "n:b:t:f:" opt; do
  case "$opt" in
  n) instances=$OPTARG ;;
  b) build=$OPTARG ;;
  t) limit=$OPTARG ;;
  f) flags=$OPTARG ;;
  *) sed -n '2,15p' "$0" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
program="$build/app/blessing-cloud"
[ -x "$program" ] || { echo "scale-out: no $program (run scripts/build.sh)" >&2; exit 1; }

command -v haproxy >/dev/null || WITH_HAPROXY=1 "$root/scripts/install-deps.sh"

state=$(mktemp -d "${TMPDIR:-/tmp}/blessing-scale.XXXXXX")
pids=() haproxy_pid="" failed=1 sleeper=""

# Stops what was started, newest first: haproxy, the instances (SIGTERM, then SIGKILL after 5 s), PostgreSQL.
stop_all() {
  # Whatever reads our output may be gone: the cleanup goes on past any failed write.
  set +e
  trap - EXIT INT TERM HUP
  trap '' PIPE
  local p i=0 status
  # An instance that ended before now (killed by a test, or fallen by itself) says how it ended.
  for p in "${pids[@]}"; do
    i=$((i + 1))
    kill -0 "$p" 2>/dev/null && continue
    status=0
    wait "$p" 2>/dev/null || status=$?
    echo "scale-out: instance $i (pid $p) had ended, status $status" >&2
  done
  for p in $haproxy_pid "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for _ in $(seq 50); do
    local alive=0
    for p in $haproxy_pid "${pids[@]}"; do kill -0 "$p" 2>/dev/null && alive=1; done
    [ "$alive" = 0 ] && break
    sleep 0.1
  done
  for p in $haproxy_pid "${pids[@]}" $sleeper; do kill -KILL "$p" 2>/dev/null || true; done
  for p in $haproxy_pid "${pids[@]}" $sleeper; do wait "$p" 2>/dev/null || true; done
  if [ "$failed" != 0 ]; then
    for log in "$state"/*.log; do
      [ -f "$log" ] && { echo "--- $(basename "$log") (last lines)" >&2; tail -n 20 "$log" >&2; }
    done
  fi
  "$root/scripts/cloud-pg.sh" stop "$state/pg" >/dev/null 2>&1 || true
  rm -rf "$state"
}
trap stop_all EXIT
trap 'exit 130' INT TERM HUP PIPE

"$root/scripts/cloud-pg.sh" start "$state/pg" >"$state/pg.log"
export BLESSING_CLOUD_DATABASE
BLESSING_CLOUD_DATABASE=$(cat "$state/pg/url")

# The instances start together (as a service manager would start them): the schema is made once.
for i in $(seq "$instances"); do
  mkdir -m 0700 "$state/data$i"
  # shellcheck disable=SC2086  # the flags are words
  "$program" --listen 127.0.0.1:0 --data-dir "$state/data$i" --assets "$root/assets" $flags 2>"$state/cloud$i.log" &
  pids+=($!)
done
addresses=()
for i in $(seq "$instances"); do
  port=""
  for _ in $(seq 300); do
    port=$(sed -n 's/.*listening on port \([0-9]*\).*/\1/p' "$state/cloud$i.log" | head -n 1)
    [ -n "$port" ] && break
    kill -0 "${pids[$((i - 1))]}" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$port" ] || { echo "scale-out: instance $i did not start" >&2; exit 1; }
  addresses+=("127.0.0.1:$port")
done

# deploy/haproxy.cfg with its bind address and server lines replaced.
servers=""
for i in $(seq "$instances"); do servers+="    server cloud$i ${addresses[$((i - 1))]}"$'\n'; done
front=""
for _ in 1 2 3 4 5 6 7 8; do
  port=$((20000 + RANDOM % 12000))  # below the ephemeral ports
  awk -v bind="127.0.0.1:$port" -v servers="$servers" '
    /^[[:space:]]*bind[[:space:]]/ { sub(/bind[[:space:]].*/, "bind " bind) }
    /^[[:space:]]*server[[:space:]]/ { if (!done) printf "%s", servers; done = 1; next }
    { print }' "$root/deploy/haproxy.cfg" >"$state/haproxy.cfg"
  haproxy -db -f "$state/haproxy.cfg" >"$state/haproxy.log" 2>&1 &
  haproxy_pid=$!
  for _ in $(seq 50); do
    kill -0 "$haproxy_pid" 2>/dev/null || break
    # Answered, and haproxy still up: the port is its own, not another program's.
    if curl -sf -o /dev/null --max-time 1 "http://127.0.0.1:$port/healthz" && sleep 0.2 && kill -0 "$haproxy_pid" 2>/dev/null; then
      front="127.0.0.1:$port"
      break
    fi
    sleep 0.1
  done
  [ -n "$front" ] && break
  kill -KILL "$haproxy_pid" 2>/dev/null || true
  wait "$haproxy_pid" 2>/dev/null || true
  haproxy_pid=""
done
[ -n "$front" ] || { echo "scale-out: haproxy did not start" >&2; exit 1; }

echo "front http://$front  instances ${addresses[*]}  PostgreSQL $(sed 's/.*@//' "$state/pg/url")"
if [ $# -eq 0 ]; then
  failed=0
  trap 'exit 0' INT TERM
  echo "serving; Ctrl-C stops everything"
  while :; do
    sleep 3600 &
    sleeper=$!
    wait "$sleeper" || true
  done
fi
export SCALE_FRONT="$front" SCALE_INSTANCES="${addresses[*]}" SCALE_PIDS="${pids[*]}"
export SCALE_PG_RESTART="$root/scripts/cloud-pg.sh restart $state/pg"
status=0
timeout --kill-after=5 "$limit" "$@" || status=$?
failed=$status
exit "$status"
