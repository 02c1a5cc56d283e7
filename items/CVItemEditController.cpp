/*
 * Runs the editing tab of one item: it gets an editor from the item's plug-in, lays it out with a
 * tall and a wide info panel, and forwards display, saving, printing and reverting to the editor.
 * Two stored settings, the preview orientation and the info panel's visibility, decide which panel
 * shows, and observers of both rearrange the views when they change. The editor's change count is
 * mirrored here and decides whether a save has anything to write. When a new filename brings in
 * another plug-in, the editor is replaced inside the same view tree. The editor may be null.
 */
#include "items/CVItemEditController.h"

#include "content/CVPlugInEditor.h"
#include "content/core/CVPlugIn.h"
#include "content/core/CVPlugInManager.h"
#include "items/CVLandscapeView.h"
#include "items/CVPortraitView.h"
#include "items/CVTallEditInfoController.h"
#include "items/CVTallInfoContainerView.h"
#include "items/CVWideEditInfoController.h"
#include "model/CVItem.h"
#include "model/CVLibraryManager.h"
#include "platform/binding/KeyValueBinding.h"
#include "platform/binding/UserDefaultsController.h"
#include "platform/core/Accessors.h"
#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UndoManager.h"
#include "platform/core/UserDefaults.h"
#include "platform/data/FileManager.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/ui/menu/MenuItem.h"
#include "platform/ui/panel/Alert.h"
#include "platform/ui/window/Window.h"
#include "util/ui/CVEditToolbarView.h"

#include <QDateTime>
#include <QVBoxLayout>

using platform::FunctionObserver;
using platform::NotificationCenter;
using platform::UserDefaultsController;
using platform::View;

namespace {

// The widget fills its container and follows its size.
void fill(QWidget* container, QWidget* content)
{
    if (!container || !content)
        return;
    auto* layout = qobject_cast<QVBoxLayout*>(container->layout());
    // Made on the first call and reused later, so a replacement editor goes into the same
    // margin-free layout.
    if (!layout) {
        layout = new QVBoxLayout(container);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    // The layout makes the container the widget's parent and so its owner: content still inside
    // when the container is destroyed goes with it.
    layout->addWidget(content);
    content->show();
}

} // namespace

CVItemEditController::CVItemEditController(CVItem* item) : m_item(item)
{
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.addObserver(this, CVItem::CVItemFilenameDidChangeNotification, m_item,
                       [this](const platform::Notification&) { itemFilenameDidChange(); });
    CVPlugIn* plugIn = m_item ? CVPlugInManager::sharedManager().pluginForItem(m_item) : nullptr;
    // An item without a plug-in gets a null editor; the change count is then 0 and the tab is
    // built with an empty editor area.
    setPluginEditor(std::unique_ptr<CVPlugInEditor>(plugIn ? plugIn->editorForItem(m_item) : nullptr));
    // Both panels are made whatever the orientation, and before buildViews, which places their
    // root views. A change of orientation then only has to collapse one and expand the other.
    m_tallInfoController = std::make_unique<CVTallEditInfoController>(m_item);
    m_wideInfoController = std::make_unique<CVWideEditInfoController>(m_item);
    m_infoController = previewOrientation() == 1 ? static_cast<CVInfoController*>(m_wideInfoController.get())
                                                 : static_cast<CVInfoController*>(m_tallInfoController.get());
    buildViews();
}

CVItemEditController::~CVItemEditController()
{
    // Notifications and observers stop first, so that changes made during the teardown do not call
    // back into a partly destroyed controller.
    NotificationCenter::defaultCenter().removeObserver(this);
    m_orientationObserver.reset();
    m_infoVisibleObserver.reset();
    m_changeCountObserver.reset();
    platform::unbindAll(this);
    // The panels' views and the editor's view live in the tab's view tree: the panels and the editor go
    // first, then the tree unless the tab view already let it go.
    m_infoController = nullptr;
    m_tallInfoController.reset();
    m_wideInfoController.reset();
    if (m_pluginEditor)
        m_pluginEditor->setWindow(nullptr);
    m_pluginEditor.reset();
    // Deletion waits for the event loop, so a view of this tree that may still be handling an
    // event is not destroyed under it.
    if (m_landscapeView)
        m_landscapeView->deleteLater();
    m_item = nullptr;
    m_undoManager.reset();
}

const platform::KeyValueAccessors* CVItemEditController::accessors() const
{
    // Built once, on the first call, and shared by all instances; it extends the base class's
    // table. Only the change count is given a setter.
    static const platform::Accessors<CVItemEditController> table =
        platform::Accessors<CVItemEditController>(platform::Object::accessors())
            .property(ChangeCountKey, &CVItemEditController::changeCount, &CVItemEditController::setChangeCount)
            .property(IsItemEditedKey, &CVItemEditController::isItemEdited)
            .property(HasToolbarKey, &CVItemEditController::hasToolbar);
    return &table;
}

QStringList CVItemEditController::keyPathsForValuesAffectingValueForKey(const QString& key) const
{
    // Both values are computed, so each names the key whose change makes observers read it again:
    // setting the change count announces the edited state, and replacing the editor announces the
    // toolbar.
    if (key == IsItemEditedKey)
        return {ChangeCountKey};
    if (key == HasToolbarKey)
        return {QStringLiteral("pluginEditor")};
    return platform::Object::keyPathsForValuesAffectingValueForKey(key);
}

// Throughout this class 1 selects the wide strip below the editor, and any other value the tall
// column at the right.
qint64 CVItemEditController::previewOrientation()
{
    return platform::UserDefaults::standardUserDefaults().integerForKey(PreviewOrientationKey);
}

bool CVItemEditController::infoViewVisible()
{
    return platform::UserDefaults::standardUserDefaults().boolForKey(InfoViewVisibleKey);
}

// -- Views

void CVItemEditController::buildViews()
{
    // The landscape view is the tab's content: the portrait view at its left holds the editor above
    // the wide strip, and its right-hand column holds the tall panel.
    m_landscapeView = new CVLandscapeView(QRectF(0, 0, 600, 400));
    m_portraitView = new CVPortraitView(QRectF(0, 0, 600, 400));
    m_editContainerView = new View(QRectF(0, 0, 600, 300));
    m_wideInfoContainerView = new View(QRectF(0, 0, 600, 100));
    m_tallInfoContainerView = new CVTallInfoContainerView(QRectF(0, 0, CVLandscapeView::storedTallInfoWidth(), 400));
    m_portraitView->setContentView(m_editContainerView);
    m_portraitView->setWideInfoView(m_wideInfoContainerView);
    m_landscapeView->setListAndPreviewView(m_portraitView);
    m_landscapeView->setTallInfoView(m_tallInfoContainerView);

    addEditorView();
    fill(m_wideInfoContainerView, m_wideInfoController->infoView());
    fill(m_tallInfoContainerView, m_tallInfoController->infoView());
    // The grip lies inside the tall panel but resizes the column that holds it, so the landscape
    // view has to be given it.
    m_landscapeView->setTallInfoDragView(m_tallInfoController->resizeView());

    // One panel shows at a time, the one of the orientation, and none while the info panel is hidden.
    const bool visible = infoViewVisible();
    const bool portrait = previewOrientation() == 1;
    // Only collapsing is needed here: visible with orientation 1 drops the tall column, visible
    // with 0 drops the wide strip, and hidden drops both.
    if (visible && portrait)
        m_landscapeView->collapseTallInfoWithAnimation(false);
    else if (visible)
        m_portraitView->collapseWideInfoWithAnimation(false);
    else {
        m_landscapeView->collapseTallInfoWithAnimation(false);
        m_portraitView->collapseWideInfoWithAnimation(false);
    }

    UserDefaultsController& settings = UserDefaultsController::sharedUserDefaultsController();
    // The settings are observed through the shared controller, so a change made elsewhere in the
    // program reaches this tab too.
    m_orientationObserver = std::make_unique<FunctionObserver>(
        &settings, UserDefaultsController::keyPathForKey(PreviewOrientationKey), platform::ObservingOptions{},
        [this](const QString&, platform::Object*, const platform::KeyValueChange& change) {
            // A change may also be announced before it happens. That call is skipped, as the
            // handler reads the setting itself and would still find the old value.
            if (!change.isPrior)
                previewOrientationDidChange();
        });
    m_infoVisibleObserver = std::make_unique<FunctionObserver>(
        &settings, UserDefaultsController::keyPathForKey(InfoViewVisibleKey), platform::ObservingOptions{},
        [this](const QString&, platform::Object*, const platform::KeyValueChange& change) {
            if (!change.isPrior)
                infoViewVisibleDidChange();
        });
    // Registered without a sender, unlike the filename observer, so it hears of other items as
    // well; the handler drops those, and the null that the cast gives for an object that is not a
    // CVItem.
    NotificationCenter::defaultCenter().addObserver(this, CVItem::CVItemAttributesDidChangeNotification, nullptr,
                                                    [this](const platform::Notification& notification) {
                                                        itemAttributesDidChange(dynamic_cast<CVItem*>(notification.object));
                                                    });
}

void CVItemEditController::addEditorView()
{
    if (m_pluginEditor && m_editContainerView)
        fill(m_editContainerView, m_pluginEditor->view());
}

View* CVItemEditController::editView() const { return m_landscapeView; }

void CVItemEditController::previewOrientationDidChange()
{
    // Must come before m_infoController is switched below: it still points to the panel being
    // left, whose typed text would otherwise stay unwritten in a collapsed view.
    if (m_infoController)
        m_infoController->commitEditing();
    const bool portrait = previewOrientation() == 1;
    // While the info panel is hidden both containers stay collapsed, and infoViewVisibleDidChange
    // expands the right one later, as it reads the orientation afresh.
    if (infoViewVisible() && m_landscapeView && m_portraitView) {
        if (portrait) {
            m_landscapeView->collapseTallInfoWithAnimation(false);
            m_portraitView->expandWideInfoWithAnimation(false);
        } else {
            m_landscapeView->expandTallInfoWithAnimation(false);
            m_portraitView->collapseWideInfoWithAnimation(false);
        }
    }
    // Switched even while the panels are hidden, since endDisplay and saveItem commit info edits
    // through this pointer.
    m_infoController = portrait ? static_cast<CVInfoController*>(m_wideInfoController.get())
                                : static_cast<CVInfoController*>(m_tallInfoController.get());
}

void CVItemEditController::infoViewVisibleDidChange()
{
    if (!m_landscapeView || !m_portraitView)
        return;
    // A tab that is not on screen changes at once, as nobody would see the animation.
    const bool animate = m_landscapeView->window() && m_landscapeView->isVisible();
    const bool portrait = previewOrientation() == 1;
    // Only the panel of the current orientation moves; the other one was already collapsed by
    // buildViews or previewOrientationDidChange.
    if (infoViewVisible()) {
        if (portrait)
            m_portraitView->expandWideInfoWithAnimation(animate);
        else
            m_landscapeView->expandTallInfoWithAnimation(animate);
    } else {
        if (portrait)
            m_portraitView->collapseWideInfoWithAnimation(animate);
        else
            m_landscapeView->collapseTallInfoWithAnimation(animate);
    }
}

// -- The editor

void CVItemEditController::setPluginEditor(std::unique_ptr<CVPlugInEditor> editor)
{
    // The announcement spans the whole swap, so observers of the toolbar key, which depends on
    // this one, read the new editor and not a half-made state.
    willChangeValueForKey(QStringLiteral("pluginEditor"));
    // The observer refers to the old editor, so it goes before that editor is moved out and later
    // destroyed.
    m_changeCountObserver.reset();
    std::unique_ptr<CVPlugInEditor> old = std::move(m_pluginEditor);
    m_pluginEditor = std::move(editor);
    if (m_pluginEditor) {
        m_changeCountObserver = std::make_unique<FunctionObserver>(
            m_pluginEditor.get(), CVPlugInEditor::ChangeCountKey, platform::ObservingOptions{},
            [this](const QString&, platform::Object*, const platform::KeyValueChange& change) {
                if (!change.isPrior && m_pluginEditor)
                    setChangeCount(m_pluginEditor->changeCount());
            });
        // The editor's undo manager becomes the tab's and is handed back to the editor, so both
        // work on the same one.
        m_undoManager = m_pluginEditor->sharedUndoManager();
        m_pluginEditor->setUndoManager(m_undoManager);
        // In the constructor no window has been handed over yet; setWindow passes it on later. A
        // replacement editor gets the stored one here.
        if (m_window)
            m_pluginEditor->setWindow(m_window);
        // The view is requested before the count is read, so a count changed while the view is
        // produced is already included.
        m_pluginEditor->view();
        setChangeCount(m_pluginEditor->changeCount());
    } else {
        // Clears what the previous editor left: a count of 3 would otherwise keep a tab without an
        // editor marked as edited.
        setChangeCount(0);
    }
    didChangeValueForKey(QStringLiteral("pluginEditor"));
    // The old editor's view leaves with its tree; the editor itself goes once it is no longer observed.
    old.reset();
}

void CVItemEditController::setChangeCount(qint64 count) { changeValue(m_changeCount, count, ChangeCountKey); }

bool CVItemEditController::hasToolbar() const
{
    // Uses isHidden and not isVisible: a toolbar in a background tab is not visible, yet it still
    // counts unless it was hidden itself.
    CVEditToolbarView* toolbar = m_pluginEditor ? m_pluginEditor->toolbarView() : nullptr;
    return toolbar && !toolbar->isHidden();
}

void CVItemEditController::setWindow(platform::Window* window)
{
    // Kept even without an editor, so that setPluginEditor can hand it to a later one.
    m_window = window;
    if (m_pluginEditor)
        m_pluginEditor->setWindow(window);
}

QVariantMap CVItemEditController::displayAttributes() const
{
    return m_pluginEditor ? m_pluginEditor->displayAttributes() : QVariantMap();
}

void CVItemEditController::setDisplayAttributes(const QVariantMap& attributes)
{
    if (m_pluginEditor)
        m_pluginEditor->setDisplayAttributes(attributes);
}

QWidget* CVItemEditController::initialFirstResponder() const
{
    return m_pluginEditor ? m_pluginEditor->initialFirstResponder() : nullptr;
}

void CVItemEditController::beginDisplay()
{
    if (m_pluginEditor)
        m_pluginEditor->beginDisplay();
}

void CVItemEditController::endDisplay()
{
    // Text still being typed in the info panel is written before the tab stops being shown.
    if (m_infoController)
        m_infoController->commitEditing();
    if (m_pluginEditor)
        m_pluginEditor->endDisplay();
}

// Without an editor nothing can refuse, so the answer is true. This covers the editor only; info
// panel edits are committed in endDisplay and saveItem.
bool CVItemEditController::commitEditing() { return !m_pluginEditor || m_pluginEditor->commitEditing(); }

bool CVItemEditController::saveItem()
{
    // Comes before the test of the change count, because info edits belong to the item and have to
    // be written even when the editor's content is unchanged.
    if (m_infoController && !m_infoController->commitEditing())
        return false;
    // Nothing to write counts as success: with a count of 0 the file is left untouched and the
    // caller may go on.
    if (m_changeCount <= 0 || !m_pluginEditor)
        return true;
    // Other editors of the item (the preview's) read the written file when they show it next: handed the
    // content, they would hold it as unsaved edits of their own and take the write for an outside change.
    return m_pluginEditor->saveItem();
}

void CVItemEditController::saveDocument(QObject*) { saveItem(); }

void CVItemEditController::saveDocumentAs(QObject* sender)
{
    if (m_pluginEditor)
        m_pluginEditor->saveDocumentAs(sender);
}

bool CVItemEditController::canSaveDocumentAs() const
{
    return m_item && m_item->fileExists() && m_pluginEditor && m_pluginEditor->canExportFiles();
}

void CVItemEditController::revertDocumentToSaved(QObject*)
{
    // The handler captures this shared pointer, which keeps the alert alive after the function
    // returns and while the sheet is open.
    auto alert = std::make_shared<platform::Alert>();
    alert->setMessageText(platform::formatString(
        platform::localizedString(QStringLiteral("Do you want to revert to the most recently saved revision of the document \"%@\"?")),
        m_item ? m_item->name() : QString()));
    alert->setInformativeText(platform::localizedString(QStringLiteral("Your current changes will be lost.")));
    alert->addButtonWithTitle(platform::localizedString(QStringLiteral("Revert")));
    alert->addButtonWithTitle(platform::localizedString(QStringLiteral("Cancel")));
    // The tab may be closed while the sheet is open; the guarded pointer is then null and the
    // handler does nothing.
    QPointer<CVItemEditController> self(this);
    alert->beginSheetModalForWindow(m_window, [self, alert](platform::Alert*, qint64 code, const QVariant&) {
        if (!self || code != platform::Alert::FirstButtonReturn || !self->m_pluginEditor)
            return;
        // A failed revert leaves the undo history and the change count as they were, so the tab
        // still shows its unsaved edits.
        if (!self->m_pluginEditor->revertToSaved())
            return;
        // Processed before the undo history is emptied, so that undo actions registered by pending
        // changes are removed along with the rest.
        if (platform::ManagedObjectContext* context = CVLibraryManager::sharedManager().managedObjectContext())
            context->processPendingChanges();
        // The recorded actions apply to content the revert has just replaced, so undoing them
        // would no longer fit.
        if (self->m_undoManager)
            self->m_undoManager->removeAllActions();
        // Set on the editor and not here: the change count observer copies the 0 into this
        // controller.
        self->m_pluginEditor->setChangeCount(0);
    });
}

void CVItemEditController::printDocument(QObject*) { printShowingPrintPanel(true, {}); }

// A given callback is called with false when there is no editor, so a caller waiting for the
// outcome can continue.
void CVItemEditController::printShowingPrintPanel(bool showPanel, std::function<void(bool printed)> done)
{
    if (m_pluginEditor)
        m_pluginEditor->printShowingPrintPanel(showPanel, std::move(done));
    else if (done)
        done(false);
}

void CVItemEditController::closeWithoutSave()
{
    if (m_pluginEditor)
        m_pluginEditor->closeWithoutSave();
}

bool CVItemEditController::validateMenuItem(platform::MenuItem* menuItem)
{
    return m_pluginEditor && m_pluginEditor->validateMenuItem(menuItem);
}

QString CVItemEditController::displayName() const
{
    return m_item ? platform::FileManager::defaultManager().displayName(m_item->absoluteFilename()) : QString();
}

void CVItemEditController::setUndoManager(std::shared_ptr<platform::UndoManager> undoManager)
{
    m_undoManager = std::move(undoManager);
    if (m_pluginEditor)
        m_pluginEditor->setUndoManager(m_undoManager);
}

// -- The item's file

void CVItemEditController::itemAttributesDidChange(CVItem* item)
{
    // Notifications arrive for other items as well, so only this tab's item passes.
    if (!item || item != m_item || !m_pluginEditor)
        return;
    // The date the file had when the editor read it. With 10:00 here and 10:05 on the item the
    // file is shown again; equal dates do the same, while an earlier item date or an invalid date
    // on either side leaves the editor alone.
    const QDateTime loaded = m_pluginEditor->fileAttributes().value(QStringLiteral("NSFileModificationDate")).toDateTime();
    const QDateTime modified = m_item->dateModified();
    // The editor shows the file again when it changed since the editor read it.
    if (loaded.isValid() && modified.isValid() && modified >= loaded)
        m_pluginEditor->beginDisplay();
}

void CVItemEditController::itemFilenameDidChange()
{
    if (!m_item)
        return;
    CVPlugIn* plugIn = CVPlugInManager::sharedManager().pluginForItem(m_item);
    // A new name handled by the same plug-in keeps the running editor and its state.
    if (!m_pluginEditor || plugIn == m_pluginEditor->plugIn())
        return;
    // Taken before the swap, while the old editor can still be asked, and guarded because the view
    // may be destroyed together with that editor.
    QPointer<QWidget> oldView = m_pluginEditor->view();
    if (oldView) {
        // Leaves the layout now, so that the new editor's view does not have to share the
        // container with it.
        if (QLayout* layout = m_editContainerView ? m_editContainerView->layout() : nullptr)
            layout->removeWidget(oldView);
        oldView->hide();
    }
    std::unique_ptr<CVPlugInEditor> editor(plugIn ? plugIn->editorForItem(m_item) : nullptr);
    // Called on the editor directly, while it is still the current one; this class's own
    // endDisplay would also commit the info panel, which stays in place.
    m_pluginEditor->endDisplay();
    setPluginEditor(std::move(editor));
    // Null by now if destroying the old editor already took the view with it.
    if (oldView)
        oldView->deleteLater();
    // Fills the same container again, or leaves it empty when the new plug-in gave no editor.
    addEditorView();
    // The tab shows the new editor at once when it is the tab in front.
    if (m_pluginEditor && m_landscapeView && m_landscapeView->isVisible())
        m_pluginEditor->beginDisplay();
}
