#include "content/core/CVSearchTermSource.h"

#include <atomic>

namespace {
// Atomic, so setShared may run while other threads call shared(). It covers the pointer alone: an
// installed source must outlive callers still holding its reference.
std::atomic<CVSearchTermSource*> sharedSource{nullptr};
} // namespace

CVSearchTermSource& CVSearchTermSource::shared()
{
    CVSearchTermSource* source = sharedSource.load();
    return source ? *source : CVSearchTermSourceStandIn::standIn();
}

void CVSearchTermSource::setShared(CVSearchTermSource* source)
{
    sharedSource.store(source);
}

CVSearchTermSourceStandIn& CVSearchTermSourceStandIn::standIn()
{
    static CVSearchTermSourceStandIn source;
    return source;
}

QString CVSearchTermSourceStandIn::searchTermForIdentifier(const QString& identifier) const
{
    std::lock_guard lock(m_mutex);
    return m_terms.value(identifier);
}

void CVSearchTermSourceStandIn::setSearchTerm(const QString& identifier, const QString& term)
{
    std::lock_guard lock(m_mutex);
    if (term.isEmpty())
        m_terms.remove(identifier);
    else
        m_terms.insert(identifier, term);
}
