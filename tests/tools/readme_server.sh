#!/usr/bin/env bash
# readme_server.sh BUILD SERVER_DIR README: runs the README's server example as written, with the
# test server standing in for Debian's: its socket directory is PGHOST, so that a connection
# string without a host reaches it; the lines that install and start Debian's server are left
# out, and build/release/ is the build under test. A new home holds the map. The example must end
# with the record editor connected to the server's database.
set -euo pipefail
build=$(cd "$1" && pwd)
server=$2
readme=$3
tmp=$(mktemp -d)
pid=""
trap '[ -z "$pid" ] || kill "$pid" 2>/dev/null || true; rm -rf "$tmp"' EXIT

# The section's shell block.
awk '/^A server to try it with/ { found = 1 } found && /^```sh$/ { inside = 1; next }
     inside && /^```$/ { exit } inside { print }' "$readme" >"$tmp/example.sh"
grep -q 'createdb' "$tmp/example.sh" || { echo "no server example in $readme"; exit 1; }
grep -q '^build/release/dbclient/datbrowser$' "$tmp/example.sh" || { echo "the example does not end in datbrowser"; exit 1; }
# The example follows "bash tools/run" alone: every program it calls is one that tools/run builds.
targets=" $(sed -n 's/^cmake --build --preset release --target //p' "$(dirname "$readme")/tools/run") "
for program in $(grep -o 'build/release/[a-z]*/[a-z]*' "$tmp/example.sh" | sort -u); do
    case "$targets" in
        *" ${program##*/} "*) ;;
        *) echo "tools/run does not build ${program##*/}, which the example calls"; exit 1 ;;
    esac
done
if [ "$(id -u)" -ne 0 ]; then
    echo "the example runs as root (runuser); skipped"
    exit 77
fi
sed -i -e '/^apt-get install/d' -e '/^service postgresql start$/d' -e '/^build\/release\/dbclient\/datbrowser$/d' \
    -e "s#build/release/#$build/#g" "$tmp/example.sh"

export PGHOST=$server PGPORT=5432 HOME=$tmp/home
unset XDG_CONFIG_HOME XDG_DATA_HOME DATBROWSER_DATABASES DATBROWSER_DRIVE_C PGUSER PGDATABASE PGPASSWORD
mkdir -p "$HOME"
psql=(psql -X -q -v ON_ERROR_STOP=1 -U datbrowser -d postgres)
# Debian's server has the superuser postgres; the test server's is datbrowser.
"${psql[@]}" -c "DROP DATABASE IF EXISTS personal" -c "DROP ROLE IF EXISTS \"$(id -un)\"" \
    -c "DO \$\$BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'postgres') THEN CREATE ROLE postgres SUPERUSER LOGIN; END IF; END\$\$"

cd "$tmp"
output=$(bash -euo pipefail "$tmp/example.sh")
echo "$output"
grep -q '^Becker,83340$' <<<"$output" || { echo "the example's query did not count the persons"; exit 1; }

# The record editor on the server: its connection shows in the server's list of sessions.
QT_QPA_PLATFORM=offscreen "$build/dbclient/datbrowser" &
pid=$!
for _ in $(seq 100); do
    sessions=$("${psql[@]}" -At -c "SELECT count(*) FROM pg_stat_activity WHERE datname = 'personal' AND application_name = 'datbrowser' AND usename = '$(id -un)'")
    [ "$sessions" -gt 0 ] && break
    kill -0 "$pid" 2>/dev/null || { echo "datbrowser ended"; exit 1; }
    sleep 0.2
done
[ "$sessions" -gt 0 ] || { echo "datbrowser did not connect to the database personal"; exit 1; }

# The administrators' recipe, run as the server's superuser on the example's database: its roles
# reach both windows' tables.
awk '/^### Setting up desks/ { found = 1 } found && /^ *```sql$/ { inside = 1; next }
     inside && /^ *```$/ { exit } inside { sub(/^ +/, ""); print }' "$readme" >"$tmp/desks.sql"
grep -q 'GRANT' "$tmp/desks.sql" || { echo "no administrators' recipe in $readme"; exit 1; }
"${psql[@]}" -c "DROP ROLE IF EXISTS anna" -c "DROP ROLE IF EXISTS kasse"
"${psql[@]}" -d personal -f "$tmp/desks.sql"
may=$("${psql[@]}" -d personal -At -c "SELECT bool_and(has_table_privilege('anna', t, p)) FROM unnest(ARRAY['namen', 'woerter']) t, unnest(ARRAY['SELECT', 'INSERT', 'UPDATE', 'DELETE']) p")
"${psql[@]}" -d personal -c "DROP OWNED BY kasse" -c "DROP ROLE anna" -c "DROP ROLE kasse"
[ "$may" = t ] || { echo "the administrators' recipe does not grant the windows' tables"; exit 1; }
echo "the README's server example ends with the record editor on the server"
