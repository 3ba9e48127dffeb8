// The password dialog: where a database asks for a password that the session does not have yet,
// the person types it here. "&Hinzufügen" adds the typed password to the session's passwords,
// "&Entfernen" takes it out again, "&Alle entfernen" forgets every one; "&OK" adds what is typed
// and tries the open again, "Abbrechen" lets the open fail. The typed text is never shown.
#pragma once

#include <QDialog>

class QLineEdit;

class TPasswordDialog : public QDialog
{
    Q_OBJECT

public:
    // refused: the server refused the password given before, and the dialog says so.
    explicit TPasswordDialog(const QString &directory, bool refused = false, QWidget *parent = nullptr);
    ~TPasswordDialog() override;

    // Shows the dialog for the database in directory; false where the person cancelled.
    static bool Ask(const QString &directory, bool refused);

private:
    void addTyped();

    QLineEdit *m_password;
};
