// Alignment: an event filter on each parent that re-aligns its controls when it is resized.
#include "Alignment.h"

#include <QEvent>
#include <QWidget>

namespace {

// Keeps child controls docked to the edges of their parent. setAlignment stores the choice as a
// dynamic property on the control and gives the parent a single Aligner, whose filter calls
// alignControls at each resize or show. alignControls reads the property back through alignmentOf
// and hands out strips of a shrinking rectangle, child by child.
const char *const AlignProperty = "_align";
const char *const AlignerName = "_aligner";

class Aligner : public QObject
{
public:
    explicit Aligner(QWidget *parent) : QObject(parent)
    {
        setObjectName(QLatin1String(AlignerName));
        parent->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show)
            alignControls(static_cast<QWidget *>(watched));
        // False passes the event on, so the parent still handles it itself.
        return false;
    }
};

} // namespace

Layout::TAlign alignmentOf(const QWidget *control)
{
    // A control without the property yields an invalid variant, hence 0, which is alNone.
    return Layout::TAlign(control->property(AlignProperty).toInt());
}

void setAlignment(QWidget *control, Layout::TAlign align)
{
    control->setProperty(AlignProperty, int(align));
    QWidget *parent = control->parentWidget();
    if (!parent)
        return;
    // Found by name: the aligner is not a meta-object class of its own.
    if (!parent->findChild<QObject *>(QLatin1String(AlignerName), Qt::FindDirectChildrenOnly))
        new Aligner(parent);
    alignControls(parent);
}

void alignControls(QWidget *parent)
{
    auto *container = dynamic_cast<TContainer *>(parent);
    QRect area = container ? container->AlignRect() : parent->rect();
    for (QObject *child : parent->children()) {
        auto *control = qobject_cast<QWidget *>(child);
        if (!control || control->isWindow())
            continue;
        switch (alignmentOf(control)) {
        case Layout::alTop:
            control->setGeometry(area.left(), area.top(), area.width(), control->height());
            area.setTop(area.top() + control->height());
            break;
        case Layout::alBottom:
            // QRect::bottom() is the last row inside, hence the + 1: in rows 0 to 99 a control 20
            // high starts at 80, and the area then ends at 79.
            control->setGeometry(area.left(), area.bottom() + 1 - control->height(), area.width(), control->height());
            area.setBottom(area.bottom() - control->height());
            break;
        case Layout::alLeft:
            control->setGeometry(area.left(), area.top(), control->width(), area.height());
            area.setLeft(area.left() + control->width());
            break;
        case Layout::alRight:
            control->setGeometry(area.right() + 1 - control->width(), area.top(), control->width(), area.height());
            area.setRight(area.right() - control->width());
            break;
        case Layout::alClient:
            // This takes what earlier siblings left and does not shrink the area, so edge-aligned
            // controls must come before it.
            control->setGeometry(area);
            break;
        case Layout::alNone:
            break;
        }
    }
}
