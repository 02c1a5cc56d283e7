/*
 * Finds, makes, renames and archives tags, and has items recompute their tag text when a tag's
 * name or membership changes through the methods here. The look-ups share fetchTags, and
 * tagWithName is the one place that inserts a tag, used both for typed names and for archives read
 * back. Overloads without a context work in the main one. Look-ups by name or prefix pass over
 * tags without items, so a tag just made cannot be found again until an item carries it.
 */
#include "model/CVTag.h"

#include "model/CVItem.h"
#include "model/CVLibraryConstants.h"
#include "model/CVLibraryManager.h"
#include "platform/core/Error.h"
#include "platform/core/LocalizedString.h"
#include "platform/data/ArchiveCoding.h"
#include "platform/data/Coder.h"
#include "platform/data/KeyedArchiveRegistry.h"
#include "platform/data/KeyedArchiver.h"
#include "platform/data/KeyedUnarchiver.h"
#include "util/LogLine.h"

#include <mutex>
#include "platform/store/FetchRequest.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/Predicate.h"

namespace {

platform::ManagedObjectContext* mainContext()
{
    return CVLibraryManager::sharedManager().managedObjectContext();
}

const QString TagClassName = QStringLiteral("CVTag");
const QString NameKey = QStringLiteral("name");
// A tag's archive is its name; anything much larger is not one.
constexpr qsizetype MaximumTagArchiveSize = 64 * 1024;

// Writes a tag as its name; reads a name back (the tag is made by tagFromArchivedData).
void registerTagCoding()
{
    // Archiving and unarchiving both call this; the flag lets the registration run once for the
    // process, even with several threads.
    static std::once_flag once;
    std::call_once(once, [] {
        platform::KeyedArchiveRegistry::shared().registerCoding(platform::ArchiveCoding{
            TagClassName,
            {QStringLiteral("CVGroup")},
            QMetaType(),
            [](const QVariant& value, platform::Coder& coder) {
                const auto* tag = dynamic_cast<const CVTag*>(platform::toObject(value));
                coder.encodeObject(tag ? tag->name() : QString(), NameKey);
            },
            [](platform::Coder& coder) -> QVariant {
                const QVariant name = coder.decodeObject(NameKey);
                // The exact type is compared because QVariant converts freely: a stored number 5
                // would otherwise pass as the text "5".
                if (name.metaType() != QMetaType::fromType<QString>()) {
                    coder.failWithError(platform::Error::make(
                        QStringLiteral("NSCocoaErrorDomain"), platform::KeyedUnarchiver::ReadCorruptError,
                        QStringLiteral("The data couldn\u2019t be read because it isn\u2019t in the correct format."),
                        QStringLiteral("The tag's name is no text.")));
                    return {};
                }
                // No tag is made here, as the decoder has no context to insert it into. The name
                // travels in a one-entry map under the class name, which tagFromArchivedData looks
                // for.
                return QVariantMap{{TagClassName, name}};
            }});
    });
}

// The tags of context matching predicate; a failed fetch is presented (on the main thread) and answers none.
QList<CVTag*> fetchTags(platform::ManagedObjectContext* context, const platform::PredicatePtr& predicate)
{
    QList<CVTag*> tags;
    if (!context)
        return tags;
    platform::FetchRequest request(QStringLiteral("Tag"), predicate);
    platform::Error error;
    const QList<platform::ManagedObject*> objects = context->executeFetchRequest(request, &error);
    // An error counts as a failure only if nothing was fetched. In a context other than the main
    // one the caller just gets an empty list and no message.
    if (error && objects.isEmpty()) {
        if (context == mainContext())
            CVLibraryManager::sharedManager().presentError(error);
        return tags;
    }
    for (platform::ManagedObject* object : objects)
        if (auto* tag = dynamic_cast<CVTag*>(object))
            tags << tag;
    return tags;
}

void updateTagsStrings(const QList<CVItem*>& items)
{
    for (CVItem* item : items)
        if (item)
            item->updateTagsString();
}

} // namespace

CVTag::CVTag() = default;
CVTag::~CVTag() = default;

void CVTag::awakeFromInsert()
{
    CVGroup::awakeFromInsert();
    storeGroupType(CVTagGroupType);
}

int CVTag::groupOrder() const
{
    return 2100;
}

bool CVTag::isTagGroup() const
{
    return true;
}

QList<CVTag*> CVTag::tagsWithPrefix(const QString& prefix)
{
    return tagsWithPrefix(prefix, mainContext());
}

QList<CVTag*> CVTag::tagsWithPrefix(const QString& prefix, platform::ManagedObjectContext* context)
{
    QList<CVTag*> result;
    // The predicate narrows by name in the fetch; whether a tag has items is tested afterwards on
    // the objects it returned.
    for (CVTag* tag : fetchTags(context, platform::Predicate::predicateWithFormat(QStringLiteral("name BEGINSWITH[cd] %@"), {prefix})))
        if (tag->countOfItems() > 0)
            result << tag;
    return result;
}

CVTag* CVTag::existingTagWithName(const QString& name)
{
    return existingTagWithName(name, mainContext());
}

CVTag* CVTag::existingTagWithName(const QString& name, platform::ManagedObjectContext* context)
{
    // An empty name stands for no tag, so it is answered without a fetch.
    if (name.isEmpty())
        return nullptr;
    // Equality, not LIKE: a typed "*" or "?" names only itself.
    for (CVTag* tag : fetchTags(context, platform::Predicate::predicateWithFormat(QStringLiteral("name ==[cd] %@"), {name})))
        if (tag->countOfItems() > 0)
            return tag;
    return nullptr;
}

CVTag* CVTag::tagWithName(const QString& name)
{
    return tagWithName(name, mainContext());
}

CVTag* CVTag::tagWithName(const QString& name, platform::ManagedObjectContext* context)
{
    if (!context)
        return nullptr;
    auto* tag = dynamic_cast<CVTag*>(context->insertNewObjectForEntityForName(QStringLiteral("Tag")));
    if (!tag)
        return nullptr;
    // Goes through CVTag::setName, whose recomputing step has nothing to do yet because the new
    // tag has no items.
    tag->setName(name);
    const QList<platform::ManagedObject*> libraries =
        context->executeFetchRequest(platform::FetchRequest(QStringLiteral("Library")));
    // The first library found is taken as the context's library. If there is none, the tag is
    // still returned, without that link.
    if (!libraries.isEmpty())
        tag->setManagedValueForKey(platform::fromObject(libraries.first()), QStringLiteral("tagLibrary"));
    return tag;
}

void CVTag::addTagsWithNamesToItems(const QStringList& names, const QList<CVItem*>& items,
                                    platform::ManagedObjectContext* context)
{
    // Must come before the loop over the names, which would otherwise insert new tags that no item
    // ends up carrying.
    if (items.isEmpty())
        return;
    QList<CVTag*> tags;
    QSet<CVTag*> seen;
    // A name given twice is one tag, also when the first made it new (the look-up finds only tags
    // that carry items).
    QHash<QString, CVTag*> made;
    for (const QString& name : names) {
        if (name.isEmpty())
            continue;
        // The order is what this call has already resolved, then a tag that has items, then a new
        // one.
        CVTag* tag = made.value(name);
        if (!tag)
            tag = existingTagWithName(name, context);
        if (!tag)
            tag = tagWithName(name, context);
        made.insert(name, tag);
        // Different spellings can lead to one tag: if a tag "Work" has items, the names "Work" and
        // "work" both find it, and it is appended once.
        if (tag && !seen.contains(tag)) {
            seen.insert(tag);
            tags.append(tag);
        }
    }
    if (tags.isEmpty())
        return;
    for (CVItem* item : items) {
        // Read before anything is added, so that just the missing tags are passed on. With three
        // tags in the list and an item that carries one of them, two are added.
        const QList<CVTag*> had = item->tags();
        QList<CVTag*> added;
        for (CVTag* tag : std::as_const(tags))
            if (!had.contains(tag))
                added.append(tag);
        item->addTags(added);
    }
}

QByteArray CVTag::archivedData() const
{
    // The archiver finds out how to write a tag through the registry, so the registration has to
    // come first.
    registerTagCoding();
    platform::Error error;
    // The cast is there because fromObject takes a non-const pointer; the registered encoder
    // merely reads the name.
    const QByteArray data = platform::KeyedArchiver::archivedDataWithRootObject(
        platform::fromObject(const_cast<CVTag*>(this)), &error);
    if (data.isEmpty())
        util::logLine(QStringLiteral("Unable to archive the tag: %1").arg(error.description()));
    return data;
}

CVTag* CVTag::tagFromArchivedData(const QByteArray& data)
{
    return tagFromArchivedData(data, mainContext());
}

CVTag* CVTag::tagFromArchivedData(const QByteArray& data, platform::ManagedObjectContext* context)
{
    // The size is tested before any decoding, so larger data does not reach the unarchiver. The
    // limit is 64 * 1024 = 65536 bytes: that many are still accepted, one more is refused.
    if (data.isEmpty() || data.size() > MaximumTagArchiveSize)
        return nullptr;
    registerTagCoding();
    // The unarchiver is given the plain value classes plus the tag's own class name as the classes
    // it may decode.
    QStringList allowed = platform::KeyedUnarchiver::valueClasses();
    allowed.append(TagClassName);
    platform::Error error;
    const QVariant value = platform::KeyedUnarchiver::unarchiveObjectWithData(data, allowed, &error);
    const QVariantMap decoded = value.toMap();
    const QVariant name = decoded.value(TagClassName);
    // Covers failed decoding as well: an invalid value turns into an empty map, whose size is 0.
    // An archive of some other plain value fails here too, since it lacks the single text entry
    // under the class name.
    if (decoded.size() != 1 || name.metaType() != QMetaType::fromType<QString>())
        return nullptr;
    return tagWithName(name.toString(), context);
}

void CVTag::setName(const QString& name)
{
    // An unchanged name returns early and spares the recomputation over all members.
    if (name == this->name())
        return;
    CVGroup::setName(name);
    // Has to follow the base call, so that the members rebuild their text from the new name.
    updateTagsStrings(items());
}

bool CVTag::validateName(QString* proposed, platform::Error* error) const
{
    if (!proposed)
        return true;
    const QString current = name();
    if (*proposed == current)
        return true;
    // An empty proposal is replaced by the current name and accepted, so clearing the field undoes
    // the edit without an error.
    if (proposed->isEmpty()) {
        *proposed = current;
        return true;
    }
    platform::ManagedObjectContext* context = managedObjectContext();
    // This comparison is exact, unlike the look-ups, which ignore case. Renaming "work" to "Work"
    // is therefore held up only by a tag spelled "Work".
    const QList<CVTag*> same = fetchTags(context, platform::Predicate::predicateWithFormat(QStringLiteral("name == %@"), {*proposed}));
    if (same.isEmpty() || same.first() == this)
        return true;
    // The context cannot be null from here on: fetchTags answers none for a null context, and that
    // case has returned above.
    if (same.first()->countOfItems() == 0) {
        // A tag nobody carries gives its name up.
        context->deleteObject(same.first());
        return true;
    }
    platform::setError(error, platform::Error::make(CVTagErrorDomain, CVTagNameExistsError,
                                                    platform::localizedString(QStringLiteral("A tag with that name already exists.")),
                                                    platform::localizedString(QStringLiteral("Enter a new name for the tag."))));
    return false;
}

void CVTag::addItemsObject(CVItem* item)
{
    // The base class changes the membership first; recomputing earlier would build the item's text
    // from its old set of tags. The three methods below keep the same order.
    CVGroup::addItemsObject(item);
    updateTagsStrings({item});
}

void CVTag::removeItemsObject(CVItem* item)
{
    CVGroup::removeItemsObject(item);
    updateTagsStrings({item});
}

void CVTag::addItems(const QList<CVItem*>& items)
{
    // The whole list is added before the first text is recomputed, and each item is then
    // recomputed once for the call.
    CVGroup::addItems(items);
    updateTagsStrings(items);
}

void CVTag::removeItems(const QList<CVItem*>& items)
{
    CVGroup::removeItems(items);
    updateTagsStrings(items);
}
