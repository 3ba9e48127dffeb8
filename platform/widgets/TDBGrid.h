// The data grid: one column per field of its record source's data set, titled by the field name,
// rows read from the data set as they come into view. The current row follows the data set's
// current record and moves it when the user picks another row; cells can be edited only where
// the data set can be modified.
#pragma once

#include "TDataSource.h"

#include <QTableView>
#include <QVariantMap>

class TDBGridModel;

class TDBGrid : public QTableView, private TDataLink
{
    Q_OBJECT
    Q_PROPERTY(TDataSource *DataSource READ DataSource WRITE SetDataSource)
    Q_PROPERTY(QVariantMap TitleFont READ TitleFont WRITE SetTitleFont)

public:
    explicit TDBGrid(QWidget *parent);
    ~TDBGrid() override;

    TDataSource *DataSource() const { return TDataLink::DataSource(); }
    void SetDataSource(TDataSource *source);
    // {"Name": family, "Height": pixels}
    QVariantMap TitleFont() const;
    void SetTitleFont(const QVariantMap &font);

protected:
    // Ctrl+Home and Ctrl+End go to the data set's first and last record, reading a query's
    // result to its end where needed.
    void keyPressEvent(QKeyEvent *event) override;

private:
    friend class TDBGridModel;
    void ActiveChanged() override;
    void DataSetChanged() override;
    void RecordChanged(TField *) override;
    void StateChanged() override;
    void followDataSet();
    void rowPicked(const QModelIndex &current);

    TDBGridModel *m_model;
    bool m_following = false;
};
