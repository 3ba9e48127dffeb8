// TDBGrid: the view of its data set's records, its columns' widths, following the data set, and
// copying.
#include "TDBGrid.h"

#include "DBErrors.h"
#include "FormLoader.h"
#include "TApplication.h"
#include "TDBGridModel.h"
#include "Waits.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>

TDBGrid::TDBGrid(QWidget *parent)
    : QTableView(parent)
    , m_model(new TDBGridModel(
          this, [this] { return Active() ? DataSet() : nullptr; }, [this] { return isVisible(); }))
{
    setModel(m_model);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    // One line a cell, cut where the cell ends: a wrapped text would show only up to its first
    // break.
    setWordWrap(false);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setUpRowHeader(verticalHeader());
    // Titles in one weight: Qt's view would draw them bold while a selected row is on screen, and
    // plain once it is scrolled away.
    horizontalHeader()->setHighlightSections(false);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                    | QAbstractItemView::AnyKeyPressed);
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) { rowPicked(current); });
    connect(m_model, &TDBGridModel::rowsCounted, this, [this] { fitWindow(); });
    connect(m_model, &TDBGridModel::columnsMade, this, [this] { sizeColumns(0); });
    // Rows read after the columns were sized (a result read as the view asks) that still come into
    // the first view.
    connect(m_model, &QAbstractItemModel::rowsInserted, this, [this] {
        const auto [first, last] = rowsInView();
        if (first == 0 && last >= m_sizedRows)
            sizeColumns(m_sizedRows);
    });
    // A drag held above or below the rows goes on selecting, a row at a time.
    m_dragScroll.setInterval(50);
    connect(&m_dragScroll, &QTimer::timeout, this, [this] { dragTo(m_dragAt); });
}

TDBGrid::~TDBGrid()
{
    TDataLink::SetDataSource(nullptr);
}

void TDBGrid::SetDataSource(TDataSource *source)
{
    TDataLink::SetDataSource(source);
}

QVariantMap TDBGrid::TitleFont() const
{
    const QFont font = horizontalHeader()->font();
    return {{QStringLiteral("Name"), font.family()}, {QStringLiteral("Height"), font.pixelSize()}};
}

void TDBGrid::SetTitleFont(const QVariantMap &settings)
{
    horizontalHeader()->setFont(FormLoader::font(horizontalHeader()->font(), settings, objectName()));
}

void TDBGrid::showEvent(QShowEvent *event)
{
    QTableView::showEvent(event);
    if (!m_model->uncounted())
        return;
    guarded([this] {
        m_model->count();
        followDataSet();
    });
    showReading();
}

// A grid whose window is closed reads nothing on: the result keeps the rows read so far, and the
// files are let go of at once. (A minimised window goes on reading.)
void TDBGrid::hideEvent(QHideEvent *event)
{
    QTableView::hideEvent(event);
    if (event->spontaneous() || !Active() || !DataSet()->Reading())
        return;
    m_toEndWhenRead = m_followWhenRead = false;
    guarded([this] { DataSet()->StopReading(); });
}

void TDBGrid::setUpRowHeader(QHeaderView *header)
{
    header->setDefaultSectionSize(fontMetrics().height() + 4);
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->setFixedWidth(12);
}

void TDBGrid::ActiveChanged()
{
    m_toEndWhenRead = false;
    m_current = m_anchor = -1;
    m_selection.clear();
    m_beforeAnchor.clear();
    m_model->changed();
    followDataSet();
    showReading();
}

void TDBGrid::DataSetChanged()
{
    m_model->changed();
    followDataSet();
}

void TDBGrid::RecordsRead()
{
    m_model->grow();
    showReading();
    TDataSet *dataSet = Active() ? DataSet() : nullptr;
    if (!dataSet || dataSet->Reading())
        return;
    guarded([&] {
        // Stopped before the end could be reached (a table's count), the move is dropped.
        if (m_toEndWhenRead && dataSet->CanReachLast())
            dataSet->Last();
        else if (m_followWhenRead)
            followDataSet();
    });
    m_toEndWhenRead = m_followWhenRead = false;
}

// Each column as wide as the widest of the rows first shown and its title, at most half the grid,
// so that a long text leaves room for the others; the user drags a border for more. A data set
// without rows yet: as wide as its fields' kinds and sizes show (a string's declared size, at most
// 40 characters, a number's digits, a date's text), until its first rows come. Rows that come into
// the first view later (a result read in slices) widen a column, never narrow it.
void TDBGrid::sizeColumns(int fromRow)
{
    TDataSet *dataSet = Active() ? DataSet() : nullptr;
    if (!dataSet)
        return;
    const QFontMetrics cells = fontMetrics();
    const int digit = cells.horizontalAdvance(QLatin1Char('0'));
    const int letter = cells.averageCharWidth();
    const int padding = 2 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 8;
    const int widest = std::max(viewport()->width() / 2, 4 * padding);
    const auto [first, last] = rowsInView();
    const int from = std::max(first, fromRow);
    if (fromRow > 0 && last < from)
        return;
    for (int column = 0; column < dataSet->FieldCount() && column < m_model->columnCount(QModelIndex()); ++column) {
        const TField *field = dataSet->Fields(column);
        int width = 0;
        if (last >= from) {
            width = widestCell(column, from, last);
        } else {
            switch (field->DataType()) {
            case ftString: width = letter * std::min(field->Size() > 0 ? field->Size() : 40, 40); break;
            case ftMemo: width = letter * 30; break;
            case ftBlob: width = cells.horizontalAdvance(QStringLiteral("(BLOB)")); break;
            case ftSmallint: width = digit * 6; break;
            case ftInteger: width = digit * 11; break;
            case ftLargeint: width = digit * 20; break;
            case ftFloat:
            case ftBCD: width = digit * 15; break;
            case ftBoolean: width = cells.horizontalAdvance(QStringLiteral("Falsch")); break;
            case ftDate: width = cells.horizontalAdvance(QStringLiteral("0000-00-00")); break;
            case ftTime: width = cells.horizontalAdvance(QStringLiteral("00:00:00")); break;
            case ftDateTime: width = cells.horizontalAdvance(QStringLiteral("0000-00-00 00:00:00")); break;
            }
            width += padding;
        }
        width = std::min(std::max(width, horizontalHeader()->sectionSizeHint(column)), widest);
        if (fromRow > 0)
            width = std::max(width, columnWidth(column));
        setColumnWidth(column, width);
    }
    m_sizedRows = last >= from ? last + 1 : 0;
}

// What a double click on a column's border fits the column to: the rows in view (Qt's own fit
// would read a thousand rows around them).
int TDBGrid::sizeHintForColumn(int column) const
{
    const auto [first, last] = rowsInView();
    return last >= first ? widestCell(column, first, last) : 0;
}

std::pair<int, int> TDBGrid::rowsInView() const
{
    const int rows = m_model->rowCount(QModelIndex());
    if (rows == 0)
        return {0, -1};
    const int top = m_model->top();
    int last = rowAt(viewport()->height() - 1);
    if (last < 0)
        last = rows - 1;
    return {top, top + last};
}

int TDBGrid::widestCell(int column, int first, int last) const
{
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    int widest = 0;
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = m_model->index(row - m_model->top(), column);
        if (index.isValid())
            widest = std::max(widest, itemDelegateForIndex(index)->sizeHint(option, index).width());
    }
    return widest + (showGrid() ? 1 : 0);
}

void TDBGrid::showReading()
{
    const bool reading = Active() && DataSet()->Reading();
    if (reading && !m_busyWindow) {
        m_busyWindow = window();
        m_busyWindow->setCursor(Qt::BusyCursor);
        if (!m_stopKey) {
            m_stopKey = new QShortcut(QKeySequence(Qt::Key_Escape), m_busyWindow);
            m_stopKey->setContext(Qt::WindowShortcut);
            connect(m_stopKey, &QShortcut::activated, this, [this] {
                if (Active())
                    DataSet()->StopReading();
            });
        }
        m_stopKey->setEnabled(true);
    } else if (!reading && m_busyWindow) {
        m_busyWindow->unsetCursor();
        m_busyWindow = nullptr;
        if (m_stopKey)
            m_stopKey->setEnabled(false);
    }
}

void TDBGrid::RecordChanged(TField *)
{
    m_model->changed();
}

void TDBGrid::StateChanged()
{
    setEditTriggers(Active() && DataSet()->CanModify()
                        ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                              | QAbstractItemView::AnyKeyPressed
                        : QAbstractItemView::NoEditTriggers);
}

// The current row is the data set's current record.
void TDBGrid::followDataSet()
{
    StateChanged();
    if (m_moving)
        return;
    TDataSet *dataSet = Active() ? DataSet() : nullptr;
    // Where finding the record's number would count a large table, the count goes on between
    // events (stoppable) and the grid follows when it is done.
    m_followWhenRead = false;
    if (dataSet && !dataSet->RecNoAtHand()) {
        dataSet->ReadOn();
        if (dataSet->Reading()) {
            m_followWhenRead = true;
            showReading();
            return;
        }
    }
    const qint64 recNo = dataSet ? dataSet->RecNo() : -1;
    const bool extend = std::exchange(m_extendWhenFollowing, false);
    if (recNo > 0 && recNo <= RowCount()) {
        // A record reached otherwise than through the grid (Ctrl+End, the navigator) is the one
        // row selected, whatever keys are held; the grid's own row keeps the rows selected with it.
        const int row = int(recNo - 1);
        if (row != m_current)
            select(row, extend ? Selecting::Extend : Selecting::Only);
        m_current = row;
        showRow(row);
    } else {
        m_current = m_anchor = -1;
        m_selection.clear();
    }
    showSelection();
}

void TDBGrid::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy)) {
        event->accept();
        copySelection();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        event->accept();
        selectAll();
        return;
    }
    // Tab moves between cells; Ctrl+Tab and Ctrl+Shift+Tab leave the grid for the window's next
    // and previous control, as with every control that keeps Tab for itself.
    const bool tab = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
    if (tab && (event->modifiers() & Qt::ControlModifier)) {
        event->accept();
        const bool back = event->key() == Qt::Key_Backtab || (event->modifiers() & Qt::ShiftModifier);
        QWidget::focusNextPrevChild(!back);
        return;
    }
    TDataSet *dataSet = Active() ? DataSet() : nullptr;
    const Qt::KeyboardModifiers held = event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier);
    const bool control = held & Qt::ControlModifier;
    const bool toEnd = event->key() == Qt::Key_End && control;
    const bool toStart = event->key() == Qt::Key_Home && control;
    if (dataSet && (toEnd || toStart)) {
        event->accept();
        m_toEndWhenRead = false;
        finishEdit();
        guarded([&] {
            m_extendWhenFollowing = held & Qt::ShiftModifier;
            // A result that cannot be counted in a moment (an endless one) is gone to when its
            // reading ends or is stopped; the window stays responsive meanwhile.
            if (toEnd && dataSet->Reading() && !dataSet->CanReachLast())
                m_toEndWhenRead = true;
            else if (toEnd)
                dataSet->Last();
            else
                dataSet->First();
        });
        if (!m_toEndWhenRead)
            m_extendWhenFollowing = false;
        return;
    }
    if (moveByKey(event))
        return;
    // A key that edits the current cell: the cell comes into view first.
    if (m_current >= 0 && state() != EditingState)
        showRow(m_current);
    QTableView::keyPressEvent(event);
}

bool TDBGrid::moveByKey(QKeyEvent *event)
{
    const Qt::KeyboardModifiers held = event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier);
    const bool shift = held & Qt::ShiftModifier;
    const bool control = held & Qt::ControlModifier;
    const int rows = RowCount();
    const int columns = m_model->columnCount(QModelIndex());
    if (rows == 0 || columns == 0)
        return false;
    int row = std::max(m_current, 0);
    int column = std::clamp(m_column, 0, columns - 1);
    int top = TopRow();
    switch (event->key()) {
    case Qt::Key_Up: row -= m_current >= 0 ? 1 : 0; break;
    case Qt::Key_Down: row += m_current >= 0 ? 1 : 0; break;
    case Qt::Key_PageUp: row -= m_pageRows; top -= m_pageRows; break;
    case Qt::Key_PageDown: row += m_pageRows; top += m_pageRows; break;
    case Qt::Key_Home: column = 0; break;
    case Qt::Key_End: column = columns - 1; break;
    case Qt::Key_Left: column = std::max(column - 1, 0); break;
    case Qt::Key_Right: column = std::min(column + 1, columns - 1); break;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        // Past a row's last cell to the next row's first; the grid's last cell keeps Tab.
        if (event->key() == Qt::Key_Tab && !shift) {
            if (++column == columns) {
                column = row + 1 < rows ? 0 : columns - 1;
                row = std::min(row + 1, rows - 1);
            }
        } else if (--column < 0) {
            column = row > 0 ? columns - 1 : 0;
            row = std::max(row - 1, 0);
        }
        goTo(row, column, Selecting::Only);
        event->accept();
        return true;
    case Qt::Key_Space:
        if (!control || m_current < 0)
            return false;
        select(m_current, Selecting::Toggle);
        showSelection();
        event->accept();
        return true;
    default: return false;
    }
    event->accept();
    row = std::clamp(row, 0, rows - 1);
    const bool horizontal = event->key() == Qt::Key_Home || event->key() == Qt::Key_End
                            || event->key() == Qt::Key_Left || event->key() == Qt::Key_Right;
    // A page turns the rows on screen with the current one, which keeps its place.
    if (event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown)
        setTop(top);
    goTo(row, column, shift ? Selecting::Extend : control || horizontal ? Selecting::Keep : Selecting::Only);
    if (horizontal)
        QTableView::scrollTo(m_model->index(row - TopRow(), column));
    return true;
}

void TDBGrid::selectAll()
{
    const int rows = RowCount();
    if (rows == 0)
        return;
    m_selection.clear();
    m_selection.add(0, rows - 1);
    m_beforeAnchor.clear();
    showSelection();
}

bool TDBGrid::goTo(int row, int column, Selecting how)
{
    TDataSet *dataSet = Active() ? DataSet() : nullptr;
    if (!dataSet || row < 0 || row >= RowCount())
        return false;
    finishEdit();
    if (row + 1 != dataSet->RecNo() || !dataSet->RecNoAtHand()) {
        m_moving = true;
        const bool moved = guarded([&] { dataSet->SetRecNo(qint64(row) + 1); });
        m_moving = false;
        // Refused (a change of the record that could not be posted), or elsewhere than asked.
        if (!moved || !dataSet->RecNoAtHand() || dataSet->RecNo() != row + 1) {
            followDataSet();
            return false;
        }
    }
    select(row, how);
    m_current = row;
    m_column = column;
    showRow(row);
    showSelection();
    return true;
}

void TDBGrid::select(int row, Selecting how)
{
    switch (how) {
    case Selecting::Only:
        m_selection.clear();
        m_selection.add(row, row);
        m_beforeAnchor.clear();
        m_anchor = row;
        break;
    case Selecting::Extend:
        if (m_anchor < 0)
            m_anchor = std::max(m_current, 0);
        m_selection = m_beforeAnchor;
        m_selection.add(m_anchor, row);
        break;
    case Selecting::Toggle:
        m_selection.toggle(row);
        m_beforeAnchor = m_selection;
        m_beforeAnchor.remove(row);
        m_anchor = row;
        break;
    case Selecting::Keep: break;
    }
}

int TDBGrid::RowCount() const
{
    return m_model->rowsKnown();
}

int TDBGrid::TopRow() const
{
    return m_model->top();
}

QString TDBGrid::CellText(int row, int column) const
{
    return m_model->cellText(row, column, Qt::DisplayRole).toString();
}

void TDBGrid::fitWindow()
{
    if (!selectionModel()) // Qt lays the view out while the model is set
        return;
    const int rowHeight = std::max(verticalHeader()->defaultSectionSize(), 1);
    m_pageRows = std::max(viewport()->height() / rowHeight, 1);
    const int rows = RowCount();
    {
        const QScopedValueRollback<bool> syncing(m_syncing, true);
        QScrollBar *bar = verticalScrollBar();
        bar->setRange(0, lastTop());
        bar->setPageStep(m_pageRows);
        bar->setSingleStep(1);
    }
    placeWindow(std::min(TopRow(), lastTop()));
    m_selection.clip(rows);
    if (m_current >= rows)
        m_current = -1;
    showSelection();
}

void TDBGrid::setTop(int top)
{
    top = std::clamp(top, 0, lastTop());
    if (top == TopRow())
        return;
    finishEdit();
    placeWindow(top);
    showSelection();
}

int TDBGrid::lastTop() const
{
    return std::max(RowCount() - m_pageRows, 0);
}

void TDBGrid::placeWindow(int top)
{
    const QScopedValueRollback<bool> syncing(m_syncing, true);
    m_model->setWindow(top, m_pageRows + 1);
    verticalScrollBar()->setValue(top);
}

void TDBGrid::showRow(int row)
{
    const int top = TopRow();
    if (row < top)
        setTop(row);
    else if (row >= top + m_pageRows)
        setTop(row - m_pageRows + 1);
}

void TDBGrid::showSelection()
{
    const int top = TopRow();
    const int shown = m_model->rowCount(QModelIndex());
    const int columns = m_model->columnCount(QModelIndex());
    QItemSelection selection;
    if (columns > 0) {
        for (const auto &[first, last] : m_selection.ranges()) {
            const int from = std::max(first, top);
            const int to = std::min(last, top + shown - 1);
            if (from <= to)
                selection.select(m_model->index(from - top, 0), m_model->index(to - top, columns - 1));
        }
    }
    {
        const QScopedValueRollback<bool> syncing(m_syncing, true);
        selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
        const QModelIndex current = m_current >= top && m_current < top + shown
                                        ? m_model->index(m_current - top, std::clamp(m_column, 0, std::max(columns - 1, 0)))
                                        : QModelIndex();
        if (current != currentIndex())
            selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
    }
}

void TDBGrid::finishEdit()
{
    if (state() != EditingState)
        return;
    // Qt writes an editor's text to its cell when the current cell changes.
    {
        const QScopedValueRollback<bool> syncing(m_syncing, true);
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    }
}

void TDBGrid::updateGeometries()
{
    {
        const QScopedValueRollback<bool> syncing(m_syncing, true);
        QTableView::updateGeometries();
        // Qt's view sets its row header's offset from the scroll bar, which counts all rows here:
        // the rows of the window stand from the top.
        verticalHeader()->setOffset(0);
    }
    fitWindow();
}

// The vertical scroll bar counts all rows: a move of it is a new top row. Horizontal scrolling is
// Qt's.
void TDBGrid::scrollContentsBy(int dx, int dy)
{
    if (dy != 0 && !m_syncing)
        setTop(verticalScrollBar()->value());
    if (dx != 0)
        QTableView::scrollContentsBy(dx, 0);
}

void TDBGrid::verticalScrollbarValueChanged(int)
{
    if (m_syncing)
        return;
    // Qt fetches more where the scroll bar reaches its end; here the model does, once its window
    // reaches the end of the rows read.
    if (m_model->canFetchMore(QModelIndex()))
        m_model->fetchMore(QModelIndex());
}

void TDBGrid::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    if (m_syncing || !index.isValid())
        return;
    const int row = TopRow() + index.row();
    // Qt's own scrolling for the columns; its rows are the grid's.
    {
        const QScopedValueRollback<bool> syncing(m_syncing, true);
        QTableView::scrollTo(index, hint);
        verticalScrollBar()->setValue(TopRow());
    }
    showRow(row);
}

void TDBGrid::focusInEvent(QFocusEvent *event)
{
    {
        const QScopedValueRollback<bool> syncing(m_syncing, true);
        QTableView::focusInEvent(event);
    }
    showSelection();
}

void TDBGrid::mousePressEvent(QMouseEvent *event)
{
    m_pressed = false;
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid() || (event->button() != Qt::LeftButton && event->button() != Qt::RightButton)) {
        event->accept();
        return;
    }
    const int row = TopRow() + index.row();
    const Qt::KeyboardModifiers held = event->modifiers();
    Selecting how = held & Qt::ShiftModifier ? Selecting::Extend
                    : held & Qt::ControlModifier ? Selecting::Toggle
                                                 : Selecting::Only;
    // A right click on the selection keeps it, for what is done with it.
    if (event->button() == Qt::RightButton && m_selection.contains(row))
        how = Selecting::Keep;
    if (!goTo(row, index.column(), how))
        return;
    m_pressed = event->button() == Qt::LeftButton;
    // Qt's own handling of a press: the cell pressed, for a double click that edits it.
    {
        const QScopedValueRollback<bool> syncing(m_syncing, true);
        QTableView::mousePressEvent(event);
    }
    showSelection();
}

void TDBGrid::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed || !(event->buttons() & Qt::LeftButton)) {
        QTableView::mouseMoveEvent(event);
        return;
    }
    event->accept();
    m_dragAt = event->position().toPoint();
    dragTo(m_dragAt);
    const bool outside = m_dragAt.y() < 0 || m_dragAt.y() >= viewport()->height();
    if (outside && !m_dragScroll.isActive())
        m_dragScroll.start();
    else if (!outside)
        m_dragScroll.stop();
}

void TDBGrid::dragTo(const QPoint &position)
{
    int row;
    if (position.y() < 0) {
        row = TopRow() - 1;
    } else if (position.y() >= viewport()->height()) {
        row = TopRow() + m_pageRows;
    } else {
        const int shown = rowAt(position.y());
        row = shown >= 0 ? TopRow() + shown : RowCount() - 1;
    }
    row = std::clamp(row, 0, RowCount() - 1);
    if (row != m_current)
        goTo(row, m_column, Selecting::Extend);
}

void TDBGrid::mouseReleaseEvent(QMouseEvent *event)
{
    m_dragScroll.stop();
    m_pressed = false;
    {
        const QScopedValueRollback<bool> syncing(m_syncing, true);
        QTableView::mouseReleaseEvent(event);
    }
    showSelection();
}

namespace {

// A cell as a spreadsheet pastes it: in quotes, with its quotes doubled, where it holds a tab, a
// line break or a quote.
void appendCell(QByteArray &text, const QString &cell)
{
    if (!cell.contains(QLatin1Char('\t')) && !cell.contains(QLatin1Char('\n')) && !cell.contains(QLatin1Char('\r'))
        && !cell.contains(QLatin1Char('"'))) {
        text += cell.toUtf8();
        return;
    }
    text += '"';
    text += QString(cell).replace(QLatin1Char('"'), QStringLiteral("\"\"")).toUtf8();
    text += '"';
}

} // namespace

// The selected rows, or the current one, with every column, titles first: read from the data set
// one row at a time into the text, never all of them at once beside it (a selection of millions
// of rows of a result kept on disk). Copying many takes a while: the windows go on painting, the
// busy cursor shows, and Escape stops it, leaving the clipboard as it was.
void TDBGrid::copySelection()
{
    TDataSet *dataSet = Active() ? DataSet() : nullptr;
    if (!dataSet)
        return;
    std::vector<std::pair<int, int>> ranges = m_selection.ranges();
    if (ranges.empty() && m_current >= 0)
        ranges.emplace_back(m_current, m_current);
    if (ranges.empty())
        return;
    guarded([&] {
        QByteArray text;
        const int columns = dataSet->FieldCount();
        for (int column = 0; column < columns; ++column) {
            if (column > 0)
                text += '\t';
            appendCell(text, dataSet->Fields(column)->FieldName());
        }
        text += '\n';
        // The engine's thread fills a text of its own: a copy given up after Escape may still be
        // on a row when this has returned.
        text = engineCall([dataSet, columns, ranges = std::move(ranges), text = std::move(text)]() mutable {
            // The selection's ranges are in order and apart.
            for (const auto &[top, bottom] : ranges) {
                for (int row = top; row <= bottom; ++row) {
                    if (!KeepWaiting())
                        throw EAbort();
                    const std::optional<QVariantList> values = dataSet->PeekRecord(qint64(row) + 1);
                    if (!values)
                        continue;
                    for (int column = 0; column < columns && column < values->size(); ++column) {
                        if (column > 0)
                            text += '\t';
                        const QVariant &value = values->at(column);
                        const TField *field = dataSet->Fields(column);
                        if (value.typeId() == QMetaType::QByteArray)
                            text += "(BLOB)";
                        else if (value.typeId() == QMetaType::QString && field->DataType() != ftBCD)
                            appendCell(text, value.toString());
                        else
                            appendCell(text, field->DisplayText(value)); // numbers as shown
                    }
                    text += '\n';
                }
            }
            return std::move(text);
        });
        auto *copied = new QMimeData;
        copied->setData(QStringLiteral("text/plain"), text);
        QGuiApplication::clipboard()->setMimeData(copied);
    });
}

// A current cell set through Qt's own interface (not the grid's keys or clicks).
void TDBGrid::rowPicked(const QModelIndex &current)
{
    if (m_syncing || m_moving || !current.isValid())
        return;
    const int row = TopRow() + current.row();
    if (row != m_current || current.column() != m_column)
        goTo(row, current.column(), Selecting::Only);
}

bool TDBGrid::Shown(bool active) const
{
    return SeenByThePerson(this, active);
}
