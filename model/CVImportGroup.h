#pragma once

#include "model/CVItemGroup.h"

#include <QDateTime>

class CVRecentImportsGroup;

// The items of one import, shown under Recent Imports and named after what was imported and when
// ("3 files today at 10:15"). An import group that loses its last item takes itself away.
class CVImportGroup : public CVItemGroup {
public:
    // What an import brought in; the nouns of the name follow it.
    enum DataType {
        FileDataType = 1, NoteDataType, DocumentDataType, ImageDataType, WebArchiveDataType, BookmarkDataType,
        MovieDataType, SoundDataType, MailMessageDataType, EventDataType, WebPDFDataType, DownloadedFileDataType,
        AutomaticallyImportedFileDataType
    };

    CVImportGroup();
    ~CVImportGroup() override;

    // A new import group of the main context holding items, added to the library's recent imports (which
    // may drop its oldest import group). Nothing is saved here.
    static CVImportGroup* importGroupWithDataType(int dataType, const QList<CVItem*>& items);
    // The same, with the data type of an item type (bookmarks, notes, ...); 0 for other codes.
    static CVImportGroup* importGroupWithItemType(int itemType, const QList<CVItem*>& items);
    static int dataTypeForItemType(int itemType);

    // Also stamps the import date (quietly).
    void awakeFromInsert() override;
    // 300 plus the group's position among the recent imports group's import groups.
    int groupOrder() const override;
    bool canEditName() const override;
    bool canEditIconImage() const override;
    bool canAcceptNewItems() const override;
    bool canRemove() const override;
    QString defaultIconImageName() const override;

    // The count and noun of what was imported, then when: "today at %@" and "yesterday at %@" by whole
    // local calendar days, else "on %@ at %@".
    QString name() const override;
    QString dataTypeString() const;
    int dataType() const;
    void setDataType(int dataType);
    QDateTime importDate() const;
    CVRecentImportsGroup* recentImportsGroup() const;

    // When the group then has no items it leaves its recent imports group and is deleted.
    void removeItemsObject(CVItem* item) override;
    void removeItems(const QList<CVItem*>& items) override;

protected:
    const platform::KeyValueAccessors* accessors() const override;

private:
    void removeWhenEmpty();
};
