// The push button. Enter and Return press it while it holds the focus, as on the original
// platform, where a focused button is the window's default button.
#pragma once

#include <QPushButton>

class TButton : public QPushButton
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ text WRITE setText)

public:
    explicit TButton(QWidget *parent);

signals:
    void OnClick();

protected:
    void keyPressEvent(QKeyEvent *event) override;
};
