#!/usr/bin/env bash
# A throwaway PostgreSQL server for the tests: pg_server.sh start|restart|stop|keep DIR.
# pg_server.sh cluster|failover DIR: a primary and a synchronous hot standby instead.
# start makes a new cluster in DIR (any old one there is stopped and removed first), listening
# only on a Unix socket in DIR, with the superuser datbrowser and the database datbrowser; local
# connections are trusted except for members of the role mit_kennwort, who must give their
# password. The server refuses to run as root, so under root it runs as the postgres user.
# restart stops it fast and starts it again; stop stops it at once and removes DIR. keep starts the
# cluster in DIR where there is one (the benchmarks' tables take long to make), else makes it as
# start does; halt stops it and keeps DIR.
# cluster makes the server of start in DIR (the primary) and a hot standby of it in DIR/standby
# (its socket there), made with pg_basebackup -R and streaming from the primary, which waits for
# it at every commit (synchronous_commit on); "host=DIR,DIR/standby" names both. failover stops the
# primary fast and promotes the standby, which then takes changes alone. stop removes both.
# standby-halt stops the standby fast, so that the primary's commits wait for it with no end;
# standby-resume starts it again.
set -euo pipefail

action=$1
dir=$2
bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
[ -x "$bin/initdb" ] || { echo "pg_server.sh: PostgreSQL server programs not found" >&2; exit 1; }

server() {
    if [ "$(id -u)" -eq 0 ]; then
        runuser -u postgres -- "$@"
    else
        "$@"
    fi
}

stop_old() {
    for data in "$dir/standby/data" "$dir/data"; do
        if [ -f "$data/postmaster.pid" ]; then
            server "$bin/pg_ctl" -D "$data" -m immediate -w stop >/dev/null 2>&1 || true
        fi
    done
}

# serve [OPTIONS] ACTION: the server in DIR; extra server settings in $settings.
settings=""
serve() {
    server "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w \
        -o "-k $dir -c listen_addresses='' -p 5432 -c fsync=off -c max_connections=100 -c shared_preload_libraries=pg_stat_statements $settings" "$@" >/dev/null
}

serve_standby() {
    server "$bin/pg_ctl" -D "$dir/standby/data" -l "$dir/standby/server.log" -w \
        -o "-k $dir/standby -c listen_addresses='' -p 5432 -c fsync=off -c max_connections=100" "$@" >/dev/null
}

case "$action" in
keep)
    if [ -f "$dir/data/PG_VERSION" ]; then
        server "$bin/pg_ctl" status -D "$dir/data" >/dev/null 2>&1 || serve start
        exit 0
    fi
    exec "$0" start "$dir"
    ;;
halt)
    server "$bin/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null
    ;;
start)
    stop_old
    rm -rf "$dir"
    mkdir -p "$dir"
    [ "$(id -u)" -ne 0 ] || chown postgres: "$dir"
    server "$bin/initdb" -D "$dir/data" -U datbrowser -A trust -E UTF8 --no-locale --no-sync >"$dir/initdb.log"
    {
        echo "local all +mit_kennwort scram-sha-256"
        echo "local all all trust"
    } >"$dir/data/pg_hba.conf"
    serve start
    psql=( "$bin/psql" -X -q -v ON_ERROR_STOP=1 -h "$dir" -p 5432 -U datbrowser )
    "${psql[@]}" -d postgres -c "CREATE DATABASE datbrowser" -c "CREATE ROLE mit_kennwort NOLOGIN"
    ;;
restart)
    serve -m fast restart
    ;;
cluster)
    "$0" start "$dir"
    # Commits wait for the standby: what the primary acknowledged is on the standby too.
    echo "local replication all trust" >>"$dir/data/pg_hba.conf"
    settings="-c synchronous_standby_names='*' -c synchronous_commit=on"
    serve -m fast restart
    mkdir -p "$dir/standby"
    [ "$(id -u)" -ne 0 ] || chown postgres: "$dir/standby"
    server "$bin/pg_basebackup" -h "$dir" -p 5432 -U datbrowser -D "$dir/standby/data" -R -X stream --no-sync
    serve_standby start
    ;;
failover)
    serve -m fast stop
    server "$bin/pg_ctl" -D "$dir/standby/data" -w promote >/dev/null
    ;;
standby-halt)
    server "$bin/pg_ctl" -D "$dir/standby/data" -m fast -w stop >/dev/null
    ;;
standby-resume)
    serve_standby start
    ;;
stop)
    stop_old
    rm -rf "$dir"
    ;;
*)
    echo "usage: pg_server.sh start|restart|stop|keep|halt|cluster|failover|standby-halt|standby-resume DIR" >&2
    exit 2
    ;;
esac
