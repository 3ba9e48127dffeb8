// The data grid's model: the data set's records by number, read as they come into view, with a
// small cache of the rows in view. Only the data set's notifications change the rows it announces,
// so that Qt's layout and paint code never runs SQL through the count.
#pragma once

#include "TDataSet.h"
#include "TField.h"

#include <QAbstractTableModel>
#include <QCache>
#include <QVariantList>

#include <exception>

class TDBGrid;

class TDBGridModel : public QAbstractTableModel
{
public:
    explicit TDBGridModel(TDBGrid *grid);

    // The grid's data set, where it is open.
    TDataSet *dataSet() const;

    // The rows announced to the view; only the data set's notifications change them, so that
    // Qt's layout and paint code never runs SQL through the count.
    int rowCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : m_rowCount; }

    // A query's result grows as the grid scrolls towards its end.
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

private:
    // The value of a cell in view, or null where there is none.
    const QVariant *cell(const QModelIndex &index) const;

    // The rows in view, read once each until the data changes.
    const QVariantList *row(int index) const;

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

    TDBGrid *m_grid;
    mutable QCache<int, QVariantList> m_rows{512};
    int m_rowCount = 0;
    int m_columnCount = 0;
    mutable bool m_reported = false;
    bool m_uncounted = false; // changed while hidden: rows not counted yet
    static constexpr qsizetype MaxShownCharacters = 1000;
    static constexpr qsizetype MaxToolTipCharacters = 4000;
};

