// The data grid's model: a window of its data set's records, the rows the grid shows from its top
// row on, read as they come into view, with a small cache of the rows seen. Qt's view is told of
// that window alone, so that nothing it does costs per row of the result (its row header keeps room
// for each row it is told of); the grid keeps the scroll bar, the current row and the selection over
// all rows. Only the data set's notifications change the rows known, so that Qt's layout and paint
// code never runs SQL through the count.
#pragma once

#include "TDataSet.h"
#include "TField.h"

#include <QAbstractTableModel>
#include <QCache>
#include <QVariantList>

#include <algorithm>
#include <exception>
#include <functional>

class TDBGridModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    // dataSet names the grid's data set where it is open; shown tells whether the grid is on screen.
    TDBGridModel(QObject *parent, std::function<TDataSet *()> dataSet, std::function<bool()> shown);

    TDataSet *dataSet() const { return m_dataSet(); }

    // The rows of the window: from its top row on, as many as it holds, to the last row known.
    int rowCount(const QModelIndex &parent) const override
    {
        return parent.isValid() ? 0 : std::clamp(m_rowCount - m_top, 0, m_windowRows);
    }

    // The rows known: a query's result as far as it is read, a table's count.
    int rowsKnown() const { return m_rowCount; }
    // The record number less one of the window's first row.
    int top() const { return m_top; }
    // The window from top on, of rows rows at most: only the rows that come or go at its end are
    // announced, the others as changed.
    void setWindow(int top, int rows);

    // A query's result grows as the window reaches the end of the rows read.
    bool canFetchMore(const QModelIndex &parent) const override;

    void fetchMore(const QModelIndex &parent) override;

    int columnCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : m_columnCount; }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    QVariant data(const QModelIndex &index, int role) const override;

    Qt::ItemFlags flags(const QModelIndex &index) const override;

    bool setData(const QModelIndex &index, const QVariant &value, int role) override;

    // More rows of a result that is still being read: only the new rows are announced.
    void grow();

    // The data set changed. A grid that is not shown counts nothing (a table of ten million
    // records in a hidden window costs nothing at start-up); it counts when it is shown.
    void changed();

    bool uncounted() const { return m_uncounted; }

    // Counts the rows (this may run SQL and throw, to the handler whose action changed the data
    // set, or to the box once where Qt asked).
    void count();

    // A value as its cell shows it: role is Qt's display or edit role.
    QVariant cellText(int row, int column, int role) const;

signals:
    // The rows known changed in number.
    void rowsCounted();
    // The columns are those of another data set (or of none).
    void columnsMade();

private:
    // Sets the rows known, keeping the window's top row, announcing what comes or goes.
    void setRowsKnown(int rows);
    // The rows known and the window, with the window's rows that come or go at its end announced.
    void reshape(int rowsKnown, int top, int windowRows);

    // The value of a cell of a row (a record number less one), or null where there is none.
    const QVariant *cell(int row, int column) const;
    const QVariant *cell(const QModelIndex &index) const { return cell(m_top + index.row(), index.column()); }

    // The rows in view, read once each until the data changes.
    const QVariantList *row(int recordIndex) const;

    // The start of a long text, with an ellipsis; never half a character.
    static QString cut(const QString &text, qsizetype characters);

    // A cell holds one line: the lines of a text stand side by side, each break shown as a
    // pilcrow, where the row would show the first line alone and hide that there is more.
    static QString oneLine(QString text);

    static bool isNumber(TFieldType type);

    // The whole of a text value that its cell cuts, up to a length a tooltip can show.
    QVariant toolTip(const QModelIndex &index) const;

    int dataColumnCount() const { return dataSet() ? dataSet()->FieldCount() : 0; }

    int dataRowCount() const;

    // A failure inside Qt's paint or layout code goes to the error box once, from an event of its
    // own after Qt's code has returned, and not again until the data changes.
    void report(std::exception_ptr error) const;

    std::function<TDataSet *()> m_dataSet;
    std::function<bool()> m_shown;
    mutable QCache<int, QVariantList> m_rows{512};
    int m_rowCount = 0;
    int m_top = 0;
    int m_windowRows = 1;
    int m_columnCount = 0;
    mutable bool m_reported = false;
    bool m_uncounted = false; // changed while hidden: rows not counted yet
    static constexpr qsizetype MaxShownCharacters = 1000;
    static constexpr qsizetype MaxToolTipCharacters = 4000;
};

