// TDataSource and TDataLink: registration and the passing on of notifications.
#include "TDataSource.h"

#include <algorithm>

TDataLink::~TDataLink()
{
    // Unregisters from the source, so that its list keeps no pointer to a dead link. The
    // notifications this sets off reach the empty base versions, as the derived part is already
    // gone.
    SetDataSource(nullptr);
}

void TDataLink::SetDataSource(TDataSource *source)
{
    if (m_source == source)
        return;
    if (m_source)
        m_source->removeLink(this);
    // Set before the notifications below, so that DataSet() and Active() already answer for the
    // new source; with null they report no data set.
    m_source = source;
    if (source)
        source->addLink(this);
    ActiveChanged();
    DataSetChanged();
}

TDataSet *TDataLink::DataSet() const
{
    return m_source ? m_source->DataSet() : nullptr;
}

bool TDataLink::Active() const
{
    return DataSet() && DataSet()->Active();
}

TDataSource::TDataSource(QObject *parent)
    : QObject(parent)
{
}

TDataSource::~TDataSource()
{
    if (m_dataSet)
        m_dataSet->m_sources.removeAll(this);
    // The links are not owned here and get no notification; cleared, their own destructors later
    // find nothing to unregister from.
    for (TDataLink *link : m_links)
        link->m_source = nullptr;
}

void TDataSource::SetDataSet(TDataSet *dataSet)
{
    if (m_dataSet == dataSet)
        return;
    if (m_dataSet)
        m_dataSet->m_sources.removeAll(this);
    m_dataSet = dataSet;
    if (dataSet)
        dataSet->m_sources.append(this);
    notify(TDataEvent::ActiveChanged, nullptr);
    notify(TDataEvent::DataSetChanged, nullptr);
}

void TDataSource::notify(TDataEvent event, TField *field)
{
    // A link may leave during its own notification (a control deleted by a handler).
    const std::vector<TDataLink *> links = m_links;
    for (TDataLink *link : links) {
        // The copy may hold a pointer to a deleted link, so it is looked up before it is used:
        // with links A and B, where A's handler deletes B, B is skipped. A link added meanwhile
        // waits for the next event.
        if (std::find(m_links.begin(), m_links.end(), link) == m_links.end())
            continue;
        switch (event) {
        case TDataEvent::ActiveChanged: link->ActiveChanged(); break;
        case TDataEvent::DataSetChanged: link->DataSetChanged(); break;
        case TDataEvent::RecordChanged: link->RecordChanged(field); break;
        case TDataEvent::StateChanged: link->StateChanged(); break;
        // An exception from here ends the loop, and the links after this one are not asked.
        case TDataEvent::UpdateRecord: link->UpdateData(); break;
        case TDataEvent::RecordsRead: link->RecordsRead(); break;
        }
    }
}

void TDataSource::addLink(TDataLink *link)
{
    m_links.push_back(link);
}

void TDataSource::removeLink(TDataLink *link)
{
    m_links.erase(std::remove(m_links.begin(), m_links.end(), link), m_links.end());
}
