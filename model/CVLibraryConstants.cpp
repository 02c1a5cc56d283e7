/*
 * Maps item types and ratings to the fixed identifiers and folder names declared in the header,
 * with plain lookups that keep no state and answer a null string for any value they don't cover.
 */
#include "model/CVLibraryConstants.h"

#include <cmath>

QString CVItemTypeGroupIdentifierForItemType(int itemType)
{
    switch (itemType) {
    case CVNoteItemType: return CVNoteItemTypeGroupIdentifier;
    case CVDocumentItemType: return CVDocumentItemTypeGroupIdentifier;
    case CVImageItemType: return CVImageItemTypeGroupIdentifier;
    case CVSoundItemType: return CVSoundItemTypeGroupIdentifier;
    case CVMovieItemType: return CVMovieItemTypeGroupIdentifier;
    case CVBookmarkItemType: return CVBookmarkItemTypeGroupIdentifier;
    case CVWebPageItemType: return CVWebPageItemTypeGroupIdentifier;
    default: return QString();
    }
}

QString CVRatingGroupIdentifierForRating(double rating)
{
    // Written as a negated range test so that NaN, for which every comparison is false, is turned
    // away too. 3.5 is in range but floor gives 3, so it is rejected as well.
    if (!(rating >= 0 && rating <= 5) || std::floor(rating) != rating)
        return QString();
    static const QString identifiers[] = {CVRatingGroup0Identifier, CVRatingGroup1Identifier,
                                          CVRatingGroup2Identifier, CVRatingGroup3Identifier,
                                          CVRatingGroup4Identifier, CVRatingGroup5Identifier};
    // The array is indexed by the rating itself, so its order must stay 0 to 5: 4.0 picks the
    // fifth entry.
    return identifiers[int(rating)];
}

QString CVTypeFolderNameForItemType(int itemType)
{
    switch (itemType) {
    case CVNoteItemType: return QStringLiteral("Notes");
    case CVDocumentItemType: return QStringLiteral("Documents");
    case CVImageItemType: return QStringLiteral("Images");
    case CVSoundItemType: return QStringLiteral("Sounds");
    case CVMovieItemType: return QStringLiteral("Movies");
    case CVBookmarkItemType: return QStringLiteral("Bookmarks");
    case CVWebPageItemType: return QStringLiteral("Web Pages");
    default: return QString();
    }
}
