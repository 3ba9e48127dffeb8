// TDBGrid: a table model that reads the data set's records by number, with a small cache of the
// rows in view.
#include "TDBGrid.h"

#include "FormLoader.h"
#include "TApplication.h"
#include "DBErrors.h"
#include "Waits.h"

#include <QAbstractTableModel>
#include <QCache>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QStyle>

#include <algorithm>

namespace {

// Rows announced at once beyond which the model is made anew instead of growing.
constexpr int ManyRowsAtOnce = 100000;
// Rows whose room in the row header is worth giving back (a few bytes each).
constexpr int FreedHeaderRows = 100000;

} // namespace

class TDBGridModel : public QAbstractTableModel
{
public:
    explicit TDBGridModel(TDBGrid *grid) : QAbstractTableModel(grid), m_grid(grid) {}

    TDataSet *dataSet() const { return m_grid->Active() ? m_grid->DataSet() : nullptr; }

    // The rows announced to the view; only the data set's notifications change them, so that
    // Qt's layout and paint code never runs SQL through the count.
    int rowCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : m_rowCount; }

    // A query's result grows as the grid scrolls towards its end.
    bool canFetchMore(const QModelIndex &parent) const override
    {
        // Nothing is read while another engine call waits (this is asked during its painting),
        // nor for a grid that is not shown: Qt's view asks a hidden one too, from its layout timer
        // (under a box at start-up), and a table of ten million records would be counted for nobody.
        return !parent.isValid() && !EngineCallWaiting() && m_grid->isVisible()
               && (m_uncounted || (dataSet() && !dataSet()->AllRecordsFetched()));
    }

    void fetchMore(const QModelIndex &parent) override
    {
        if (!canFetchMore(parent))
            return;
        if (m_uncounted) {
            try {
                count();
            } catch (...) {
                report(std::current_exception());
            }
            return;
        }
        const int before = m_rowCount;
        int after = before;
        try {
            dataSet()->FetchRecords(qint64(before) + std::max(256, before / 4));
            after = dataRowCount();
        } catch (...) {
            report(std::current_exception());
        }
        if (after > before) {
            beginInsertRows(parent, before, after - 1);
            m_rowCount = after;
            endInsertRows();
        }
    }

    int columnCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : m_columnCount; }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (role != Qt::DisplayRole || orientation != Qt::Horizontal || !dataSet() || section >= dataSet()->FieldCount())
            return QVariant();
        return dataSet()->Fields(section)->FieldName();
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role == Qt::TextAlignmentRole && dataSet() && index.column() < dataSet()->FieldCount()) {
            // Numbers to the right: by the field's kind, or by the value where a query's column
            // declares none.
            bool number = isNumber(dataSet()->Fields(index.column())->DataType());
            if (!number) {
                const QVariant *value = cell(index);
                number = value && (value->typeId() == QMetaType::LongLong || value->typeId() == QMetaType::Double);
            }
            return number ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
        }
        if (role == Qt::ToolTipRole)
            return toolTip(index);
        if (role != Qt::DisplayRole && role != Qt::EditRole)
            return QVariant();
        const QVariant *found = cell(index);
        if (!found)
            return QVariant();
        const QVariant &value = *found;
        if (value.typeId() == QMetaType::QByteArray)
            return role == Qt::DisplayRole ? QVariant(QStringLiteral("(BLOB)")) : QVariant(QString::fromUtf8(value.toByteArray()));
        if (value.typeId() == QMetaType::QString) {
            // A cell shows the start of a long value; the whole value stays in the data set (and
            // is what an edit starts from).
            if (role == Qt::DisplayRole)
                return oneLine(cut(value.toString(), MaxShownCharacters));
            return value;
        }
        return TField::TextOf(value);
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        Qt::ItemFlags flags = QAbstractTableModel::flags(index);
        if (dataSet() && dataSet()->CanModify() && index.column() < dataSet()->FieldCount()
            && !dataSet()->Fields(index.column())->ReadOnly())
            flags |= Qt::ItemIsEditable;
        return flags;
    }

    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        TDataSet *set = dataSet();
        if (role != Qt::EditRole || !set || !set->CanModify())
            return false;
        return guarded([&] {
            set->SetRecNo(index.row() + 1);
            set->Edit();
            set->Fields(index.column())->SetAsString(value.toString());
            set->Post();
        });
    }

    // More rows of a result that is still being read: only the new rows are announced.
    void grow()
    {
        if (m_uncounted)
            return;
        const int after = dataRowCount();
        if (m_columnCount != dataColumnCount() || after < m_rowCount) {
            changed();
            return;
        }
        if (after > m_rowCount) {
            beginInsertRows(QModelIndex(), m_rowCount, after - 1);
            m_rowCount = after;
            endInsertRows();
        }
    }

    // The data set changed. A grid that is not shown counts nothing (a table of ten million
    // records in a hidden window costs nothing at start-up); it counts when it is shown.
    void changed()
    {
        m_rows.clear();
        m_reported = false;
        if (!m_grid->isVisible()) {
            if (m_rowCount > 0 || m_columnCount > 0) {
                beginResetModel();
                m_rowCount = m_columnCount = 0;
                endResetModel();
            }
            m_uncounted = true;
            return;
        }
        count();
    }

    bool uncounted() const { return m_uncounted; }

    // Counts the rows (this may run SQL and throw, to the handler whose action changed the data
    // set, or to the box once where Qt asked).
    void count()
    {
        m_uncounted = false;
        const int rows = dataRowCount();
        const int columns = dataColumnCount();
        // Millions of rows at once (a result counted for Ctrl+End): the view's row header makes
        // room for them several times faster as a model anew than as rows inserted; the grid
        // follows its data set's record again right after.
        if (rows - m_rowCount > ManyRowsAtOnce && columns == m_columnCount) {
            beginResetModel();
            m_rowCount = rows;
            endResetModel();
            return;
        }
        if (rows > m_rowCount && m_rowCount > 0 && columns == m_columnCount) {
            beginInsertRows(QModelIndex(), m_rowCount, rows - 1);
            m_rowCount = rows;
            endInsertRows();
            emit dataChanged(index(0, 0), index(m_rowCount - 1, m_columnCount - 1));
            return;
        }
        if (rows != m_rowCount || columns != m_columnCount) {
            const bool newColumns = columns != m_columnCount;
            beginResetModel();
            m_rowCount = rows;
            m_columnCount = columns;
            endResetModel();
            if (newColumns)
                m_grid->sizeColumns(0);
            return;
        }
        if (m_rowCount > 0 && m_columnCount > 0)
            emit dataChanged(index(0, 0), index(m_rowCount - 1, m_columnCount - 1));
    }

private:
    // The value of a cell in view, or null where there is none.
    const QVariant *cell(const QModelIndex &index) const
    {
        const QVariantList *values = dataSet() ? row(index.row()) : nullptr;
        if (!values || index.column() >= int(values->size()))
            return nullptr;
        return &(*values)[index.column()];
    }

    // The rows in view, read once each until the data changes.
    const QVariantList *row(int index) const
    {
        if (const QVariantList *cached = m_rows.object(index))
            return cached;
        // Painted while another engine call waits: the row shows once that call is over.
        if (EngineCallWaiting())
            return nullptr;
        try {
            std::optional<QVariantList> values = dataSet()->PeekRecord(index + 1);
            if (!values)
                return nullptr;
            auto *kept = new QVariantList(std::move(*values));
            m_rows.insert(index, kept);
            return kept;
        } catch (...) {
            report(std::current_exception());
            return nullptr;
        }
    }

    // The start of a long text, with an ellipsis; never half a character.
    static QString cut(const QString &text, qsizetype characters)
    {
        if (text.size() <= characters)
            return text;
        qsizetype end = characters;
        if (text.at(end - 1).isHighSurrogate())
            --end;
        return text.left(end) + QChar(0x2026);
    }

    // A cell holds one line: the lines of a text stand side by side, each break shown as a
    // pilcrow, where the row would show the first line alone and hide that there is more.
    static QString oneLine(QString text)
    {
        if (!text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
            return text;
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        return text.replace(QLatin1Char('\n'), QStringLiteral(" \u00b6 "));
    }

    static bool isNumber(TFieldType type)
    {
        return type == ftSmallint || type == ftInteger || type == ftLargeint || type == ftFloat || type == ftBCD;
    }

    // The whole of a text value that its cell cuts, up to a length a tooltip can show.
    QVariant toolTip(const QModelIndex &index) const
    {
        const QVariant *value = cell(index);
        if (!value || value->typeId() != QMetaType::QString)
            return QVariant();
        return cut(value->toString(), MaxToolTipCharacters);
    }

    int dataColumnCount() const { return dataSet() ? dataSet()->FieldCount() : 0; }

    int dataRowCount() const
    {
        return !dataSet() ? 0 : int(std::min<qint64>(dataSet()->FetchedRecordCount(), INT_MAX));
    }

    // A failure inside Qt's paint or layout code goes to the error box once, from an event of its
    // own after Qt's code has returned, and not again until the data changes.
    void report(std::exception_ptr error) const
    {
        if (m_reported)
            return;
        m_reported = true;
        QMetaObject::invokeMethod(
            m_grid, [error] { Application->HandleException(error); }, Qt::QueuedConnection);
    }

    TDBGrid *m_grid;
    mutable QCache<int, QVariantList> m_rows{512};
    int m_rowCount = 0;
    int m_columnCount = 0;
    mutable bool m_reported = false;
    bool m_uncounted = false; // changed while hidden: rows not counted yet
    static constexpr qsizetype MaxShownCharacters = 1000;
    static constexpr qsizetype MaxToolTipCharacters = 4000;
};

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
        engineCall([&] {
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
                        if (value.typeId() == QMetaType::QString)
                            appendCell(text, value.toString());
                        else if (value.typeId() == QMetaType::QByteArray)
                            text += "(BLOB)";
                        else
                            appendCell(text, TField::TextOf(value));
                    }
                    text += '\n';
                }
            }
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
