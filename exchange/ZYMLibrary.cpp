/*
 * Converts the root object of a catalogue to and from its archive form, and prints it for
 * descriptions. Decoding the root pulls in the groups and categories through the checked helpers,
 * and those decode their own contents in turn. The library holds bare pointers to the results, so
 * it is usable only while their owner lives. A failure at any depth shows up in the coder and
 * leaves no library.
 */
#include "exchange/ZYMLibrary.h"

#include "exchange/ZYMArchiveReader.h"
#include "exchange/ZYMCategory.h"
#include "exchange/ZYMCodingSupport.h"
#include "exchange/ZYMGroup.h"
#include "platform/core/Format.h"

namespace {

// Calls each object's own description(), so groups appear with their names and items. Two objects
// give "(a, b)", an empty list "()".
template <typename T>
QString zymDescriptions(const QList<T*>& objects)
{
    QStringList parts;
    for (const T* object : objects)
        parts << object->description();
    return QStringLiteral("(") + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

} // namespace

// The library and trash groups are printed in the base class's form, which leaves out their item
// lists. Tags appear as keys alone, in the ascending order QMap keeps.
QString ZYMLibrary::description() const
{
    return platform::formatString(QStringLiteral("%@ groups = %@, categories = %@, libraryGroup = %@, trashGroup = %@, allTags = %@"),
                                  platform::Object::description(), zymDescriptions(m_groups), zymDescriptions(m_categories),
                                  m_libraryGroup ? m_libraryGroup->platform::Object::description() : QStringLiteral("(null)"),
                                  m_trashGroup ? m_trashGroup->platform::Object::description() : QStringLiteral("(null)"),
                                  QStringList(m_allTags.keys()).join(QStringLiteral(", ")));
}

platform::ArchiveCoding ZYMLibrary::archiveCoding()
{
    return platform::ArchiveCoding{
        ClassName,
        {},
        QMetaType(),
        [](const QVariant& value, platform::Coder& coder) {
            const auto* library = static_cast<const ZYMLibrary*>(platform::toObject(value));
            coder.encodeObject(ZYMCoding::objectList(library->groups()), QStringLiteral("groups"));
            coder.encodeObject(ZYMCoding::objectList(library->categories()), QStringLiteral("categories"));
            ZYMCoding::encodeObjectIfAny(coder, library->libraryGroup(), QStringLiteral("libraryGroup"));
            ZYMCoding::encodeObjectIfAny(coder, library->trashGroup(), QStringLiteral("trashGroup"));
            coder.encodeObject(library->allTags(), QStringLiteral("allTags"));
            // The program writes no predecessor archives; a version is written only when one is set
            // (the archives tests make).
            if (library->version() != 0)
                coder.encodeInt64(library->version(), VersionKey);
        },
        [](platform::Coder& coder) -> QVariant {
            const QList<ZYMGroup*> groups = ZYMCoding::decodeArrayOfClass<ZYMGroup>(coder, QStringLiteral("groups"));
            const QList<ZYMCategory*> categories = ZYMCoding::decodeArrayOfClass<ZYMCategory>(coder, QStringLiteral("categories"));
            // The system groups decode as ZYMGroup under their own class names, so the cast
            // accepts them. It does not compare names: a plain group under this key passes too. A
            // missing key gives null, which users of libraryGroup() and trashGroup() must expect.
            ZYMGroup* libraryGroup = ZYMCoding::decodeObjectOfClass<ZYMGroup>(coder, QStringLiteral("libraryGroup"));
            ZYMGroup* trashGroup = ZYMCoding::decodeObjectOfClass<ZYMGroup>(coder, QStringLiteral("trashGroup"));
            const QVariant tags = coder.decodeObject(QStringLiteral("allTags"));
            // The version is carried along without being compared to FirstImportableVersion, so an
            // archive of version 110 still decodes here and the caller has to refuse it.
            const qint64 version = coder.decodeInt64(VersionKey);
            if (coder.hasFailed())
                return {};
            // A missing dictionary is allowed, and toMap() below then gives an empty map. Another
            // type has to fail here, since toMap() could turn it into an empty map without a word.
            if (tags.isValid() && !tags.isNull() && tags.typeId() != QMetaType::QVariantMap) {
                ZYMCoding::fail(coder, QStringLiteral("The tags of the library are not a dictionary."));
                return {};
            }
            auto* library = ZYMArchiveReader::make<ZYMLibrary>();
            library->setGroups(groups);
            library->setCategories(categories);
            library->setLibraryGroup(libraryGroup);
            library->setTrashGroup(trashGroup);
            library->setAllTags(tags.toMap());
            library->setVersion(version);
            return platform::fromObject(library);
        }};
}
