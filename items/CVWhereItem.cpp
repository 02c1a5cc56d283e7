/*
 * Makes the rows of the Where section through three factories and works out their sorting, icon,
 * folder and path from the object each row points at. A group or item row keeps a plain pointer to
 * that object, which it does not own, so the object must outlive the row. The name is a stored
 * copy kept current by a binding; the other answers are worked out afresh on each call. A row
 * whose pointer is neither a group nor an item gives an empty path and no folder.
 */
#include "items/CVWhereItem.h"

#include "model/CVFolder.h"
#include "model/CVGroup.h"
#include "model/CVItem.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryConstants.h"
#include "model/CVLibraryGroup.h"
#include "model/CVLibraryManager.h"
#include "model/CVRecentImportsGroup.h"
#include "model/CVTrashFolder.h"
#include "items/CVFilenameDirectoryTransformer.h"
#include "platform/binding/KeyValueBinding.h"
#include "platform/core/Accessors.h"
#include "platform/binding/BindingOptions.h"
#include "platform/desktop/Workspace.h"
#include "util/StringExtensions.h"

#include <QFileInfo>

using namespace platform;

namespace {
const QString DirectoryTransformerName = QStringLiteral("CVFilenameDirectoryTransformer");
}

CVWhereItem::CVWhereItem() = default;

// The bindings write into this row's name, so they are removed before the row's fields are
// destroyed.
CVWhereItem::~CVWhereItem() { unbindAll(this); }

std::unique_ptr<CVWhereItem> CVWhereItem::whereItemForGroup(CVGroup* group)
{
    auto row = std::make_unique<CVWhereItem>();
    row->m_representedObject = group;
    // When the binding can't be made, the name is copied once and no longer follows a rename. A
    // null group gives a row with an empty name.
    if (group && !bind(row.get(), QStringLiteral("name"), group, QStringLiteral("name")))
        row->setName(group->name());
    return row;
}

std::unique_ptr<CVWhereItem> CVWhereItem::whereItemForItem(CVItem* item)
{
    auto row = std::make_unique<CVWhereItem>();
    row->m_representedObject = item;
    if (!item)
        return row;
    // The transformer is the program's, registered at start; without it the name is worked out here once.
    if (!ValueTransformer::valueTransformerForName(DirectoryTransformerName) ||
        !bind(row.get(), QStringLiteral("name"), item, QStringLiteral("absoluteFilename"),
              {{BindingOption::ValueTransformerName, DirectoryTransformerName}}))
        row->setName(CVFilenameDirectoryTransformer().transformedValue(item->absoluteFilename()).toString());
    return row;
}

std::unique_ptr<CVWhereItem> CVWhereItem::whereItemSeparator()
{
    auto row = std::make_unique<CVWhereItem>();
    row->m_isSeparator = true;
    return row;
}

void CVWhereItem::setName(const QString& name) { changeValue(m_name, name, QStringLiteral("name")); }

CVGroup* CVWhereItem::group() const { return dynamic_cast<CVGroup*>(m_representedObject); }

CVItem* CVWhereItem::item() const { return dynamic_cast<CVItem*>(m_representedObject); }

bool CVWhereItem::isGroup() const { return group() != nullptr; }

// Groups come first, then the separator, then the file row, because an int group order can't reach
// the two values near 2^63. An order of 150 sorts after the trash folder's 100.
quint64 CVWhereItem::sortOrder() const
{
    if (m_isSeparator)
        return SeparatorSortOrder;
    if (CVGroup* group = this->group()) {
        // Tested before the general case, so the trash folder's own groupOrder is ignored.
        if (dynamic_cast<CVTrashFolder*>(group))
            return TrashFolderSortOrder;
        // Negative orders are raised to 0; cast directly, -1 would become 2^64 - 1 and sort below
        // the file row.
        return quint64(std::max(0, group->groupOrder()));
    }
    return FileLocationSortOrder;
}

bool CVWhereItem::lessThan(const CVWhereItem* row, const CVWhereItem* other)
{
    const quint64 a = row->sortOrder(), b = other->sortOrder();
    if (a != b)
        return a < b;
    // Equal names give false both ways, which sorting needs from a strict order.
    return HSExtensions::filenameCompare(row->name(), other->name()) < 0;
}

QImage CVWhereItem::iconImage() const
{
    if (CVGroup* group = this->group())
        return group->iconImage();
    const QUrl directory = itemDirectoryURL();
    if (directory.isEmpty())
        return QImage();
    return Workspace::iconForFile(directory.toLocalFile()).pixmap(32, 32).toImage();
}

QUrl CVWhereItem::itemDirectoryURL() const
{
    CVItem* item = this->item();
    if (!item)
        return QUrl();
    const QString path = item->absoluteFilename();
    // The folder is cut from the path text alone, without looking at the disk, so a missing file
    // still has one: "/a/b/c.cbz" gives "/a/b".
    return path.isEmpty() ? QUrl() : QUrl::fromLocalFile(QFileInfo(path).path());
}

QList<CVGroup*> CVWhereItem::groupsPath() const
{
    CVGroup* group = this->group();
    if (!group)
        return {};
    const int type = group->groupType();
    // Folders and nested groups reach the library through their context.
    CVLibrary* library = group->library();
    if (!library)
        library = CVLibraryManager::managerForContext(group->managedObjectContext()).library();
    CVGroup* libraryGroup = library ? library->libraryGroup() : nullptr;
    if (type == CVLibraryGroupType || type == CVTrashFolderGroupType)
        return {group};
    QList<CVGroup*> path;
    // Skips null, so a missing library shortens the chain and never puts a null group in it.
    auto startWith = [&](CVGroup* first) {
        if (first)
            path.append(first);
    };
    if (type == CVImportGroupType) {
        startWith(libraryGroup);
        startWith(library ? library->recentImportsGroup() : nullptr);
        path.append(group);
        return path;
    }
    // The ancestors below the topmost one (the root folder or the trash), outermost first.
    auto ancestorsOf = [](CVGroup* start) {
        // With root R holding A, A holding B and B holding the start, the walk puts in B, then A
        // before it, and stops at R, which has no parent: the result is A, B. A start directly
        // under R gives an empty list.
        QList<CVGroup*> chain;
        CVGroup* parent = dynamic_cast<CVGroup*>(toObject(start->valueForKey(QStringLiteral("parent"))));
        while (parent) {
            CVGroup* above = dynamic_cast<CVGroup*>(toObject(parent->valueForKey(QStringLiteral("parent"))));
            if (!above)
                break; // the topmost one is left out
            chain.prepend(parent);
            parent = above;
        }
        return chain;
    };
    if (type == CVFolderGroupType) {
        // The first entry stands in for the topmost ancestor that ancestorsOf leaves out: the
        // trash folder or the library group.
        startWith(group->isTrashFolder() && library ? static_cast<CVGroup*>(library->trashFolder()) : libraryGroup);
        path.append(ancestorsOf(group));
        path.append(group);
        return path;
    }
    startWith(libraryGroup);
    // The remaining group types sit directly under the library group unless they can be nested in
    // folders.
    if (group->canNestInFolder())
        path.append(ancestorsOf(group));
    path.append(group);
    return path;
}

// Built on the first call and shared by all rows. The "name" entry is the key the factories bind
// to, and writes to it go through setName.
const KeyValueAccessors* CVWhereItem::accessors() const
{
    static const Accessors<CVWhereItem> table =
        Accessors<CVWhereItem>(Object::accessors()).property(QStringLiteral("name"), &CVWhereItem::name, &CVWhereItem::setName);
    return &table;
}
