# Shared by scripts/test and scripts/run. Sourced, not run.

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

# Debian packages the build, the tests and the local database need.
PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  libpq-dev postgresql
  libcpp-httplib-dev libcurl4-openssl-dev nlohmann-json3-dev libfmt-dev libssl-dev
  libutf8proc-dev libre2-dev libvips-dev libxml2-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  curl python3
)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_packages() {
  local missing=()
  for p in "${PACKAGES[@]}" "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  # Node.js may come from elsewhere than Debian (with its own npm); only a
  # machine without it gets Debian's.
  if ! command -v npm >/dev/null 2>&1; then missing+=(nodejs npm); fi
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    as_root apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

# build [TARGET...]: everything when no target is named.
build() {
  cmake -S "$ROOT" -B "$ROOT/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  ninja -C "$ROOT/build" "$@"
}

pg_bindir() {
  local d
  d="$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n1)"
  [ -n "$d" ] || { echo "PostgreSQL server binaries not found" >&2; return 1; }
  echo "$d"
}

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}

# Runs a command as the cluster's owner: the unprivileged "postgres" user
# when we are root (initdb refuses to run as root), else ourselves.
as_pg_owner() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

# pg_start DIR PORT: creates (once) and starts a cluster in DIR on 127.0.0.1:PORT,
# trusting local connections. Sets PG_CONNINFO.
pg_start() {
  local dir="$1" port="$2" bin
  bin="$(pg_bindir)"
  mkdir -p "$dir"
  if [ "$(id -u)" -eq 0 ]; then chown postgres:postgres "$dir"; fi
  chmod 700 "$dir"
  if [ ! -f "$dir/PG_VERSION" ]; then
    as_pg_owner "$bin/initdb" -D "$dir" -U postgres --auth=trust -E UTF8 --locale=C.UTF-8 >/dev/null
  fi
  as_pg_owner "$bin/pg_ctl" -D "$dir" -l "$dir/server.log" -w -t 60 \
    -o "-c listen_addresses=127.0.0.1 -c port=$port -c unix_socket_directories='$dir' -c max_connections=200 -c fsync=off" \
    start >/dev/null
  PG_CONNINFO="host=127.0.0.1 port=$port user=postgres"
}

# schema_sql: the two tables as a current crawler makes them.
schema_sql() {
  sed -e 's/{{TS}}/timestamptz/g' -e 's/{{LIST}}/jsonb/g' -e 's/{{INT}}/integer/g' \
    "$ROOT/tests/support/schema.sql"
}

pg_stop() {
  local dir="$1" bin
  bin="$(pg_bindir)"
  as_pg_owner "$bin/pg_ctl" -D "$dir" -m fast -w stop >/dev/null 2>&1 || true
}

# npm packages of the reference PDS, from the committed lockfile.
npm_install() {
  if [ ! -f "$ROOT/node_modules/.package-lock.json" ] ||
     [ "$ROOT/package-lock.json" -nt "$ROOT/node_modules/.package-lock.json" ]; then
    (cd "$ROOT" && npm ci --no-audit --no-fund --loglevel=error)
  fi
}

# refpds_start LOGFILE: starts the reference PDS with an in-memory PLC on
# loopback and waits for it. Sets REFPDS_PID, REFPDS_URL and
# REFPDS_ADMIN_PASSWORD.
refpds_start() {
  local log="$1" line=""
  export REFPDS_ADMIN_PASSWORD="${REFPDS_ADMIN_PASSWORD:-refpds-admin}"
  node "$ROOT/scripts/refpds/start.mjs" >"$log" 2>"$log.err" &
  REFPDS_PID=$!
  for _ in $(seq 600); do
    line="$(grep -m1 '^READY ' "$log" 2>/dev/null || true)"
    [ -n "$line" ] && break
    kill -0 "$REFPDS_PID" 2>/dev/null || { cat "$log.err" >&2; return 1; }
    sleep 0.1
  done
  [ -n "$line" ] || { echo "reference PDS did not start" >&2; return 1; }
  REFPDS_URL="$(echo "$line" | sed -E 's/.*pds=([^ ]+).*/\1/')"
}

refpds_stop() {
  if [ -n "${REFPDS_PID:-}" ]; then
    kill -TERM "$REFPDS_PID" 2>/dev/null || true
    wait "$REFPDS_PID" 2>/dev/null || true
  fi
}
