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
#include <QStyle>

#include <algorithm>

namespace {

// Rows whose room in the row header is worth giving back (a few bytes each).
constexpr int FreedHeaderRows = 100000;

} // namespace


TDBGrid::TDBGrid(QWidget *parent)
    : QTableView(parent)
    , m_model(new TDBGridModel(this))
{
    setModel(m_model);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // One line a cell, cut where the cell ends: a wrapped text would show only up to its first
    // break.
    setWordWrap(false);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setUpRowHeader(verticalHeader());
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                    | QAbstractItemView::AnyKeyPressed);
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) { rowPicked(current); });
    // Rows read after the columns were sized (a result read as the view asks) that still come into
    // the first view.
    connect(m_model, &QAbstractItemModel::rowsInserted, this, [this] {
        const auto [first, last] = rowsInView();
        if (first == 0 && last >= m_sizedRows)
            sizeColumns(m_sizedRows);
    });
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

// The row header keeps a few bytes for each row it announced, and keeps that room when the rows
// go: after a result of many rows is closed, a fresh header gives the memory back.
void TDBGrid::freeRowHeader(int announced)
{
    if (announced < FreedHeaderRows || verticalHeader()->count() > 0)
        return;
    auto *fresh = new QHeaderView(Qt::Vertical, this);
    setUpRowHeader(fresh);
    setVerticalHeader(fresh);
}

void TDBGrid::ActiveChanged()
{
    m_toEndWhenRead = false;
    const int announced = verticalHeader()->count();
    m_model->changed();
    freeRowHeader(announced);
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
    const int first = std::max(rowAt(0), 0);
    int last = rowAt(viewport()->height() - 1);
    if (last < 0)
        last = std::min(rows - 1, first + viewport()->height() / std::max(verticalHeader()->defaultSectionSize(), 1));
    return {first, last};
}

int TDBGrid::widestCell(int column, int first, int last) const
{
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    int widest = 0;
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = m_model->index(row, column);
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
    m_following = true;
    if (recNo > 0) {
        // A record reached otherwise than through the grid (Ctrl+End, the navigator) is the one
        // row selected, whatever keys are held; the grid's own row keeps the rows selected with it.
        const QModelIndex current = m_model->index(int(recNo - 1), std::max(currentIndex().column(), 0));
        if (current.row() != currentIndex().row())
            selectionModel()->setCurrentIndex(current, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        scrollTo(current);
    } else {
        setCurrentIndex(QModelIndex());
    }
    m_following = false;
}

void TDBGrid::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy)) {
        event->accept();
        copySelection();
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
    const bool toEnd = event->key() == Qt::Key_End && event->modifiers() == Qt::ControlModifier;
    const bool toStart = event->key() == Qt::Key_Home && event->modifiers() == Qt::ControlModifier;
    if (dataSet && (toEnd || toStart)) {
        event->accept();
        m_toEndWhenRead = false;
        guarded([&] {
            // A result that cannot be counted in a moment (an endless one) is gone to when its
            // reading ends or is stopped; the window stays responsive meanwhile.
            if (toEnd && dataSet->Reading() && !dataSet->CanReachLast())
                m_toEndWhenRead = true;
            else if (toEnd)
                dataSet->Last();
            else
                dataSet->First();
        });
        return;
    }
    QTableView::keyPressEvent(event);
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
    std::vector<std::pair<int, int>> ranges;
    for (const QItemSelectionRange &range : selectionModel()->selection())
        ranges.emplace_back(range.top(), range.bottom());
    if (ranges.empty() && currentIndex().isValid())
        ranges.emplace_back(currentIndex().row(), currentIndex().row());
    if (ranges.empty())
        return;
    std::sort(ranges.begin(), ranges.end());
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
            int done = -1; // the last row copied: ranges may overlap
            for (const auto &[top, bottom] : ranges) {
                for (int row = std::max(top, done + 1); row <= bottom; ++row) {
                    if (!KeepWaiting())
                        throw EAbort();
                    const std::optional<QVariantList> values = dataSet->PeekRecord(qint64(row) + 1);
                    done = row;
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

void TDBGrid::rowPicked(const QModelIndex &current)
{
    TDataSet *dataSet = Active() ? DataSet() : nullptr;
    if (m_following || !dataSet || !current.isValid() || current.row() + 1 == dataSet->RecNo())
        return;
    guarded([&] { dataSet->SetRecNo(current.row() + 1); });
}

bool TDBGrid::Shown(bool active) const
{
    return SeenByThePerson(this, active);
}
