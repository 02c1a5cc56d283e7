/*
 * Keeps the list of labels in step with the library and carries edits from the name field, colour
 * menu and colour well back to the selected label. Changes to labels come in as notifications,
 * which reload, re-sort or redraw the list; user actions come in as selectors and delegate calls.
 * Most actions first call commitEditing, which can remove a nameless label and so change the
 * selection. showSelectedLabel brings the controls back in line with the selection, and m_removing
 * and m_confirming keep removals from overlapping.
 */
#include "search/CVLabelsArrayController.h"

#include "model/CVLabel.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryManager.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Timer.h"
#include "platform/core/UndoManager.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/SortDescriptor.h"
#include "platform/ui/control/ColorWell.h"
#include "platform/ui/control/PopUpButton.h"
#include "platform/ui/control/TextField.h"
#include "platform/ui/menu/Menu.h"
#include "platform/ui/menu/MenuItem.h"
#include "platform/ui/panel/Alert.h"
#include "platform/ui/table/TableView.h"
#include "platform/ui/window/Window.h"
#include "search/CVColorImageTransformer.h"
#include "search/CVLabelPreviewTableCell.h"
#include "util/ui/ColorExtensions.h"

namespace {

// Label colours travel through archives; two that show alike are one.
bool sameLabelColor(const QColor& a, const QColor& b)
{
    // Compares at 8 bits a channel, alpha included, so small rounding differences do not count. An
    // invalid colour matches nothing, not even another invalid one.
    return a.isValid() && b.isValid() && a.toRgb().rgba() == b.toRgb().rgba();
}

} // namespace

CVLabelsArrayController::CVLabelsArrayController(CVLibrary* library)
    : m_library(library)
{
}

CVLabelsArrayController::~CVLabelsArrayController()
{
    // The observers and both timers hold a plain pointer to this object, so they must be stopped
    // before it is gone.
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    if (m_rearrangeTimer)
        m_rearrangeTimer->invalidate();
    if (m_focusTimer)
        m_focusTimer->invalidate();
}

void CVLabelsArrayController::awakeFromNib()
{
    using CVExtensions::labelBlueColor, CVExtensions::labelGrayColor, CVExtensions::labelGreenColor,
        CVExtensions::labelOrangeColor, CVExtensions::labelPurpleColor, CVExtensions::labelRedColor,
        CVExtensions::labelYellowColor;
    // The order matters: setupColorsPopup adds the menu items in this order, and the index
    // colorIsStandard finds here is used as the menu index.
    m_standardColors = {{platform::localizedString(QStringLiteral("Red")), labelRedColor()},
                        {platform::localizedString(QStringLiteral("Orange")), labelOrangeColor()},
                        {platform::localizedString(QStringLiteral("Yellow")), labelYellowColor()},
                        {platform::localizedString(QStringLiteral("Green")), labelGreenColor()},
                        {platform::localizedString(QStringLiteral("Blue")), labelBlueColor()},
                        {platform::localizedString(QStringLiteral("Purple")), labelPurpleColor()},
                        {platform::localizedString(QStringLiteral("Gray")), labelGrayColor()}};
    // Set before the first load, so that row 0, selected below, is the first label by name.
    setSortDescriptors({platform::SortDescriptor(QStringLiteral("name"), true, QStringLiteral("caseInsensitiveCompare:"))});
    reloadLabels();
    setSelectionIndexes(arrangedObjects().isEmpty() ? QList<qsizetype>() : QList<qsizetype>{0});

    platform::NotificationCenter& center = platform::NotificationCenter::defaultCenter();
    // No sender is given, so a rename of any label is heard. Sorting is put off by
    // scheduleRearrange.
    center.addObserver(this, CVLabel::CVLabelNameDidChangeNotification, nullptr, [this](const platform::Notification&) {
        scheduleRearrange();
    });
    center.addObserver(this, CVLabel::CVLabelColorDidChangeNotification, nullptr, [this](const platform::Notification&) {
        if (m_labelsTable)
            m_labelsTable->reloadData();
        refreshColorsPopup();
    });
    // Labels added or removed elsewhere (an undo, a script, a sync) join or leave the list.
    center.addObserver(this, CVLibrary::CVLibraryLabelsDidChangeNotification, m_library,
                       [this](const platform::Notification&) { reloadLabels(); });
    // A label inserted or deleted without the library's announcement: an undo of an addition or removal.
    if (platform::ManagedObjectContext* context = m_library ? m_library->managedObjectContext() : nullptr)
        center.addObserver(this, platform::ManagedObjectContext::ObjectsDidChangeNotification, context,
                           [this](const platform::Notification& notification) {
                               // removeLabel reloads the list and picks the next row itself, so
                               // changes reported while it runs are left to it.
                               if (m_removing)
                                   return;
                               // A label added and taken away before a save shows only as a change of the library.
                               for (const QString& key : {platform::ManagedObjectContext::InsertedObjectsKey,
                                                          platform::ManagedObjectContext::DeletedObjectsKey,
                                                          platform::ManagedObjectContext::UpdatedObjectsKey})
                                   for (const QVariant& value : notification.userInfo.value(key).toList()) {
                                       platform::Object* object = platform::toObject(value);
                                       // A label counts when it was inserted or deleted; a mere
                                       // update is left to the name and colour notifications. Any
                                       // other object counts only if it is this library, under
                                       // whichever key. One hit is enough, as the reload reads the
                                       // whole list anew.
                                       if (dynamic_cast<CVLabel*>(object) ? key != platform::ManagedObjectContext::UpdatedObjectsKey
                                                                          : object == m_library) {
                                           reloadLabels();
                                           showSelectedLabel();
                                           return;
                                       }
                                   }
                           });
    // The selection made above found the menu still empty, and refreshColorsPopup skips an empty
    // menu. So it is built here and the controls are shown once more.
    setupColorsPopup();
    showSelectedLabel();
}

void CVLabelsArrayController::reloadLabels()
{
    // The selection is kept as objects, since row numbers may mean other labels once the content
    // is replaced.
    const QVariantList selected = selectedObjects();
    QVariantList labels;
    if (m_library)
        for (CVLabel* label : m_library->labels())
            if (!label->isDeleted())
                labels << platform::fromObject(label);
    // An unchanged list is left alone, so several notifications about one change cost one reload
    // and do not disturb the selection or the table.
    if (labels == contentList())
        return;
    setContent(labels);
    setSelectedObjects(selected);
    if (m_labelsTable)
        m_labelsTable->reloadData();
}

CVLabel* CVLabelsArrayController::selectedLabel() const
{
    const QVariantList selected = selectedObjects();
    auto* label = selected.isEmpty() ? nullptr : dynamic_cast<CVLabel*>(platform::toObject(selected.first()));
    // A label already deleted in the context counts as no selection, so callers need to check for
    // null only.
    return label && !label->isDeleted() ? label : nullptr;
}

bool CVLabelsArrayController::setSelectionIndexes(const QList<qsizetype>& indexes)
{
    // The controls are refreshed only when the indexes differ. A caller that puts another label at
    // the same index must call showSelectedLabel itself, as removeLabel does.
    const bool changed = ArrayController::setSelectionIndexes(indexes);
    if (changed)
        showSelectedLabel();
    return changed;
}

void CVLabelsArrayController::showSelectedLabel()
{
    CVLabel* label = selectedLabel();
    if (m_nameField) {
        // An open edit is dropped, not saved. The selection has already moved, and takeName would
        // write the typed text to the newly selected label. Code that wants to keep the text must
        // call commitEditing before it changes the selection.
        if (m_nameField->currentEditor())
            m_nameField->abortEditing();
        m_nameField->setStringValue(label ? label->storedName() : QString());
        m_nameField->setEnabled(label != nullptr);
    }
    if (m_colorPopup)
        m_colorPopup->setEnabled(label != nullptr);
    if (m_colorWell) {
        m_colorWell->setEnabled(label != nullptr);
        if (label)
            m_colorWell->setColor(label->color());
    }
    // Also decides whether the well is visible; the lines above only enable it and set its colour.
    refreshColorsPopup();
}

// -- Colours.

bool CVLabelsArrayController::colorIsStandard(const QColor& color, int* index) const
{
    // The index is written only on a match, so the caller's starting value survives a miss.
    for (int i = 0; i < m_standardColors.size(); ++i)
        if (sameLabelColor(m_standardColors.at(i).second, color)) {
            if (index)
                *index = i;
            return true;
        }
    return false;
}

platform::Image CVLabelsArrayController::menuImageForColor(const QColor& color)
{
    return CVColorImageTransformer::menuImageForColor(color);
}

void CVLabelsArrayController::setupColorsPopup()
{
    // Rebuilds the whole menu: the seven colours at indexes 0 to 6, a separator at 7 and
    // "Other..." at 8. refreshColorsPopup relies on this layout, with the colours first and
    // "Other..." last.
    if (!m_colorPopup)
        return;
    m_colorPopup->removeAllItems();
    CVLabel* label = selectedLabel();
    const QColor current = label ? label->color() : QColor();
    platform::MenuItem* marked = nullptr;
    for (const auto& [name, color] : std::as_const(m_standardColors)) {
        m_colorPopup->addItemWithTitle(name);
        platform::MenuItem* item = m_colorPopup->lastItem();
        item->setRepresentedObject(color);
        item->setTarget(this);
        item->setAction(QStringLiteral("setLabelColor:"));
        item->setImage(menuImageForColor(color));
        if (sameLabelColor(color, current)) {
            item->setState(platform::MenuItem::OnState);
            marked = item;
        }
    }
    m_colorPopup->menu()->addItem(platform::MenuItem::separatorItem());
    m_colorPopup->addItemWithTitle(platform::localizedString(QStringLiteral("Other...")));
    // This item gets no represented object. setLabelColor knows it by the invalid colour it reads
    // from it.
    platform::MenuItem* other = m_colorPopup->lastItem();
    other->setTarget(this);
    other->setAction(QStringLiteral("setLabelColor:"));
    // Reached for a colour outside the list and also when no label is selected; the well below is
    // shown only in the first case.
    if (!marked) {
        other->setState(platform::MenuItem::OnState);
        marked = other;
    }
    if (m_colorWell)
        m_colorWell->setHidden(marked != other || !label);
    m_colorPopup->selectItem(marked);
}

void CVLabelsArrayController::refreshColorsPopup()
{
    // The selection can change before setupColorsPopup has run; there is no last item to mark
    // then.
    if (!m_colorPopup || m_colorPopup->numberOfItems() == 0)
        return;
    CVLabel* label = selectedLabel();
    int index = -1;
    const bool standard = label && colorIsStandard(label->color(), &index);
    // Which item was marked before is not remembered, so each one is cleared.
    for (int i = 0; i < m_colorPopup->numberOfItems(); ++i)
        m_colorPopup->itemAtIndex(i)->setState(platform::MenuItem::OffState);
    // A green label gives index 3 and marks the fourth item. A colour of its own, or no label at
    // all, marks "Other...".
    platform::MenuItem* item = standard ? m_colorPopup->itemAtIndex(index) : m_colorPopup->lastItem();
    item->setState(platform::MenuItem::OnState);
    m_colorPopup->selectItem(item);
    if (m_colorWell) {
        m_colorWell->setHidden(standard || !label);
        if (label)
            m_colorWell->setColor(label->color());
    }
}

void CVLabelsArrayController::setLabelColor(QObject* sender)
{
    // Saves the name being typed before the colour changes. The selected label is looked up only
    // afterwards, since the commit can remove a nameless one.
    if (!commitEditing())
        return;
    auto* item = qobject_cast<platform::MenuItem*>(sender);
    // The sender need not be a menu item; then the menu's current choice is used.
    if (!item && m_colorPopup)
        item = m_colorPopup->selectedItem();
    CVLabel* label = selectedLabel();
    if (!item || !label)
        return;
    const QColor color = item->representedObject().value<QColor>();
    if (color.isValid()) {
        label->setColor(color);
        // A standard colour needs no well, so it is hidden at once.
        if (m_colorWell)
            m_colorWell->setHidden(true);
        refreshColorsPopup();
        return;
    }
    // "Other...": any colour, through the well.
    if (m_colorWell) {
        // The well starts from the label's present colour. The label itself does not change until
        // the well sends takeColorFromWell.
        m_colorWell->setColor(label->color());
        m_colorWell->setHidden(false);
    }
    if (m_colorPopup)
        m_colorPopup->selectItem(item);
}

void CVLabelsArrayController::takeColorFromWell(QObject*)
{
    CVLabel* label = selectedLabel();
    // A colour that shows the same as the label's is not written back, so the label is not changed
    // for nothing.
    if (label && m_colorWell && m_colorWell->color().isValid() && !sameLabelColor(label->color(), m_colorWell->color()))
        label->setColor(m_colorWell->color());
}

// -- Names.

void CVLabelsArrayController::takeName(QObject*)
{
    CVLabel* label = selectedLabel();
    if (!label || !m_nameField)
        return;
    const QString name = m_nameField->stringValue();
    // An empty name is stored like any other; removing the nameless label is left to
    // commitEditing.
    if (name != label->storedName())
        label->setName(name);
}

void CVLabelsArrayController::controlTextDidEndEditing(platform::TextField* field)
{
    // The controller may be the delegate of other fields too; only the name field's text is a
    // label name.
    if (field == m_nameField)
        takeName(field);
}

bool CVLabelsArrayController::commitEditing()
{
    // If the base class cannot commit, nothing is touched here and the callers stop.
    if (!ArrayController::commitEditing())
        return false;
    if (m_nameField && m_nameField->currentEditor()) {
        // The typed text is still in the editor, so it is moved into the field before takeName
        // reads the field.
        m_nameField->validateEditing();
        takeName(m_nameField);
    }
    // Must follow takeName, so that a name just cleared is seen. Clearing the field and closing
    // the window stores an empty name, removes the label here and still answers true. Callers must
    // therefore not keep a label pointer across this call.
    if (CVLabel* label = selectedLabel(); label && label->storedName().isEmpty())
        removeLabel(label);
    return true;
}

void CVLabelsArrayController::scheduleRearrange()
{
    // Each rename restarts the wait, so several within a tenth of a second lead to one sort.
    if (m_rearrangeTimer)
        m_rearrangeTimer->invalidate();
    m_rearrangeTimer = platform::Timer::scheduledTimer(0.1, false, [this](platform::Timer&) {
        m_rearrangeTimer.reset();
        // Sorting moves rows, so the selection is held by object: a first label renamed to sort
        // last is still selected, now in the last row.
        const QVariantList selected = selectedObjects();
        rearrangeObjects();
        setSelectedObjects(selected);
        if (m_labelsTable)
            m_labelsTable->reloadData();
    });
}

// -- Adding and removing.

void CVLabelsArrayController::add(QObject*)
{
    // Committing first also removes a selected label that is still nameless, so pressing "+"
    // repeatedly does not pile up empty labels.
    if (!commitEditing() || !m_library)
        return;
    platform::ManagedObjectContext* context = m_library->managedObjectContext();
    auto* label = context ? dynamic_cast<CVLabel*>(context->insertNewObjectForEntityForName(QStringLiteral("Label"))) : nullptr;
    if (!label)
        return;
    m_library->addLabelsObject(label);
    if (platform::UndoManager* undo = context->undoManager())
        undo->setActionName(platform::localizedString(QStringLiteral("New Label")));
    // The new label must be in the list before it can be selected, so the reload does not wait for
    // a notification.
    reloadLabels();
    setSelectedObjects({platform::fromObject(label)});
    focusNameField();
}

void CVLabelsArrayController::focusNameField()
{
    // A newer request replaces the waiting one, so the field is given the keyboard once.
    if (m_focusTimer)
        m_focusTimer->invalidate();
    m_focusTimer = platform::Timer::scheduledTimer(0.1, false, [this](platform::Timer&) {
        m_focusTimer.reset();
        // The window or the field may be gone when the timer fires; the guarded pointers are null
        // then.
        if (!m_window || !m_nameField)
            return;
        // A field that kept the keyboard after its last edit ended starts a new edit only when given it anew.
        if (m_window->firstResponder() == m_nameField && !m_nameField->currentEditor())
            m_window->makeFirstResponder(nullptr);
        m_window->makeFirstResponder(m_nameField);
    });
}

void CVLabelsArrayController::remove(QObject*)
{
    CVLabel* label = selectedLabel();
    // While the question is open, the button and the Delete key do nothing, so a second sheet
    // cannot appear.
    if (!label || m_confirming)
        return;
    if (label->storedName().isEmpty()) {
        removeLabel(label);
        return;
    }
    auto* alert = new platform::Alert;
    alert->setMessageText(platform::localizedString(QStringLiteral("Are you sure you want to remove this label?")));
    alert->setInformativeText(
        platform::localizedString(QStringLiteral("Items and smart groups that use this label will have it removed.")));
    alert->addButtonWithTitle(platform::localizedString(QStringLiteral("Remove")));
    alert->addButtonWithTitle(platform::localizedString(QStringLiteral("Cancel")));
    m_confirming = true;
    // The label may be deleted while the sheet is open, for example by an undo. Its ID is kept
    // instead of a pointer and looked up again when the answer comes.
    const platform::ManagedObjectID labelID = label->objectID();
    alert->beginSheetModalForWindow(m_window, [this, labelID](platform::Alert* sheet, qint64 code, const QVariant&) {
        // The alert has no owner and is still running this callback, so its deletion is deferred
        // to the event loop.
        sheet->deleteLater();
        // Cleared before any early return; otherwise Cancel would block later removals.
        m_confirming = false;
        if (code != platform::Alert::FirstButtonReturn || !m_library)
            return;
        platform::ManagedObjectContext* context = m_library->managedObjectContext();
        auto* chosen = context ? dynamic_cast<CVLabel*>(context->existingObjectWithID(labelID)) : nullptr;
        if (!chosen || chosen->isDeleted())
            return;
        // Posted while the label still exists, so observers can read it. Nameless labels are
        // removed without this notification.
        platform::NotificationCenter::defaultCenter().postNotificationName(CVLabelWillBeRemovedNotification, chosen);
        removeLabel(chosen);
        refreshColorsPopup();
    });
}

void CVLabelsArrayController::removeLabel(CVLabel* label)
{
    // The flag also stops a nested call, for instance when a selection change during the removal
    // ends in another one.
    if (!label || m_removing || !m_library)
        return;
    m_removing = true;
    platform::ManagedObjectContext* context = m_library->managedObjectContext();
    // The row is read first, as the label has no row once the list is reloaded.
    const qsizetype row = arrangedObjects().indexOf(platform::fromObject(label));
    m_library->removeLabelsObject(label);
    if (context) {
        context->deleteObject(label);
        // Makes the context report the deletion now, while m_removing is still set, so that the
        // change observer skips it.
        context->processPendingChanges();
        if (platform::UndoManager* undo = context->undoManager())
            undo->setActionName(platform::localizedString(QStringLiteral("Remove Label")));
    }
    reloadLabels();
    const qsizetype count = arrangedObjects().size();
    // The row that takes the removed one's place is selected, or the new last row. With three
    // labels, removing row 2 selects row 1 and removing row 0 selects the new row 0. A label that
    // was not in the list gives -1, which becomes 0.
    if (count > 0)
        setSelectionIndexes({std::clamp<qsizetype>(row, 0, count - 1)});
    else
        setSelectionIndexes({});
    // The index may be the same as before though the label is another, and then
    // setSelectionIndexes refreshes nothing.
    showSelectedLabel();
    m_removing = false;
}

void CVLabelsArrayController::tableViewDeleteSelection(platform::TableView*)
{
    // Takes the same way as the button, so a named label is removed only after the question.
    remove(nullptr);
}

void CVLabelsArrayController::rowDoubleClicked(platform::TableView* tableView)
{
    // The commit comes before the row is checked, since it can remove a label and shorten the
    // list.
    if (!commitEditing() || !tableView)
        return;
    const qsizetype row = tableView->clickedRow();
    // A double-click can land outside the rows, so the row must fit the list as it is now.
    if (row < 0 || row >= arrangedObjects().size())
        return;
    setSelectionIndexes({row});
    if (m_window && m_nameField)
        m_window->makeFirstResponder(m_nameField);
}

// -- Table.

void CVLabelsArrayController::willDisplayDataCell(platform::TableView*, platform::Cell* cell, platform::TableColumn*, qsizetype row)
{
    auto* preview = dynamic_cast<CVLabelPreviewTableCell*>(cell);
    if (!preview)
        return;
    auto* label = dynamic_cast<CVLabel*>(platform::toObject(arrangedObjects().value(row)));
    // One cell draws the rows of the column in turn, so the colour is set every time. The invalid
    // colour clears the previous row's band when there is no live label.
    preview->setLabelColor(label && !label->isDeleted() ? label->color() : QColor());
}

void CVLabelsArrayController::selectionDidChange(platform::TableView*)
{
    showSelectedLabel();
}
