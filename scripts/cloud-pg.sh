#!/usr/bin/env bash
# A throw-away PostgreSQL 15 server for the cloud service's tests:
#   scripts/cloud-pg.sh start DIR   installs Debian's postgresql if missing, initdb + pg_ctl in DIR on a free
#                                   loopback port, writes the admin URL to DIR/url
#   scripts/cloud-pg.sh restart DIR fast shutdown and start again on the same port and data
#   scripts/cloud-pg.sh stop DIR    stops it and removes DIR
# PostgreSQL refuses to run as root, so as root the server runs as the unprivileged user nobody.
set -euo pipefail
cmd=${1:?start or stop}
dir=${2:?directory}

find_bin() {
  for v in 15 16 17; do
    if [ -x "/usr/lib/postgresql/$v/bin/initdb" ]; then echo "/usr/lib/postgresql/$v/bin"; return 0; fi
  done
  return 1
}

as_owner() {
  if [ "$(id -u)" -eq 0 ]; then setpriv --reuid=nobody --regid=nogroup --clear-groups -- "$@"; else "$@"; fi
}

case "$cmd" in
start)
  if ! bin=$(find_bin); then
    sudo=""
    if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
    echo "Installing PostgreSQL"
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -qq
    $sudo apt-get install -y -qq --no-install-recommends postgresql
    bin=$(find_bin)
  fi
  "$0" stop "$dir" >/dev/null 2>&1 || true
  mkdir -p "$dir"
  # The data lives in a temporary folder that the unprivileged owner can reach, whatever the modes of the
  # build tree (or of /tmp) are.
  data=""
  for base in "${TMPDIR:-/tmp}" /tmp /var/tmp /dev/shm; do
    [ -d "$base" ] || continue
    data=$(mktemp -d "$base/blessing-pg.XXXXXX") || continue
    if [ "$(id -u)" -eq 0 ]; then chown nobody:nogroup "$data"; fi
    if as_owner test -w "$data"; then break; fi
    rmdir "$data"
    data=""
  done
  [ -n "$data" ] || { echo "cloud-pg: no temporary folder that the server's user can reach" >&2; exit 1; }
  echo "$data" >"$dir/datadir"
  as_owner mkdir -p "$data/data" "$data/run"
  as_owner "$bin/initdb" -D "$data/data" -U blessing --auth=trust --encoding=UTF8 --locale=C.UTF-8 >"$data/initdb.log"
  # A free port: try a few at random until the server binds one.
  for attempt in 1 2 3 4 5 6 7 8; do
    port=$((20000 + RANDOM % 12000))  # below the ephemeral ports
    if as_owner "$bin/pg_ctl" -D "$data/data" -l "$data/server.log" -w -t 60 \
      -o "-p $port -c listen_addresses=127.0.0.1 -c unix_socket_directories=$data/run -c max_connections=300" \
      start >/dev/null 2>&1; then
      echo "postgresql://blessing@127.0.0.1:$port/postgres" >"$dir/url"
      echo "PostgreSQL $("$bin/postgres" --version | awk '{print $3}') on port $port"
      exit 0
    fi
  done
  echo "PostgreSQL did not start; its log:" >&2
  cat "$data/server.log" >&2
  exit 1
  ;;
restart)
  data=$(cat "$dir/datadir")
  bin=$(find_bin)
  as_owner "$bin/pg_ctl" -D "$data/data" -l "$data/server.log" -m fast -w -t 60 restart >/dev/null
  ;;
stop)
  if [ -f "$dir/datadir" ]; then
    data=$(cat "$dir/datadir")
    if [ -d "$data/data" ] && bin=$(find_bin); then
      as_owner "$bin/pg_ctl" -D "$data/data" -m fast -w stop >/dev/null 2>&1 || true
    fi
    case "$data" in */blessing-pg.*) rm -rf "$data" ;; esac
  fi
  rm -rf "$dir"
  ;;
*)
  echo "usage: $0 start|restart|stop DIR" >&2
  exit 2
  ;;
esac
