#!/usr/bin/env bash
# tablequery prints the same rows as SQLite's shell (-csv -header) for table files that the shell
# made, over plain queries, joins of two files and awkward values; and exits 1 for an engine
# error, 2 for another database error.
set -euo pipefail
tablequery=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
export DATBROWSER_DRIVE_C="$dir/c"
mkdir -p "$dir/c/daten"

sqlite3 "$dir/c/daten/werte.db" <<'SQL'
CREATE TABLE werte (id INTEGER PRIMARY KEY, t TEXT, r REAL, b BLOB, n NUMERIC, v VARCHAR(10));
INSERT INTO werte VALUES (1, 'schlicht', 1.5, x'414243', 10, 'a');
INSERT INTO werte VALUES (2, 'Komma, "Zitat" und ''Apostroph''', 1e20, NULL, 2.50, '');
INSERT INTO werte VALUES (3, 'zwei' || char(10) || 'Zeilen', -0.0, x'00ff', NULL, ' Leer ');
INSERT INTO werte VALUES (4, 'Umlaute äöü ß', 0.1, NULL, 1e-5, NULL);
INSERT INTO werte VALUES (5, NULL, 123456789012345678, NULL, -7, 'x');
SQL
sqlite3 "$dir/c/daten/Gruppen.db" <<'SQL'
CREATE TABLE gruppen (werte_id INTEGER, name TEXT);
INSERT INTO gruppen VALUES (1, 'eins'), (3, 'drei'), (3, 'drei b');
SQL

same() {
    local shell_sql=$1 query=$2
    local expected actual
    expected=$(cd "$dir/c/daten" && sqlite3 -csv -header werte.db "ATTACH 'Gruppen.db' AS g; $shell_sql"; echo x)
    actual=$("$tablequery" 'c:\daten' "$query"; echo x)
    if [ "$expected" != "$actual" ]; then
        echo "different for: $query"
        diff <(echo "$expected") <(echo "$actual") || true
        exit 1
    fi
}

same "SELECT * FROM werte" "SELECT * FROM werte.db"
same "SELECT * FROM werte ORDER BY r DESC" "SELECT * FROM \"WERTE.DB\" ORDER BY r DESC"
same "SELECT w.t, g.name FROM werte w JOIN g.gruppen g ON g.werte_id = w.id ORDER BY g.name" \
     "SELECT w.t, g.name FROM werte.db w JOIN \"gruppen.db\" g ON g.werte_id = w.id ORDER BY g.name"
same "SELECT count(*), sum(r), group_concat(v, ';') FROM werte" \
     "SELECT count(*), sum(r), group_concat(v, ';') FROM [c:\\DATEN\\werte.db]"
same "SELECT id, typeof(n), n * 2 AS doppelt FROM werte" "SELECT id, typeof(n), n * 2 AS doppelt FROM werte.db"

set +e
"$tablequery" 'c:\daten' 'SELECT * FROM fehlt.db' 2>/dev/null; engine=$?
"$tablequery" 'c:\daten' 'SELECT * FROM werte.db WHERE id = :id' 2>/dev/null; other=$?
set -e
[ "$engine" = 1 ] || { echo "engine error gave exit code $engine"; exit 1; }
[ "$other" = 2 ] || { echo "missing parameter gave exit code $other"; exit 1; }

# A change without returned rows says how many rows it changed, and succeeds.
changed=$("$tablequery" 'c:\daten' "UPDATE werte.db SET v = v || '!' WHERE id > 3")
[ "$changed" = "2 Zeilen geändert" ] || { echo "update printed: $changed"; exit 1; }
[ "$(sqlite3 "$dir/c/daten/werte.db" "SELECT group_concat(v) FROM werte WHERE id > 3")" = "x!" ] \
    || { echo "update not kept"; exit 1; }

# A file of several tables, as the shell makes them: one named after the file, read and written.
sqlite3 "$dir/c/daten/firma.db" <<'SQL'
CREATE TABLE kunden (nr INTEGER PRIMARY KEY, name TEXT);
CREATE TABLE rechnungen (nr INTEGER PRIMARY KEY, kunde INTEGER, betrag REAL);
INSERT INTO kunden VALUES (1, 'Abel'), (2, 'Berg');
INSERT INTO rechnungen VALUES (1, 2, 12.5);
SQL
expected=$(sqlite3 -csv -header "$dir/c/daten/firma.db" "SELECT k.name, r.betrag FROM kunden k JOIN rechnungen r ON r.kunde = k.nr")
actual=$("$tablequery" 'c:\daten' 'SELECT k.name, r.betrag FROM "firma.db".kunden k JOIN firma.db.rechnungen r ON r.kunde = k.nr')
[ "$expected" = "$actual" ] || { echo "a file of several tables read: $actual"; exit 1; }
changed=$("$tablequery" 'c:\daten' "INSERT INTO \"firma.db\".kunden (name) VALUES ('Cordes')")
[ "$changed" = "1 Zeile geändert" ] || { echo "insert printed: $changed"; exit 1; }
[ "$(sqlite3 "$dir/c/daten/firma.db" "SELECT name FROM kunden WHERE nr = 3")" = "Cordes" ] \
    || { echo "insert not kept"; exit 1; }
set +e
message=$("$tablequery" 'c:\daten' 'SELECT * FROM firma.db' 2>&1); code=$?
set -e
[ "$code" = 1 ] && [[ "$message" == *'enthält mehrere Tabellen (kunden, rechnungen)'*'"firma.db".kunden'* ]] \
    || { echo "the file alone gave $code: $message"; exit 1; }

# A directory that does not exist is named as such.
set +e
message=$("$tablequery" 'c:\nirgends' 'SELECT * FROM werte.db' 2>&1); code=$?
set -e
[ "$code" = 1 ] && [ "$message" = "tablequery: Das Verzeichnis 'c:\nirgends' ($dir/c/nirgends) existiert nicht" ] \
    || { echo "missing directory gave $code: $message"; exit 1; }
echo "tablequery agrees with the sqlite3 shell"
