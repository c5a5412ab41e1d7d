#!/usr/bin/env bash
# Admin API figures: requests per second and p99 latency under wrk, beside
# nginx serving a static "OK" in the same run; /health latency while idle
# keep-alive connections and slow requests are held open; private memory of
# the idle service. Prints figures; asserts nothing.
#
# Usage: bench/api_bench.sh [duration-seconds]   (needs a build in build/)
set -euo pipefail
source "$(dirname "$0")/../scripts/lib/common.sh"
DURATION="${1:-10}"
install_packages wrk nginx-light

WORK="$(mktemp -d /tmp/fp-bench.XXXXXX)"
if [ "$(id -u)" -eq 0 ]; then chown postgres:postgres "$WORK"; fi
NGINX_PID=""; SERVICE_PID=""
cleanup() {
  [ -n "$SERVICE_PID" ] && kill "$SERVICE_PID" 2>/dev/null || true
  [ -n "$NGINX_PID" ] && kill "$NGINX_PID" 2>/dev/null || true
  pg_stop "$WORK/pg"
  rm -rf "$WORK"
}
trap cleanup EXIT

pg_start "$WORK/pg" "$(free_port)"
PSQL="$(pg_bindir)/psql"
"$PSQL" "$PG_CONNINFO dbname=postgres" -qAt -c "CREATE DATABASE bench"
schema_sql | "$PSQL" "$PG_CONNINFO dbname=bench" -qAt
"$PSQL" "$PG_CONNINFO dbname=bench" -qAt -c "
  INSERT INTO feeds (url, title, category, status, domain_host, item_count, publish_status)
  SELECT 'site' || i || '.example.com/news/technology/rss.xml', 'Feed ' || i, 'tech', 'pass',
         'site' || i || '.example.com', 1000 - i, 'hold'
  FROM generate_series(1, 250) AS i;"

NGINX_PORT="$(free_port)"
mkdir -p "$WORK/nginx"
cat > "$WORK/nginx/nginx.conf" <<CONF
worker_processes auto;
daemon off;
pid $WORK/nginx/nginx.pid;
error_log $WORK/nginx/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  server {
    listen 127.0.0.1:$NGINX_PORT;
    location / { return 200 "OK"; }
  }
}
CONF
nginx -c "$WORK/nginx/nginx.conf" -p "$WORK/nginx" &
NGINX_PID=$!

PORT="$(echo "$PG_CONNINFO" | sed -E 's/.*port=([0-9]+).*/\1/')"
DATABASE_URL="postgres://postgres@127.0.0.1:$PORT/bench?sslmode=disable" FEED_PASSWORD=bench \
  PDS_HOST=http://127.0.0.1:9 "$ROOT/build/src/publisher" >"$WORK/service.log" 2>&1 &
SERVICE_PID=$!
for _ in $(seq 100); do curl -sf http://127.0.0.1:4322/health >/dev/null && break; sleep 0.1; done

echo "== private memory of the idle service, ${IDLE_WAIT:-60}s after start"
sleep "${IDLE_WAIT:-60}"
grep -E 'RssAnon' "/proc/$SERVICE_PID/status"

run_wrk() {  # name url connections
  local out rps p99
  out="$(wrk -t "$(( $3 < 8 ? $3 : 8 ))" -c "$3" -d "${DURATION}s" --latency "$2")"
  rps="$(echo "$out" | awk '/Requests\/sec/ {print $2}')"
  p99="$(echo "$out" | awk '$1 == "99%" {print $2}')"
  printf '%-42s %4s conns  %10s req/s  p99 %s\n' "$1" "$3" "$rps" "$p99"
}

echo "== throughput (wrk, ${DURATION}s each)"
for c in 8 64; do
  run_wrk "nginx static OK" "http://127.0.0.1:$NGINX_PORT/" "$c"
  run_wrk "/health" "http://127.0.0.1:4322/health" "$c"
  run_wrk "/api/publishCandidates?limit=200" "http://127.0.0.1:4322/api/publishCandidates?limit=200" "$c"
done

echo "== /health while 32 idle keep-alive connections and 8 slow requests are held"
python3 "$ROOT/bench/starvation.py" 127.0.0.1 4322

echo "== private memory after the load (threads' stacks and malloc arenas kept)"
grep -E 'RssAnon|VmHWM' "/proc/$SERVICE_PID/status"
