#include "model/CVTag.h"

#include "model/CVItem.h"
#include "model/CVLibraryConstants.h"
#include "model/CVLibraryManager.h"
#include "platform/core/Error.h"
#include "platform/core/LocalizedString.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/Predicate.h"

namespace {

platform::ManagedObjectContext* mainContext()
{
    return CVLibraryManager::sharedManager().managedObjectContext();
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
    tag->setName(name);
    const QList<platform::ManagedObject*> libraries =
        context->executeFetchRequest(platform::FetchRequest(QStringLiteral("Library")));
    if (!libraries.isEmpty())
        tag->setManagedValueForKey(platform::fromObject(libraries.first()), QStringLiteral("tagLibrary"));
    return tag;
}

void CVTag::setName(const QString& name)
{
    if (name == this->name())
        return;
    CVGroup::setName(name);
    updateTagsStrings(items());
}

bool CVTag::validateName(QString* proposed, platform::Error* error) const
{
    if (!proposed)
        return true;
    const QString current = name();
    if (*proposed == current)
        return true;
    if (proposed->isEmpty()) {
        *proposed = current;
        return true;
    }
    platform::ManagedObjectContext* context = managedObjectContext();
    const QList<CVTag*> same = fetchTags(context, platform::Predicate::predicateWithFormat(QStringLiteral("name == %@"), {*proposed}));
    if (same.isEmpty() || same.first() == this)
        return true;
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
    CVGroup::addItems(items);
    updateTagsStrings(items);
}

void CVTag::removeItems(const QList<CVItem*>& items)
{
    CVGroup::removeItems(items);
    updateTagsStrings(items);
}
