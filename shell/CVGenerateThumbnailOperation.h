#pragma once

#include "platform/core/Operation.h"
#include "platform/store/ManagedObjectID.h"

#include <QImage>
#include <QString>

class CVItem;

// Makes the icon thumbnail of one item through the thumbnail service (at most 128 x 128, drawn as a file
// icon) and hands it to the thumbnail cache on the main thread; a linked item's thumbnail carries the
// alias badge. A file the service cannot render gets nothing. Cancelling is honoured before the request,
// after the service answers and before delivery (a request under way is not interrupted).
class CVGenerateThumbnailOperation : public platform::Operation {
public:
    static std::shared_ptr<CVGenerateThumbnailOperation> generateThumbnailOperationForItem(CVItem* item);

    // The item (main thread: the cache matches its queued operations by it) and the file rendered.
    CVItem* item() const { return m_item; }
    platform::ManagedObjectID itemID() const { return m_itemID; }
    QString filename() const { return m_filename; }
    void setFilename(const QString& filename) { m_filename = filename; }

    void main() override;

    // The thumbnail of a note package, made by the note generator program ("corvale-quicklook", the one
    // the preview uses) the way the desktop runs its thumbnailers: a child process with an argument
    // vector, a time and an output limit, its picture read back from a private folder. It carries the
    // "NOTE" badge the generator draws in icon mode. Null without the program or when it fails (logged).
    static QImage noteThumbnailForFile(const QString& path, int size);
    static constexpr int NoteThumbnailTimeLimit = 20000;

private:
    CVItem* m_item = nullptr;
    platform::ManagedObjectID m_itemID;
    QString m_filename;
    bool m_isAlias = false;
};
