/*
 * Looks up a search request by its identifier and hands out its term, or a null string without
 * one, through a single shared source.
 */
#include "shell/CVLibrarySearchTermSource.h"

#include "search/CVSearchRequest.h"

void CVLibrarySearchTermSource::install()
{
    static CVLibrarySearchTermSource source;
    CVSearchTermSource::setShared(&source);
}

QString CVLibrarySearchTermSource::searchTermForIdentifier(const QString& identifier) const
{
    const CVSearchRequest* request = CVSearchRequest::searchRequestWithIdentifier(identifier);
    return request ? request->searchTerm() : QString();
}
