/*
 * Gives content editors their common behaviour: noticing changes of the item's file, counting
 * unsaved changes, running Save As and enabling toolbar and menu commands. The remembered file
 * attributes are refreshed by reading, saving, reverting and switching items, and are compared
 * with the disk when a display begins, to decide on a reload. The change count follows
 * notifications of the current undo manager; it decides whether hiding the editor announces
 * unsaved content and whether saving and reverting are offered. Loading and writing of content is
 * left to subclass overrides, while the versions here do the bookkeeping around it.
 */
#include "content/CVPlugInEditor.h"

#include "content/CVSaveAccessoryView.h"
#include "content/core/CVPlugIn.h"
#include "content/core/CVSearchTermSource.h"
#include "model/CVItem.h"
#include "platform/core/Accessors.h"
#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UndoManager.h"
#include "platform/core/UserDefaults.h"
#include "platform/data/FileAttributes.h"
#include "platform/data/FileManager.h"
#include "platform/ui/app/Application.h"
#include "platform/ui/app/ApplicationDelegate.h"
#include "platform/ui/app/UserInterfaceValidations.h"
#include "platform/ui/control/Control.h"
#include "platform/ui/control/SegmentedControl.h"
#include "platform/ui/menu/MenuItem.h"
#include "platform/ui/panel/Alert.h"
#include "platform/ui/panel/SavePanel.h"
#include "platform/ui/view/View.h"
#include "platform/ui/window/Window.h"
#include "util/StringExtensions.h"
#include "util/ui/CVEditToolbarView.h"
#include "util/ui/CVMultiActionSegmentedControl.h"

#include <QFileInfo>

using platform::NotificationCenter;

namespace {

const QString ModificationDateKey = QStringLiteral("NSFileModificationDate");

// An empty path and a file whose attributes cannot be read both give an empty map. The
// modification date is then missing, and beginDisplay has nothing to compare with.
QVariantMap attributesOfFile(const QString& path)
{
    if (path.isEmpty())
        return QVariantMap();
    const auto attributes = platform::FileManager::defaultManager().attributesOfItem(path);
    return attributes ? attributes->toMap() : QVariantMap();
}

// The responders asked for an action without a target, from the window's first responder on.
QList<QObject*> responderChainFrom(platform::Window* window)
{
    // The application and its delegate are added only when the window's chain lacks them, so
    // neither is asked twice. The cast gives null for a missing delegate or one that is no
    // QObject, which is then left out.
    QList<QObject*> chain = platform::Application::responderChainOfWindow(window);
    platform::Application& application = platform::Application::sharedApplication();
    if (!chain.contains(&application))
        chain.append(&application);
    if (auto* delegate = dynamic_cast<QObject*>(application.delegate()); delegate && !chain.contains(delegate))
        chain.append(delegate);
    return chain;
}

} // namespace

CVPlugInEditor::CVPlugInEditor(CVItem* item, CVPlugIn* plugIn)
{
    // Virtual calls made during construction reach the versions of this class, so a subclass's own
    // setItem or setUndoManager does not run here.
    setItem(item);
    setPlugIn(plugIn);
    setUndoManager(std::make_shared<platform::UndoManager>());
    if (item) {
        NotificationCenter::defaultCenter().addObserver(this, CVItem::CVItemDateModifiedDidChangeNotification, item,
                                                        [this](const platform::Notification&) {
                                                            itemDateModifiedDidChange();
                                                        });
    }
}

CVPlugInEditor::~CVPlugInEditor()
{
    // The callbacks for the item and the undo manager capture a bare this, so they have to be gone
    // before the editor is.
    NotificationCenter::defaultCenter().removeObserver(this);
    // The toolbar may have passed to another editor meanwhile, so its delegate is cleared only
    // while it is still this one.
    if (m_toolbarView && m_toolbarView->delegate() == this)
        m_toolbarView->setDelegate(nullptr);
    // A view no host took is the editor's own.
    if (m_view && !m_view->parentWidget())
        delete m_view.data();
}

const platform::KeyValueAccessors* CVPlugInEditor::accessors() const
{
    // Built on the first call and shared by the editors. isItemEdited has no setter because it
    // follows from the change count.
    static const platform::Accessors<CVPlugInEditor> table =
        platform::Accessors<CVPlugInEditor>(platform::Object::accessors())
            .property(ChangeCountKey, &CVPlugInEditor::changeCount, &CVPlugInEditor::setChangeCount)
            .property(IsItemEditedKey, &CVPlugInEditor::isItemEdited);
    return &table;
}

QStringList CVPlugInEditor::keyPathsForValuesAffectingValueForKey(const QString& key) const
{
    if (key == IsItemEditedKey)
        return {ChangeCountKey};
    return platform::Object::keyPathsForValuesAffectingValueForKey(key);
}

QWidget* CVPlugInEditor::view()
{
    // A flag is tested rather than the pointer: once a host has destroyed the view, the guarded
    // pointer is null and this returns null instead of building a second view. It is set before
    // loadView, so a call from inside loadView does not recurse.
    if (!m_viewLoaded) {
        m_viewLoaded = true;
        m_view = loadView();
    }
    return m_view;
}

QWidget* CVPlugInEditor::loadView()
{
    return new platform::View();
}

// -- Display

void CVPlugInEditor::readFileAttributes()
{
    m_fileAttributes = m_item ? attributesOfFile(m_item->absoluteFilename()) : QVariantMap();
}

void CVPlugInEditor::beginDisplay()
{
    if (!m_item || !m_item->fileExists())
        return;
    // The old date has to be taken before readFileAttributes overwrites it. If it was 10:00 and
    // the file now says 10:05, the editor reverts; equal dates leave the content alone. Without an
    // old date, as when the file was missing at the last read, nothing is reverted.
    const QVariant remembered = m_fileAttributes.value(ModificationDateKey);
    readFileAttributes();
    if (remembered.isValid() && remembered.toDateTime() != m_fileAttributes.value(ModificationDateKey).toDateTime())
        revertToSaved();
}

void CVPlugInEditor::endDisplay()
{
    // Pending field edits are committed first, because they may be what makes the item edited. A
    // refused commit means no notification.
    if (commitEditing() && isItemEdited() && m_item) {
        NotificationCenter::defaultCenter().postNotificationName(CVPlugInEditorDidChangeItemContentNotification, m_item,
                                                                 {{CVPlugInEditorKey, platform::fromObject(this)}});
    }
}

void CVPlugInEditor::closeWithoutSave()
{
    // Goes through the virtual call, so a subclass's reload runs; whether it succeeded is not
    // reported to the caller.
    revertToSaved();
}

bool CVPlugInEditor::saveItem()
{
    // Reading after the write records the new modification date. Otherwise the next beginDisplay
    // would take the editor's own save for a change from outside and revert. The change count is
    // not touched here.
    readFileAttributes();
    if (m_item) {
        m_item->setFileAttributes(m_fileAttributes);
        NotificationCenter::defaultCenter().postNotificationName(CVItemContentsDidChangeNotification, m_item);
    }
    return true;
}

bool CVPlugInEditor::revertToSaved()
{
    readFileAttributes();
    return true;
}

void CVPlugInEditor::itemDateModifiedDidChange()
{
    // Only the date is replaced; the other attributes stay as they were at the last read.
    if (m_item)
        m_fileAttributes.insert(ModificationDateKey, m_item->dateModified());
}

// -- Change count

void CVPlugInEditor::setChangeCount(qint64 count)
{
    // The change is made under its key so that observers of changeCount, and of isItemEdited which
    // depends on it, can follow. Assigning the member directly would bypass them.
    changeValue(m_changeCount, count, ChangeCountKey);
}

void CVPlugInEditor::setUndoManager(std::shared_ptr<platform::UndoManager> undoManager)
{
    // Observers are removed by name and object, which leaves the item's date observer in place.
    // This comes before the assignment below, which may release the old manager. The change count
    // carries over to the new one.
    if (m_undoManager) {
        NotificationCenter& center = NotificationCenter::defaultCenter();
        center.removeObserver(this, platform::UndoManagerDidUndoChangeNotification, m_undoManager.get());
        center.removeObserver(this, platform::UndoManagerDidRedoChangeNotification, m_undoManager.get());
        center.removeObserver(this, platform::UndoManagerDidOpenUndoGroupNotification, m_undoManager.get());
    }
    m_undoManager = std::move(undoManager);
    observeUndoManager();
}

void CVPlugInEditor::observeUndoManager()
{
    // A null manager is allowed; the count then moves only through setChangeCount.
    if (!m_undoManager)
        return;
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.addObserver(this, platform::UndoManagerDidUndoChangeNotification, m_undoManager.get(),
                       [this](const platform::Notification&) {
                           // Two groups opened from 0 give 2, and two undos lead back to 0. One
                           // more undo gives 1 rather than -1, because isItemEdited tests for a
                           // count above 0.
                           setChangeCount(m_changeCount > 0 ? m_changeCount - 1 : m_changeCount + 1);
                       });
    center.addObserver(this, platform::UndoManagerDidRedoChangeNotification, m_undoManager.get(),
                       [this](const platform::Notification&) { setChangeCount(m_changeCount + 1); });
    center.addObserver(this, platform::UndoManagerDidOpenUndoGroupNotification, m_undoManager.get(),
                       [this](const platform::Notification&) { setChangeCount(m_changeCount + 1); });
}

// -- Item, window, toolbar

void CVPlugInEditor::setItem(CVItem* item)
{
    m_item = item;
    // The attributes must follow the item at once: a date left over from the previous file would
    // make beginDisplay revert the new one without need.
    readFileAttributes();
}

platform::Window* CVPlugInEditor::window() const
{
    return m_window;
}

void CVPlugInEditor::setWindow(platform::Window* window)
{
    m_window = window;
}

CVEditToolbarView* CVPlugInEditor::toolbarView() const
{
    return m_toolbarView;
}

void CVPlugInEditor::setToolbarView(CVEditToolbarView* view)
{
    // Letting go of the old toolbar first also works when the same view is passed again: its
    // delegate is cleared and then set once more.
    if (m_toolbarView && m_toolbarView->delegate() == this)
        m_toolbarView->setDelegate(nullptr);
    m_toolbarView = view;
    if (view)
        view->setDelegate(this);
}

void CVPlugInEditor::setDisplayAttributes(const QVariantMap& attributes)
{
    // A QVariantMap is sorted by key, so the values are applied in key order, not in the order
    // they were added. A setter cannot count on a later key being set already.
    for (auto it = attributes.constBegin(); it != attributes.constEnd(); ++it)
        setValueForKey(it.value(), it.key());
}

// -- Search

bool CVPlugInEditor::shouldHighlightSearchString() const
{
    return platform::UserDefaults::standardUserDefaults().boolForKey(CVHighlightSearchTextInPreviewKey) &&
           !CVSearchTermSource::shared().searchTermForIdentifier(CVLibrarySearchIdentifier).isEmpty();
}

void CVPlugInEditor::highlightSearchStringIfNeeded()
{
    if (shouldHighlightSearchString())
        highlightOccurrencesOfSearchString(CVSearchTermSource::shared().searchTermForIdentifier(CVLibrarySearchIdentifier));
}

// -- Save As

bool CVPlugInEditor::canExportFiles() const
{
    return m_plugIn && !m_plugIn->exportableFileFormats().isEmpty();
}

void CVPlugInEditor::prepareSavePanel(platform::SavePanel& panel)
{
    // The accessory view is kept between saves while each Save As makes a new panel, so a kept
    // view has to be pointed at the new one. The formats are set each time because the plug-in can
    // be replaced in between.
    if (!m_saveAccessoryView)
        m_saveAccessoryView = std::make_unique<CVSaveAccessoryView>(&panel);
    else
        m_saveAccessoryView->setSavePanel(&panel);
    panel.setAccessoryView(m_saveAccessoryView->view());
    m_saveAccessoryView->setFormats(m_plugIn ? m_plugIn->exportableFileFormats() : CVPlugInFormatList());
}

void CVPlugInEditor::saveDocumentAs(QObject*)
{
    auto panel = std::make_shared<platform::SavePanel>();
    prepareSavePanel(*panel);
    if (m_item)
        panel->setNameFieldStringValue(HSExtensions::stringByDeletingPathExtension(m_item->filename()));
    // The sheet ends later: the callback holds the panel to keep it alive, but the editor only
    // weakly, so nothing happens if the editor is gone by then.
    QPointer<CVPlugInEditor> self(this);
    panel->beginSheetModalForWindow(window(), [self, panel](qint64 result) {
        if (self)
            self->saveAsSheetDidEnd(*panel, result);
    });
}

void CVPlugInEditor::saveAsSheetDidEnd(platform::SavePanel& panel, qint64 returnCode)
{
    if (returnCode != platform::SavePanel::OKButton)
        return;
    const QString path = panel.URL().toLocalFile();
    const CVPlugInFormatPointer format = m_saveAccessoryView ? m_saveAccessoryView->selectedFormat() : nullptr;
    // The tests run from left to right, so saveItemAsFormat is reached only with a path and a
    // format. Its base version returns false, so an editor that does not override it ends in this
    // alert.
    if (path.isEmpty() || !format || !saveItemAsFormat(*format, path)) {
        platform::Alert alert;
        alert.setMessageText(platform::localizedString(QStringLiteral("The file could not be saved.")));
        alert.setInformativeText(
            platform::formatString(platform::localizedString(QStringLiteral("Failed to save the file to \"%@\".")), path));
        alert.addButtonWithTitle(platform::localizedString(QStringLiteral("OK")));
        alert.runModal();
        return;
    }
    // Done only after a successful save, since the attribute is set on the file just written.
    if (panel.isExtensionHidden()) {
        platform::FileAttributes hidden;
        hidden.extensionHidden = true;
        platform::FileManager::defaultManager().setAttributes(hidden, path);
    }
}

// -- Validation

std::optional<bool> CVPlugInEditor::validateEditToolbarControl(platform::Control* control)
{
    if (!control)
        return true;
    platform::Window* controlWindow = control->window();
    // Each segment is enabled or disabled on its own here, so the control as a whole answers true
    // even if no segment is left enabled.
    if (auto* multiAction = dynamic_cast<CVMultiActionSegmentedControl*>(control)) {
        const QList<QObject*> chain = responderChainFrom(controlWindow);
        for (int segment = 0; segment < multiAction->segmentCount(); ++segment) {
            const QString action = multiAction->actionForSegment(segment);
            bool enabled = false;
            // A segment with a target depends on that target alone; the responder chain is
            // searched only for segments without one.
            if (QObject* target = multiAction->targetForSegment(segment)) {
                enabled = platform::Application::respondsToAction(target, action);
            } else {
                for (QObject* responder : chain) {
                    if (platform::Application::respondsToAction(responder, action)) {
                        enabled = true;
                        break;
                    }
                }
            }
            multiAction->setEnabled(enabled, segment);
        }
        return true;
    }
    if (dynamic_cast<platform::SegmentedControl*>(control))
        return true;
    const QString action = control->action();
    if (action.isEmpty())
        return true;
    // A target that validates items has the last word, even with false. One that neither validates
    // nor has the action does not disable the control yet: the responder chain is still searched
    // below.
    if (auto* controlWithTarget = control; QObject* target = controlWithTarget->target()) {
        if (auto* validations = dynamic_cast<platform::UserInterfaceValidations*>(target))
            return validations->validateUserInterfaceItem(control);
        if (platform::Application::respondsToAction(target, action))
            return true;
    }
    for (QObject* responder : responderChainFrom(controlWindow)) {
        if (auto* validations = dynamic_cast<platform::UserInterfaceValidations*>(responder))
            return validations->validateUserInterfaceItem(control);
        if (platform::Application::respondsToAction(responder, action))
            return true;
    }
    return false;
}

bool CVPlugInEditor::validateMenuItem(platform::MenuItem* menuItem)
{
    // A null menu item gives an empty action, which matches neither name and so counts as enabled.
    const QString action = menuItem ? menuItem->action() : QString();
    if (action == QLatin1String("saveDocument:"))
        return isItemEdited();
    if (action == QLatin1String("revertDocumentToSaved:"))
        // Asked of the disk, not the item's kept answer: reverting reads the file now.
        return isItemEdited() && m_item && !m_item->absoluteFilename().isEmpty()
               && platform::FileManager::defaultManager().fileExists(m_item->absoluteFilename());
    return true;
}
