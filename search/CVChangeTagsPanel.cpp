/*
 * Runs a sheet in which the user enters tags, picks how they change items and picks which items
 * are meant. Showing the sheet stores object IDs rather than pointers and looks them up again at
 * each use, so items deleted meanwhile drop out. The token field calls back into the panel to turn
 * text into tags and tags into text. Change copies the field's tags into the panel and then ends
 * the sheet, whose handler gets the panel and may call applyToItems. That order matters, because
 * applyToItems works from the stored tags and choices, not from the field.
 */
#include "search/CVChangeTagsPanel.h"

#include "model/CVGroup.h"
#include "model/CVGroupPasteboard.h"
#include "model/CVItem.h"
#include "model/CVLibraryManager.h"
#include "model/CVTag.h"
#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/ui/control/Button.h"
#include "platform/ui/control/PopUpButton.h"
#include "platform/ui/control/TextField.h"
#include "platform/ui/control/TokenField.h"
#include "platform/ui/drawing/Color.h"
#include "platform/ui/menu/MenuItem.h"
#include "platform/ui/pasteboard/Pasteboard.h"
#include "platform/ui/window/Window.h"

#include <QSet>

#include <algorithm>

namespace {

platform::ManagedObjectContext* changeTagsContext()
{
    return CVLibraryManager::sharedManager().managedObjectContext();
}

// Looks an object up again by its ID. A null ID, no context, an object of another class and a
// deleted object all give nullptr, so callers need a single test.
template <typename T>
T* liveObjectWithID(const platform::ManagedObjectID& id)
{
    platform::ManagedObjectContext* context = changeTagsContext();
    if (id.isNull() || !context)
        return nullptr;
    auto* object = dynamic_cast<T*>(context->existingObjectWithID(id));
    return object && !object->isDeleted() ? object : nullptr;
}

// Can create a tag as a side effect, so call it for names the user has finished entering, not for
// each letter typed; completion uses tagsWithPrefix instead.
CVTag* tagForName(const QString& name)
{
    if (CVTag* existing = CVTag::existingTagWithName(name))
        return existing;
    return CVTag::tagWithName(name);
}

} // namespace

// The choices are read before the window is asked for. Asking for it here means the controls exist
// from the start, since methods such as updateChoices use them without a null test.
CVChangeTagsPanel::CVChangeTagsPanel()
{
    platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
    m_changeContext = int(defaults.integerForKey(CVChangeTagsChangeContextKey));
    m_itemContext = int(defaults.integerForKey(CVChangeTagsItemContextKey));
    window();
}

// The field holds a pointer to this panel as its delegate and may outlive this destructor body, so
// the link is cut here. The QPointer is null if the field has already gone.
CVChangeTagsPanel::~CVChangeTagsPanel()
{
    if (m_tagsField)
        m_tagsField->setTokenDelegate(nullptr);
}

std::unique_ptr<platform::Window> CVChangeTagsPanel::makeWindow()
{
    auto window = std::make_unique<platform::Window>(QRectF(0, 0, 440, 176), platform::Window::Titled);
    window->setTitle(platform::localizedString(QStringLiteral("Change Tags")));
    platform::View* content = window->contentView();

    // The entries stand in the order of ChangeContext, because the selected index is used directly
    // as the choice: index 1 is RemoveTags. Reordering the titles would change what each entry
    // does.
    m_changePopup = new platform::PopUpButton(QRectF(20, 136, 190, 26), false);
    for (const char* title : {"Add tags to", "Remove tags from", "Replace tags of"})
        m_changePopup->addItemWithTitle(platform::localizedString(QString::fromLatin1(title)));
    m_changePopup->setTarget(this);
    m_changePopup->setAction(QStringLiteral("takeChangeContext:"));
    content->addSubview(m_changePopup);

    m_itemsPopup = new platform::PopUpButton(QRectF(214, 136, 206, 26), false);
    // updateChoices enables and disables the two entries by hand; automatic enabling could
    // override that.
    m_itemsPopup->setAutoenablesItems(false);
    m_itemsPopup->addItemWithTitle(platform::localizedString(QStringLiteral("the selected items")));
    m_itemsPopup->addItemWithTitle(platform::localizedString(QStringLiteral("all items of the group")));
    m_itemsPopup->setTarget(this);
    m_itemsPopup->setAction(QStringLiteral("takeItemContext:"));
    content->addSubview(m_itemsPopup);

    auto* label = platform::TextField::labelWithString(platform::localizedString(QStringLiteral("Tags:")));
    label->setFrame(QRectF(20, 108, 400, 18));
    content->addSubview(label);

    m_tagsField = new platform::TokenField(QRectF(20, 50, 400, 54));
    m_tagsField->setEditable(true);
    m_tagsField->setBezeled(true);
    m_tagsField->setDrawsBackground(true);
    m_tagsField->setBackgroundColor(platform::Color::textBackgroundColor());
    m_tagsField->textFieldCell()->setWraps(true);
    // From here on the field asks this panel to turn typed text into tags and back, so the
    // delegate has to be cleared before the panel goes.
    m_tagsField->setTokenDelegate(this);
    content->addSubview(m_tagsField);

    auto* cancelButton = new platform::Button(QRectF(250, 10, 82, 28));
    cancelButton->setTitle(platform::localizedString(QStringLiteral("Cancel")));
    cancelButton->setKeyEquivalent(QStringLiteral("\x1b"));
    cancelButton->setTarget(this);
    cancelButton->setAction(QStringLiteral("cancel:"));
    content->addSubview(cancelButton);

    m_changeButton = new platform::Button(QRectF(338, 10, 82, 28));
    m_changeButton->setTitle(platform::localizedString(QStringLiteral("Change")));
    m_changeButton->setKeyEquivalent(QStringLiteral("\r"));
    m_changeButton->setTarget(this);
    m_changeButton->setAction(QStringLiteral("changeTags:"));
    content->addSubview(m_changeButton);
    return window;
}

// Resets everything left from an earlier run before the sheet appears. Null and deleted items are
// skipped, and a missing or deleted group becomes a null ID, which group() later answers with
// nullptr.
void CVChangeTagsPanel::showSheetToChangeTagsOnItems(const QList<CVItem*>& items, CVGroup* group, platform::Window* parent,
                                                     DidEndHandler handler)
{
    m_itemIDs.clear();
    for (CVItem* item : items)
        if (item && !item->isDeleted())
            m_itemIDs << item->objectID();
    m_groupID = group && !group->isDeleted() ? group->objectID() : platform::ManagedObjectID();
    m_tags.clear();
    m_handler = std::move(handler);
    platform::Window* sheet = window();
    // Text still being typed from an earlier run is thrown away first, so that it cannot come back
    // into the emptied field.
    if (m_tagsField->currentEditor())
        m_tagsField->abortEditing();
    m_tagsField->setObjectValue(QVariantList());
    // Needs the new item IDs and group ID, so it comes after both are stored.
    updateChoices();
    if (parent)
        parent->beginSheet(sheet, [this](platform::Window*, qint64 code, const QVariant&) {
            // The handler is moved out before it is called, so it may show the sheet again and set
            // a new one without that being overwritten afterwards. A moved-from std::function has
            // no defined content, hence the explicit nullptr. The lambda holds this, so the panel
            // must live until the sheet ends.
            DidEndHandler done = std::move(m_handler);
            m_handler = nullptr;
            if (done)
                done(this, code);
        });
    sheet->makeFirstResponder(m_tagsField);
}

// Keeps the order in which the items were handed in; the result can be shorter than m_itemIDs, or
// empty, once items have been deleted.
QList<CVItem*> CVChangeTagsPanel::itemsToChange() const
{
    QList<CVItem*> items;
    for (const platform::ManagedObjectID& id : m_itemIDs)
        if (CVItem* item = liveObjectWithID<CVItem>(id))
            items << item;
    return items;
}

CVGroup* CVChangeTagsPanel::group() const
{
    return liveObjectWithID<CVGroup>(m_groupID);
}

// The popup index is clamped but the stored value is not: 5 is kept as 5 and shown as the third
// entry, in line with changeTagsOfItems, which treats it as a replace.
void CVChangeTagsPanel::setChangeContext(int context)
{
    m_changeContext = context;
    if (m_changePopup)
        m_changePopup->selectItemAtIndex(std::clamp(context, 0, 2));
}

// Any value other than SelectedItems shows as the group entry, the same test chosenItems makes.
void CVChangeTagsPanel::setItemContext(int context)
{
    m_itemContext = context;
    if (m_itemsPopup)
        m_itemsPopup->selectItemAtIndex(context != SelectedItems ? 1 : 0);
}

// The popups show the remembered choices; a choice without items to reach falls back to the other one.
void CVChangeTagsPanel::updateChoices()
{
    CVGroup* shownGroup = group();
    // Counts the IDs stored when the sheet was shown, without looking up whether the items still
    // exist.
    const bool haveSelection = !m_itemIDs.isEmpty();
    const bool haveGroup = shownGroup && !shownGroup->items().isEmpty();
    m_itemsPopup->itemAtIndex(0)->setEnabled(haveSelection);
    platform::MenuItem* groupEntry = m_itemsPopup->itemAtIndex(1);
    groupEntry->setEnabled(haveGroup);
    groupEntry->setTitle(shownGroup ? platform::formatString(platform::localizedString(QStringLiteral("all items of \"%@\"")), shownGroup->name())
                                    : platform::localizedString(QStringLiteral("all items of the group")));
    // With SelectedItems remembered, nothing selected and a group of three items, 0 becomes 1. If
    // both are empty the choice stays and the Change button is disabled below.
    int itemContext = m_itemContext;
    if (itemContext == SelectedItems && !haveSelection && haveGroup)
        itemContext = GroupItems;
    else if (itemContext != SelectedItems && !haveGroup && haveSelection)
        itemContext = SelectedItems;
    // This also stores the fallback in m_itemContext, so pressing Change remembers the fallback
    // and not the earlier choice.
    setItemContext(itemContext);
    setChangeContext(m_changeContext);
    m_changeButton->setEnabled(haveSelection || haveGroup);
}

// A negative index, meaning no entry is selected, counts as 0, which is AddTags.
void CVChangeTagsPanel::takeChangeContext(QObject*)
{
    m_changeContext = std::max(0, m_changePopup->indexOfSelectedItem());
}

void CVChangeTagsPanel::takeItemContext(QObject*)
{
    m_itemContext = std::max(0, m_itemsPopup->indexOfSelectedItem());
}

// Gives the field's tags in their order, each once. The cast drops objects that are not tags, such
// as the plain string representedObjectForEditingString answers for blank text.
QList<CVTag*> CVChangeTagsPanel::tagsInField() const
{
    QList<CVTag*> tags;
    if (!m_tagsField)
        return tags;
    for (const QVariant& object : m_tagsField->objects())
        if (auto* tag = dynamic_cast<CVTag*>(platform::toObject(object)); tag && !tag->isDeleted() && !tags.contains(tag))
            tags << tag;
    return tags;
}

void CVChangeTagsPanel::changeTags(QObject*)
{
    // The method can also be called directly, so a disabled button has to stop it here too.
    if (!m_changeButton->isEnabled())
        return;
    // The token being typed becomes a token first.
    if (m_tagsField->currentEditor())
        m_tagsField->validateEditing();
    // The tags must be stored before the sheet ends, because the handler may read them through
    // tags() or applyToItems.
    m_tags = tagsInField();
    endSheet(1);
    platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
    defaults.setInteger(m_changeContext, CVChangeTagsChangeContextKey);
    defaults.setInteger(m_itemContext, CVChangeTagsItemContextKey);
}

// Neither reads the field nor writes the defaults; the handler gets 0.
void CVChangeTagsPanel::cancel(QObject*)
{
    endSheet(0);
}

void CVChangeTagsPanel::endSheet(qint64 returnCode)
{
    platform::Window* sheet = window();
    sheet->orderOut(nullptr);
    // Ending the sheet through its parent is what passes the return code to the handler given to
    // beginSheet. A window that is not running as a sheet is just ordered out.
    if (platform::Window* parent = sheet->sheetParent())
        parent->endSheet(sheet, returnCode);
}

// A group deleted since the sheet was shown gives an empty list, on which changeTagsOfItems
// returns at once.
QList<CVItem*> CVChangeTagsPanel::chosenItems() const
{
    if (m_itemContext != SelectedItems) {
        CVGroup* chosen = group();
        return chosen ? chosen->items() : QList<CVItem*>();
    }
    return itemsToChange();
}

void CVChangeTagsPanel::applyToItems() const
{
    changeTagsOfItems(chosenItems(), m_tags, m_changeContext);
}

// Works without a panel, on whatever lists it is given. Null, deleted and repeated tags are
// dropped first. With no tags left, adding and removing do nothing, but replacing strips every tag
// from the items.
void CVChangeTagsPanel::changeTagsOfItems(const QList<CVItem*>& items, const QList<CVTag*>& tags, int changeContext)
{
    if (items.isEmpty())
        return;
    QList<CVTag*> live;
    for (CVTag* tag : tags)
        if (tag && !tag->isDeleted() && !live.contains(tag))
            live << tag;
    switch (changeContext) {
    case AddTags:
        for (CVTag* tag : std::as_const(live))
            tag->addItems(items);
        break;
    case RemoveTags:
        for (CVTag* tag : std::as_const(live))
            tag->removeItems(items);
        break;
    // Reached by ReplaceTags and by every value outside the enum.
    default: {
        // Each item keeps exactly the tags entered.
        const QSet<CVTag*> wanted(live.begin(), live.end());
        // Only differences are written. For an item tagged A and B with B and C wanted, A is
        // removed, B is left alone and C is added.
        for (CVItem* item : items) {
            for (CVTag* tag : item->tags())
                if (!wanted.contains(tag))
                    tag->removeItemsObject(item);
            const QList<CVTag*> present = item->tags();
            for (CVTag* tag : std::as_const(live))
                if (!present.contains(tag))
                    tag->addItemsObject(item);
        }
        break;
    }
    }
}

// -- Token field.

QList<CVTag*> CVChangeTagsPanel::tagsFromString(const QString& text)
{
    QList<CVTag*> tags;
    for (const QString& piece : text.split(QLatin1Char(','))) {
        const QString name = piece.trimmed();
        if (name.isEmpty())
            continue;
        if (CVTag* tag = tagForName(name); tag && !tags.contains(tag))
            tags << tag;
    }
    return tags;
}

// Called as typed text becomes a token; this is where a new name turns into a tag. Blank text
// gives a plain string instead, which shouldAddObjects filters out because it is not a tag.
std::optional<QVariant> CVChangeTagsPanel::representedObjectForEditingString(platform::TokenField*, const QString& string)
{
    const QString name = string.trimmed();
    if (name.isEmpty())
        return QVariant(QString());
    CVTag* tag = tagForName(name);
    return tag ? platform::fromObject(tag) : QVariant(QString());
}

std::optional<QString> CVChangeTagsPanel::displayStringForRepresentedObject(platform::TokenField*, const QVariant& object)
{
    if (auto* tag = dynamic_cast<CVTag*>(platform::toObject(object)))
        return tag->name();
    return std::nullopt;
}

// A tag is edited as its bare name, so finishing the edit sends that name back through tagForName.
std::optional<QString> CVChangeTagsPanel::editingStringForRepresentedObject(platform::TokenField* field, const QVariant& object)
{
    return displayStringForRepresentedObject(field, object);
}

// Lets tags through in their order and drops everything else. Repeated tags pass here; tagsInField
// removes them when the choices are read.
QVariantList CVChangeTagsPanel::shouldAddObjects(platform::TokenField*, const QVariantList& objects, int)
{
    QVariantList tags;
    for (const QVariant& object : objects)
        if (dynamic_cast<CVTag*>(platform::toObject(object)))
            tags << object;
    return tags;
}

std::optional<bool> CVChangeTagsPanel::writeRepresentedObjects(platform::TokenField*, const QVariantList& objects,
                                                               platform::Pasteboard& pasteboard)
{
    // Tags are groups too, so they can be written in the same formats as groups.
    QList<CVGroup*> tags;
    for (const QVariant& object : objects)
        if (auto* tag = dynamic_cast<CVTag*>(platform::toObject(object)))
            tags << tag;
    if (tags.isEmpty())
        return false;
    const CVGroupPasteboard::Contents contents = CVGroupPasteboard::writeGroups(tags);
    if (contents.types.isEmpty())
        return false;
    // The types are declared before any value is set, since the values belong to the declared
    // types.
    pasteboard.declareTypes(contents.types, nullptr);
    for (const QString& type : contents.types) {
        const QVariant value = contents.data.value(type);
        if (value.userType() == QMetaType::QString)
            pasteboard.setString(value.toString(), type);
        else
            pasteboard.setPropertyList(value, type);
    }
    return true;
}

// Pasted text is split at commas like typed names, so pasting can create tags too. Without text it
// answers nullopt rather than an empty list.
std::optional<QVariantList> CVChangeTagsPanel::readFromPasteboard(platform::TokenField*, platform::Pasteboard& pasteboard)
{
    const QString text = pasteboard.stringForType(CVGroupPasteboard::StringPboardType);
    if (text.isEmpty())
        return std::nullopt;
    QVariantList objects;
    for (CVTag* tag : tagsFromString(text))
        objects << platform::fromObject(tag);
    return objects;
}

QStringList CVChangeTagsPanel::completionsForSubstring(platform::TokenField*, const QString& substring, int, int*)
{
    QStringList completions;
    if (substring.isEmpty())
        return completions;
    // Tags already in the field are not offered again.
    const QList<CVTag*> present = tagsInField();
    for (CVTag* tag : CVTag::tagsWithPrefix(substring)) {
        const QString name = tag->name();
        if (present.contains(tag) || !name.startsWith(substring, Qt::CaseInsensitive))
            continue;
        // Keeps the letters as typed and adds the rest of the name: "wo" with the tag "Work"
        // completes to "work", so the user's own text does not change under the cursor.
        completions << substring + name.mid(substring.size());
    }
    std::sort(completions.begin(), completions.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    // Names differing only in the typed part become equal: after "w", both "Work" and "work" give
    // "work".
    completions.removeDuplicates();
    return completions;
}
