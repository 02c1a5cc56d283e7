#pragma once

#include <QString>

// The codes and fixed identifiers every part of the program shares: kinds of groups, item types, kinds of
// system tag bundles, and the identifiers of the system objects each library holds exactly once.

// Values of a group's integer attribute "groupType"; each group class stores its own at insertion.
enum CVGroupType : int {
    CVLibraryGroupType = 10,
    CVRecentImportsGroupType = 20,
    CVImportGroupType = 30,
    CVItemTypeGroupType = 40,
    CVItemGroupType = 50,
    CVSmartGroupType = 60,
    CVFolderGroupType = 70,
    CVRootFolderGroupType = 80,
    CVTrashFolderGroupType = 90,
    CVTagGroupType = 1010,
    CVLabelGroupType = 1020,
    CVRatingGroupType = 1030,
    CVUntaggedGroupType = 1040,
    CVTagBundleGroupType = 2010,
    CVSystemTagBundleGroupType = 2020,
};

// Values of an item's "itemType"; every type has its folder in the library folder.
enum CVItemType : int {
    CVNoteItemType = 1,
    CVDocumentItemType = 2,
    CVImageItemType = 3,
    CVSoundItemType = 4,
    CVMovieItemType = 5,
    CVBookmarkItemType = 6,
    CVWebPageItemType = 7,
};
// Loops over every item type run from the first to the last, both included.
inline constexpr int CVMinItemType = CVNoteItemType;
inline constexpr int CVMaxItemType = CVWebPageItemType;

// Values of a system tag bundle's "systemTagType".
enum CVSystemTagType : int {
    CVUnfiledTagsSystemTagType = 1,
    CVLibrarySystemTagType = 2,
    CVImportsSystemTagType = 3,
    CVKindSystemTagType = 4,
    CVGroupsSystemTagType = 5,
    CVLabelsSystemTagType = 6,
    CVRatingsSystemTagType = 7,
};
inline constexpr int CVMinSystemTagType = CVUnfiledTagsSystemTagType;
inline constexpr int CVMaxSystemTagType = CVRatingsSystemTagType;

// Marks in the userInfo of the model's entities and properties; their values are "YES" or "NO".
inline const QString CVSyncEntityIsSystemObjectKey = QStringLiteral("com.halvern.Corvale.IsSystemObject");
inline const QString CVExcludeFromPropertyListKey = QStringLiteral("com.halvern.Corvale.ExcludeFromPlist");
inline const QString CVSyncableKey = QStringLiteral("com.apple.syncservices.Syncable");

// Fixed identifiers of the system objects.
inline const QString CVLibraryIdentifier = QStringLiteral("50503A70-8C29-42BF-BB00-B4216B903AE9");
inline const QString CVLibraryGroupIdentifier = QStringLiteral("A750CB54-7835-4416-9722-436B69DFF361");
inline const QString CVRecentImportsGroupIdentifier = QStringLiteral("F9E0BB60-57C5-4D32-BF44-BBC9496B5159");
inline const QString CVRootFolderIdentifier = QStringLiteral("D862BAA9-EF87-4A7A-A82E-B04BA729E771");
inline const QString CVTrashFolderIdentifier = QStringLiteral("12C09190-6F56-411C-825E-2F2FDCE3047A");
inline const QString CVUntaggedGroupIdentifier = QStringLiteral("B10FED39-0711-4E33-B01C-4F66B0345C09");

inline const QString CVNoteItemTypeGroupIdentifier = QStringLiteral("09C86EBF-BB9E-493E-99AF-3A189CAE0D37");
inline const QString CVDocumentItemTypeGroupIdentifier = QStringLiteral("AFC0D3D9-4B8A-4779-9589-E16C6F39BEFF");
inline const QString CVImageItemTypeGroupIdentifier = QStringLiteral("3B7CD2D3-5BB1-4E84-AB3B-102F91D3B1F9");
inline const QString CVSoundItemTypeGroupIdentifier = QStringLiteral("4A510486-2D17-4BC9-8471-D93C78F73C72");
inline const QString CVMovieItemTypeGroupIdentifier = QStringLiteral("D12F22CC-2F95-4A92-B76C-98FF25978E13");
inline const QString CVBookmarkItemTypeGroupIdentifier = QStringLiteral("C47A3B3A-86C5-449F-819F-A81E8CC1ABBB");
inline const QString CVWebPageItemTypeGroupIdentifier = QStringLiteral("51914FC6-FEB0-4AB8-9121-BF9174A7AD00");

inline const QString CVRatingGroup0Identifier = QStringLiteral("A86A3F73-2A12-40F9-A1A4-20F2CC526B8A");
inline const QString CVRatingGroup1Identifier = QStringLiteral("9B36A974-7020-40C6-B148-983024679B03");
inline const QString CVRatingGroup2Identifier = QStringLiteral("1BA57174-EB63-468D-B6BA-BC73D402C804");
inline const QString CVRatingGroup3Identifier = QStringLiteral("1400D4E0-9411-488C-9A86-593802396247");
inline const QString CVRatingGroup4Identifier = QStringLiteral("3902E5DB-02E6-45D1-8EB0-28D5974D366C");
inline const QString CVRatingGroup5Identifier = QStringLiteral("6D44A5C0-EE17-4EAC-98AF-10EEBD31B2C6");

// The first note of a new library; afterwards an ordinary item.
inline const QString CVWelcomeNoteItemIdentifier = QStringLiteral("7B550E86-5654-4603-ADA7-39490F9812EC");

// The fixed identifier of the item-type group of itemType, or a null string outside 1 to 7.
QString CVItemTypeGroupIdentifierForItemType(int itemType);
// The fixed identifier of the rating group of a whole rating 0 to 5, or a null string for any other value.
QString CVRatingGroupIdentifierForRating(double rating);
// The name of the type folder of itemType in a library folder ("Notes" ... "Web Pages"); null outside 1 to 7.
QString CVTypeFolderNameForItemType(int itemType);
