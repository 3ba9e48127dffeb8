// tablepeer: another program on the same table files, for the reliability tests.
//   tablepeer                      reads TableDriver commands from standard input, one a line,
//                                  and answers each on standard output
//   tablepeer torture DIR TABLE SEED
//                                  inserts, updates and deletes records of the torture table
//                                  (id INTEGER PRIMARY KEY, a, b, n) for ever, printing
//                                  "begin OP ID K" before and "ack" after each post
//   tablepeer increment DIR TABLE POSTS
//                                  adds one to n of the table's first record through the
//                                  editor's post until POSTS posts went through, re-reading the
//                                  record after a refusal; prints "ack" for each post and
//                                  "error MESSAGE" for each refusal
//   tablepeer increment DIR TABLE POSTS timed
//                                  the same, each line with the time after its first word
//                                  (milliseconds since the epoch): "ack T", "error T MESSAGE",
//                                  and stopping early where a file DIR/stop appears
#include "DBErrors.h"
#include "TTable.h"
#include "TableDriver.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QTextStream>
#include <QThread>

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

int increment(const QString &dir, const QString &tableName, int posts, bool timed)
{
    auto now = [timed] {
        return timed ? " " + QByteArray::number(QDateTime::currentMSecsSinceEpoch()) : QByteArray();
    };
    TTable table;
    table.SetDatabaseName(dir);
    table.SetTableName(tableName);
    const QString stop = dir + QStringLiteral("/stop");
    for (int acknowledged = 0; acknowledged < posts && !(timed && QFile::exists(stop));) {
        try {
            if (!table.Active())
                table.Open();
            table.Refresh();
            table.Edit();
            TField *n = table.FieldByName(QStringLiteral("n"));
            n->SetAsInteger(n->AsInteger() + 1);
            table.Post();
            ++acknowledged;
            std::printf("ack%s\n", now().constData());
        } catch (const EDatabaseError &error) {
            if (table.Active())
                table.Cancel();
            std::printf("error%s %s\n", now().constData(), error.Message().toUtf8().constData());
            // Another editor's post: at once again; anything else (the server away): a moment later.
            if (!error.Message().contains(QStringLiteral("anderen Programm oder Benutzer")))
                QThread::msleep(50);
        }
        std::fflush(stdout);
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    if ((argc == 5 || (argc == 6 && QLatin1String(argv[5]) == QLatin1String("timed")))
        && QLatin1String(argv[1]) == QLatin1String("increment"))
        return increment(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), std::atoi(argv[4]), argc == 6);
    if (argc == 5 && QLatin1String(argv[1]) == QLatin1String("torture"))
        return torture(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), unsigned(std::atoi(argv[4])));
    return commands();
}
