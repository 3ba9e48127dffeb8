// The speed button: a small button that never takes the focus, showing one of two glyphs of its
// picture (a resource image holding them side by side): the normal one, or the greyed one while
// it is disabled.
#pragma once

#include <QToolButton>

class TSpeedButton : public QToolButton
{
    Q_OBJECT
    Q_PROPERTY(QString Glyph READ Glyph WRITE SetGlyph)
    Q_PROPERTY(int NumGlyphs READ NumGlyphs WRITE SetNumGlyphs)
    Q_PROPERTY(bool Flat READ autoRaise WRITE setAutoRaise)

public:
    explicit TSpeedButton(QWidget *parent);

    // The picture's resource path, ":/glyphs/exit.xpm".
    QString Glyph() const { return m_glyph; }
    void SetGlyph(const QString &path);
    int NumGlyphs() const { return m_numGlyphs; }
    void SetNumGlyphs(int count);

signals:
    void OnClick();

private:
    void applyGlyph();

    QString m_glyph;
    int m_numGlyphs = 2;
};
