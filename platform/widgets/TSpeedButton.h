// The speed button: a small button that never takes the focus, showing one of two glyphs of its
// picture (a resource image holding them side by side): the normal one, or the greyed one while
// it is disabled. Since it takes no focus, keys of its window may press it ("Keys": "Ctrl+Return",
// "F5"), from any control there and before the control's own use of them.
#pragma once

#include <QToolButton>

class TSpeedButton : public QToolButton
{
    Q_OBJECT
    Q_PROPERTY(QString Glyph READ Glyph WRITE SetGlyph)
    Q_PROPERTY(int NumGlyphs READ NumGlyphs WRITE SetNumGlyphs)
    Q_PROPERTY(bool Flat READ autoRaise WRITE setAutoRaise)
    Q_PROPERTY(QStringList Keys READ Keys WRITE SetKeys)

public:
    explicit TSpeedButton(QWidget *parent);

    // The picture's resource path, ":/glyphs/exit.xpm".
    QString Glyph() const { return m_glyph; }
    void SetGlyph(const QString &path);
    int NumGlyphs() const { return m_numGlyphs; }
    void SetNumGlyphs(int count);
    // Key sequences in Qt's portable text form.
    QStringList Keys() const { return m_keys; }
    void SetKeys(const QStringList &keys);

signals:
    void OnClick();

private:
    void applyGlyph();

    QString m_glyph;
    int m_numGlyphs = 2;
    QStringList m_keys;
    QObject *m_windowKeys = nullptr;
};
