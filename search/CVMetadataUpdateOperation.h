#pragma once

#include "model/CVLibraryOperation.h"
#include "platform/store/ManagedObjectID.h"

#include <QList>
#include <QString>

// Writes the tag comments of items into the comments of their files (user.xdg.comment, which the desktop's
// file managers show). A first pass reads each item's file comment and composes the new one; only files
// whose comment really changes are written, all after the reading pass, so a job cancelled while reading
// writes nothing at all. What the user wrote in a comment stays: the tags then follow the free text in a
// "###begin_tags###" block. The tag text last written is kept in "user.corvale.tag-comment", so the next
// write can tell it from the user's text.
//
// A missing file is skipped; files on a file system without attributes, read-only files and linked files
// outside the library are skipped with one log line per cause.
class CVMetadataUpdateOperation : public CVLibraryOperation {
public:
    static inline const QString LastTagCommentAttribute = QStringLiteral("user.corvale.tag-comment");

    // The prefix settings and the library folder are read here, on the main thread.
    static std::shared_ptr<CVMetadataUpdateOperation> metadataUpdateOperation(const QList<platform::ManagedObjectID>& itemIDs);

    const QList<platform::ManagedObjectID>& itemIDs() const { return m_itemIDs; }
    void setItemIDs(const QList<platform::ManagedObjectID>& itemIDs) { m_itemIDs = itemIDs; }
    void setTagSettings(bool prefixTags, const QString& prefix) { m_prefixTags = prefixTags; m_prefix = prefix; }
    void setLibraryFolder(const QString& folder) { m_libraryFolder = folder; }
    // Files written by the last run.
    int writtenFileCount() const { return m_written; }

    void main() override;
    QString operationClassName() const override { return QStringLiteral("CVMetadataUpdateOperation"); }

private:
    QList<platform::ManagedObjectID> m_itemIDs;
    bool m_prefixTags = true;
    QString m_prefix = QStringLiteral("&");
    QString m_libraryFolder;
    int m_written = 0;
};
