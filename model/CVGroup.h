#pragma once

#include "model/CVLibraryObject.h"

#include <QImage>
#include <QList>
#include <QString>

namespace platform {
class Error;
}

class CVItem;
class CVLibrary;
class CVTagBundle;

// Base of everything shown in the groups and tags source lists, the shelf's group list and the group
// pop-ups. It fixes what those users rely on: the name and its rename notification, the kind code, the icon
// with an optional custom one, the member items with their (coalesced) change notification, item counts,
// the capability questions that decide what the user may do with a group, a kind string and the sort key of
// the source lists. Each kind stores its CVGroupType code at insertion, after its base class stored its
// own, so the most derived class decides; each kind overrides the answers that differ from the base's.
//
// The overridden answers (order in the source lists, children key path, the capability questions, kind
// string) are registered as derived keys, so predicates and bindings reach them. Item membership changes go
// through addItems / removeItems and friends, which touch only the items whose membership really changes and
// queue CVGroupItemsDidChangeNotification on the thread's NotificationQueue, coalesced by name: every change
// of one event-loop pass reaches observers as one notification. Custom icons are kept as TIFF data in
// "iconData" and decoded into a QImage once; default icons are named resource images (":/images/<name>.png"),
// so the model needs Qt Gui but no widgets.
class CVGroup : public CVLibraryObject {
public:
    static inline const QString CVGroupNameDidChangeNotification = QStringLiteral("CVGroupNameDidChangeNotification");
    static inline const QString CVGroupIconDidChangeNotification = QStringLiteral("CVGroupIconDidChangeNotification");
    static inline const QString CVGroupItemsDidChangeNotification = QStringLiteral("CVGroupItemsDidChangeNotification");
    // Posted by computed groups before they apply newly computed members; the base never posts it.
    static inline const QString CVGroupWillUpdateItemsNotification = QStringLiteral("CVGroupWillUpdateItemsNotification");
    // userInfo key of the rename notification: the name before the change, present when it was not empty.
    static inline const QString CVGroupOldNameKey = QStringLiteral("Old Name");
    // userInfo key of a folder's rename notifications: the name after the change.
    static inline const QString CVGroupNewNameKey = QStringLiteral("New Name");

    CVGroup();
    ~CVGroup() override;

    // Base insertion (identifier), then a fresh link identifier; each kind then stores its groupType.
    void awakeFromInsert() override;
    void didTurnIntoFault() override;

    // The stored name, or the localized "Untitled" when it is empty; kinds with a fixed name override it.
    virtual QString name() const;
    // Does nothing when name equals the current name() (a fixed or fallback name counts); otherwise stores
    // it with change notices and posts CVGroupNameDidChangeNotification.
    virtual void setName(const QString& name);
    QString storedName() const;

    int groupType() const;
    QString linkIdentifier() const;
    QString tagsString() const;
    void setTagsString(const QString& tagsString);
    QString comments() const;
    void setComments(const QString& comments);
    // The library when the group is a top-level group; the tag bundle the tags list shows it under.
    CVLibrary* library() const;
    CVTagBundle* tagBundle() const;

    // -- Icons. A custom icon is kept as TIFF data in "iconData" and decoded once into the transient
    //    "iconImage"; without one the kind's default icon is answered.
    virtual QImage iconImage() const;
    // A null image clears the custom icon. Posts CVGroupIconDidChangeNotification.
    virtual void setIconImage(const QImage& image);
    // The resource name of the kind's default icon (":/images/<name>.png"); empty in the base.
    virtual QString defaultIconImageName() const;
    // The kind's default icon: the named resource image, null when there is none.
    QImage defaultIconImage() const;
    bool hasCustomIconImage() const;
    QImage largeIconImage() const;

    // -- The tree shape and the source lists' sort key.
    virtual bool isLeaf() const;
    // The key of the children, empty for a kind without children.
    virtual QString childrenKeyPath() const;
    // The member tags a tag bundle shows; empty in the base.
    virtual QList<CVGroup*> filteredTags() const;
    virtual int groupOrder() const;
    // Sorts by groupOrder ascending, then by name in file-name order.
    static void sortGroupsForSourceList(QList<CVGroup*>& groups);
    static bool sourceListLessThan(const CVGroup* group, const CVGroup* other);

    // -- What the user may do with the group.
    virtual bool canEditName() const;
    virtual bool canEditIconImage() const;
    virtual bool canRemove() const;
    virtual bool canNestInFolder() const;
    virtual bool canCopyGroupLink() const;
    virtual bool canDragGroup() const;
    virtual bool canAcceptNewItems() const;
    virtual bool isTagGroup() const;
    virtual bool isTrashFolder() const;

    // Always true; an empty proposal is replaced by the current name when that is not empty.
    virtual bool validateName(QString* name, platform::Error* error = nullptr) const;

    // -- Members and counts.
    QList<CVItem*> items() const;
    qsizetype countOfItems() const;
    // The members lying in the trash folder or one of its subfolders.
    virtual qsizetype countOfTrashItems() const;
    qsizetype countOfNonTrashItems() const;
    virtual qsizetype totalNumberOfItems() const;

    // Each works on the items whose membership really changes and does nothing at all (no notice, no
    // notification) when there are none. A change is announced as a set mutation of "items" and then
    // CVGroupItemsDidChangeNotification is queued on the thread's notification queue, coalesced by name,
    // so every change made in one pass of the event loop reaches observers as one notification.
    virtual void addItemsObject(CVItem* item);
    virtual void removeItemsObject(CVItem* item);
    virtual void addItems(const QList<CVItem*>& items);
    virtual void removeItems(const QList<CVItem*>& items);
    // Drops the items notifications still queued on this thread about groups of context, and the folder
    // notifications about its items, before the context and its objects go.
    static void dequeueItemsNotificationsOfContext(const platform::ManagedObjectContext* context);

    // The localized kind string, or a null string for kinds without one.
    virtual QString kind() const;

protected:
    void storeGroupType(int groupType);
    // Whether the group lives in the open library's main context and this is the main thread: only such a
    // group follows the library's changes and starts background checks.
    bool isMainContextGroup() const;
    const platform::KeyValueAccessors* accessors() const override;
    // The named icon of the program's resources; null when there is none.
    static QImage resourceImageNamed(const QString& name);

private:
    // Changes the members by the given items whose membership really changes and queues the notification.
    void changeItems(const QList<CVItem*>& given, bool adding);

    mutable QImage m_iconImage;
    mutable bool m_hasIconImage = false;
};
