#include "model/CVTag.h"

#include "model/CVLibraryConstants.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/Predicate.h"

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

CVTag* CVTag::existingTagWithName(const QString& name, platform::ManagedObjectContext* context)
{
    if (!context || name.isEmpty())
        return nullptr;
    platform::FetchRequest request(QStringLiteral("Tag"),
                                   platform::Predicate::predicateWithFormat(QStringLiteral("name LIKE[cd] %@"), {name}));
    for (platform::ManagedObject* object : context->executeFetchRequest(request))
        if (auto* tag = dynamic_cast<CVTag*>(object); tag && tag->countOfItems() > 0)
            return tag;
    return nullptr;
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
