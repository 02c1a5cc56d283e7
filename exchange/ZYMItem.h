#pragma once

#include "platform/core/Object.h"
#include "platform/data/ArchiveCoding.h"
#include "platform/store/ManagedObjectID.h"

#include <QString>
#include <QStringList>

class ZYMCategory;

// An item of a predecessor (ZYM) library, read from its archive. Its file lies in the type folder of its
// predecessor type ("Notes", "Documents", "Images", "Sounds", "Movies", "Bookmarks") under its file name;
// a note is a folder holding "NoteText" and, optionally, the archive "NoteAttributes". The import writes
// back what it made of the item: the new item's object ID, the name given to the copy and the item type
// used.
//
// The file name comes from outside: isPlainFilename() tells whether it is one plain component (not
// empty, no "/", not "." or ".."); the import reads no file of an item whose name is not.
class ZYMItem : public platform::Object {
public:
    static inline const QString ClassName = QStringLiteral("ZYMItem");

    static inline const QString ZYMNotesTypeFolderName = QStringLiteral("Notes");
    static inline const QString ZYMDocumentsTypeFolderName = QStringLiteral("Documents");
    static inline const QString ZYMImagesTypeFolderName = QStringLiteral("Images");
    static inline const QString ZYMSoundsTypeFolderName = QStringLiteral("Sounds");
    static inline const QString ZYMMoviesTypeFolderName = QStringLiteral("Movies");
    static inline const QString ZYMBookmarksTypeFolderName = QStringLiteral("Bookmarks");

    QString className() const override { return ClassName; }
    QString description() const override;

    // Predecessor code to the program's item type: 1, 3, 4, 5 and 6 stay, every other code is 2 (document).
    static int corvaleItemTypeForZYMItemType(int itemType);
    // The type folder of a predecessor code: any code but 1, 3, 4, 5 and 6 lies in "Documents".
    static QString typeFolderNameForZYMItemType(int itemType);

    int itemType() const { return m_itemType; }
    // Also sets corvaleItemType from the code.
    void setItemType(int itemType);
    const QString& filename() const { return m_filename; }
    void setFilename(const QString& filename) { m_filename = filename; }
    ZYMCategory* category() const { return m_category; }
    void setCategory(ZYMCategory* category) { m_category = category; }
    const QString& comments() const { return m_comments; }
    void setComments(const QString& comments) { m_comments = comments; }
    double rating() const { return m_rating; }
    void setRating(double rating) { m_rating = rating; }
    const QStringList& tags() const { return m_tags; }
    void setTags(const QStringList& tags) { m_tags = tags; }

    int corvaleItemType() const { return m_corvaleItemType; }
    void setCorvaleItemType(int itemType) { m_corvaleItemType = itemType; }
    const platform::ManagedObjectID& managedObjectID() const { return m_managedObjectID; }
    void setManagedObjectID(const platform::ManagedObjectID& id) { m_managedObjectID = id; }
    const QString& importedFilename() const { return m_importedFilename; }
    void setImportedFilename(const QString& filename) { m_importedFilename = filename; }

    // Type folder / file name, relative to the predecessor library folder.
    QString libraryFilename() const;
    bool isPlainFilename() const;

    static platform::ArchiveCoding archiveCoding();

private:
    int m_itemType = 0;
    QString m_filename;
    ZYMCategory* m_category = nullptr;
    QString m_comments;
    double m_rating = 0;
    QStringList m_tags;
    int m_corvaleItemType = 2;
    platform::ManagedObjectID m_managedObjectID;
    QString m_importedFilename;
};
