// The data grid: one column per field of its record source's data set, titled by the field name,
// rows read from the data set as they come into view. The current row follows the data set's
// current record and moves it when the user picks another row; cells can be edited only where
// the data set can be modified. Each column is as wide as the widest of the rows first shown and
// its title, at most half the grid; a double click on a column's border fits it to the rows in
// view. Shift and Ctrl select more rows, Ctrl+A all of them; Ctrl+C copies the selected rows as
// tab-separated text, titles first, as a spreadsheet pastes it, numbers as the cells show them.
// Tab moves between cells; Ctrl+Tab and Ctrl+Shift+Tab leave the grid.
//
// Qt's view is told only of the rows on screen (the model's window); the grid keeps the vertical
// scroll bar, the current row and the selection over all rows itself, and takes the keys and the
// mouse clicks that move them, so that nothing costs per row of a result of ten million rows. Rows
// are numbered from 0 (the record number less one).
#pragma once

#include "RowSelection.h"
#include "TDataSource.h"

#include <QPointer>
#include <QShortcut>
#include <QTableView>
#include <QTimer>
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

    // The rows known (a result as far as it is read), the current row (-1 where there is none),
    // the first row on screen, and the rows that fit on screen whole.
    int RowCount() const;
    int CurrentRow() const { return m_current; }
    int TopRow() const;
    int PageRows() const { return m_pageRows; }
    const RowSelection &Selection() const { return m_selection; }
    // A cell's text as the grid shows it, on screen or not.
    QString CellText(int row, int column) const;

    void selectAll() override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;

protected:
    // Ctrl+Home and Ctrl+End go to the data set's first and last record; on a query's result
    // that is still being read, Ctrl+End goes there once the reading is done (or stopped).
    void keyPressEvent(QKeyEvent *event) override;
    int sizeHintForColumn(int column) const override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void verticalScrollbarValueChanged(int value) override;

private:
    // How a move of the current row changes the selection.
    enum class Selecting { Only, Extend, Keep, Toggle };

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
    // The keys that move the current row or cell; false for any other key.
    bool moveByKey(QKeyEvent *event);
    // Makes row the current one (the data set's record) in column; false where the data set
    // refused to leave its record.
    bool goTo(int row, int column, Selecting how);
    void select(int row, Selecting how);
    // The window fitted to the viewport and the rows known; the scroll bar over all of them.
    void fitWindow();
    void setTop(int top);
    // The top row that shows the last row at the window's foot.
    int lastTop() const;
    // The window from top on, and the scroll bar there, as Qt's view is not to hear of it.
    void placeWindow(int top);
    void showRow(int row);
    // Qt's current index and selection, for the rows on screen, from the grid's own.
    void showSelection();
    // An edit in progress is written to its row before the rows on screen change.
    void finishEdit();
    void dragTo(const QPoint &position);
    // While a query's result is read, its window shows the busy cursor and Escape stops it.
    void showReading();
    void rowPicked(const QModelIndex &current);

    TDBGridModel *m_model;
    int m_current = -1;
    int m_column = 0;
    int m_anchor = -1;             // where a Shift selection starts
    RowSelection m_selection;
    RowSelection m_beforeAnchor;   // what Ctrl kept selected when the anchor was set
    int m_pageRows = 1;
    bool m_syncing = false;        // Qt's view is being set from the grid's own state
    bool m_moving = false;         // the grid itself moves the data set's record
    bool m_extendWhenFollowing = false; // Shift+Ctrl+End: the record reached extends the selection
    bool m_pressed = false;
    QTimer m_dragScroll;
    QPoint m_dragAt;
    bool m_toEndWhenRead = false;
    bool m_followWhenRead = false; // the current record's number is known once the reading ends
    int m_sizedRows = 0;           // the rows that the columns were sized to, from the first
    QPointer<QWidget> m_busyWindow;
    QPointer<QShortcut> m_stopKey;
};
