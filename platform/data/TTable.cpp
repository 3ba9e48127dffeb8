// TTable: settings and the table file cursor.
#include "TTable.h"

#include "DBErrors.h"
#include "Backend.h"

#include <QFileInfo>

// Opens a single table as a data set's cursor. The setters only store what OpenCursor later reads,
// after CheckInactive, and the directory picks the backend that opens the file.
TTable::TTable(QObject *parent)
    : TDataSet(parent)
{
}

void TTable::SetDatabaseName(const QString &name)
{
    CheckInactive("DatabaseName");
    m_databaseName = name;
}

void TTable::SetTableName(const QString &name)
{
    CheckInactive("TableName");
    m_tableName = name;
}

void TTable::SetTableType(TTableType type)
{
    CheckInactive("TableType");
    m_tableType = type;
}

void TTable::SetReadOnly(bool readOnly)
{
    CheckInactive("ReadOnly");
    m_readOnly = readOnly;
}

std::unique_ptr<engine::Cursor> TTable::OpenCursor()
{
    if (m_tableName.isEmpty())
        throw EDatabaseError(QStringLiteral("Kein Tabellenname angegeben"));
    QString fileName = m_tableName;
    // Works on a copy, so TableName still reads as it was set: "kunden" opens "kunden.db", while
    // "kunden.dat" is left alone.
    if (QFileInfo(fileName).suffix().isEmpty())
        fileName += QStringLiteral(".db");
    return engineCall([&] {
        const std::string database = m_databaseName.toStdString();
        return engine::backendFor(database).openTable(database, fileName.toStdString());
    });
}
