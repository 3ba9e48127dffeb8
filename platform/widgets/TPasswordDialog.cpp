// TPasswordDialog: the session's passwords, typed by the person.
#include "TPasswordDialog.h"

#include "Databases.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TPasswordDialog::TPasswordDialog(const QString &directory, bool refused, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Paßwort eingeben"));
    setObjectName(QStringLiteral("PasswordDialog"));
    auto *layout = new QVBoxLayout(this);
    auto *what = new QLabel(QStringLiteral("Die Datenbank im Verzeichnis '%1' verlangt ein Paßwort.").arg(directory), this);
    what->setWordWrap(true);
    setMinimumWidth(440);
    layout->addWidget(what);
    if (refused) {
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
    label->setBuddy(m_password);
    row->addWidget(label);
    row->addWidget(m_password, 1);
    layout->addLayout(row);

    auto *buttons = new QGridLayout;
    auto button = [this, buttons](const QString &text, const char *name, int r, int c) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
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

    connect(add, &QPushButton::clicked, this, [this] {
        addTyped();
        m_password->setFocus();
    });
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
        addTyped();
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_password->setFocus();
}

TPasswordDialog::~TPasswordDialog()
{
    m_password->clear();
}

void TPasswordDialog::addTyped()
{
    if (!m_password->text().isEmpty())
        AddPassword(m_password->text());
    m_password->clear();
}

bool TPasswordDialog::Ask(const QString &directory, bool refused)
{
    TPasswordDialog dialog(directory, refused, QApplication::activeWindow());
    return dialog.exec() == QDialog::Accepted;
}
