// The password dialog in front of a server that wants a password: what is typed is never shown,
// a wrong password asks again, the right one opens the table and serves later opens, "Abbrechen"
// fails the open with an engine error, and the list buttons add and forget passwords.
#include "Databases.h"
#include "DBErrors.h"
#include "PlatformTestMain.h"
#include "ServerFixture.h"
#include "TApplication.h"
#include "TPasswordDialog.h"
#include "TTable.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// One step at a shown dialog: the password to type (none: type nothing) and the button to press.
struct Step
{
    QString typed;
    QString button;
};

// Plays the steps at the dialogs as they come up, and notes what each looked like.
class DialogPlayer
{
public:
    explicit DialogPlayer(QList<Step> steps) : m_steps(std::move(steps)) { schedule(); }

    int shown = 0;
    QStringList captions;
    QString refusals; // at each step, '+' where the dialog said that the server refused a password
    QStringList requests; // what each dialog said it asks for
    bool textShown = false;

private:
    void schedule()
    {
        QTimer::singleShot(20, [this] { play(); });
    }
    void play()
    {
        auto *dialog = qobject_cast<TPasswordDialog *>(QApplication::activeModalWidget());
        if (!dialog) {
            if (!m_steps.isEmpty())
                schedule();
            return;
        }
        ++shown;
        captions << dialog->windowTitle();
        requests << dialog->findChild<QLabel *>(QStringLiteral("Request"))->text();
        auto *refusal = dialog->findChild<QLabel *>(QStringLiteral("Refusal"));
        refusals += refusal && refusal->text() == QStringLiteral("Der Datenbankserver hat das Paßwort nicht angenommen. "
                                                                 "Bitte geben Sie es noch einmal ein.")
                        ? QLatin1Char('+')
                        : QLatin1Char('-');
        const Step step = m_steps.takeFirst();
        auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("Password"));
        if (!step.typed.isEmpty())
            QTest::keyClicks(edit, step.typed);
        textShown = textShown || edit->echoMode() != QLineEdit::Password
                    || edit->displayText().contains(step.typed.isEmpty() ? QStringLiteral("\x01") : step.typed);
        for (QLabel *label : dialog->findChildren<QLabel *>())
            textShown = textShown || (!step.typed.isEmpty() && label->text().contains(step.typed));
        dialog->findChild<QPushButton *>(step.button)->click();
        if (!m_steps.isEmpty())
            schedule();
    }

    QList<Step> m_steps;
};

QString openFailure(TTable &table)
{
    try {
        table.Open();
    } catch (const EDBEngineError &error) {
        return error.Message();
    }
    return QString();
}

} // namespace

class tst_PasswordDialog : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        qputenv("PGPASSFILE", "/nonexistent");
        RemoveAllPasswords();
    }

    void askingTheServersPassword_data()
    {
        QTest::addColumn<QList<Step>>("steps");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QString>("refusals");
        QTest::newRow("right password") << QList<Step>{{"geheim", "OKButton"}} << true << "-";
        QTest::newRow("wrong, then right") << QList<Step>{{"falsch", "OKButton"}, {"geheim", "OKButton"}} << true << "-+";
        QTest::newRow("wrong twice, then cancel")
            << QList<Step>{{"falsch", "OKButton"}, {"auch falsch", "OKButton"}, {{}, "CancelButton"}} << false << "-++";
        QTest::newRow("cancel") << QList<Step>{{"geheim", "CancelButton"}} << false << "-";
        QTest::newRow("added, then OK") << QList<Step>{{"falsch", "AddButton"}, {"geheim", "AddButton"}, {{}, "OKButton"}}
                                        << true << "---";
        QTest::newRow("added and removed") << QList<Step>{{"geheim", "AddButton"}, {"geheim", "RemoveButton"},
                                                          {{}, "OKButton"}, {{}, "CancelButton"}}
                                           << false << "----";
        QTest::newRow("all removed") << QList<Step>{{"geheim", "AddButton"}, {{}, "RemoveAllButton"}, {{}, "OKButton"},
                                                    {"geheim", "OKButton"}}
                                     << true << "----";
    }
    void askingTheServersPassword()
    {
        QFETCH(QList<Step>, steps);
        QFETCH(bool, opens);
        QFETCH(QString, refusals);
        TApplication application;
        ServerFixture server;
        static int rows = 0;
        const QString user = QStringLiteral("dialog%1_%2").arg(++rows).arg(QCoreApplication::applicationPid());
        server.exec(QStringLiteral("DROP ROLE IF EXISTS %1; CREATE ROLE %1 LOGIN PASSWORD 'geheim' IN ROLE mit_kennwort;"
                                   "GRANT USAGE ON SCHEMA %2 TO %1;"
                                   "CREATE TABLE namen (nr integer PRIMARY KEY, name text); INSERT INTO namen VALUES (1, 'Anna');"
                                   "GRANT SELECT ON namen TO %1")
                        .arg(user, server.schema()));
        server.writeMap({}, ServerFixture::connectionString() + QStringLiteral(" user=") + user);

        // Buttons that only edit the list leave the dialog open: the player goes on at the same one.
        DialogPlayer player(steps);
        TTable table;
        table.SetDatabaseName(server.directory());
        table.SetTableName(QStringLiteral("namen.db"));
        const QString failure = openFailure(table);
        QVERIFY(!player.textShown);
        QVERIFY(player.captions.contains(QStringLiteral("Paßwort eingeben")));
        // An empty dialog again after a wrong password says why; each names what it asks for.
        QCOMPARE(player.refusals, refusals);
        const QString socket = QRegularExpression(QStringLiteral("host=(\\S+)")).match(ServerFixture::connectionString()).captured(1);
        const QString asked = QStringLiteral("Der Datenbankserver dieses Rechners (Socket in %1, Port 5432) verlangt ein Paßwort "
                                             "für den Benutzer '%2' (Datenbank 'datbrowser', Verzeichnis '%3').")
                                  .arg(socket, user, server.directory());
        QCOMPARE(player.requests, QStringList(QList<QString>(player.shown, asked)));
        if (!opens) {
            QCOMPARE(failure, QStringLiteral("Ohne Paßwort kann die Datenbank im Verzeichnis '%1' nicht geöffnet werden")
                                  .arg(server.directory()));
            return;
        }
        QCOMPARE(failure, QString());
        QCOMPARE(table.FieldByName(QStringLiteral("name"))->AsString(), QStringLiteral("Anna"));
    }

    // The caption and buttons are the original's; the lines above them say what is asked for and
    // what the list buttons do.
    void texts()
    {
        TPasswordRequest request;
        request.Directory = QStringLiteral("c:\\daten");
        request.Host = QStringLiteral("db.example.org");
        request.Port = QStringLiteral("5433");
        request.Database = QStringLiteral("personal");
        request.User = QStringLiteral("kasse");
        TPasswordDialog dialog(request);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Paßwort eingeben"));
        QStringList buttons;
        for (const char *name : {"AddButton", "RemoveButton", "RemoveAllButton", "OKButton", "CancelButton"})
            buttons << dialog.findChild<QPushButton *>(QLatin1String(name))->text();
        QCOMPARE(buttons, (QStringList{"&Hinzufügen", "&Entfernen", "&Alle entfernen", "&OK", "Abbrechen"}));
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("Request"))->text(),
                 QStringLiteral("Der Datenbankserver auf db.example.org (Port 5433) verlangt ein Paßwort für den Benutzer "
                                "'kasse' (Datenbank 'personal', Verzeichnis 'c:\\daten')."));
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("ListHelp"))->text(),
                 QStringLiteral("Die Paßwörter dieser Sitzung werden bei jedem Server versucht, der eines verlangt: "
                                "Hinzufügen nimmt das eingegebene auf, Entfernen nimmt es wieder heraus, Alle entfernen "
                                "vergisst alle. Gespeichert wird keines."));
        QVERIFY(!dialog.findChild<QLabel *>(QStringLiteral("Refusal")));
    }
};

PLATFORM_TEST_MAIN(tst_PasswordDialog)
#include "tst_passworddialog.moc"
