#pragma once

#include "exchange/CVFileCopyConflictType.h"
#include "platform/core/Error.h"
#include "platform/store/ManagedObjectID.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

class CVCopyFolder;
class CVGroup;
class CVLibrary;

namespace platform {
class ManagedObjectContext;
}

// One file (or file package, copied as one file) a copy job brings into or out of the library: its
// source, the name it should get, where it went, its conflict with what is at its destination and the
// user's answer, and the library object made for it. Built and copied on the job's thread; object IDs
// are set and placeholders removed on the main thread.
class CVCopyFile {
public:
    static inline const QString CVCopyFileErrorDomain = QStringLiteral("CVCopyFile");
    static constexpr qint64 AliasNotCreatedError = 10000;
    // An entry of a walked tree that was left out (a link not followed, a pipe, a device, a file that
    // cannot be read, a name that is not valid text); the job goes on without it.
    static constexpr qint64 EntryLeftOutError = 10001;

    // Where a walked entry stood when it was seen: a move removes the entry only while it is still the
    // same one.
    struct Identity {
        quint64 device = 0;
        quint64 inode = 0;
        bool operator==(const Identity&) const = default;
    };

    // filename is the full source path of a top-level node, the entry name inside parent otherwise.
    static std::shared_ptr<CVCopyFile> fileWithFilename(const QString& filename, CVCopyFolder* parentFolder = nullptr);
    CVCopyFile(const QString& filename, CVCopyFolder* parentFolder);
    virtual ~CVCopyFile() = default;

    virtual bool isFolder() const { return false; }

    const QString& filename() const { return m_filename; }
    CVCopyFolder* parentFolder() const { return m_parentFolder; }
    void setParentFolder(CVCopyFolder* folder) { m_parentFolder = folder; }
    // The stored name when one was chosen, else the last component of filename.
    QString preferredFilename() const;
    void setPreferredFilename(const QString& name) { m_preferredFilename = name; }
    const QString& destinationFilename() const { return m_destinationFilename; }
    void setDestinationFilename(const QString& path) { m_destinationFilename = path; }
    // The size of the copy, known after a successful copy (none after linking).
    std::optional<quint64> fileSize() const { return m_fileSize; }
    bool isReplacingOriginal() const { return m_isReplacingOriginal; }
    void setIsReplacingOriginal(bool replacing) { m_isReplacingOriginal = replacing; }
    quint64 conflictType() const { return m_conflictType; }
    void setConflictType(quint64 type) { m_conflictType = type; }
    bool isIrresolvableConflict() const { return isIrresolvableFileCopyConflict(m_conflictType); }
    bool isCopied() const { return m_isCopied; }
    void setIsCopied(bool copied) { m_isCopied = copied; }
    bool encounteredError() const { return m_encounteredError; }
    void setEncounteredError(bool error) { m_encounteredError = error; }
    const platform::ManagedObjectID& objectID() const { return m_objectID; }
    void setObjectID(const platform::ManagedObjectID& id) { m_objectID = id; }
    const platform::ManagedObjectID& originalObjectID() const { return m_originalObjectID; }
    void setOriginalObjectID(const platform::ManagedObjectID& id) { m_originalObjectID = id; }

    // The parent's path joined with filename, or filename for a top-level node.
    QString absoluteFilename() const;
    // The file a copy reads: for a symbolic link, the file it names (set when the walk took it);
    // otherwise absoluteFilename. The node's own path (the link) is what a move removes.
    QString sourcePath() const { return m_sourcePath.isEmpty() ? absoluteFilename() : m_sourcePath; }
    void setSourcePath(const QString& path) { m_sourcePath = path; }
    // The node stands for a symbolic link: a move removes the link itself, never what it names.
    bool isSymbolicLink() const { return m_isSymbolicLink; }
    void setIsSymbolicLink(bool link) { m_isSymbolicLink = link; }
    // The entry as the walk saw it (the link itself for a link); none for a node made without a walk.
    const std::optional<Identity>& identity() const { return m_identity; }
    void setIdentity(const std::optional<Identity>& identity) { m_identity = identity; }
    // The size and modification time (ms since the epoch) of the entry itself (the link for a link) when
    // the walk saw it; none for a node made without a walk.
    struct WalkedState {
        qint64 size = -1;
        qint64 modified = -1;
    };
    const std::optional<WalkedState>& walkedState() const { return m_walkedState; }
    void setWalkedState(const std::optional<WalkedState>& state) { m_walkedState = state; }
    // The file's extension-hidden flag as the walk read it (with its other attributes, in one listing),
    // so its display name needs no second look at the file; none for a node made without a walk.
    void setWalkedExtensionHidden(std::optional<bool> hidden) { m_walkedExtensionHidden = hidden; }
    // The identity of what stands at path itself (a link is not followed), or none.
    static std::optional<Identity> identityOfEntry(const QString& path);
    // Whether the entry at the node's path is still the one the walk saw (true when none was recorded).
    bool isStillWalkedEntry() const;
    QString originalFilename() const { return absoluteFilename(); }
    // The item type of the file at absoluteFilename, looked up once (reading the file's contents when its
    // name does not tell): the job's thread asks first, so the main thread never waits for the look-up.
    int itemType() const;
    // A note file shows with the dragged-note extension; any other file with its display name. Looked
    // up once, like the type.
    QString displayName() const;
    // Bytes on disk: the file's size, or for a folder the sum of its contents; none when unknown.
    virtual std::optional<quint64> size() const;

    // The full destination of an import into destination (a folder, or any other group for the item
    // type's folder); the name is sanitised, and made unique in a type folder unless replacing.
    QString destinationFilenameInGroup(CVGroup* destination) const;
    // Copies the file into the library, keeping its creation date. The copy is written under a
    // temporary name beside its destination and renamed when complete, so an interrupted copy never
    // leaves a partial file under the item's name, and a replaced file stays whole until its
    // replacement is complete. Folders answer false.
    virtual bool copyToGroup(CVGroup* destination, platform::Error* error = nullptr);
    // Writes a link file to the source into the library.
    bool linkToGroup(CVGroup* destination, platform::Error* error = nullptr);
    // The same two to a destination already chosen (the name given to the node's placeholder item).
    bool copyToDestination(const QString& destination, platform::Error* error = nullptr);
    bool linkToDestination(const QString& destination, platform::Error* error = nullptr);
    // Copies the node into a directory outside the library (a note file gets the dragged-note extension).
    virtual bool copyToPath(const QString& directory, platform::Error* error = nullptr);

    // Deletes the node's placeholder item (when it still is one) from context after a cancelled import.
    virtual void removePlaceholderItems(platform::ManagedObjectContext* context);

    // Gives the top-level nodes of an import into destination their conflict codes, in order, and
    // answers every node given one (a node can appear twice). Link imports also find sources that
    // are already items of library.
    static QList<std::shared_ptr<CVCopyFile>> detectImportConflicts(const QList<std::shared_ptr<CVCopyFile>>& nodes,
                                                                    CVGroup* destination, CVLibrary* library,
                                                                    bool isLinkImport);

    // Puts the finished copy at partial in destination's place: beside nothing it is renamed there (a
    // file that appeared meanwhile is kept and answers an error); when replacing, what stands there is
    // exchanged for it and removed only then, so a failed or cancelled copy never costs the old file.
    static bool installCopy(const QString& partial, const QString& destination, bool replacing,
                            platform::Error* error);
    // A hidden name beside destination for a copy under way (the folder scans skip it, and the rename
    // that completes the copy stays on one file system); its bytes always fit a file name.
    static QString partialPathFor(const QString& destination);

private:
    QString m_filename;
    CVCopyFolder* m_parentFolder = nullptr;
    QString m_preferredFilename;
    QString m_destinationFilename;
    std::optional<quint64> m_fileSize;
    bool m_isReplacingOriginal = false;
    quint64 m_conflictType = CVFileCopyNoConflict;
    bool m_isCopied = false;
    bool m_encounteredError = false;
    platform::ManagedObjectID m_objectID;
    platform::ManagedObjectID m_originalObjectID;
    QString m_sourcePath;
    bool m_isSymbolicLink = false;
    std::optional<Identity> m_identity;
    std::optional<WalkedState> m_walkedState;
    std::optional<bool> m_walkedExtensionHidden;
    mutable std::optional<int> m_itemType;
    mutable std::optional<QString> m_displayName;
};
