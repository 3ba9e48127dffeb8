// The window class that every program window derives from. A window is data: its stored settings
// (a JSON file beside its unit, built in as a resource) give its components, properties and event
// handlers; the class itself declares only its handlers and the components it calls by name.
#pragma once

#include <QPointer>
#include <QWidget>

class TApplication;

class TForm : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(int Left READ Left WRITE SetLeft)
    Q_PROPERTY(int Top READ Top WRITE SetTop)
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
    Q_PROPERTY(int Height READ Height WRITE SetHeight)
    Q_PROPERTY(int ClientWidth READ ClientWidth WRITE SetClientWidth)
    Q_PROPERTY(int ClientHeight READ ClientHeight WRITE SetClientHeight)
    Q_PROPERTY(QWidget *ActiveControl READ ActiveControl WRITE SetActiveControl)
    Q_PROPERTY(TPosition Position READ Position WRITE SetPosition)

public:
    // poScreenCenter: centred on the screen when first shown (never above or left of it).
    enum TPosition { poDesigned, poScreenCenter };
    Q_ENUM(TPosition)

    // The outer frame of the original platform: a 4-pixel border and a 23-pixel top with the
    // caption, whatever the window system draws.
    static constexpr int FrameWidth = 8;
    static constexpr int FrameHeight = 27;

    // unitName names the stored settings, ":/forms/<unitName>.json".
    explicit TForm(const QString &unitName);

    QString SettingsPath() const;

    QString Caption() const { return windowTitle(); }
    void SetCaption(const QString &caption) { setWindowTitle(caption); }
    int Left() const { return pos().x(); }
    void SetLeft(int left) { move(left, pos().y()); }
    int Top() const { return pos().y(); }
    void SetTop(int top) { move(pos().x(), top); }
    int Width() const { return width() + FrameWidth; }
    void SetWidth(int width) { resize(width - FrameWidth, height()); }
    int Height() const { return height() + FrameHeight; }
    void SetHeight(int height) { resize(width(), height - FrameHeight); }
    int ClientWidth() const { return width(); }
    void SetClientWidth(int width) { resize(width, height()); }
    int ClientHeight() const { return height(); }
    void SetClientHeight(int height) { resize(width(), height); }
    QWidget *ActiveControl() const { return m_activeControl; }
    // The control that takes the focus when the window is first shown without an ActiveControl:
    // the first of the tab order.
    void SetFirstTabStop(QWidget *control) { m_firstTabStop = control; }
    void SetActiveControl(QWidget *control);
    TPosition Position() const { return m_position; }
    void SetPosition(TPosition position) { m_position = position; }

    // Makes the window visible, brings it to the front and activates it.
    void Show();
    // Closes the window: hides it, and ends the program where it is the main window.
    void Close() { close(); }

signals:
    void OnCreate();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    friend class TApplication;
    // Builds the window from its settings, then runs its creation handler.
    void createFromSettings();

    QString m_unitName;
    QPointer<QWidget> m_activeControl;
    QPointer<QWidget> m_firstTabStop;
    TPosition m_position = poDesigned;
    bool m_shown = false;
};
