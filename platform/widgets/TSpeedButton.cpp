// TSpeedButton: the picture split into its glyphs as the icon's normal and disabled modes.
#include "TSpeedButton.h"

#include "FormLoader.h"
#include "WindowKeys.h"

#include <QIcon>
#include <QPixmap>

// Cuts one picture into the icon's states and lets window keys press the button. Changing the path
// or the glyph count cuts the picture anew, while SetKeys() replaces the key handler as a whole.
TSpeedButton::TSpeedButton(QWidget *parent)
    : QToolButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setIconSize(QSize(16, 16));
    connect(this, &QToolButton::clicked, this, &TSpeedButton::OnClick);
}

void TSpeedButton::SetGlyph(const QString &path)
{
    m_glyph = path;
    applyGlyph();
}

void TSpeedButton::SetNumGlyphs(int count)
{
    // At least 1, since applyGlyph() divides by it.
    m_numGlyphs = std::max(1, count);
    applyGlyph();
}

void TSpeedButton::SetKeys(const QStringList &keys)
{
    QList<QKeySequence> sequences;
    for (const QString &key : keys) {
        const QKeySequence sequence(key, QKeySequence::PortableText);
        // One key press per entry: "Ctrl+K, Ctrl+C" counts two and is refused. Throwing here
        // leaves the former keys working, as nothing has been replaced yet.
        if (sequence.count() != 1 || sequence[0].key() == Qt::Key_unknown)
            throw ESettingsError(QStringLiteral("'%1' ist keine Taste (bei '%2')").arg(key, objectName()));
        sequences << sequence;
    }
    m_keys = keys;
    delete m_windowKeys;
    m_windowKeys = new WindowKeys(this, sequences, [this](const QKeySequence &) {
        if (isEnabled())
            click();
    });
}

void TSpeedButton::applyGlyph()
{
    if (m_glyph.isEmpty()) {
        setIcon(QIcon());
        return;
    }
    const QPixmap picture(m_glyph);
    if (picture.isNull())
        throw ESettingsError(QStringLiteral("Das Bild '%1' fehlt").arg(m_glyph));
    // A picture 32 pixels wide with two glyphs gives 16: columns 0 to 15 are normal, 16 to 31
    // disabled.
    const int width = picture.width() / m_numGlyphs;
    QIcon icon;
    icon.addPixmap(picture.copy(0, 0, width, picture.height()), QIcon::Normal);
    if (m_numGlyphs > 1)
        icon.addPixmap(picture.copy(width, 0, width, picture.height()), QIcon::Disabled);
    setIconSize(QSize(width, picture.height()));
    setIcon(icon);
}
