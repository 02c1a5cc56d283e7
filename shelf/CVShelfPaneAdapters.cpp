/*
 * Wraps the browse controller and the drop list's groups controller behind the abstract interfaces
 * that the shelf controller talks to, so it needs neither concrete class. Each adapter holds its
 * controller by value, which ties the controller's life to the adapter's. Many calls are plain
 * forwards; the others pick a first responder by pane, give an answer when a pane's controller or
 * outline is absent, or read counts from the outline. The adapter classes are local to this
 * source, so the two factory functions at the end are the way to get one.
 */
#include "shelf/CVShelfPaneAdapters.h"

#include "model/CVGroup.h"
#include "platform/ui/window/Window.h"
#include "shelf/CVShelfBrowseController.h"
#include "shelf/CVShelfController.h"
#include "shelf/CVShelfDragGroupsController.h"
#include "shelf/CVShelfLibraryController.h"
#include "shelf/CVShelfNoteController.h"
#include "shelf/CVShelfOutlineView.h"
#include "shelf/CVShelfWindow.h"

#include <QTextEdit>

namespace {

class BrowsePanes final : public CVShelfBrowsePanes {
public:
    platform::View* view() override { return m_browse.view(); }
    unsigned selectedView() const override { return m_browse.selectedView(); }
    void setSelectedView(unsigned pane) override { m_browse.setSelectedView(pane); }
    void setShelfWindow(CVShelfWindow* window) override
    {
        // Kept here as well as passed on, because focusSelectedPane() sets the first responder on
        // the window itself and does nothing until one has been set.
        m_window = window;
        m_browse.setShelfWindow(window);
    }
    void makeSearchFieldFirstResponder() override
    {
        if (CVShelfLibraryController* library = m_browse.libraryViewController())
            library->makeSearchFieldFirstResponder();
    }
    void focusSelectedPane() override
    {
        if (!m_window)
            return;
        if (m_browse.selectedView() == NotePane) {
            if (CVShelfNoteController* note = m_browse.noteViewController())
                m_window->makeFirstResponder(note->noteTextView());
        } else if (m_browse.selectedView() == LibraryPane) {
            if (CVShelfLibraryController* library = m_browse.libraryViewController())
                m_window->makeFirstResponder(library->firstResponderView());
        }
    }
    void hideQuickLookPreview() override { m_browse.hideQuickLookPreview(); }
    bool isQuickLookWindow(const platform::Window*) const override { return false; }
    bool saveNote(platform::Error*) override
    {
        // The pane says itself why a note could not be saved, and keeps the text.
        CVShelfNoteController* note = m_browse.noteViewController();
        // Without a note controller there is nothing to save, and that counts as success; false
        // means that a save was tried and failed.
        return !note || note->saveNote();
    }
    bool noteHasUnsavedChanges() const override
    {
        CVShelfNoteController* note = m_browse.noteViewController();
        // Agrees with saveNote(): no note controller means no unsaved changes.
        return note && note->hasUnsavedChanges();
    }

private:
    CVShelfBrowseController m_browse;
    CVShelfWindow* m_window = nullptr;
};

class DropList final : public CVShelfDropList {
public:
    platform::View* view() override { return m_groups.view(); }
    void setShelfController(CVShelfController* controller) override { m_groups.setShelfController(controller); }
    QStringList groupsDragTypes() const override { return CVShelfGroupsController::groupsDragTypes(); }
    void reload() override { m_groups.reload(); }
    void collapseAll() override
    {
        if (CVShelfOutlineView* outline = m_groups.groupsOutline())
            for (CVGroup* group : m_groups.arrangedObjects())
                outline->collapseItem(platform::fromObject(group), true);
    }
    // Counts the groups the controller arranges, while rowCount() counts the rows of the outline,
    // so the two need not be equal.
    int arrangedObjectCount() const override { return int(m_groups.arrangedObjects().size()); }
    int rowCount() const override
    {
        // groupsOutline() is reached through a non-const reference because this method is const;
        // the cast is well defined since makeDropList() creates the adapter as a non-const object.
        CVShelfOutlineView* outline = const_cast<CVShelfDragGroupsController&>(m_groups).groupsOutline();
        return outline ? int(outline->numberOfRows()) : 0;
    }
    double rowHeight() const override
    {
        CVShelfOutlineView* outline = const_cast<CVShelfDragGroupsController&>(m_groups).groupsOutline();
        // Without an outline rowCount() is 0 and the height falls back to 20, so rows times height
        // still gives 0 instead of an undefined size.
        return outline ? outline->rowHeight() : 20.0;
    }
    // The address of the controller member, not of the adapter: a listener that filters by object
    // has to compare with this pointer.
    platform::Object* notificationObject() const override { return const_cast<CVShelfDragGroupsController*>(&m_groups); }

private:
    CVShelfDragGroupsController m_groups;
};

} // namespace

namespace CVShelfPaneAdapters {

std::unique_ptr<CVShelfBrowsePanes> makeBrowsePanes() { return std::make_unique<BrowsePanes>(); }
std::unique_ptr<CVShelfDropList> makeDropList() { return std::make_unique<DropList>(); }

} // namespace CVShelfPaneAdapters
