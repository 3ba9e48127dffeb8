// The record source: binds data-bound controls (through their data links) to one data set and
// passes the data set's notifications on to them.
#pragma once

#include "TDataSet.h"

#include <QObject>
#include <QPointer>

#include <vector>

class TDataSource;

// A data-bound control's tie to its record source. Plain C++, so that what a control throws while
// the data set asks it for its input reaches the data set's caller.
class TDataLink
{
public:
    TDataLink() = default;
    virtual ~TDataLink();
    TDataLink(const TDataLink &) = delete;
    TDataLink &operator=(const TDataLink &) = delete;

    void SetDataSource(TDataSource *source);
    TDataSource *DataSource() const { return m_source; }
    TDataSet *DataSet() const;
    bool Active() const;

    // Whether the control stands on a window that the person sees now (shown, not minimised);
    // where active, also whether that window is the active one. The data set follows changes made
    // elsewhere only while someone sees it.
    virtual bool Shown(bool active) const
    {
        static_cast<void>(active);
        return false;
    }

protected:
    friend class TDataSource;
    virtual void ActiveChanged() {}
    virtual void DataSetChanged() {}
    virtual void RecordChanged(TField *) {}
    virtual void StateChanged() {}
    virtual void UpdateData() {}
    // More of a query's result was read, or its reading began or ended (Reading()).
    virtual void RecordsRead() {}

private:
    QPointer<TDataSource> m_source;
};

class TDataSource : public QObject
{
    Q_OBJECT
    Q_PROPERTY(TDataSet *DataSet READ DataSet WRITE SetDataSet)

public:
    explicit TDataSource(QObject *parent = nullptr);
    ~TDataSource() override;

    TDataSet *DataSet() const { return m_dataSet; }
    void SetDataSet(TDataSet *dataSet);
    TDataSetState State() const { return m_dataSet ? m_dataSet->State() : dsInactive; }

private:
    friend class TDataSet;
    friend class TDataLink;
    void notify(TDataEvent event, TField *field);
    void addLink(TDataLink *link);
    void removeLink(TDataLink *link);

    QPointer<TDataSet> m_dataSet;
    std::vector<TDataLink *> m_links;
};
