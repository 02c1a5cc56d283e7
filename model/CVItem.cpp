#include "model/CVItem.h"

#include "model/CVFolder.h"
#include "model/CVItemGroup.h"
#include "model/CVLibraryConstants.h"
#include "model/CVTag.h"
#include "platform/core/LocalizedString.h"

CVItem::CVItem() = default;
CVItem::~CVItem() = default;

QString CVItem::localizedStringForItemType(int itemType)
{
    switch (itemType) {
    case CVNoteItemType: return platform::localizedString(QStringLiteral("Note"));
    case CVDocumentItemType: return platform::localizedString(QStringLiteral("Document"));
    case CVImageItemType: return platform::localizedString(QStringLiteral("Image"));
    case CVSoundItemType: return platform::localizedString(QStringLiteral("Sound"));
    case CVMovieItemType: return platform::localizedString(QStringLiteral("Movie"));
    case CVBookmarkItemType: return platform::localizedString(QStringLiteral("Bookmark"));
    case CVWebPageItemType: return platform::localizedString(QStringLiteral("Web Page"));
    default: return QString();
    }
}

int CVItem::itemType() const
{
    return managedValueForKey(QStringLiteral("itemType")).toInt();
}

void CVItem::setItemType(int itemType)
{
    setManagedValueForKey(itemType, QStringLiteral("itemType"));
}

double CVItem::rating() const
{
    return managedValueForKey(QStringLiteral("rating")).toDouble();
}

void CVItem::setRating(double rating)
{
    setManagedValueForKey(rating, QStringLiteral("rating"));
}

QString CVItem::filename() const
{
    return managedValueForKey(QStringLiteral("filename")).toString();
}

void CVItem::setFilename(const QString& filename)
{
    setManagedValueForKey(filename.isNull() ? QVariant() : QVariant(filename), QStringLiteral("filename"));
}

QString CVItem::absoluteFilename() const
{
    return managedValueForKey(QStringLiteral("absoluteFilename")).toString();
}

void CVItem::setAbsoluteFilename(const QString& path)
{
    setManagedValueForKey(path.isNull() ? QVariant() : QVariant(path), QStringLiteral("absoluteFilename"));
}

bool CVItem::extensionHidden() const
{
    return managedValueForKey(QStringLiteral("extensionHidden")).toBool();
}

void CVItem::setExtensionHidden(bool hidden)
{
    setManagedValueForKey(hidden, QStringLiteral("extensionHidden"));
}

QString CVItem::linkIdentifier() const
{
    return managedValueForKey(QStringLiteral("linkIdentifier")).toString();
}

QList<CVItemGroup*> CVItem::groups() const
{
    QList<CVItemGroup*> result;
    for (platform::ManagedObject* object : objectsForKey(QStringLiteral("groups")))
        if (auto* group = dynamic_cast<CVItemGroup*>(object))
            result.append(group);
    return result;
}

CVFolder* CVItem::folder() const
{
    return dynamic_cast<CVFolder*>(objectForKey(QStringLiteral("folder")));
}

QList<CVTag*> CVItem::tags() const
{
    QList<CVTag*> result;
    for (platform::ManagedObject* object : objectsForKey(QStringLiteral("tags")))
        if (auto* tag = dynamic_cast<CVTag*>(object))
            result.append(tag);
    return result;
}
