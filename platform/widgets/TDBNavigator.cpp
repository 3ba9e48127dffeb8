// TDBNavigator: the buttons, their pictures, enabling and actions.
#include "TDBNavigator.h"

#include "TApplication.h"
#include "WindowKeys.h"

#include <QMetaEnum>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace {

// One button's picture on a 16x16 grid, in the given colours.
void drawPicture(QPainter &painter, TDBNavigator::TNavigateBtn button, const QColor &ink, const QColor &post,
                 const QColor &cancel)
{
    // Shapes are filled without an outline, so the rectangles and triangles keep their exact grid
    // size. The cases that draw strokes (post, cancel, refresh) set a pen of their own.
    painter.setPen(Qt::NoPen);
    painter.setBrush(ink);
    auto triangle = [&painter](QPointF a, QPointF b, QPointF c) { painter.drawPolygon(QPolygonF({a, b, c})); };
    switch (button) {
    case TDBNavigator::nbFirst:
        painter.drawRect(4, 4, 2, 8);
        triangle({11, 3}, {11, 13}, {6, 8});
        break;
    case TDBNavigator::nbPrior:
        triangle({10, 3}, {10, 13}, {5, 8});
        break;
    case TDBNavigator::nbNext:
        triangle({6, 3}, {6, 13}, {11, 8});
        break;
    case TDBNavigator::nbLast:
        triangle({5, 3}, {5, 13}, {10, 8});
        painter.drawRect(10, 4, 2, 8);
        break;
    case TDBNavigator::nbInsert:
        painter.drawRect(7, 3, 2, 10);
        painter.drawRect(3, 7, 10, 2);
        break;
    case TDBNavigator::nbDelete:
        painter.drawRect(3, 7, 10, 2);
        break;
    case TDBNavigator::nbEdit:
        triangle({3, 11}, {13, 11}, {8, 5});
        break;
    case TDBNavigator::nbPost:
        painter.setPen(QPen(post, 2));
        painter.drawPolyline(QPolygonF({{3, 8}, {6, 11}, {13, 4}}));
        break;
    case TDBNavigator::nbCancel:
        painter.setPen(QPen(cancel, 2));
        painter.drawLine(4, 4, 12, 12);
        painter.drawLine(12, 4, 4, 12);
        break;
    case TDBNavigator::nbRefresh:
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(QPen(ink, 1.6));
        painter.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock. The
        // arc starts at 60 degrees and sweeps 280, ending at 340. The gap of 80 degrees is left at
        // the right, and the triangle below puts an arrowhead on the end at 60.
        painter.drawArc(QRectF(3.5, 3.5, 9, 9), 60 * 16, 280 * 16);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ink);
        triangle({9, 1}, {13, 4}, {9, 6.5});
        break;
    }
}

// The normal picture, and the greyed one with a white shadow shown while the button is disabled.
QIcon pictures(TDBNavigator::TNavigateBtn button)
{
    // A new pixmap's content is undefined, so it is made transparent before anything is drawn. The
    // inner block ends the painter before the pixmap goes into the icon.
    QPixmap normal(16, 16);
    normal.fill(Qt::transparent);
    {
        QPainter painter(&normal);
        drawPicture(painter, button, Qt::black, QColor(0, 128, 0), QColor(128, 0, 0));
    }
    QPixmap greyed(16, 16);
    greyed.fill(Qt::transparent);
    {
        QPainter painter(&greyed);
        // The white copy is drawn first, one pixel right and down. The grey copy then covers it at
        // the normal place, which leaves white only along the lower right edges.
        painter.translate(1, 1);
        drawPicture(painter, button, Qt::white, Qt::white, Qt::white);
        painter.resetTransform();
        const QColor grey(128, 128, 128);
        drawPicture(painter, button, grey, grey, grey);
    }
    QIcon icon;
    icon.addPixmap(normal, QIcon::Normal);
    icon.addPixmap(greyed, QIcon::Disabled);
    return icon;
}

// The keys of the navigator's window, one for each button they press.
const QKeyCombination NavigatorKeys[] = {
    Qt::ControlModifier | Qt::Key_Home,   Qt::ControlModifier | Qt::Key_PageUp, Qt::ControlModifier | Qt::Key_PageDown,
    Qt::ControlModifier | Qt::Key_End,    Qt::ControlModifier | Qt::Key_Insert, Qt::ControlModifier | Qt::Key_Delete,
    Qt::ControlModifier | Qt::Key_Return, Qt::ControlModifier | Qt::Key_Enter,
};

// The selectors name QToolButton, so the sheet is set once on the bar and reaches the buttons as
// its children.
const char *const FlatStyle = "QToolButton { border: 1px solid palette(dark); background: palette(button); }"
                              "QToolButton:pressed { background: palette(mid); }";

} // namespace

TDBNavigator::TDBNavigator(QWidget *parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    const QMetaEnum names = QMetaEnum::fromType<TNavigateBtn>();
    // The loop index serves as the TNavigateBtn value, as the place in m_buttons and as the key of
    // the object name. The enumerators must therefore run from 0 to ButtonCount - 1 without gaps.
    for (int i = 0; i < ButtonCount; ++i) {
        auto *button = new QToolButton(this);
        button->setObjectName(QLatin1String(names.valueToKey(i)));
        button->setFocusPolicy(Qt::NoFocus);
        button->setIcon(pictures(TNavigateBtn(i)));
        button->setIconSize(QSize(16, 16));
        // Held down, these two click again after 400 ms and then every 100 ms, about ten records a
        // second. The other buttons act once for each press.
        if (i == nbPrior || i == nbNext) {
            button->setAutoRepeat(true);
            button->setAutoRepeatDelay(400);
            button->setAutoRepeatInterval(100);
        }
        connect(button, &QToolButton::clicked, this, [this, i] { BtnClick(TNavigateBtn(i)); });
        m_buttons[std::size_t(i)] = button;
    }
    QList<QKeySequence> keys;
    for (const QKeyCombination key : NavigatorKeys)
        keys << QKeySequence(key);
    // The result of buttonForKey is used as an index without a check for -1, so every entry of
    // NavigatorKeys needs a case there. BtnClick does not look at the enabled state, so it is
    // tested here: a key does nothing while its button is grey.
    new WindowKeys(this, keys, [this](const QKeySequence &key) {
        const int button = buttonForKey(key[0]);
        if (m_buttons[std::size_t(button)]->isEnabled())
            BtnClick(TNavigateBtn(button));
    });
    updateButtons();
}

// The modifiers must be Ctrl exactly: Ctrl+Shift+Home gives -1. Qt has separate keys for Return
// and Enter, and both post.
int TDBNavigator::buttonForKey(const QKeyCombination &key)
{
    if (key.keyboardModifiers() != Qt::ControlModifier)
        return -1;
    switch (key.key()) {
    case Qt::Key_Home: return nbFirst;
    case Qt::Key_PageUp: return nbPrior;
    case Qt::Key_PageDown: return nbNext;
    case Qt::Key_End: return nbLast;
    case Qt::Key_Insert: return nbInsert;
    case Qt::Key_Delete: return nbDelete;
    case Qt::Key_Return:
    case Qt::Key_Enter: return nbPost;
    default: return -1;
    }
}

void TDBNavigator::SetDataSource(TDataSource *source)
{
    // The base class changes the source first, since updateButtons reads the data set through the
    // link.
    TDataLink::SetDataSource(source);
    updateButtons();
}

void TDBNavigator::SetCtl3D(bool ctl3D)
{
    m_ctl3D = ctl3D;
    setStyleSheet(ctl3D ? QString() : QString::fromLatin1(FlatStyle));
}

void TDBNavigator::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutButtons();
}

// A hidden bar gets its resize event only when shown.
void TDBNavigator::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    layoutButtons();
}

void TDBNavigator::layoutButtons()
{
    const int width = this->width() / ButtonCount;
    for (int i = 0; i < ButtonCount; ++i) {
        // The division drops a remainder, which the last button takes so that the bar is filled to
        // its right edge. At a width of 245 each button gets 24, and the last one 24 + 5 = 29.
        const int last = i == ButtonCount - 1 ? this->width() - width * ButtonCount : 0;
        m_buttons[std::size_t(i)]->setGeometry(i * width, 0, width + last, height());
    }
}

void TDBNavigator::updateButtons()
{
    // A closed or missing data set becomes null here, which makes every condition below false and
    // disables the whole bar.
    TDataSet *dataSet = Active() ? DataSet() : nullptr;
    const bool canModify = dataSet && dataSet->CanModify();
    const bool editing = dataSet && (dataSet->State() == dsEdit || dataSet->State() == dsInsert);
    // The entries stand in the order of TNavigateBtn, because the loop below matches them to the
    // buttons by index. canModify is true only with a data set, so the calls after it never go
    // through a null pointer. Insert stays enabled during an edit, while Edit gives way to Post
    // and Cancel. A record that is too large blocks Edit but not Delete.
    const std::array<bool, ButtonCount> enabled = {
        dataSet && !dataSet->Bof(),
        dataSet && !dataSet->Bof(),
        dataSet && !dataSet->Eof(),
        dataSet && !dataSet->Eof(),
        canModify,
        canModify && !dataSet->IsEmpty(),
        canModify && !editing && !dataSet->RecordTooLarge(),
        canModify && editing,
        canModify && editing,
        dataSet != nullptr,
    };
    for (int i = 0; i < ButtonCount; ++i)
        m_buttons[std::size_t(i)]->setEnabled(enabled[std::size_t(i)]);
}

void TDBNavigator::BtnClick(TNavigateBtn button)
{
    // This is public and can be called without a click, so it checks for an open data set itself.
    // Whether the action suits the data set's present state is not checked here.
    TDataSet *dataSet = Active() ? DataSet() : nullptr;
    if (!dataSet)
        return;
    guarded([&] {
        switch (button) {
        case nbFirst: dataSet->First(); break;
        case nbPrior: dataSet->Prior(); break;
        case nbNext: dataSet->Next(); break;
        case nbLast: dataSet->Last(); break;
        case nbInsert: dataSet->Insert(); break;
        case nbDelete:
            // The record is deleted only when the dialog returns 0; any other result leaves it
            // alone.
            if (Application->MessageDialog({QStringLiteral("Datensatz löschen?"), QStringLiteral("Bestätigen"),
                                            QMessageBox::Question, {QStringLiteral("OK"), QStringLiteral("Abbrechen")}})
                == 0)
                dataSet->Delete();
            break;
        case nbEdit: dataSet->Edit(); break;
        case nbPost: dataSet->Post(); break;
        case nbCancel: dataSet->Cancel(); break;
        case nbRefresh: dataSet->Refresh(); break;
        }
    });
}

bool TDBNavigator::Shown(bool active) const
{
    return SeenByThePerson(this, active);
}
