// The table: a data set over one table, named by its directory (DatabaseName, native or with a
// drive letter) and its file name (TableName): a table file there, or the server table that the
// database map gives the directory.
#pragma once

#include "TDataSet.h"

class TTable : public TDataSet
{
    Q_OBJECT
    Q_PROPERTY(QString DatabaseName READ DatabaseName WRITE SetDatabaseName)
    Q_PROPERTY(QString TableName READ TableName WRITE SetTableName)
    Q_PROPERTY(TTableType TableType READ TableType WRITE SetTableType)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)

public:
    // ttDefault takes the type from the file's extension; a name without one gets ".db".
    enum TTableType { ttDefault, ttNative };
    Q_ENUM(TTableType)

    explicit TTable(QObject *parent = nullptr);

    QString DatabaseName() const { return m_databaseName; }
    void SetDatabaseName(const QString &name);
    QString TableName() const { return m_tableName; }
    void SetTableName(const QString &name);
    TTableType TableType() const { return m_tableType; }
    void SetTableType(TTableType type);
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly);

protected:
    std::unique_ptr<engine::Cursor> OpenCursor() override;
    bool FollowsChanges() const override { return true; }
    bool ReadOnlyByProperty() const override { return m_readOnly; }

private:
    QString m_databaseName;
    QString m_tableName;
    TTableType m_tableType = ttDefault;
    bool m_readOnly = false;
};
