// TDBGridModel: reading the grid's rows from its data set, and what a cell shows.
#include "TDBGridModel.h"

#include "TApplication.h"
#include "Waits.h"

// Both functions are called anew at each use, so the model keeps no data set pointer that could
// outlive a change of the grid's source.
TDBGridModel::TDBGridModel(QObject *parent, std::function<TDataSet *()> dataSet, std::function<bool()> shown)
    : QAbstractTableModel(parent)
    , m_dataSet(std::move(dataSet))
    , m_shown(std::move(shown))
{
}

bool TDBGridModel::canFetchMore(const QModelIndex &parent) const
{
    // Nothing is read while another engine call waits (this is asked during its painting),
    // nor for a grid that is not shown: Qt's view asks a hidden one too, from its layout timer
    // (under a box at start-up), and a table of ten million records would be counted for nobody.
    if (parent.isValid() || EngineCallWaiting() || !m_shown())
        return false;
    // A count still owed goes first. Otherwise more is read once the window touches the last known
    // row: with 100 rows known and a window of 20, top 80 asks for more and top 79 does not.
    return m_uncounted || (dataSet() && !dataSet()->AllRecordsFetched() && m_top + m_windowRows >= m_rowCount);
}

void TDBGridModel::fetchMore(const QModelIndex &parent)
{
    // Asking again also guarantees a data set below: with no count owed, canFetchMore is true only
    // where dataSet() is not null.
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
    try {
        // The step grows with the result, so a long one is read in few calls: 1000 known rows ask
        // for 1256, 4000 ask for 5000. The sum is made in 64 bits because it can pass the range of
        // int.
        dataSet()->FetchRecords(qint64(m_rowCount) + std::max(256, m_rowCount / 4));
    } catch (...) {
        report(std::current_exception());
    }
    // Reached after a failure too, so that rows read before the error still appear.
    setRowsKnown(dataRowCount());
}

void TDBGridModel::setWindow(int top, int rows)
{
    // Compared before reshape, which overwrites m_top.
    const bool moved = top != m_top;
    reshape(m_rowCount, top, rows);
    const int shown = rowCount(QModelIndex());
    // After a move the same view row stands for another record, though often no row came or went:
    // top 0 to 5 in 100 rows with a window of 20 leaves 20 rows.
    if (moved && shown > 0 && m_columnCount > 0)
        emit dataChanged(index(0, 0), index(shown - 1, m_columnCount - 1));
}

void TDBGridModel::setRowsKnown(int rows)
{
    if (rows == m_rowCount)
        return;
    reshape(rows, m_top, m_windowRows);
    emit rowsCounted();
}

void TDBGridModel::reshape(int rowsKnown, int top, int windowRows)
{
    const int before = rowCount(QModelIndex());
    // With 100 rows known, top 90 and a window of 20, 10 rows remain, so view rows 10 to 19 are
    // removed. The fields change only between the begin and end calls, because rowCount is
    // computed from them and Qt must see the old count before and the new one after.
    const int after = std::clamp(rowsKnown - top, 0, windowRows);
    auto apply = [&] {
        m_rowCount = rowsKnown;
        m_top = top;
        m_windowRows = windowRows;
    };
    if (after < before) {
        beginRemoveRows(QModelIndex(), after, before - 1);
        apply();
        endRemoveRows();
    } else if (after > before) {
        beginInsertRows(QModelIndex(), before, after - 1);
        apply();
        endInsertRows();
    } else {
        apply();
    }
}

QVariant TDBGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || !dataSet() || section >= dataSet()->FieldCount())
        return QVariant();
    return dataSet()->Fields(section)->FieldName();
}

QVariant TDBGridModel::data(const QModelIndex &index, int role) const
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
    return cellText(m_top + index.row(), index.column(), role);
}

QVariant TDBGridModel::cellText(int row, int column, int role) const
{
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return QVariant();
    const QVariant *found = cell(row, column);
    if (!found)
        return QVariant();
    const QVariant &value = *found;
    if (value.typeId() == QMetaType::QByteArray)
        return role == Qt::DisplayRole ? QVariant(QStringLiteral("(BLOB)")) : QVariant(QString::fromUtf8(value.toByteArray()));
    const TField *field = column < dataSet()->FieldCount() ? dataSet()->Fields(column) : nullptr;
    // A ftBCD value held as a string passes on to DisplayText below, to be shown as a number and
    // not as text.
    if (value.typeId() == QMetaType::QString && (!field || field->DataType() != ftBCD)) {
        // A cell shows the start of a long value; the whole value stays in the data set (and
        // is what an edit starts from).
        if (role == Qt::DisplayRole)
            return oneLine(cut(value.toString(), MaxShownCharacters));
        return value;
    }
    // Numbers as the field shows them, with a decimal comma.
    return field ? field->DisplayText(value) : value.toString();
}

Qt::ItemFlags TDBGridModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (dataSet() && dataSet()->CanModify() && index.column() < dataSet()->FieldCount()
        && !dataSet()->Fields(index.column())->ReadOnly())
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool TDBGridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    TDataSet *set = dataSet();
    if (role != Qt::EditRole || !set || !set->CanModify())
        return false;
    return guarded([&] {
        // The record must be current before Edit, which acts on the current one. Record numbers
        // start at 1: top 40 and view row 2 give record 43.
        set->SetRecNo(qint64(m_top) + index.row() + 1);
        set->Edit();
        set->Fields(index.column())->SetAsString(value.toString());
        set->Post();
    });
}

void TDBGridModel::grow()
{
    if (m_uncounted)
        return;
    const int after = dataRowCount();
    // Fewer rows or other columns mean this is not the same result grown longer, so the cached
    // rows cannot be kept.
    if (m_columnCount != dataColumnCount() || after < m_rowCount) {
        changed();
        return;
    }
    setRowsKnown(after);
}

void TDBGridModel::changed()
{
    m_rows.clear();
    m_reported = false;
    if (!m_shown()) {
        // An already empty model is not reset again, so repeated changes behind a hidden grid cost
        // the view nothing.
        if (m_rowCount > 0 || m_columnCount > 0) {
            beginResetModel();
            m_rowCount = m_columnCount = m_top = 0;
            endResetModel();
            emit rowsCounted();
        }
        m_uncounted = true;
        return;
    }
    count();
}

void TDBGridModel::count()
{
    // Cleared before the reading that may throw, so a failed count is not owed again until the
    // next change while hidden. Both numbers are read before the model is touched, so a throw
    // leaves it consistent.
    m_uncounted = false;
    const int rows = dataRowCount();
    const int columns = dataColumnCount();
    if (columns != m_columnCount) {
        beginResetModel();
        m_rowCount = rows;
        m_columnCount = columns;
        m_top = std::clamp(m_top, 0, std::max(rows - 1, 0));
        endResetModel();
        emit rowsCounted();
        emit columnsMade();
        return;
    }
    setRowsKnown(rows);
    const int shown = rowCount(QModelIndex());
    // The values may differ even where the number of rows does not, so the whole window is
    // repainted.
    if (shown > 0 && m_columnCount > 0)
        emit dataChanged(index(0, 0), index(shown - 1, m_columnCount - 1));
}

const QVariant *TDBGridModel::cell(int row, int column) const
{
    const QVariantList *values = dataSet() ? this->row(row) : nullptr;
    if (!values || column >= int(values->size()))
        return nullptr;
    // Points into the cached row, so it holds only until that row is evicted or the cache is
    // cleared; use it at once.
    return &(*values)[column];
}

const QVariantList *TDBGridModel::row(int recordIndex) const
{
    if (const QVariantList *cached = m_rows.object(recordIndex))
        return cached;
    // Painted while another engine call waits: the row shows once that call is over.
    if (EngineCallWaiting())
        return nullptr;
    try {
        std::optional<QVariantList> values = dataSet()->PeekRecord(qint64(recordIndex) + 1);
        if (!values)
            return nullptr;
        auto *kept = new QVariantList(std::move(*values));
        // The cache takes ownership. Each row costs 1 of 512, so the row just inserted is not the
        // one evicted and the pointer returned is good.
        m_rows.insert(recordIndex, kept);
        return kept;
    } catch (...) {
        report(std::current_exception());
        return nullptr;
    }
}

QString TDBGridModel::cut(const QString &text, qsizetype characters)
{
    if (text.size() <= characters)
        return text;
    qsizetype end = characters;
    // If the last character kept is the first half of a surrogate pair, the cut moves back by one:
    // a limit of 1000 then keeps 999 and the ellipsis.
    if (text.at(end - 1).isHighSurrogate())
        --end;
    return text.left(end) + QChar(0x2026);
}

QString TDBGridModel::oneLine(QString text)
{
    if (!text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text;
    // The pair goes first; otherwise one Windows line break would show as two pilcrows.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text.replace(QLatin1Char('\n'), QStringLiteral(" \u00b6 "));
}

bool TDBGridModel::isNumber(TFieldType type)
{
    return type == ftSmallint || type == ftInteger || type == ftLargeint || type == ftFloat || type == ftBCD;
}

QVariant TDBGridModel::toolTip(const QModelIndex &index) const
{
    const QVariant *value = cell(index);
    if (!value || value->typeId() != QMetaType::QString)
        return QVariant();
    return cut(value->toString(), MaxToolTipCharacters);
}

int TDBGridModel::dataRowCount() const
{
    return !dataSet() ? 0 : int(std::min<qint64>(dataSet()->FetchedRecordCount(), INT_MAX));
}

void TDBGridModel::report(std::exception_ptr error) const
{
    if (m_reported)
        return;
    m_reported = true;
    // Queued on this object, so the call is dropped if the model is destroyed first. The captured
    // pointer keeps the exception alive after its catch block ends.
    QMetaObject::invokeMethod(
        const_cast<TDBGridModel *>(this), [error] { Application->HandleException(error); }, Qt::QueuedConnection);
}
