/*
 * Builds the shelf's import options in code and moves values between them and one import request.
 * setImportInfo swaps the request, builds new fields from it, then fills the title and the group
 * menu. Edits to the name, tags, comments, rating and label stay in the controls until import
 * calls commitEditing, while a chosen group goes into the request at once. Notifications about
 * groups, library switches and context saves rebuild the group menu, and keep both the request's
 * target and the menu entries from pointing at groups that have gone.
 */
#include "shelf/CVShelfImportController.h"

#include "exchange/CVImportInfo.h"
#include "model/CVFolder.h"
#include "model/CVGroup.h"
#include "model/CVLabel.h"
#include "model/CVLibraryGroup.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryConstants.h"
#include "model/CVLibraryManager.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/NotificationCenter.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/ui/control/Button.h"
#include "platform/ui/control/PopUpButton.h"
#include "platform/ui/control/ProgressIndicator.h"
#include "platform/ui/control/TextField.h"
#include "platform/ui/menu/Menu.h"
#include "platform/ui/menu/MenuItem.h"
#include "platform/ui/view/View.h"
#include "platform/ui/window/Window.h"
#include "shelf/CVShelfController.h"
#include "util/StringExtensions.h"

#include <QFileInfo>

#include <algorithm>

namespace {

QString localized(const char* text) { return platform::localizedString(QString::fromUtf8(text)); }

const QString ActiveLibraryWillChange = QStringLiteral("CVActiveLibraryWillChangeNotification");
const QString ActiveLibraryDidChange = QStringLiteral("CVActiveLibraryDidChangeNotification");

} // namespace

CVShelfImportController::CVShelfImportController()
{
    platform::NotificationCenter& center = platform::NotificationCenter::defaultCenter();
    // The rebuild returns early while there is no group popup, so these observers can be
    // registered before any view is built.
    const auto rebuild = [this](const platform::Notification&) { updateGroupPopup(); };
    center.addObserver(this, CVLibrary::CVLibraryGroupsDidChangeNotification, nullptr, rebuild);
    center.addObserver(this, CVFolder::CVFolderParentDidChangeNotification, nullptr, rebuild);
    center.addObserver(this, ActiveLibraryDidChange, nullptr, rebuild);
    center.addObserver(this, ActiveLibraryWillChange, nullptr, [this](const platform::Notification&) {
        // The request's groups belong to the library being closed.
        if (m_importInfo)
            m_importInfo->setTargetGroup(nullptr);
        // The entries hold plain group pointers too. The did-change notification fills them again
        // from the new library.
        m_groupEntries.clear();
    });
    center.addObserver(this, platform::ManagedObjectContext::DidSaveNotification, nullptr,
                       [this](const platform::Notification& note) {
                           CVLibraryManager& manager = CVLibraryManager::sharedManager();
                           // The open context is looked up at each save rather than captured, so
                           // the test still holds after a library switch. The null check keeps a
                           // save without a sender from matching when no context is open.
                           if (note.object && note.object == manager.openManagedObjectContext())
                               managedObjectContextDidSave(note.userInfo);
                       });
}

CVShelfImportController::~CVShelfImportController()
{
    // The observers capture this, so they must be gone before the object is. The views are held by
    // QPointer: one already deleted elsewhere reads as null here, and deleting null does nothing.
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    delete m_view.data();
    delete m_loadingView.data();
}

void CVShelfImportController::setImportInfo(const std::shared_ptr<CVImportInfo>& info)
{
    // Replacing a promised-files request, also by null from cancel, removes its temporary files.
    // Setting the same request again only rebuilds the fields, so its files must stay.
    if (m_importInfo && m_importInfo != info && m_importInfo->importType() == CVImportInfo::PromisedFiles)
        m_importInfo->removeTemporaryFiles();
    m_importInfo = info;
    // Every request gets newly built fields.
    if (m_view) {
        // Later: the old fields may be in the middle of their own action (Cancel).
        m_view->removeFromSuperview();
        m_view->hide();
        m_view->deleteLater();
        m_view = nullptr;
    }
    // buildView has to come first: the other two write into the controls it creates, and
    // updateTitleField uses them without checking that they exist.
    buildView();
    updateTitleField();
    updateGroupPopup();
}

platform::View* CVShelfImportController::view()
{
    if (!m_view)
        buildView();
    return m_view;
}

// Built once and kept from request to request, unlike the fields. The 32-point indicator is
// centred in the 250 x 300 area: (250 - 32) / 2 = 109 and (300 - 32) / 2 = 134.
platform::View* CVShelfImportController::loadingView()
{
    if (!m_loadingView) {
        m_loadingView = new platform::View(QRectF(0, 0, 250, 300));
        m_loadingProgress = new platform::ProgressIndicator(QRectF(109, 134, 32, 32));
        m_loadingView->addSubview(m_loadingProgress);
    }
    return m_loadingView;
}

void CVShelfImportController::startLoadingAnimation()
{
    // Called for its side effect: it makes sure the indicator exists before the next line uses it.
    loadingView();
    m_loadingProgress->startAnimation(nullptr);
}

void CVShelfImportController::stopLoadingAnimation()
{
    if (m_loadingProgress)
        m_loadingProgress->stopAnimation(nullptr);
}

void CVShelfImportController::beginDisplay()
{
    // The field can only take the keyboard once its view is in a window; before that the call does
    // nothing.
    if (m_tagsField && m_tagsField->window())
        m_tagsField->window()->makeFirstResponder(m_tagsField);
}

void CVShelfImportController::buildView()
{
    // Top-down layout in a flipped-free view: rows from the top of a 250 x 300 area, widths following it.
    auto* root = new platform::View(QRectF(0, 0, 250, 300));
    const double w = 230;
    // The y axis points up, so y is the top edge of the next row and shrinks by the row's height
    // plus a gap of 8. The 22-high title gets y 248 and leaves 240; the comments row ends at 70,
    // which keeps it clear of the buttons, whose top edge is at 38.
    double y = 270;
    const auto row = [&](platform::View* control, double height) {
        control->setFrame(QRectF(10, y - height, w, height));
        control->setAutoresizingMask(platform::View::WidthSizable | platform::View::MinYMargin);
        root->addSubview(control);
        y -= height + 8;
    };
    m_titleField = new platform::TextField();
    m_titleField->setEditable(false);
    m_titleField->setBezeled(false);
    m_titleField->setDrawsBackground(false);
    m_titleField->setTextColor(Qt::white);
    m_nameField = new platform::TextField();
    m_nameField->setPlaceholderString(localized("Name"));
    row(m_titleField, 22);
    // The name field lies exactly over the title, and updateTitleField shows one and hides the
    // other. It is placed by hand because row() would move y down again.
    m_nameField->setFrame(m_titleField->frame());
    root->addSubview(m_nameField);
    m_groupPopup = new platform::PopUpButton();
    row(m_groupPopup, 24);
    m_labelPopup = new platform::PopUpButton();
    row(m_labelPopup, 24);
    m_ratingPopup = new platform::PopUpButton();
    row(m_ratingPopup, 24);
    m_tagsField = new platform::TextField();
    m_tagsField->setPlaceholderString(localized("Tags"));
    row(m_tagsField, 22);
    m_commentsField = new platform::TextField();
    m_commentsField->setPlaceholderString(localized("Comments"));
    row(m_commentsField, 44);
    m_cancelButton = new platform::Button(QRectF(30, 10, 90, 28));
    m_cancelButton->setTitle(localized("Cancel"));
    m_cancelButton->setTarget(this);
    m_cancelButton->setAction(QStringLiteral("cancel:"));
    root->addSubview(m_cancelButton);
    m_importButton = new platform::Button(QRectF(130, 10, 90, 28));
    m_importButton->setTarget(this);
    m_importButton->setAction(QStringLiteral("import:"));
    root->addSubview(m_importButton);

    // Labels: none, then the library's labels by name.
    m_labelPopup->addItemWithTitle(localized("No Label"));
    if (CVLibrary* library = CVLibraryManager::sharedManager().library()) {
        QList<CVLabel*> labels = library->labels();
        std::sort(labels.begin(), labels.end(), [](CVLabel* a, CVLabel* b) { return a->name() < b->name(); });
        for (CVLabel* label : labels) {
            m_labelPopup->addItemWithTitle(label->name());
            m_labelPopup->lastItem()->setRepresentedObject(platform::fromObject(label));
        }
    }
    // Ratings: none, then one to five stars.
    m_ratingPopup->addItemWithTitle(localized("No Rating"));
    // The item's index equals its number of stars, as "No Rating" takes index 0. The selection
    // below relies on this, while commitEditing reads the number from the represented object.
    for (int stars = 1; stars <= 5; ++stars) {
        m_ratingPopup->addItemWithTitle(QString(stars, QChar(0x2605)));
        m_ratingPopup->lastItem()->setRepresentedObject(stars);
    }
    if (m_importInfo) {
        m_tagsField->setStringValue(m_importInfo->tagNames().join(QStringLiteral(", ")));
        m_commentsField->setStringValue(m_importInfo->comments());
        // Rounded to whole stars and kept within the menu: 3.6 selects four stars, 7 selects five,
        // and a negative rating selects "No Rating".
        m_ratingPopup->selectItemAtIndex(std::clamp(qRound(m_importInfo->rating()), 0, 5));
        // The search starts at 1 to pass over "No Label". Labels are compared by identity as
        // platform::Object pointers, the form in which the menu items hold them, so two labels
        // with the same name are not confused.
        if (CVLabel* label = m_importInfo->label())
            for (int index = 1; index < m_labelPopup->numberOfItems(); ++index)
                if (platform::toObject(m_labelPopup->itemAtIndex(index)->representedObject()) == static_cast<platform::Object*>(label))
                    m_labelPopup->selectItemAtIndex(index);
    }
    m_view = root;
}

// Decides between the name field and a title from the request's state. Items that already exist
// take precedence over the import type: one item can be named, several get a common title, and the
// button then reads "Save" instead of "Import".
void CVShelfImportController::updateTitleField()
{
    const std::shared_ptr<CVImportInfo> info = m_importInfo;
    m_showsNameField = false;
    bool createdItems = false;
    if (info && !info->createdItems().isEmpty()) {
        createdItems = true;
        if (info->createdItems().size() == 1)
            m_showsNameField = true;
        else
            m_titleText = localized("Set attributes for the items just imported.");
    } else if (info) {
        const quint64 type = info->importType();
        // A request counts as single when it names one file that is not a folder, one promised
        // file or a web link. One dropped folder therefore gets the title for files, since its
        // name is not that of a single item.
        const bool single = (type == CVImportInfo::Files && info->filenames().size() == 1 && !QFileInfo(info->filenames().first()).isDir()) ||
                            (type == CVImportInfo::PromisedFiles && info->expectedFilenames().size() == 1) || type == CVImportInfo::WebLink;
        if (single)
            m_showsNameField = true;
        else if (type == CVImportInfo::Files || type == CVImportInfo::PromisedFiles)
            m_titleText = localized("Set attributes for the files to be imported.");
        else
            m_titleText = localized("Set attributes for the items to be imported.");
    } else {
        m_titleText = localized("Set attributes for the items to be imported.");
    }
    if (m_showsNameField) {
        m_titleText.clear();
        // Without a preferred name the field stays empty and shows the item's current name as a
        // placeholder. commitEditing ignores an empty field, so leaving it alone keeps that name.
        m_nameField->setStringValue(info ? info->preferredItemName() : QString());
        if (info && info->preferredItemName().isEmpty())
            m_nameField->setPlaceholderString(info->singleItemName());
    }
    m_titleField->setStringValue(m_titleText);
    m_titleField->setHidden(m_showsNameField);
    m_nameField->setHidden(!m_showsNameField);
    m_importButton->setTitle(createdItems ? localized("Save") : localized("Import"));
    m_importButton->setEnabled(importButtonEnabled());
}

QString CVShelfImportController::importButtonTitle() const { return m_importButton ? m_importButton->title() : QString(); }

// Without a request the button counts as enabled, but import then returns at once.
bool CVShelfImportController::importButtonEnabled() const { return !m_importInfo || m_importInfo->isReady(); }

// Rebuilds the menu and m_groupEntries together from the current library. addGroup appends to both
// in step, so an index into one is valid for the other; the selection below depends on that.
void CVShelfImportController::updateGroupPopup()
{
    if (!m_groupPopup)
        return;
    m_groupEntries.clear();
    auto* menu = new platform::Menu(QStringLiteral("Group"), m_groupPopup);
    m_groupPopup->setMenu(menu);
    CVLibrary* library = CVLibraryManager::sharedManager().library();
    if (!library)
        return;
    QList<CVGroup*> top;
    for (CVGroup* group : library->groups()) {
        const int type = group->groupType();
        if (type == CVLibraryGroupType || type == CVItemGroupType || type == CVFolderGroupType)
            top.append(group);
    }
    // Only the top level is sorted here: by group order, and by name where the orders are equal.
    // Children come in the order their folder gives.
    std::stable_sort(top.begin(), top.end(), [](CVGroup* a, CVGroup* b) {
        if (a->groupOrder() != b->groupOrder())
            return a->groupOrder() < b->groupOrder();
        return HSExtensions::filenameCompare(a->name(), b->name()) < 0;
    });
    for (CVGroup* group : top)
        addGroup(group, 0);
    // The first checked entry is taken, and a later checked one replaces it only if it is the
    // target itself. With no target, the library group's entry is the checked one.
    int selected = -1;
    for (int index = 0; index < m_groupEntries.size(); ++index)
        if (m_groupEntries[index].checked && (selected < 0 || m_groupEntries[index].group == (m_importInfo ? m_importInfo->targetGroup() : nullptr)))
            selected = index;
    // A target that is not in the menu (a tag, a smart group) leaves nothing selected.
    if (m_importInfo && m_importInfo->targetGroup() && selected < 0)
        m_groupPopup->selectItemAtIndex(-1);
    else
        m_groupPopup->selectItemAtIndex(std::max(0, selected));
}

// Adds the group and then, for a folder, its children one level deeper, so the entries end up in
// depth-first order. A group without a name is left out together with everything below it.
void CVShelfImportController::addGroup(CVGroup* group, int level)
{
    if (group->name().isEmpty())
        return;
    CVGroup* target = m_importInfo ? m_importInfo->targetGroup() : nullptr;
    GroupEntry entry{group->name(), level, group, false};
    // No target means the library itself, so its entry is checked in that case too. It is matched
    // by type rather than by pointer.
    if (group->groupType() == CVLibraryGroupType)
        entry.checked = !target || target->groupType() == CVLibraryGroupType;
    else
        entry.checked = group == target;
    m_groupEntries.append(entry);
    auto* item = new platform::MenuItem(group->name(), QStringLiteral("setGroup:"));
    item->setTarget(this);
    item->setRepresentedObject(platform::fromObject(group));
    item->setIndentationLevel(level);
    item->setState(entry.checked ? 1 : 0);
    m_groupPopup->menu()->addItem(item);
    if (auto* folder = dynamic_cast<CVFolder*>(group)) {
        for (CVGroup* child : folder->orderedChildren())
            if (child->canAcceptNewItems())
                addGroup(child, level + 1);
    }
}

// Collects the reasons for a rebuild over the whole save and rebuilds once at the end, however
// many groups changed. An updated group counts only if it takes new items.
void CVShelfImportController::managedObjectContextDidSave(const QVariantMap& userInfo)
{
    bool rebuild = false;
    for (const QVariant& value : userInfo.value(platform::ManagedObjectContext::UpdatedObjectsKey).toList())
        if (auto* group = dynamic_cast<CVGroup*>(platform::toObject(value)); group && group->canAcceptNewItems())
            rebuild = true;
    for (const QVariant& value : userInfo.value(platform::ManagedObjectContext::DeletedObjectsKey).toList()) {
        platform::Object* object = platform::toObject(value);
        auto* group = dynamic_cast<CVGroup*>(object);
        if (!group)
            continue;
        rebuild = rebuild || group->groupType() == CVItemTypeGroupType;
        if (m_importInfo && m_importInfo->targetGroup() == group) {
            CVLibrary* library = CVLibraryManager::sharedManager().library();
            // The target has to be replaced before the rebuild, which reads it to decide what is
            // checked. With no library open, it becomes null.
            m_importInfo->setTargetGroup(library ? library->libraryGroup() : nullptr);
            rebuild = true;
        }
    }
    if (rebuild)
        updateGroupPopup();
}

// Keeps the order of first appearance and drops repeats, comparing case-sensitively: "red,
// blue,,red" gives "red" and "blue", while "Red" and "red" both stay.
QStringList CVShelfImportController::tagNamesFromString(const QString& text)
{
    QStringList names;
    for (const QString& part : text.split(QLatin1Char(','))) {
        const QString name = part.trimmed();
        if (!name.isEmpty() && !names.contains(name))
            names.append(name);
    }
    return names;
}

// Copies the controls into the request. The group is not among them, because setGroup has already
// stored it.
void CVShelfImportController::commitEditing()
{
    if (!m_importInfo)
        return;
    // The hidden name field may hold nothing meaningful, so it is read only when shown. An empty
    // or rejected name leaves the request's name as it was.
    if (m_showsNameField) {
        QString name = m_nameField->stringValue().trimmed();
        if (!name.isEmpty() && m_importInfo->validateSingleItemName(name))
            m_importInfo->setSingleItemName(name);
    }
    m_importInfo->setTagNames(tagNamesFromString(m_tagsField->stringValue()));
    m_importInfo->setComments(m_commentsField->stringValue());
    const platform::MenuItem* rating = m_ratingPopup->selectedItem();
    m_importInfo->setRating(rating ? rating->representedObject().toDouble() : 0.0);
    const platform::MenuItem* label = m_labelPopup->selectedItem();
    // "No Label" carries no label object, so the cast gives null and clears the request's label.
    m_importInfo->setLabel(label ? dynamic_cast<CVLabel*>(platform::toObject(label->representedObject())) : nullptr);
}

void CVShelfImportController::import(QObject*)
{
    if (!m_importInfo || !m_importInfo->isReady())
        return;
    // The fields must be committed before the import runs, since performImport works from the
    // request and not from the controls. The request stays set afterwards, until the next
    // setImportInfo.
    commitEditing();
    m_importInfo->performImport();
    if (m_shelfController && m_shelfController->isWindowLoaded())
        m_shelfController->window()->closeTab();
}

void CVShelfImportController::cancel(QObject*)
{
    if (m_shelfController && m_shelfController->isWindowLoaded())
        m_shelfController->window()->closeTab();
    // This replaces the view holding the Cancel button whose action may be running, which is why
    // setImportInfo defers the deletion.
    setImportInfo(nullptr);
}

void CVShelfImportController::setGroup(QObject* sender)
{
    auto* item = qobject_cast<platform::MenuItem*>(sender);
    if (!item || !m_importInfo)
        return;
    // Stored at once rather than at commit, so that a menu rebuild caused by a notification in
    // between keeps the choice.
    m_importInfo->setTargetGroup(dynamic_cast<CVGroup*>(platform::toObject(item->representedObject())));
    for (GroupEntry& entry : m_groupEntries)
        entry.checked = entry.group == m_importInfo->targetGroup();
}

void CVShelfImportController::setLabel(QObject*) {}
