#pragma once

#include "platform/core/Operation.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>

class CVThumbnailsManager;

// Carries what the main thread changed in the cache to the store (on the cache's save queue): entries
// read for display (their last-access dates), file dates moved with their items, and entries dropped or
// found stale; then the store is pruned and committed.
class CVUpdateThumbnailsOperation : public platform::Operation {
public:
    static std::shared_ptr<CVUpdateThumbnailsOperation> updateThumbnailOperation(
        CVThumbnailsManager* manager, QHash<QString, QDateTime> accessDates, QHash<QString, QDateTime> fileDates,
        QSet<QString> deletedThumbnails);

    const QSet<QString>& deletedThumbnails() const { return m_deletedThumbnails; }

    void main() override;

private:
    CVThumbnailsManager* m_manager = nullptr;
    QHash<QString, QDateTime> m_accessDates;
    QHash<QString, QDateTime> m_fileDates;
    QSet<QString> m_deletedThumbnails;
};
