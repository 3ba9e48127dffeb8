// tablepeer: another program on the same table files, for the reliability tests.
//   tablepeer                      reads TableDriver commands from standard input, one a line,
//                                  and answers each on standard output
//   tablepeer torture DIR TABLE SEED
//                                  inserts, updates and deletes records of the torture table
//                                  (id INTEGER PRIMARY KEY, a, b, n) for ever, printing
//                                  "begin OP ID K" before and "ack" after each post
#include "TableDriver.h"
#include "TTable.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>
#include <random>

namespace {

int commands()
{
    QTextStream in(stdin);
    QTextStream out(stdout);
    TableDriver driver;
    QString line;
    while (in.readLineInto(&line)) {
        out << driver.run(line) << Qt::endl;
    }
    return 0;
}

// Every record keeps a = "v" + k, b = k reversed and n = k, so a half-written record shows.
void write(TTable &table, long long k)
{
    const QString text = QString::number(k);
    QString reversed = text;
    std::reverse(reversed.begin(), reversed.end());
    table.FieldByName(QStringLiteral("a"))->SetAsString(QStringLiteral("v") + text);
    table.FieldByName(QStringLiteral("b"))->SetAsString(reversed);
    table.FieldByName(QStringLiteral("n"))->SetAsInteger(k);
}

int torture(const QString &dir, const QString &tableName, unsigned seed)
{
    TTable table;
    table.SetDatabaseName(dir);
    table.SetTableName(tableName);
    table.Open();
    std::mt19937 random(seed);
    long long k = (long long)(seed % 100000) * 100000;
    for (;;) {
        const int choice = int(random() % 10);
        ++k;
        const qint64 count = table.RecordCount();
        if (count > 0 && choice < 6)
            table.SetRecNo(qint64(random() % std::uint64_t(count)) + 1);
        if (count == 0 || choice >= 8 || (choice < 2 && count < 20)) {
            std::printf("begin insert 0 %lld\n", k);
            std::fflush(stdout);
            table.Insert();
            write(table, k);
            table.Post();
            std::printf("ack %lld\n", table.FieldByName(QStringLiteral("id"))->AsInteger());
        } else if (choice < 2) {
            const long long id = table.FieldByName(QStringLiteral("id"))->AsInteger();
            std::printf("begin delete %lld 0\n", id);
            std::fflush(stdout);
            table.Delete();
            std::printf("ack %lld\n", id);
        } else {
            const long long id = table.FieldByName(QStringLiteral("id"))->AsInteger();
            std::printf("begin update %lld %lld\n", id, k);
            std::fflush(stdout);
            table.Edit();
            write(table, k);
            table.Post();
            std::printf("ack %lld\n", id);
        }
        std::fflush(stdout);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    if (argc == 5 && QLatin1String(argv[1]) == QLatin1String("torture"))
        return torture(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), unsigned(std::atoi(argv[4])));
    return commands();
}
