// Controls aligned to their parent's edges, as the original platform lays them out: in creation
// order, each top- or bottom-aligned control takes a strip of the space left, and a client-aligned
// one the rest. Containers offer the area their aligned controls share.
#pragma once

#include <QObject>
#include <QRect>

class QWidget;

namespace Layout {
Q_NAMESPACE

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
Q_ENUM_NS(TAlign)

} // namespace Layout

// A control that holds other controls: where they go, and the area aligned ones share.
class TContainer
{
public:
    virtual ~TContainer() = default;
    virtual QWidget *ClientWidget() = 0;
    virtual QRect AlignRect() const = 0;
};

// Records a control's alignment and keeps its parent's aligned controls in place from now on.
void setAlignment(QWidget *control, Layout::TAlign align);
Layout::TAlign alignmentOf(const QWidget *control);
void alignControls(QWidget *parent);
