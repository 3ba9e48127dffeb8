// TPasswordDialog: the session's passwords, typed by the person.
#include "TPasswordDialog.h"

#include "Databases.h"
#include "TApplication.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The server as a person knows it: a host by its name, a server of this machine by its socket.
QString serverName(const TPasswordRequest &request)
{
    const QString port = request.Port.isEmpty() ? QString() : QStringLiteral("Port ") + request.Port;
    // An empty host, a path or a name starting with '@' means a socket on this machine. Otherwise
    // host "db1" with port "5432" reads "Der Datenbankserver auf db1 (Port 5432)".
    const bool local =
        request.Host.isEmpty() || request.Host.startsWith(QLatin1Char('/')) || request.Host.startsWith(QLatin1Char('@'));
    if (!local)
        return QStringLiteral("Der Datenbankserver auf ") + request.Host
               + (port.isEmpty() ? QString() : QStringLiteral(" (") + port + QLatin1Char(')'));
    // An empty host with port "5432" gives "Socket in dem Standardverzeichnis, Port 5432" between
    // the brackets.
    QString where = QStringLiteral("Socket in ") + (request.Host.isEmpty() ? QStringLiteral("dem Standardverzeichnis") : request.Host);
    if (!port.isEmpty())
        where += QStringLiteral(", ") + port;
    return QStringLiteral("Der Datenbankserver dieses Rechners (") + where + QLatin1Char(')');
}

} // namespace

TPasswordDialog::TPasswordDialog(const TPasswordRequest &request, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Paßwort eingeben"));
    setObjectName(QStringLiteral("PasswordDialog"));
    auto *layout = new QVBoxLayout(this);
    // The four values go in with a single arg() call, so a "%1" inside a user or database name is
    // not taken for a placeholder.
    auto *what = new QLabel(QStringLiteral("%1 verlangt ein Paßwort für den Benutzer '%2' (Datenbank '%3', Verzeichnis '%4').")
                                .arg(serverName(request), request.User, request.Database, request.Directory),
                            this);
    what->setObjectName(QStringLiteral("Request"));
    what->setWordWrap(true);
    setMinimumWidth(440);
    layout->addWidget(what);
    // The refusal line exists only on a repeated request, so a first request shows no error.
    if (request.Refused) {
        auto *refusal = new QLabel(
            QStringLiteral("Der Datenbankserver hat das Paßwort nicht angenommen. Bitte geben Sie es noch einmal ein."), this);
        refusal->setObjectName(QStringLiteral("Refusal"));
        refusal->setWordWrap(true);
        QPalette palette = refusal->palette();
        palette.setColor(QPalette::WindowText, Qt::darkRed);
        refusal->setPalette(palette);
        layout->addWidget(refusal);
    }

    auto *row = new QHBoxLayout;
    auto *label = new QLabel(QStringLiteral("&Paßwort:"), this);
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("Password"));
    m_password->setEchoMode(QLineEdit::Password);
    // The buddy makes the label's Alt+P move the focus to the field.
    label->setBuddy(m_password);
    row->addWidget(label);
    row->addWidget(m_password, 1);
    layout->addLayout(row);

    auto *buttons = new QGridLayout;
    // Creates a button at row r, column c of the grid. Row 1 starts at column 1, so OK and
    // Abbrechen stand below Entfernen and Alle entfernen.
    auto button = [this, buttons](const QString &text, const char *name, int r, int c) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        // Push buttons in a dialog are auto-default unless told otherwise, and one with the focus
        // would then take the Enter key. Switched off here, Enter stays with OK, the default
        // button.
        b->setAutoDefault(false);
        buttons->addWidget(b, r, c);
        return b;
    };
    QPushButton *add = button(QStringLiteral("&Hinzufügen"), "AddButton", 0, 0);
    QPushButton *remove = button(QStringLiteral("&Entfernen"), "RemoveButton", 0, 1);
    QPushButton *removeAll = button(QStringLiteral("&Alle entfernen"), "RemoveAllButton", 0, 2);
    QPushButton *ok = button(QStringLiteral("&OK"), "OKButton", 1, 1);
    QPushButton *cancel = button(QStringLiteral("Abbrechen"), "CancelButton", 1, 2);
    ok->setDefault(true);
    layout->addLayout(buttons);
    auto *list = new QLabel(QStringLiteral("Die Paßwörter dieser Sitzung werden bei jedem Server versucht, der eines "
                                           "verlangt: Hinzufügen nimmt das eingegebene auf, Entfernen nimmt es wieder "
                                           "heraus, Alle entfernen vergisst alle. Gespeichert wird keines."),
                            this);
    list->setObjectName(QStringLiteral("ListHelp"));
    list->setWordWrap(true);
    layout->addWidget(list);

    connect(add, &QPushButton::clicked, this, [this] {
        addTyped();
        m_password->setFocus();
    });
    // The dialog lists no passwords, so the one to remove has to be typed again; the field's text
    // is what names it.
    connect(remove, &QPushButton::clicked, this, [this] {
        RemovePassword(m_password->text());
        m_password->clear();
        m_password->setFocus();
    });
    connect(removeAll, &QPushButton::clicked, this, [this] {
        RemoveAllPasswords();
        m_password->clear();
        m_password->setFocus();
    });
    connect(ok, &QPushButton::clicked, this, [this] {
        // Text still in the field is added before the dialog closes, so a single password needs no
        // click on Hinzufügen first.
        addTyped();
        accept();
    });
    // Cancelling leaves the field's text unadded, but does not take back passwords already added
    // or removed while the dialog was open.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_password->setFocus();
}

TPasswordDialog::~TPasswordDialog()
{
    // The field is a child widget and is still alive here, since the base class deletes the
    // children after this body has run.
    m_password->clear();
}

void TPasswordDialog::addTyped()
{
    // An empty field adds nothing, so OK after Hinzufügen, which has cleared the field, does not
    // add an empty password.
    if (!m_password->text().isEmpty())
        AddPassword(m_password->text());
    m_password->clear();
}

bool TPasswordDialog::Ask(const TPasswordRequest &request)
{
    TPasswordDialog dialog(request, nullptr);
    // Any result other than Accepted counts as cancelled, including Escape, which rejects a
    // QDialog.
    return ExecReachable(dialog) == QDialog::Accepted;
}
