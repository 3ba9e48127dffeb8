// TLabel: alignment and automatic sizing on a QLabel.
#include "TLabel.h"

TLabel::TLabel(QWidget *parent)
    : QLabel(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void TLabel::SetAlignment(TAlignment alignment)
{
    // The alignment is kept beside QLabel's own flags so that the property reads back as it was
    // set. The text stays at the top in each case.
    m_alignment = alignment;
    const Qt::Alignment horizontal = alignment == taRightJustify ? Qt::AlignRight
                                     : alignment == taCenter     ? Qt::AlignHCenter
                                                                 : Qt::AlignLeft;
    setAlignment(horizontal | Qt::AlignTop);
}

void TLabel::SetAutoSize(bool autoSize)
{
    m_autoSize = autoSize;
    // Fits the box to the caption at this moment; switching off keeps the present size.
    if (autoSize)
        adjustSize();
}
