// The password dialog: where a database asks for a password that the session does not have yet,
// the person types it here. "&Hinzufügen" adds the typed password to the session's passwords,
// "&Entfernen" takes it out again, "&Alle entfernen" forgets every one; "&OK" adds what is typed
// and tries the open again, "Abbrechen" lets the open fail. The typed text is never shown.
#pragma once

#include "Databases.h"

#include <QDialog>

class QLineEdit;

class TPasswordDialog : public QDialog
{
    Q_OBJECT

public:
    // Names the server, the user and the database asked for, and says so where the server refused
    // the password given before.
    explicit TPasswordDialog(const TPasswordRequest &request, QWidget *parent = nullptr);
    ~TPasswordDialog() override;

    // Shows the dialog; false where the person cancelled.
    static bool Ask(const TPasswordRequest &request);

private:
    void addTyped();

    QLineEdit *m_password;
};
