/*
 * Fills a pane with the editor for one selected item, or with a message when there is nothing to
 * edit. A selection arrives as a value, an item identifier or a placeholder; setValue() saves and
 * drops the old editor, switches the item and opens a new editor or shows a message. Notifications
 * about windows, the item and its file lead to refreshView(), which compares three modification
 * dates: the one remembered here, the editor's own and the one on disk. That tells a change made
 * by another program from the editor's own saving. Whatever is shown goes through
 * setContentView().
 */
#include "items/CVPreviewView.h"

#include "content/CVPlugInEditor.h"
#include "content/WebArchivePlugIn/CVWebArchiveEditor.h"
#include "content/core/CVPlugIn.h"
#include "content/core/CVPlugInManager.h"
#include "items/CVBlankView.h"
#include "model/CVItem.h"
#include "model/CVItemFileStatus.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryManager.h"
#include "model/CVNote.h"
#include "platform/binding/KeyValueBinding.h"
#include "platform/core/Accessors.h"
#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/NotificationCenter.h"
#include "platform/data/FileAttributes.h"
#include "platform/data/FileManager.h"
#include "platform/ui/app/Application.h"
#include "platform/ui/panel/Alert.h"
#include "platform/ui/view/ScrollView.h"
#include "platform/ui/window/Window.h"
#include "search/CVSearchRequest.h"
#include "util/ui/ViewExtensions.h"

#include <QAbstractScrollArea>
#include <QDateTime>

using platform::NotificationCenter;

namespace {

const QString ModificationDateKey = QStringLiteral("NSFileModificationDate");
constexpr int NoteItemType = 1;

// An empty path or a failed lookup gives an empty map. modificationDate() then yields an invalid
// date, which refreshView() takes as changed.
QVariantMap attributesOfFile(const QString& path)
{
    if (path.isEmpty())
        return QVariantMap();
    const auto attributes = platform::FileManager::defaultManager().attributesOfItem(path);
    return attributes ? attributes->toMap() : QVariantMap();
}

QDateTime modificationDate(const QVariantMap& attributes)
{
    return attributes.value(ModificationDateKey).toDateTime();
}

// The first scrolled view inside view, depth first: a kit scroll view answers its document view, a Qt
// scroll area itself.
QWidget* firstScrolledView(const QWidget* view)
{
    // isHidden() asks about the child itself, not its ancestors, so the search also works while
    // the whole pane is out of sight. It does skip the blank view while an editor is shown.
    for (QObject* object : view->children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (!child || child->isHidden())
            continue;
        // The first kit scroll view ends the search, even if it has no document view.
        if (auto* scrollView = qobject_cast<platform::ScrollView*>(child))
            return scrollView->documentView();
        if (qobject_cast<QAbstractScrollArea*>(child) && !qobject_cast<platform::View*>(child))
            return child;
        if (QWidget* found = firstScrolledView(child))
            return found;
    }
    return nullptr;
}

// Guards a flag for the length of a scope.
class FlagScope {
public:
    // Puts back the earlier value instead of false, so an inner scope can't clear the flag while
    // an outer one still needs it.
    explicit FlagScope(bool& flag) : m_flag(flag), m_previous(flag) { m_flag = true; }
    ~FlagScope() { m_flag = m_previous; }

private:
    bool& m_flag;
    bool m_previous;
};

} // namespace

CVPreviewView::CVPreviewView(const QRectF& frame, QWidget* parent)
    : View(frame, parent)
{
    // Made before the observers are added, since their handlers may show a message in it. It
    // starts hidden and is revealed by showBlankView(), like any other content.
    m_blankView = new CVBlankView(QRectF(QPointF(), frame.size()));
    m_blankView->setAutoresizingMask(WidthSizable | HeightSizable);
    m_blankView->setHidden(true);
    addSubview(m_blankView);
    showBlankView();

    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.addObserver(this, platform::Window::DidBecomeKeyNotification, nullptr,
                       [this](const platform::Notification&) { refreshView(); });
    center.addObserver(this, platform::Application::DidBecomeActiveNotification, nullptr,
                       [this](const platform::Notification&) { refreshView(); });
    // Registered for any sender; the handler compares the item with the shown one. A sender that
    // isn't an item becomes null in the cast and is ignored there.
    center.addObserver(this, CVItem::CVItemAttributesDidChangeNotification, nullptr,
                       [this](const platform::Notification& note) {
                           itemAttributesDidChange(dynamic_cast<CVItem*>(note.object));
                       });
    center.addObserver(this, CVItem::CVItemFilenameDidChangeNotification, nullptr,
                       [this](const platform::Notification& note) {
                           itemFilenameDidChange(dynamic_cast<CVItem*>(note.object));
                       });
    // Takes the file's attributes afresh once the shown item's archive has loaded, so that the
    // remembered date is the one on disk at that time.
    center.addObserver(this, CVWebArchiveDidFinishLoadingNotification, nullptr,
                       [this](const platform::Notification& note) {
                           if (m_item && note.object == static_cast<platform::Object*>(m_item))
                               readFileAttributes();
                       });
    center.addObserver(this, CVSearchRequest::CVSearchRequestTermDidChangeNotification, nullptr,
                       [this](const platform::Notification& note) { searchTermDidChange(note.object, false); });
    center.addObserver(this, CVSearchRequest::CVSearchRequestDidCancelNotification, nullptr,
                       [this](const platform::Notification& note) { searchTermDidChange(note.object, true); });
}

// Observers are removed first, so no notification reaches a view being destroyed. The editor goes
// before the base class destructor: its view must leave the widget tree, or Qt would delete it as
// a child and the editor would delete it again. Nothing is saved here.
CVPreviewView::~CVPreviewView()
{
    NotificationCenter::defaultCenter().removeObserver(this);
    unbindAll(this);
    releaseEditor();
}

// One table serves all instances. It extends the base view's properties with the value, so a
// binding that writes it runs setValue() and all that follows from it.
const platform::KeyValueAccessors* CVPreviewView::accessors() const
{
    static const platform::Accessors<CVPreviewView> table =
        platform::Accessors<CVPreviewView>(View::accessors()).property(ValueBinding, &CVPreviewView::value,
                                                                       &CVPreviewView::setValue);
    return &table;
}

// The flag keeps a second call from registering the same handlers twice, which would save the
// library twice on quitting.
void CVPreviewView::awakeFromNib()
{
    View::awakeFromNib();
    if (m_observesLibrary)
        return;
    m_observesLibrary = true;
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.addObserver(this, platform::Application::WillTerminateNotification, nullptr,
                       [this](const platform::Notification&) { libraryWillClose(); });
    center.addObserver(this, CVSearchRequest::CVActiveLibraryWillChangeNotification, nullptr,
                       [this](const platform::Notification&) { libraryWillClose(); });
}

// Uses the manager set on this view, if there is one, and the shared one otherwise.
const CVPlugInManager& CVPreviewView::plugInManager() const
{
    return m_plugInManager ? *m_plugInManager : CVPlugInManager::sharedManager();
}

// -- The value

void CVPreviewView::setSelectedItems(const QList<CVItem*>& items)
{
    // Only the identifier is passed on, and setValue() looks the item up again in the library. A
    // single null entry becomes an invalid value and counts as no selection.
    if (items.isEmpty())
        setValue(CVPreviewNoSelectionPlaceholder);
    else if (items.size() > 1)
        setValue(CVPreviewMultipleValuesPlaceholder);
    else
        setValue(items.first() ? QVariant(items.first()->identifier()) : QVariant());
}

void CVPreviewView::setValue(const QVariant& value)
{
    const bool isNone = !value.isValid() || value.isNull();
    // Setting none again shows "No Item Selected" again; the same item or placeholder changes nothing.
    if (!isNone && m_value.isValid() && !m_value.isNull() && value.toString() == m_value.toString())
        return;
    willChangeValueForKey(ValueBinding);
    m_value = value;
    didChangeValueForKey(ValueBinding);

    // Saving comes first, while m_item is still the item the editor belongs to. The editor must
    // also be gone before setItem(), which may have the old item hidden or an empty note deleted.
    if (m_currentEditor) {
        m_currentEditor->saveItem();
        m_currentEditor->endDisplay();
    }
    releaseEditor();

    const QString string = isNone ? QString() : value.toString();
    if (string == CVPreviewMultipleValuesPlaceholder) {
        setItem(nullptr);
        m_fileAttributes.clear();
        showMultipleView();
        return;
    }
    // Null, empty and the no-selection placeholder all end here, without an item or remembered
    // attributes.
    if (string.isEmpty() || string == CVPreviewNoSelectionPlaceholder) {
        setItem(nullptr);
        m_fileAttributes.clear();
        showNoSelectionView();
        return;
    }
    CVLibrary* library = CVLibraryManager::sharedManager().library();
    // An identifier the library doesn't know, or no open library, gives no item, and the pane
    // shows "No Preview".
    setItem(library ? library->itemWithIdentifier(string) : nullptr);
    if (!m_item) {
        m_fileAttributes.clear();
        showBlankView();
        return;
    }
    // The value and item are kept although no editor opens, so refreshView() can open one once the
    // file is there.
    if (m_item->fileStatus() != CVItem::CVFileStatusPresent) {
        m_fileAttributes.clear();
        showFileStatusMessage();
        return;
    }
    showNewEditor(true);
}

void CVPreviewView::setItem(CVItem* item)
{
    if (item == m_item)
        return;
    CVItem* old = m_item;
    if (old) {
        NotificationCenter& center = NotificationCenter::defaultCenter();
        center.removeObserver(this, CVItem::CVItemFolderWillChangeNotification, old);
        center.removeObserver(this, CVItem::CVItemDateModifiedDidChangeNotification, old);
        // Cleared before the calls below, so that notifications they cause about the old item no
        // longer match the shown one.
        m_item = nullptr;
        // An item shown decrypted is encrypted again when the preview leaves it (unless a tab shows it).
        if (m_delegate && m_delegate->previewViewShouldHideViewedItem(this, old))
            m_delegate->previewViewHideViewedItem(this, old);
        // A note the user made and never typed into goes when it is left.
        auto* note = old->itemType() == NoteItemType ? dynamic_cast<CVNote*>(old) : nullptr;
        // Without a delegate an untouched note is deleted; with one, the delegate can keep it. The
        // old item must not be used after this point.
        if (note && note->isEmptyAndUnchanged() && (!m_delegate || m_delegate->previewViewShouldDeleteNote(this, old))) {
            if (CVLibrary* library = CVLibraryManager::sharedManager().library())
                library->deleteEmptyNote(old);
        }
    }
    m_item = item;
    if (item) {
        NotificationCenter& center = NotificationCenter::defaultCenter();
        // Registered for this item alone, matching the removal above, which names the same
        // notification and item.
        center.addObserver(this, CVItem::CVItemDateModifiedDidChangeNotification, item,
                           [this](const platform::Notification&) { itemDateModifiedDidChange(); });
        center.addObserver(this, CVItem::CVItemFolderWillChangeNotification, item,
                           [this](const platform::Notification&) { itemFolderWillChange(); });
    }
}

// -- Editors

void CVPreviewView::releaseEditor()
{
    // When a message is showing, the editor's view was already detached by setContentView(), so
    // only the editor is left to drop. The blank view is never removed, as it is reused for each
    // message.
    if (m_contentView && m_contentView != m_blankView) {
        QWidget* view = m_contentView;
        // Cleared before the view is detached, so a layout pass during the removal finds nothing
        // to place.
        m_contentView = nullptr;
        view->hide();
        if (auto* kitView = qobject_cast<platform::View*>(view))
            kitView->removeFromSuperview();
        else
            view->setParent(nullptr);
    }
    // The editor deletes its view, which now has no parent.
    m_currentEditor.reset();
}

// Drops the current editor without saving, so callers with edits worth keeping must save them
// first. The new editor learns its window before its view is asked for, and beginDisplay() waits
// until that view is in the pane. Without a plug-in or editor, the null view leads to "No
// Preview".
void CVPreviewView::showNewEditor(bool highlight)
{
    CVPlugIn* plugIn = m_item ? plugInManager().pluginForItem(m_item) : nullptr;
    releaseEditor();
    m_currentEditor.reset(plugIn ? plugIn->editorForItem(m_item) : nullptr);
    if (m_currentEditor)
        m_currentEditor->setWindow(window());
    readFileAttributes();
    setContentView(m_currentEditor ? m_currentEditor->view() : nullptr);
    if (m_currentEditor) {
        m_currentEditor->beginDisplay();
        if (highlight)
            m_currentEditor->highlightSearchStringIfNeeded();
    }
}

void CVPreviewView::readFileAttributes()
{
    m_fileAttributes = m_item ? attributesOfFile(m_item->absoluteFilename()) : QVariantMap();
}

// Runs modally, and closing the alert can make the window key again, which calls refreshView().
// The flag makes that call return at once, so the question isn't asked a second time on top of the
// first. True means the edits are to be given up.
bool CVPreviewView::shouldRevertEditedItem()
{
    FlagScope asking(m_asking);
    platform::Alert alert;
    alert.setMessageText(platform::formatString(
        platform::localizedString(QStringLiteral("The file of \"%@\" was changed by another program.")),
        m_item ? m_item->name() : QString()));
    alert.setInformativeText(platform::localizedString(
        QStringLiteral("The preview holds changes you have not saved. Do you want to keep them, or revert to the "
                       "file as it is now and lose them?")));
    alert.addButtonWithTitle(platform::localizedString(QStringLiteral("Keep Changes")));
    alert.addButtonWithTitle(platform::localizedString(QStringLiteral("Revert")));
    // Anything but an explicit "Revert" keeps the edits.
    return alert.runModal() == platform::Alert::SecondButtonReturn;
}

// -- Public operations

bool CVPreviewView::saveItem()
{
    // With no editor there is nothing to save, which counts as success. After a save the
    // attributes are read again, so the new date on disk isn't later taken for an outside change.
    if (!m_currentEditor)
        return true;
    if (!m_currentEditor->saveItem())
        return false;
    readFileAttributes();
    return true;
}

bool CVPreviewView::revertToSaved()
{
    if (!m_currentEditor)
        return true;
    // A failed revert leaves the remembered attributes alone, so they still describe the version
    // last seen.
    if (!m_currentEditor->revertToSaved())
        return false;
    readFileAttributes();
    return true;
}

bool CVPreviewView::isItemEdited() const
{
    return m_currentEditor && m_currentEditor->isItemEdited();
}

// Not a plain query: the editor is asked to finish the edit in progress and may refuse. Nothing is
// written to the file.
bool CVPreviewView::canSaveChanges()
{
    return !m_currentEditor || m_currentEditor->commitEditing();
}

void CVPreviewView::beginDisplay()
{
    if (!m_currentEditor)
        return;
    // The editor reverts by itself when its file changed while it was away; edits it holds are the user's
    // to give up.
    if (m_item && m_currentEditor->isItemEdited() && m_item->fileExists()) {
        const QDateTime onDisk = modificationDate(attributesOfFile(m_item->absoluteFilename()));
        // Compares with the date the editor itself last saw. If the edits are kept, the editor
        // reads the new attributes, so this version of the file isn't asked about again.
        if (modificationDate(m_currentEditor->fileAttributes()) != onDisk) {
            readFileAttributes();
            if (shouldRevertEditedItem())
                m_currentEditor->revertToSaved();
            else
                m_currentEditor->readFileAttributes();
        }
    }
    m_currentEditor->beginDisplay();
    m_currentEditor->highlightSearchStringIfNeeded();
}

// Neither saves nor releases the editor, so beginDisplay() can resume with the same one.
void CVPreviewView::endDisplay()
{
    if (m_currentEditor)
        m_currentEditor->endDisplay();
}

// Looks the scrolled view up on each call, because every editor brings its own; without one,
// nothing happens. canScrollPreviewDown() uses the same search, so the answer and the action
// concern the same view.
void CVPreviewView::scrollPreviewDown()
{
    if (QWidget* view = firstScrolledView(this))
        HSExtensions::scrollDown(view);
}

void CVPreviewView::scrollPreviewUp()
{
    if (QWidget* view = firstScrolledView(this))
        HSExtensions::scrollUp(view);
}

bool CVPreviewView::canScrollPreviewDown() const
{
    const QWidget* view = firstScrolledView(this);
    return view && HSExtensions::canScrollDown(view);
}

bool CVPreviewView::canScrollPreviewUp() const
{
    const QWidget* view = firstScrolledView(this);
    return view && HSExtensions::canScrollUp(view);
}

// -- Following the file

void CVPreviewView::refreshView()
{
    // The question about unsaved changes is open, and its answer decides what happens to the
    // editor.
    if (m_asking)
        return;
    const QString string = m_value.isValid() && !m_value.isNull() ? m_value.toString() : QString();
    if (string == CVPreviewMultipleValuesPlaceholder || string == CVPreviewNoSelectionPlaceholder)
        return;
    if (string.isEmpty()) {
        showNoSelectionView();
        return;
    }
    // The value names an item that wasn't found, so the message already shown stays.
    if (!m_item)
        return;
    // Coming back to the window looks at the shown file again: a change made meanwhile in another program
    // may not have been told by the folder watch yet.
    CVItemFileStatus::invalidate(m_item);
    if (m_item->fileStatus() != CVItem::CVFileStatusPresent) {
        // The editor stays: the file may come back.
        showFileStatusMessage();
        return;
    }
    // The old date must be taken before readFileAttributes() overwrites it. Remembered 10:00
    // against 10:05 on disk is a change; so is any current date when none was remembered.
    const QDateTime remembered = modificationDate(m_fileAttributes);
    readFileAttributes();
    const QDateTime current = modificationDate(m_fileAttributes);
    const bool changed = !remembered.isValid() || remembered != current;

    if (!isShowingBlankView()) {
        if (!changed || !m_currentEditor)
            return;
        // The editor wrote or read this version itself: nothing came from outside.
        if (modificationDate(m_currentEditor->fileAttributes()) == current)
            return;
        // An editor without edits reverts without asking. If the user keeps the edits, the editor
        // takes on the file's new date, so the next refresh doesn't ask about the same version.
        if (m_currentEditor->isItemEdited() && !shouldRevertEditedItem()) {
            m_currentEditor->readFileAttributes();
            return;
        }
        m_currentEditor->revertToSaved();
        return;
    }

    // The file came back or finished copying. An editor that kept unsaved edits meanwhile shows them again
    // unless the user takes the file's version.
    if (m_currentEditor && m_currentEditor->isItemEdited() && m_currentEditor->view()) {
        // If the file returns with the date the editor knows, the edits are shown again without a
        // question. Otherwise the user chooses, and keeping them makes the editor accept the new
        // date.
        const bool sameFile = modificationDate(m_currentEditor->fileAttributes()) == current;
        if (sameFile || !shouldRevertEditedItem()) {
            if (!sameFile)
                m_currentEditor->readFileAttributes();
            setContentView(m_currentEditor->view());
            return;
        }
    }
    // Reached also when no plug-in gave an editor before, so each refresh tries again. Edits the
    // user chose to give up are dropped here along with the old editor.
    showNewEditor(true);
}

void CVPreviewView::itemAttributesDidChange(CVItem* item)
{
    if (!item || item != m_item)
        return;
    // Ignores news older than what is remembered: with 10:05 remembered, an item date of 10:00
    // does nothing, while 10:05 or later refreshes. Without a remembered date it refreshes in any
    // case.
    const QDateTime remembered = modificationDate(m_fileAttributes);
    if (!remembered.isValid() || item->dateModified() >= remembered)
        refreshView();
}

void CVPreviewView::itemFilenameDidChange(CVItem* item)
{
    if (!item || item != m_item || item->fileStatus() != CVItem::CVFileStatusPresent)
        return;
    CVPlugIn* plugIn = plugInManager().pluginForItem(item);
    const QString identifier = plugIn ? plugIn->identifier() : QString();
    CVPlugIn* current = m_currentEditor ? m_currentEditor->plugIn() : nullptr;
    // A new name that still belongs to the same plug-in keeps the editor, along with its edits and
    // scroll position.
    if (current && current->identifier() == identifier)
        return;
    // With no editor, a new one is tried only while a message is shown, since the new name may now
    // have a plug-in.
    if (!current && !isShowingBlankView())
        return;
    // The old editor's unsaved edits go into the renamed file before the new kind of editor reads it.
    if (m_currentEditor) {
        // The edits are saved only if the editor can finish the one in progress; endDisplay()
        // follows either way.
        if (m_currentEditor->isItemEdited() && m_currentEditor->commitEditing())
            m_currentEditor->saveItem();
        m_currentEditor->endDisplay();
    }
    showNewEditor(false);
}

// Takes the date from the item without reading the disk. A later refresh that finds this same date
// on disk sees no change.
void CVPreviewView::itemDateModifiedDidChange()
{
    if (m_item)
        m_fileAttributes.insert(ModificationDateKey, m_item->dateModified());
}

// The notification comes ahead of the move, so the edits are still written at the old location.
void CVPreviewView::itemFolderWillChange()
{
    if (m_currentEditor)
        m_currentEditor->saveItem();
}

void CVPreviewView::searchTermDidChange(platform::Object* object, bool cancelled)
{
    // Requests of other searches are ignored, and so is a sender that isn't a search request; only
    // the library search marks text in the preview.
    auto* request = dynamic_cast<CVSearchRequest*>(object);
    if (!request || request->searchIdentifier() != CVSearchRequest::CVLibrarySearchIdentifier || !m_currentEditor)
        return;
    if (cancelled)
        m_currentEditor->unhighlightSearchString();
    else
        m_currentEditor->highlightSearchStringIfNeeded();
}

void CVPreviewView::libraryWillClose()
{
    // The editor saves first, so that whatever its saving changes in the item is included when the
    // library is saved.
    if (m_currentEditor)
        m_currentEditor->saveItem();
    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    if (manager.library())
        manager.saveLibrary();
}

// -- What fills the pane

void CVPreviewView::setContentView(QWidget* view)
{
    // Ends up here again with the blank view, which isn't null, so the detour happens only once.
    if (!view) {
        showBlankView();
        return;
    }
    // The old view is detached but not deleted, because its editor still owns it and may show it
    // again. The blank view is only hidden and stays a child.
    if (m_contentView && m_contentView != view) {
        QWidget* old = m_contentView;
        old->hide();
        if (old != m_blankView) {
            if (auto* kitView = qobject_cast<platform::View*>(old))
                kitView->removeFromSuperview();
            else
                old->setParent(nullptr);
        }
    }
    if (auto* kitView = qobject_cast<platform::View*>(view)) {
        kitView->setAutoresizingMask(WidthSizable | HeightSizable);
        addSubview(kitView);
        kitView->setHidden(false);
    } else {
        // Qt hides a widget when its parent changes, so show() has to come after setParent().
        if (view->parentWidget() != this)
            view->setParent(this);
        view->show();
    }
    m_contentView = view;
    // Works on m_contentView, so the new view must be assigned before this call.
    layoutContentView();
    view->raise();
    setNeedsDisplay();
}

void CVPreviewView::layoutContentView()
{
    // There is no content between releaseEditor() and the next setContentView(), and a resize may
    // come in between.
    if (!m_contentView)
        return;
    if (auto* kitView = qobject_cast<platform::View*>(m_contentView.data()))
        kitView->setFrame(QRectF(QPointF(), QSizeF(size())));
    else
        m_contentView->setGeometry(rect());
}

// A plain Qt widget has no autoresizing mask and depends on this call to keep filling the pane.
void CVPreviewView::resizeEvent(QResizeEvent* event)
{
    View::resizeEvent(event);
    layoutContentView();
}

void CVPreviewView::resizeSubviewsWithOldSize(const QSizeF& oldSize)
{
    View::resizeSubviewsWithOldSize(oldSize);
    layoutContentView();
}

// An editor may have been created before the pane was in a window, or the pane may have moved to
// another one, so the editor is told again.
void CVPreviewView::viewDidMoveToWindow()
{
    View::viewDidMoveToWindow();
    if (m_currentEditor)
        m_currentEditor->setWindow(window());
}

// True for every message, not just "No Preview", since they share one view. False right after
// releaseEditor(), when there is no content.
bool CVPreviewView::isShowingBlankView() const
{
    return m_contentView == m_blankView;
}

// The text passed in is the key for the translation, so changing a message here also means
// changing its key in the string tables.
void CVPreviewView::showMessage(const QString& message)
{
    m_blankView->setMessageString(platform::localizedString(message));
    setContentView(m_blankView);
}

void CVPreviewView::showBlankView()
{
    showMessage(QStringLiteral("No Preview"));
}

void CVPreviewView::showMultipleView()
{
    showMessage(QStringLiteral("Multiple Items Selected"));
}

void CVPreviewView::showNoSelectionView()
{
    showMessage(QStringLiteral("No Item Selected"));
}

void CVPreviewView::showFileMissingView()
{
    showMessage(QStringLiteral("File Not Found"));
}

void CVPreviewView::showFileIsPlaceholderView()
{
    showMessage(QStringLiteral("File Being Copied"));
}

// Any status but a file still being copied counts as missing, so callers must have ruled out a
// present file beforehand.
void CVPreviewView::showFileStatusMessage()
{
    if (m_item && m_item->fileStatus() == CVItem::CVFileStatusPlaceholder)
        showFileIsPlaceholderView();
    else
        showFileMissingView();
}
