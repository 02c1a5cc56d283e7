#include "model/CVItem.h"

#include "model/CVLibraryConstants.h"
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
