// The engine's server backend on its own: tables made through the one table writer, whole or not
// at all, and numbered on after what was written.
#include "Backend.h"
#include "common/EngineError.h"
#include "ServerFixture.h"

#include <QTest>

#include <memory>

using namespace engine;

class tst_ServerTables : public QObject
{
    Q_OBJECT

private slots:
    // A table made on the server appears whole or not at all, and the numbers the server gives
    // new records go on after the ones written.
    void madeTables()
    {
        ServerFixture server;
        const std::string directory = server.directory().toStdString();
        const std::vector<NewColumn> columns = {{"nr", FieldKind::Integer, 0, false, true}, {"name", FieldKind::Memo}};
        auto makeTable = [&](const std::string &fileName) {
            return backendFor(directory).makeTable(directory, fileName, columns);
        };
        {
            const std::unique_ptr<TableWriter> unfinished = makeTable("halb.db");
            unfinished->add({Value::fromInteger(1), Value::fromText("a\tb\\c\nd")});
        }
        QCOMPARE(server.read(QStringLiteral("SELECT count(*) FROM pg_tables WHERE tablename = 'halb'")), QStringLiteral("0"));
        const std::unique_ptr<TableWriter> writer = makeTable("ganz.db");
        writer->add({Value::fromInteger(7), Value::fromText("a\tb\\c\nd")});
        writer->add({Value::fromInteger(8), Value::null()});
        writer->finish();
        QCOMPARE(server.read(QStringLiteral("SELECT name FROM ganz WHERE nr = 7")), QStringLiteral("a\tb\\c\nd"));
        QCOMPARE(server.read(QStringLiteral("SELECT name FROM ganz WHERE nr = 8")), QStringLiteral("<null>"));

        const std::unique_ptr<Cursor> table = backendFor(directory).openTable(directory, "ganz.db");
        const Record inserted = table->insert({Value::null(), Value::fromText("neu")}, {false, true});
        QCOMPARE(inserted.values[0].integer, std::int64_t(9));

        std::string exists;
        try {
            makeTable("ganz.db");
        } catch (const EngineError &error) {
            if (const auto *made = error.is<problem::FileExists>())
                exists = made->path;
        }
        QCOMPARE(exists, directory + "/ganz.db");
    }
};

QTEST_GUILESS_MAIN(tst_ServerTables)
#include "tst_servertables.moc"
