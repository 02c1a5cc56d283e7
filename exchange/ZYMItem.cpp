/*
 * Maps predecessor item codes to program types and folder names, builds an item's relative path,
 * and converts items to and from their archive form. The archived code is kept beside the type
 * derived from it: the folder follows the code, while the derived type can be changed separately.
 * Decoding reads every key, validates the values and then fills a new item through its setters.
 */
#include "exchange/ZYMItem.h"

#include "exchange/ZYMArchiveReader.h"
#include "exchange/ZYMCategory.h"
#include "exchange/ZYMCodingSupport.h"
#include "platform/core/Format.h"

#include <QDir>

#include <cmath>

QString ZYMItem::description() const
{
    return platform::formatString(QStringLiteral("%@ itemType = %ld, filename = \"%@\", category=\"%@\", comments = \"%@\", rating = %lf tags = %@"),
                                  platform::Object::description(), qint64(m_itemType), m_filename,
                                  m_category ? m_category->description() : QStringLiteral("(null)"), m_comments, m_rating,
                                  m_tags.join(QStringLiteral(", ")));
}

int ZYMItem::corvaleItemTypeForZYMItemType(int itemType)
{
    switch (itemType) {
    case 1:
    case 3:
    case 4:
    case 5:
    case 6:
        return itemType;
    default:
        return 2;
    }
}

QString ZYMItem::typeFolderNameForZYMItemType(int itemType)
{
    switch (itemType) {
    case 1:
        return ZYMNotesTypeFolderName;
    case 3:
        return ZYMImagesTypeFolderName;
    case 4:
        return ZYMSoundsTypeFolderName;
    case 5:
        return ZYMMoviesTypeFolderName;
    case 6:
        return ZYMBookmarksTypeFolderName;
    default:
        return ZYMDocumentsTypeFolderName;
    }
}

// Overwrites whatever setCorvaleItemType() stored, so an override has to come after this call.
// Code 7, for example, is kept as 7 while the derived type becomes 2.
void ZYMItem::setItemType(int itemType)
{
    m_itemType = itemType;
    m_corvaleItemType = corvaleItemTypeForZYMItemType(itemType);
}

// Uses the archived code, not the derived type: code 3 with "a.png" gives "Images/a.png" even
// after setCorvaleItemType(). The name is joined as it stands, so ask isPlainFilename() before
// using the path.
QString ZYMItem::libraryFilename() const
{
    return typeFolderNameForZYMItemType(m_itemType) + QLatin1Char('/') + m_filename;
}

// A slash or ".." could lead out of the type folder, and a null character would end the path early
// in C file calls. ".hidden" and "..." pass, "a/b" does not.
bool ZYMItem::isPlainFilename() const
{
    return !m_filename.isEmpty() && m_filename != QLatin1String(".") && m_filename != QLatin1String("..")
           && !m_filename.contains(QLatin1Char('/')) && !m_filename.contains(QChar(0));
}

platform::ArchiveCoding ZYMItem::archiveCoding()
{
    return platform::ArchiveCoding{
        ClassName,
        {},
        QMetaType(),
        [](const QVariant& value, platform::Coder& coder) {
            const auto* item = static_cast<const ZYMItem*>(platform::toObject(value));
            coder.encodeInt32(item->itemType(), QStringLiteral("itemType"));
            ZYMCoding::encodeString(coder, item->filename(), QStringLiteral("filename"));
            ZYMCoding::encodeObjectIfAny(coder, item->category(), QStringLiteral("category"));
            ZYMCoding::encodeString(coder, item->comments(), QStringLiteral("comments"));
            coder.encodeDouble(item->rating(), QStringLiteral("rating"));
            // Built as a QVariantList because the decoder accepts no other list type; a
            // QStringList in a QVariant has a different type ID.
            QVariantList tags;
            for (const QString& tag : item->tags())
                tags << tag;
            coder.encodeObject(tags, QStringLiteral("tags"));
        },
        [](platform::Coder& coder) -> QVariant {
            const qint32 itemType = coder.decodeInt32(QStringLiteral("itemType"));
            const QString filename = ZYMCoding::decodeString(coder, QStringLiteral("filename"));
            ZYMCategory* category = ZYMCoding::decodeObjectOfClass<ZYMCategory>(coder, QStringLiteral("category"));
            const QString comments = ZYMCoding::decodeString(coder, QStringLiteral("comments"));
            const double rating = coder.decodeDouble(QStringLiteral("rating"));
            const QVariant tags = coder.decodeObject(QStringLiteral("tags"));
            // After a failure the helpers return empty strings and null pointers, so the values
            // above mean something only past this check.
            if (coder.hasFailed())
                return {};
            // Rejects NaN and infinities but sets no range: -1 and 250 both pass.
            if (!std::isfinite(rating)) {
                ZYMCoding::fail(coder, QStringLiteral("The rating of an item is not a number."));
                return {};
            }
            QStringList tagNames;
            if (tags.isValid() && !tags.isNull()) {
                if (tags.typeId() != QMetaType::QVariantList) {
                    ZYMCoding::fail(coder, QStringLiteral("The tags of an item are not an array."));
                    return {};
                }
                for (const QVariant& tag : tags.toList()) {
                    // toString() would turn the number 5 into "5", so the type is tested first.
                    // One bad tag fails the whole item.
                    if (tag.typeId() != QMetaType::QString) {
                        ZYMCoding::fail(coder, QStringLiteral("A tag of an item is not a string."));
                        return {};
                    }
                    tagNames << tag.toString();
                }
            }
            auto* item = ZYMArchiveReader::make<ZYMItem>();
            item->setItemType(itemType);
            item->setFilename(filename);
            // The item keeps a bare pointer to the category, which must live as long as the item
            // does; null means it has none.
            item->setCategory(category);
            item->setComments(comments);
            item->setRating(rating);
            item->setTags(tagNames);
            return platform::fromObject(item);
        }};
}
