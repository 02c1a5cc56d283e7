/*
 * Builds a pane for typing a note, choosing its group and tagging it, and turns the text into a
 * library item on saving. The widgets are created on the first call to view(), and most methods go
 * through it or check for a missing widget. The chosen group is a plain pointer shared by the
 * pop-up, the save and the notification handlers, where null stands for the library group.
 * Handlers for library switches and context saves clear that pointer when its group goes away and
 * rebuild the pop-up. A save reads the tokens, makes the note, tags it, announces it and then
 * empties the pane.
 */
#include "shelf/CVShelfNoteController.h"

#include "model/CVAlertPresenter.h"
#include "model/CVFolder.h"
#include "model/CVGroup.h"
#include "model/CVGroupPasteboard.h"
#include "model/CVImportGroup.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryConstants.h"
#include "model/CVLibraryGroup.h"
#include "model/CVLibraryManager.h"
#include "model/CVNote.h"
#include "model/CVTag.h"
#include "platform/core/Error.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/ui/app/Application.h"
#include "platform/ui/drawing/Color.h"
#include "platform/ui/menu/Menu.h"
#include "platform/ui/menu/MenuItem.h"
#include "platform/ui/view/View.h"
#include "shelf/CVHUDPopUpButton.h"
#include "shelf/CVHUDSplitView.h"
#include "shelf/CVHUDStyle.h"
#include "shelf/CVHUDTokenField.h"
#include "shelf/CVShelfBrowseController.h"
#include "shelf/CVShelfPaneHost.h"
#include "util/StringExtensions.h"

#include <QKeyEvent>
#include <QTextEdit>

#include <algorithm>

using namespace platform;

namespace {

// The pane: the split view fills it; the settings area lays out the pop-up above the tags.
class ShelfNotePaneView : public View {
public:
    explicit ShelfNotePaneView(const QRectF& frame) : View(frame) {}
    QPointer<QWidget> filler;

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        View::resizeEvent(event);
        if (filler)
            filler->setGeometry(rect().adjusted(4, 4, -4, -4));
    }
};

// Uses fixed rows: the pop-up spans 6 to 26 and the tags 32 to 54, which fits the minimum settings
// height of 60. The width is held at zero or more for very narrow panes.
class ShelfNoteSettingsView : public QWidget {
public:
    QPointer<QWidget> popup;
    QPointer<QWidget> tags;

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        const int width = std::max(0, this->width() - 8);
        if (popup)
            popup->setGeometry(4, 6, width, 20);
        if (tags)
            tags->setGeometry(4, 32, width, 22);
    }
};

} // namespace

CVShelfNoteController::CVShelfNoteController(QObject* parent) : QObject(parent) {}

// Observers and delegates are detached first, so nothing calls back into this object while the
// views are torn down. The view pointer is a QPointer: if something else has already destroyed the
// view it reads null, and the delete does nothing.
CVShelfNoteController::~CVShelfNoteController()
{
    NotificationCenter::defaultCenter().removeObserver(this);
    if (m_splitView)
        m_splitView->setDelegate(nullptr);
    if (m_tagsField)
        m_tagsField->setTokenDelegate(nullptr);
    delete m_view;
}

View* CVShelfNoteController::view()
{
    if (!m_view)
        buildView();
    return m_view;
}

QTextEdit* CVShelfNoteController::noteTextView()
{
    view();
    return m_textView;
}

CVHUDTokenField* CVShelfNoteController::tagsField()
{
    view();
    return m_tagsField;
}

CVHUDPopUpButton* CVShelfNoteController::groupPopup()
{
    view();
    return m_groupPopup;
}

CVHUDSplitView* CVShelfNoteController::noteSplitView()
{
    view();
    return m_splitView;
}

QWidget* CVShelfNoteController::settingsView()
{
    view();
    return m_settingsView;
}

void CVShelfNoteController::buildView()
{
    auto* pane = new ShelfNotePaneView(QRectF(0, 0, 240, 320));
    m_view = pane;
    m_splitView = new CVHUDSplitView(pane);
    m_splitView->setVertical(false);
    pane->filler = m_splitView;
    m_textView = new QTextEdit;
    m_textView->setAcceptRichText(false);
    m_textView->setFrameShape(QFrame::NoFrame);
    // Tab is handled by eventFilter instead, which picks the next control itself.
    m_textView->setTabChangesFocus(false);
    CVHUDStyle::styleTextEditor(m_textView);
    m_textView->viewport()->setAutoFillBackground(false);
    m_textView->installEventFilter(this);
    auto* settings = new ShelfNoteSettingsView;
    m_settingsView = settings;
    m_groupPopup = new CVHUDPopUpButton(QRectF(0, 0, 200, 20), false, settings);
    m_groupPopup->setTarget(this);
    m_groupPopup->setAction(QStringLiteral("setGroup:"));
    m_tagsField = new CVHUDTokenField(QRectF(0, 0, 200, 22), settings);
    m_tagsField->setPlaceholderString(localizedString("Tags"));
    settings->popup = m_groupPopup;
    settings->tags = m_tagsField;
    m_splitView->addSubview(m_textView);
    m_splitView->addSubview(settings);
    // These minimums match the limits that the two constrain methods apply while the divider is
    // dragged.
    m_splitView->setMinimumSizeOfSubview(m_textView, CVShelfNotesMinTextViewHeight);
    m_splitView->setMinimumSizeOfSubview(settings, CVShelfNotesMinSettingsHeight);
    m_splitView->setGeometry(pane->rect().adjusted(4, 4, -4, -4));
    // Has to come last, because it uses the pop-up, the token field, the split view and the
    // settings view without checking them.
    awakeFromNib();
}

void CVShelfNoteController::awakeFromNib()
{
    m_groupPopup->cell()->setBackgroundStyle(Cell::BackgroundStyle::Dark);
    m_tagsField->cell()->setBackgroundStyle(Cell::BackgroundStyle::Dark);
    m_tagsField->setTokenDelegate(this);
    m_splitView->setDelegate(this);
    // The settings start collapsed the first time; afterwards the divider is where the user left it.
    const QString key = formatString(SplitView::AutosaveKeyFormat, CVShelfNoteSplitViewIdentifier);
    // Read before the autosave name is set, so that it tells whether a position was stored earlier
    // and not whether setting the name has just stored one.
    const bool remembered = UserDefaults::standardUserDefaults().objectForKey(key).isValid();
    m_splitView->setAutosaveName(CVShelfNoteSplitViewIdentifier);
    if (!remembered)
        m_splitView->setSubviewCollapsed(m_settingsView, true);
    NotificationCenter& center = NotificationCenter::defaultCenter();
    const auto update = [this](const Notification&) { updateGroupPopup(); };
    // Both notifications are observed for any sender, so the pop-up follows changes to the set of
    // groups as well as moves between folders.
    center.addObserver(this, CVLibrary::CVLibraryGroupsDidChangeNotification, nullptr, update);
    center.addObserver(this, CVFolder::CVFolderParentDidChangeNotification, nullptr, update);
    // What was typed goes into the library it was typed for, before that library closes.
    center.addObserver(this, QStringLiteral("CVActiveLibraryWillChangeNotification"), nullptr, [this](const Notification&) { saveNote(); });
    // The chosen group belongs to the library that was just left, so it is dropped before the
    // pop-up is rebuilt. The new library has its own context, which has to be observed in place of
    // the old one.
    center.addObserver(this, QStringLiteral("CVActiveLibraryDidChangeNotification"), nullptr, [this](const Notification&) {
        m_selectedGroup = nullptr;
        observeContext();
        updateGroupPopup();
    });
    observeContext();
    updateGroupPopup();
}

// Moves the save observation to the context of the current library. The old registration is
// removed first, so calling this again does not make one save run the handler twice. With no
// context there is nothing to observe until the next library switch.
void CVShelfNoteController::observeContext()
{
    NotificationCenter& center = NotificationCenter::defaultCenter();
    if (m_observedContext)
        center.removeObserver(this, ManagedObjectContext::DidSaveNotification);
    m_observedContext = CVLibraryManager::sharedManager().managedObjectContext();
    if (m_observedContext)
        center.addObserver(this, ManagedObjectContext::DidSaveNotification, m_observedContext,
                           [this](const Notification& notification) { managedObjectContextDidSave(notification); });
}

void CVShelfNoteController::setNoteFile(const CVNoteFile& file)
{
    m_noteFile = file;
    if (m_textView) {
        m_textView->setPlainText(file.noteText().string());
        // hasUnsavedChanges asks whether undo is available, so a text that was just loaded has to
        // start with an empty undo history.
        m_textView->document()->clearUndoRedoStacks();
    }
}

void CVShelfNoteController::setSelectedGroup(CVGroup* group) { m_selectedGroup = group; }

// Keeps the stored names and the token field in step; before the view is built only the names are
// kept.
void CVShelfNoteController::setTagNames(const QStringList& names)
{
    m_tagNames = names;
    if (m_tagsField) {
        QVariantList tokens;
        for (const QString& name : names)
            tokens.append(name);
        m_tagsField->setObjectValue(tokens);
    }
}

void CVShelfNoteController::beginDisplay() { updateGroupPopup(); }

// Before the view is built there is no text, so the answer is false.
bool CVShelfNoteController::hasUnsavedChanges() const
{
    return m_textView && m_textView->document()->isUndoAvailable();
}

// Returns a shared null error when none is stored, so callers need no pointer check. A reference
// to a stored error must not be kept across the next save, which replaces or frees it.
const Error& CVShelfNoteController::lastSaveError() const
{
    static const Error none;
    return m_lastSaveError ? *m_lastSaveError : none;
}

// Looks up each name and creates a tag only when none exists. Blank names are skipped, and names
// that lead to the same tag add it once, so "ab" entered twice gives one tag.
QList<CVTag*> CVShelfNoteController::tagsFromTagNames() const
{
    QList<CVTag*> tags;
    for (const QString& name : m_tagNames) {
        if (name.trimmed().isEmpty())
            continue;
        CVTag* tag = CVTag::existingTagWithName(name);
        if (!tag)
            tag = CVTag::tagWithName(name);
        if (tag && !tags.contains(tag))
            tags.append(tag);
    }
    return tags;
}

// Works even if the pane was never shown, because view() builds the widgets first. Each way out
// leaves m_lastSaveError matching the result: reset on true, set on false.
bool CVShelfNoteController::saveNote()
{
    view();
    // What the token field holds now is what the note is tagged with.
    if (m_tagsField) {
        // Lets the field take in an edit in progress before its tokens are read.
        m_tagsField->validateEditing();
        setTagNames(m_tagsField->tokens());
    }
    const QString text = m_textView->toPlainText().trimmed();
    // Text made only of spaces or line breaks counts as nothing to save. The result is still true,
    // so callers that go on to close the shelf are not held up; the tags are dropped.
    if (text.isEmpty()) {
        m_lastSaveError.reset();
        setTagNames({});
        return true;
    }
    CVLibrary* library = CVLibraryManager::sharedManager().library();
    // Falls back to the library group when no group is chosen; the target is null only when no
    // library is open or it has no library group.
    CVGroup* target = m_selectedGroup ? m_selectedGroup : (library ? static_cast<CVGroup*>(library->libraryGroup()) : nullptr);
    Error error;
    CVNote* note = target ? CVNote::noteWithString(text, target, &error) : nullptr;
    if (!note) {
        // With a null target noteWithString is not called and the error stays null, so one is made
        // here to give the user a reason.
        if (error.isNull())
            error = Error::make(QStringLiteral("NSCocoaErrorDomain"), 4, localizedString("No library is open."),
                                localizedString("Open a library and try again."));
        // The text, its tags and its group stay in the pane for another try.
        m_lastSaveError = std::make_unique<Error>(error);
        presentSaveError(error);
        return false;
    }
    m_lastSaveError.reset();
    // Tags are resolved only once the note exists, so a failed save creates no new tags. They are
    // added before the import is announced, so observers see the note already tagged.
    if (const QList<CVTag*> tags = tagsFromTagNames(); !tags.isEmpty())
        note->addTags(tags);
    // An empty note file clears the text and its undo history. The chosen group is left as it is,
    // so the next note goes to the same place.
    setNoteFile(CVNoteFile());
    m_textView->setFocus(Qt::OtherFocusReason);
    if (CVImportGroup* importGroup = CVImportGroup::importGroupWithDataType(CVImportGroup::NoteDataType, { note }))
        NotificationCenter::defaultCenter().postNotificationName(CVGroupPasteboard::CVItemsImportedFromPasteboardNotification, importGroup);
    setTagNames({});
    return true;
}

// Shows a copy with a general message and passes the original description along as the detail.
// Domain and code are kept, with a default for an empty domain. The error that lastSaveError
// returns is not changed.
void CVShelfNoteController::presentSaveError(const Error& error)
{
    Error shown = Error::make(error.domain().isEmpty() ? QStringLiteral("NSCocoaErrorDomain") : error.domain(), error.code(),
                              localizedString("The quick note could not be saved."),
                              error.localizedDescription());
    shown.setUserInfoValue(Error::LocalizedRecoverySuggestionKey,
                           localizedString("The note stays in the shelf; try saving it again once the library can be written."));
    if (CVAlertPresenter* presenter = CVLibraryManager::sharedManager().alertPresenter())
        presenter->presentError(shown);
    else
        Application::sharedApplication().presentError(shown);
}

void CVShelfNoteController::saveNote(QObject*)
{
    // After a failed save the shelf stays open, so the kept text remains in view for another try.
    if (!saveNote())
        return;
    if (m_browseController && m_browseController->shelfWindow())
        m_browseController->shelfWindow()->closeTab();
}

void CVShelfNoteController::cancel(QObject*)
{
    view();
    // The text is emptied before the tab closes, so a save made on closing finds nothing and
    // creates no note.
    m_textView->clear();
    setNoteFile(CVNoteFile());
    if (m_browseController && m_browseController->shelfWindow())
        m_browseController->shelfWindow()->closeTab();
}

void CVShelfNoteController::setGroup(QObject*)
{
    MenuItem* item = m_groupPopup ? m_groupPopup->selectedItem() : nullptr;
    // The library's item carries no represented object, so choosing it gives null, which saveNote
    // reads as the library group.
    m_selectedGroup = item ? dynamic_cast<CVGroup*>(toObject(item->representedObject())) : nullptr;
}

// Groups of other types are left out of the top level; folders stay because addMenuItemForGroup
// descends into them.
QList<CVGroup*> CVShelfNoteController::topLevelGroups() const
{
    CVLibrary* library = CVLibraryManager::sharedManager().library();
    if (!library)
        return {};
    QList<CVGroup*> groups;
    for (CVGroup* group : library->groups()) {
        const int type = group->groupType();
        if (type == CVLibraryGroupType || type == CVItemGroupType || type == CVFolderGroupType)
            groups.append(group);
    }
    CVGroup::sortGroupsForSourceList(groups);
    return groups;
}

// Adds one item for the group and then, for a folder, its children one level deeper: a folder at
// level 0 puts its children at 1 and their children at 2. A group without a name is skipped
// together with everything below it.
void CVShelfNoteController::addMenuItemForGroup(CVGroup* group, int level, Menu* menu)
{
    if (!group || group->name().isEmpty())
        return;
    auto* item = new MenuItem(group->name(), QString());
    item->setIndentationLevel(level);
    item->setImage(Image(group->iconImage()).resized(QSizeF(16, 16)));
    const bool isLibrary = group->groupType() == CVLibraryGroupType;
    // Leaving the object unset is what lets setGroup turn this choice into null; its check mark is
    // on when no group is chosen.
    if (!isLibrary)
        item->setRepresentedObject(fromObject(group));
    item->setState(isLibrary ? (m_selectedGroup == nullptr ? MenuItem::OnState : MenuItem::OffState)
                             : (group == m_selectedGroup ? MenuItem::OnState : MenuItem::OffState));
    menu->addItem(item);
    if (auto* folder = dynamic_cast<CVFolder*>(group))
        for (CVGroup* child : folder->orderedChildren())
            if (child->canAcceptNewItems())
                addMenuItemForGroup(child, level + 1, menu);
}

// Rebuilds the whole menu from the current library and selects the chosen group's item again, or
// the first item when no group is chosen. Does nothing before the pane is built, so notifications
// and beginDisplay may call it at any time.
void CVShelfNoteController::updateGroupPopup()
{
    if (!m_groupPopup)
        return;
    auto* menu = new Menu(localizedString("Group"));
    for (CVGroup* group : topLevelGroups())
        addMenuItemForGroup(group, 0, menu);
    m_groupPopup->setMenu(menu);
    const int index = m_selectedGroup ? m_groupPopup->indexOfItemWithRepresentedObject(fromObject(m_selectedGroup)) : -1;
    m_groupPopup->selectItemAtIndex(index >= 0 ? index : 0);
    m_groupPopup->setFont(TextAttributes::systemFont(TextAttributes::smallSystemFontSize()));
}

// Looks for groups among the updated and deleted objects and rebuilds the pop-up once at the end,
// however many changed. Saves that touch only other objects leave the menu alone.
void CVShelfNoteController::managedObjectContextDidSave(const Notification& notification)
{
    bool groupsChanged = false;
    for (const QString& key : { ManagedObjectContext::UpdatedObjectsKey, ManagedObjectContext::DeletedObjectsKey }) {
        for (const QVariant& value : notification.userInfo.value(key).toList()) {
            auto* group = dynamic_cast<CVGroup*>(toObject(value));
            if (!group)
                continue;
            groupsChanged = true;
            // Must happen before the rebuild, which compares against this pointer, and before a
            // later save could use a deleted group as its target.
            if (key == ManagedObjectContext::DeletedObjectsKey && group == m_selectedGroup)
                m_selectedGroup = nullptr;
        }
    }
    if (groupsChanged)
        updateGroupPopup();
}

// Keeps the user's own typing at the front: "wo" with a tag named "Work" gives "wo" plus "rk", so
// "work". Tags differing only in the case of the typed part give the same completion, hence the
// check for duplicates.
QStringList CVShelfNoteController::completionsForSubstring(TokenField* field, const QString& substring, int, int*)
{
    const QStringList entered = field ? field->tokens() : QStringList();
    QStringList completions;
    for (CVTag* tag : CVTag::tagsWithPrefix(substring)) {
        const QString name = tag->name();
        if (!HSExtensions::startsWith(name, substring) || entered.contains(name, Qt::CaseInsensitive))
            continue;
        const QString completion = formatString(QStringLiteral("%@%@"), substring, name.mid(substring.size()));
        if (!completions.contains(completion))
            completions.append(completion);
    }
    std::sort(completions.begin(), completions.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return completions;
}

// Keeps the text at least 20 high: a proposed minimum of 5 becomes 20, while 30 stays 30.
double CVShelfNoteController::constrainMinCoordinate(SplitView*, double proposedMinimum, int)
{
    return std::max(proposedMinimum, CVShelfNotesMinTextViewHeight);
}

double CVShelfNoteController::constrainMaxCoordinate(SplitView* splitView, double proposedMaximum, int)
{
    // Leaves room below the divider for the settings: a height of 312 with a divider of 1 gives
    // 312 - 1 - 60 = 251 as the furthest position.
    const double limit = splitView->height() - splitView->dividerThickness() - CVShelfNotesMinSettingsHeight;
    return std::min(proposedMaximum, limit);
}

bool CVShelfNoteController::canCollapseSubview(SplitView*, QWidget* subview) { return subview == m_settingsView; }

bool CVShelfNoteController::shouldCollapseSubviewForDoubleClickOnDivider(SplitView*, QWidget* subview, int)
{
    return subview == m_settingsView;
}

bool CVShelfNoteController::shouldAdjustSizeOfSubview(SplitView*, QWidget* subview)
{
    // The settings keep their height while the shelf resizes; the text takes the change.
    return subview != m_settingsView;
}

// While the settings are collapsed, each call clears the group and tags again, so values set from
// code in that state do not last past the next resize.
void CVShelfNoteController::splitViewDidResizeSubviews(SplitView* splitView)
{
    if (!splitView->isSubviewCollapsed(m_settingsView))
        return;
    // Collapsing the settings resets them.
    m_selectedGroup = nullptr;
    setTagNames({});
    // An empty menu has no first item to select.
    if (m_groupPopup && m_groupPopup->menu() && m_groupPopup->menu()->numberOfItems() > 0)
        m_groupPopup->selectItemAtIndex(0);
}

bool CVShelfNoteController::eventFilter(QObject* object, QEvent* event)
{
    // Tab in the note moves on to the next control instead of typing a tab.
    if (object == m_textView && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Only a plain Tab is taken: Qt reports Shift+Tab as Key_Backtab, which goes on to the
        // text view, as do Tabs with Control or Alt.
        if (key->key() == Qt::Key_Tab && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            QWidget* next = m_textView->nextInFocusChain();
            // The focus chain is a ring, so coming back to the text view means that no other
            // control can take the focus.
            while (next && next != m_textView && !(next->isVisible() && next->isEnabled() && (next->focusPolicy() & Qt::TabFocus)))
                next = next->nextInFocusChain();
            if (next && next != m_textView)
                next->setFocus(Qt::TabFocusReason);
            // The key is consumed even when the focus stays here, so no tab character gets into
            // the note.
            return true;
        }
    }
    return QObject::eventFilter(object, event);
}
