// The data grid: one column per field of its record source's data set, titled by the field name,
// rows read from the data set as they come into view. The current row follows the data set's
// current record and moves it when the user picks another row; cells can be edited only where
// the data set can be modified. Each column is as wide as the widest of the rows first shown and
// its title, at most half the grid; a double click on a column's border fits it to the rows in
// view. Shift and Ctrl select more rows, Ctrl+A all of them; Ctrl+C copies the selected rows as
// tab-separated text, titles first, as a spreadsheet pastes it, numbers as the cells show them.
// Tab moves between cells; Ctrl+Tab and Ctrl+Shift+Tab leave the grid.
#pragma once

#include "TDataSource.h"

#include <QPointer>
#include <QShortcut>
#include <QTableView>
#include <QVariantMap>

#include <utility>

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
    // Ctrl+Home and Ctrl+End go to the data set's first and last record; on a query's result
    // that is still being read, Ctrl+End goes there once the reading is done (or stopped).
    void keyPressEvent(QKeyEvent *event) override;
    int sizeHintForColumn(int column) const override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    friend class TDBGridModel;
    void ActiveChanged() override;
    void DataSetChanged() override;
    void RecordChanged(TField *) override;
    void StateChanged() override;
    void RecordsRead() override;
    bool Shown(bool active) const override;
    void followDataSet();
    // Sizes the columns to the rows in view from fromRow on; from 0, anew.
    void sizeColumns(int fromRow);
    // The widest cell of rows first to last of column, as the grid draws it.
    int widestCell(int column, int first, int last) const;
    // The rows in view, first and last; (0, -1) where there are none.
    std::pair<int, int> rowsInView() const;
    void copySelection();
    void setUpRowHeader(QHeaderView *header);
    void freeRowHeader(int announced);
    // While a query's result is read, its window shows the busy cursor and Escape stops it.
    void showReading();
    void rowPicked(const QModelIndex &current);

    TDBGridModel *m_model;
    bool m_following = false;
    bool m_toEndWhenRead = false;
    bool m_followWhenRead = false; // the current record's number is known once the reading ends
    int m_sizedRows = 0;           // the rows that the columns were sized to, from the first
    QPointer<QWidget> m_busyWindow;
    QPointer<QShortcut> m_stopKey;
};
