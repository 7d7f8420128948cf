#!/usr/bin/env bash
# A private Firebird 3 server for the tests that need a real server: its own
# configuration, security database (SYSDBA / masterkey), lock folder and database
# folder under one folder, listening on 127.0.0.1 only, on a port that is free when it
# starts ($VEDARII_TEST_SERVER_PORT chooses one). It does not touch the system's server
# (Debian's firebird3.0 service on port 3050) and needs no systemd.
#
#   scripts/test-server.sh start [folder]   prepare, start, wait until it answers and
#                                           print the environment for the tests:
#                                             eval "$(scripts/test-server.sh start)"
#                                           (VEDARII_TEST_SERVER=127.0.0.1/port)
#   scripts/test-server.sh stop [folder]    stop it (the folder stays)
#
# The folder defaults to /tmp/vedarii-fbserver. Needs the Debian packages
# firebird3.0-server (the server and the security database script) and
# firebird3.0-utils (isql-fb).
set -euo pipefail

CMD="${1:-}"
DIR="${2:-/tmp/vedarii-fbserver}"
WANTED_PORT="${VEDARII_TEST_SERVER_PORT:-}"
PORT=""
HOST=127.0.0.1
PASSWORD=masterkey
SYSTEM_ROOT=/usr/lib/x86_64-linux-gnu/firebird/3.0
[ -d "$SYSTEM_ROOT" ] || SYSTEM_ROOT="/usr/lib/$(gcc -print-multiarch 2>/dev/null || echo x86_64-linux-gnu)/firebird/3.0"
SERVER_BIN=/usr/sbin/firebird
SECURITY_SQL=/usr/share/firebird/3.0/security.sql

ROOT="$DIR/root"
DATA="$DIR/data"
PIDFILE="$DIR/server.pid"
PORTFILE="$DIR/server.port"

log() { echo "test-server: $*" >&2; }

server_running() {
  [ -f "$PIDFILE" ] && kill -0 "$(cat "$PIDFILE")" 2>/dev/null
}

# A port no socket of this machine uses now (from the kernel's tables), below the range
# the system hands out to outgoing connections. Another program may take it before
# the server does: start() then tries another.
free_port() {
  local used p i
  used=" $(awk '$2 ~ /:/ { split($2, a, ":"); print a[2] }' /proc/net/tcp /proc/net/tcp6 2>/dev/null \
    | while read -r hex; do echo $((16#$hex)); done | tr '\n' ' ') "
  for i in $(seq 1 1000); do
    p=$((20000 + RANDOM % 10000))
    [[ "$used" == *" $p "* ]] || { echo "$p"; return 0; }
  done
  log "no free port found"
  return 1
}

# The engine run by the server and by isql-fb below reads $FIREBIRD/firebird.conf;
# the lock and temporary folders stay private too.
private_env() {
  export FIREBIRD="$ROOT" FIREBIRD_LOCK="$DIR/lock" FIREBIRD_TMP="$DIR/tmp"
}

prepare() {
  for f in "$SERVER_BIN" "$SECURITY_SQL"; do
    [ -e "$f" ] || { log "$f is missing: install firebird3.0-server"; exit 1; }
  done
  command -v isql-fb >/dev/null || { log "isql-fb is missing: install firebird3.0-utils"; exit 1; }
  mkdir -p "$ROOT" "$DATA" "$DIR/lock" "$DIR/tmp"
  # Lock files of an earlier run that was killed.
  rm -rf "${DIR:?}/lock/"* "${DIR:?}/tmp/"*
  for entry in plugins UDF lib firebird.msg plugins.conf; do
    ln -sfn "$SYSTEM_ROOT/$entry" "$ROOT/$entry"
  done
  # The character-set module is found through its real path under the root.
  rm -rf "$ROOT/intl"
  cp -r "$SYSTEM_ROOT/intl" "$ROOT/intl"
  cat >"$ROOT/firebird.conf" <<EOF
# Private test server (written by scripts/test-server.sh)
ServerMode = Super
RemoteServicePort = $PORT
RemoteBindAddress = $HOST
IpcName = vedarii_test_$PORT
SecurityDatabase = $DIR/security3.fdb
EOF
  echo "security.db = $DIR/security3.fdb" >"$ROOT/databases.conf"

  if [ ! -f "$DIR/security3.fdb" ]; then
    log "creating the security database"
    local tmp="$DIR/tmp/security3.fdb"
    rm -f "$tmp"
    (
      private_env
      export LANG=C
      echo "create database '$tmp';" | isql-fb -q >/dev/null
      isql-fb -q -user SYSDBA -i "$SECURITY_SQL" "$tmp" >/dev/null
      mv "$tmp" "$DIR/security3.fdb"
      # Users are managed in the configured security database, now in place; the
      # embedded engine checks no password, so this sets SYSDBA's.
      if ! echo "create or alter user SYSDBA password '$PASSWORD';" \
          | isql-fb -q -user SYSDBA "$DIR/security3.fdb" >/dev/null; then
        rm -f "$DIR/security3.fdb"
        exit 1
      fi
    )
  fi
}

# True when the server accepts SYSDBA's login over TCP.
answers() {
  local probe="$DATA/probe.fdb" sql
  if [ -f "$probe" ]; then
    sql="connect '$HOST/$PORT:$probe' user 'SYSDBA' password '$PASSWORD';"
  else
    sql="create database '$HOST/$PORT:$probe' user 'SYSDBA' password '$PASSWORD';"
  fi
  (unset FIREBIRD FIREBIRD_LOCK FIREBIRD_TMP; echo "$sql" | isql-fb -q >/dev/null 2>&1)
}

launch() {
  prepare
  log "starting on $HOST:$PORT"
  echo "$PORT" >"$PORTFILE"
  (
    private_env
    setsid "$SERVER_BIN" >"$DIR/server.out" 2>&1 </dev/null &
    echo $! >"$PIDFILE"
  )
}

# Waits until the server answers: 0 when it does, 1 when it ended, 2 when it is still
# silent after 20 s.
await() {
  local i
  for i in $(seq 1 100); do
    answers && return 0
    server_running || return 1
    sleep 0.2
  done
  return 2
}

print_environment() {
  echo "export VEDARII_TEST_SERVER=$HOST/$PORT"
  echo "export VEDARII_TEST_SERVER_DIR=$DATA"
}

start() {
  local attempt rc
  if server_running; then
    PORT="$(cat "$PORTFILE" 2>/dev/null || true)"
    log "already running (pid $(cat "$PIDFILE"), port ${PORT:-unknown})"
    if [ -n "$PORT" ] && await; then
      print_environment
      return 0
    fi
    log "the running server does not answer on $HOST:${PORT:-unknown}"
    exit 1
  fi
  for attempt in 1 2 3 4 5; do
    PORT="${WANTED_PORT:-$(free_port)}"
    launch
    rc=0
    await || rc=$?
    if [ $rc = 0 ]; then
      print_environment
      return 0
    fi
    if [ $rc = 2 ]; then
      log "the server does not answer on $HOST:$PORT"
      stop
      exit 1
    fi
    if [ -n "$WANTED_PORT" ] || [ $attempt = 5 ]; then
      log "the server ended; its output:"
      cat "$DIR/server.out" >&2 || true
      rm -f "$PIDFILE"
      exit 1
    fi
    log "the server ended (was port $PORT taken meanwhile?): trying another port"
    rm -f "$PIDFILE"
  done
}

stop() {
  if ! server_running; then
    log "not running"
    rm -f "$PIDFILE"
    return 0
  fi
  local pid i
  pid="$(cat "$PIDFILE")"
  kill "$pid"
  for i in $(seq 1 50); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.2
  done
  if kill -0 "$pid" 2>/dev/null; then
    log "the server did not stop: killing it"
    kill -9 "$pid" 2>/dev/null || true
  fi
  rm -f "$PIDFILE"
  log "stopped"
}

case "$CMD" in
  start) start ;;
  stop) stop ;;
  *) echo "usage: $0 start|stop [folder]" >&2; exit 2 ;;
esac
