// TDBGridModel: reading the grid's rows from its data set, and what a cell shows.
#include "TDBGridModel.h"

#include "TApplication.h"
#include "TDBGrid.h"
#include "Waits.h"

namespace {

// Rows announced at once beyond which the model is made anew instead of growing.
constexpr int ManyRowsAtOnce = 100000;

} // namespace

TDBGridModel::TDBGridModel(TDBGrid *grid) : QAbstractTableModel(grid), m_grid(grid) {}

TDataSet *TDBGridModel::dataSet() const
{
    return m_grid->Active() ? m_grid->DataSet() : nullptr;
}

bool TDBGridModel::canFetchMore(const QModelIndex &parent) const
{
    // Nothing is read while another engine call waits (this is asked during its painting),
    // nor for a grid that is not shown: Qt's view asks a hidden one too, from its layout timer
    // (under a box at start-up), and a table of ten million records would be counted for nobody.
    return !parent.isValid() && !EngineCallWaiting() && m_grid->isVisible()
           && (m_uncounted || (dataSet() && !dataSet()->AllRecordsFetched()));
}

void TDBGridModel::fetchMore(const QModelIndex &parent)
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
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return QVariant();
    const QVariant *found = cell(index);
    if (!found)
        return QVariant();
    const QVariant &value = *found;
    if (value.typeId() == QMetaType::QByteArray)
        return role == Qt::DisplayRole ? QVariant(QStringLiteral("(BLOB)")) : QVariant(QString::fromUtf8(value.toByteArray()));
    const TField *field = index.column() < dataSet()->FieldCount() ? dataSet()->Fields(index.column()) : nullptr;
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
        set->SetRecNo(index.row() + 1);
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

void TDBGridModel::changed()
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

void TDBGridModel::count()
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

const QVariant *TDBGridModel::cell(const QModelIndex &index) const
{
    const QVariantList *values = dataSet() ? row(index.row()) : nullptr;
    if (!values || index.column() >= int(values->size()))
        return nullptr;
    return &(*values)[index.column()];
}

const QVariantList *TDBGridModel::row(int index) const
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

QString TDBGridModel::cut(const QString &text, qsizetype characters)
{
    if (text.size() <= characters)
        return text;
    qsizetype end = characters;
    if (text.at(end - 1).isHighSurrogate())
        --end;
    return text.left(end) + QChar(0x2026);
}

QString TDBGridModel::oneLine(QString text)
{
    if (!text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text;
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
    QMetaObject::invokeMethod(
        m_grid, [error] { Application->HandleException(error); }, Qt::QueuedConnection);
}
