#include "shelf/CVShelfController.h"

#include "platform/core/Error.h"
#include "platform/core/ManualClock.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/panel/Presenter.h"
#include "platform/ui/pasteboard/DragOperation.h"
#include "platform/ui/pasteboard/Pasteboard.h"
#include "platform/ui/pasteboard/PasteboardTypes.h"
#include "shelf/CVShelfResizeView.h"
#include "platform/ui/panel/ScriptedPresenter.h"
#include "platform/ui/view/View.h"
#include "shelf/CVShelfView.h"
#include "shelf/CVShelfWindow.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

platform::UserDefaults& defaults() { return platform::UserDefaults::standardUserDefaults(); }

// The browse panes as the controller sees them: the pane shown, and every save of the note.
struct PanesRecord {
    unsigned selected = 0;
    int saves = 0;
    bool saveFails = false;
    QString note;
    int searchFocus = 0;
};

class RecordingPanes final : public CVShelfBrowsePanes {
public:
    explicit RecordingPanes(PanesRecord* record) : m_record(record), m_view(new platform::View(QRectF(0, 0, 200, 300))) {}
    ~RecordingPanes() override { delete m_view.data(); }
    platform::View* view() override { return m_view; }
    unsigned selectedView() const override { return m_record->selected; }
    void setSelectedView(unsigned pane) override { m_record->selected = pane; }
    void setShelfWindow(CVShelfWindow*) override {}
    void makeSearchFieldFirstResponder() override { ++m_record->searchFocus; }
    void focusSelectedPane() override {}
    void hideQuickLookPreview() override {}
    bool isQuickLookWindow(const platform::Window*) const override { return false; }
    bool saveNote(platform::Error* error) override
    {
        ++m_record->saves;
        if (m_record->saveFails) {
            if (error)
                *error = platform::Error::make(QStringLiteral("NSCocoaErrorDomain"), 640, QStringLiteral("The disk is full."));
            return false;
        }
        m_record->note.clear();
        return true;
    }
    bool noteHasUnsavedChanges() const override { return !m_record->note.isEmpty(); }

private:
    PanesRecord* m_record;
    QPointer<platform::View> m_view;
};

CVShelfGeometry::Screen controllerScreenOf(double w, double h) { return {QRectF(0, 0, w, h), QRectF(0, 40, w, h - 62)}; }

} // namespace

class ShelfControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::Clock::setCurrent(&clock);
        CVShelfWindow::setSlideDuration(0);
        CVShelfWindow::setScreensProvider([this](int* primary) {
            if (primary)
                *primary = 0;
            return QList<CVShelfGeometry::Screen>{screen};
        });
        for (const auto& [key, value] : std::initializer_list<std::pair<QString, QVariant>>{
                 {QStringLiteral("ShowShelf"), true},
                 {QStringLiteral("ShelfTabPosition"), 1},
                 {QStringLiteral("ShelfScreenEdge"), 2},
                 {QStringLiteral("CVShelfHideTab"), false},
                 {QStringLiteral("CVShelfSaveQuickNoteWhenClosed"), true}})
            defaults().setObject(value, key);
        defaults().removeObjectForKey(QStringLiteral("ShelfWidth"));
        defaults().removeObjectForKey(QStringLiteral("ShelfHeight"));
        CVShelfController::setBrowsePanesFactory([this] { return std::make_unique<RecordingPanes>(&record); });
        CVShelfController::setDropListFactory([] { return std::unique_ptr<CVShelfDropList>(); });
        CVShelfController::setFocusHandler({[this] { return active; }, [](quint32 window) { return window == 1; },
                                            [this](quint32 window) { activated.append(window); }});
        auto scripted = std::make_unique<platform::ScriptedPresenter>();
        presenter = scripted.get();
        previous = platform::Presenter::install(std::move(scripted));
        shelf = std::make_unique<CVShelfController>();
        shelf->orderFront();
    }
    void TearDown() override
    {
        shelf.reset();
        CVShelfController::setBrowsePanesFactory({});
        CVShelfController::setDropListFactory({});
        CVShelfController::setFocusHandler({});
        CVShelfWindow::setScreensProvider({});
        CVShelfWindow::setSlideDuration(CVShelfWindow::DefaultSlideDuration);
        platform::Presenter::install(std::move(previous));
        platform::Clock::setCurrent(nullptr);
    }
    // Lets the timers that are due fire.
    void advance(double seconds)
    {
        clock.advanceSeconds(seconds);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    CVShelfWindow* window() { return shelf->window(); }

    platform::ManualClock clock{QDateTime(QDate(2026, 12, 18), QTime(9, 0), Qt::UTC)};
    CVShelfGeometry::Screen screen = controllerScreenOf(1600, 1000);
    PanesRecord record;
    quint32 active = 77;
    QList<quint32> activated;
    platform::ScriptedPresenter* presenter = nullptr;
    std::unique_ptr<platform::Presenter> previous;
    std::unique_ptr<CVShelfController> shelf;
};

// Closed at the start with only the tab on screen; each hot key toggles on its pane, another pane's key
// switches and keeps the shelf open.
TEST_F(ShelfControllerTest, HotKeysToggleOnTheirPane)
{
    EXPECT_TRUE(window()->isVisible());
    EXPECT_FALSE(window()->tabOpen());
    EXPECT_EQ(window()->frame(), QRectF(1600 - 28, 500 - 300, 300, 600));
    shelf->showLibraryView(nullptr);
    EXPECT_TRUE(window()->tabOpen());
    EXPECT_EQ(window()->frame().x(), 1300);
    shelf->showFavoritesView(nullptr);
    EXPECT_TRUE(window()->tabOpen());
    EXPECT_EQ(record.selected, 1u);
    shelf->showFavoritesView(nullptr);
    EXPECT_FALSE(window()->tabOpen());
    EXPECT_EQ(window()->frame().x(), 1572);
    shelf->showLibraryViewAndFind(nullptr);
    EXPECT_TRUE(window()->tabOpen());
    EXPECT_EQ(record.selected, 0u);
    EXPECT_EQ(record.searchFocus, 1);
}

// The hover delays and the close after a drag run on the clock: nothing before their time.
TEST_F(ShelfControllerTest, DelaysRunOnTheClock)
{
    window()->openTabAfterDelay();
    advance(0.3);
    EXPECT_FALSE(window()->tabOpen());
    advance(0.034);
    EXPECT_TRUE(window()->tabOpen());
    window()->closeTabAfterDelay();
    advance(0.3);
    EXPECT_TRUE(window()->tabOpen());
    advance(0.034);
    EXPECT_FALSE(window()->tabOpen());

    // A drag over the favorites ends: closed half a second later; a new drag cancels the close.
    shelf->showFavoritesView(nullptr);
    platform::NotificationCenter& center = platform::NotificationCenter::defaultCenter();
    center.postNotificationName(CVShelfController::CVShelfDragOperationDidEndNotification);
    advance(0.4);
    EXPECT_TRUE(window()->tabOpen());
    center.postNotificationName(CVShelfController::CVShelfDragOperationDidStartNotification);
    advance(0.2);
    EXPECT_TRUE(window()->tabOpen());
    center.postNotificationName(CVShelfController::CVShelfDragOperationDidEndNotification);
    advance(0.499);
    EXPECT_TRUE(window()->tabOpen());
    advance(0.002);
    EXPECT_FALSE(window()->tabOpen());
}

// The quick note is saved when the shelf closes on it (while the setting says so), at quit, and when
// the library is switched whatever the setting; a failed save keeps the note and says why.
TEST_F(ShelfControllerTest, QuickNoteIsSavedOnCloseQuitAndSwitch)
{
    shelf->showNoteView(nullptr);
    EXPECT_TRUE(window()->tabOpen());
    record.note = QStringLiteral("typed");
    EXPECT_TRUE(shelf->shouldCloseTabAutomatically() == false);
    window()->closeTab();
    EXPECT_EQ(record.saves, 1);
    EXPECT_TRUE(record.note.isEmpty());

    defaults().setBool(false, QStringLiteral("CVShelfSaveQuickNoteWhenClosed"));
    shelf->showNoteView(nullptr);
    record.note = QStringLiteral("kept");
    window()->closeTab();
    EXPECT_EQ(record.saves, 1);
    EXPECT_EQ(record.note, QStringLiteral("kept"));
    // Quit.
    EXPECT_TRUE(shelf->saveDocument(nullptr));
    EXPECT_EQ(record.saves, 2);
    // Library switch.
    record.note = QStringLiteral("more");
    shelf->close();
    EXPECT_EQ(record.saves, 3);
    EXPECT_FALSE(window()->isVisible());

    record.saveFails = true;
    record.note = QStringLiteral("unsaved");
    EXPECT_FALSE(shelf->saveDocument(nullptr));
    EXPECT_EQ(record.note, QStringLiteral("unsaved"));
    ASSERT_FALSE(presenter->presentations().isEmpty());
    EXPECT_TRUE(presenter->presentations().last().messageText.contains(QStringLiteral("The disk is full.")))
        << presenter->presentations().last().messageText.toStdString();
}

// The quick-note key brings the shelf forward over another program, which gets the focus back when the
// shelf closes; the program's own window is never "reactivated", and the library key remembers nothing.
TEST_F(ShelfControllerTest, FocusGoesBackToTheWindowThatWasInFront)
{
    shelf->showNoteView(nullptr);
    EXPECT_EQ(shelf->windowToReactivate(), 77u);
    shelf->showNoteView(nullptr);
    EXPECT_EQ(activated, (QList<quint32>{77}));
    EXPECT_EQ(shelf->windowToReactivate(), 0u);

    active = 1;
    shelf->showNoteView(nullptr);
    shelf->showNoteView(nullptr);
    active = 77;
    shelf->showLibraryView(nullptr);
    shelf->showLibraryView(nullptr);
    EXPECT_EQ(activated, (QList<quint32>{77}));
}

// Losing the focus closes the shelf on the library and favorites panes, never on the quick note.
TEST_F(ShelfControllerTest, AutomaticClosingSparesTheNote)
{
    shelf->showLibraryView(nullptr);
    shelf->applicationDidResignActive();
    EXPECT_FALSE(window()->tabOpen());
    shelf->showNoteView(nullptr);
    shelf->applicationDidResignActive();
    EXPECT_TRUE(window()->tabOpen());
}

// The window follows the screens and the settings.
TEST_F(ShelfControllerTest, FollowsScreensAndSettings)
{
    screen = controllerScreenOf(640, 400);
    window()->screensDidChange();
    // Middle: capped at 400 - 2 * 40 = 320, centred; closed at the right edge.
    EXPECT_EQ(window()->frame(), QRectF(612, 200 - 160, 300, 320));
    shelf->showLibraryView(nullptr);
    defaults().setInteger(2, QStringLiteral("ShelfScreenEdge"));
    EXPECT_TRUE(window()->tabOpen());
    defaults().setInteger(1, QStringLiteral("ShelfScreenEdge"));
    EXPECT_TRUE(window()->tabOpen());
    EXPECT_EQ(window()->frame().x(), 0);
    defaults().setInteger(0, QStringLiteral("ShelfTabPosition"));
    EXPECT_FALSE(window()->tabOpen());
    EXPECT_EQ(window()->frame().x(), -(300 - 28));
    defaults().setInteger(2, QStringLiteral("ShelfScreenEdge"));
}

// A stored size below the minimum is ignored; a good one is used and saved again at close.
TEST_F(ShelfControllerTest, StoredSize)
{
    defaults().setFloat(100, QStringLiteral("ShelfWidth"));
    defaults().setFloat(700, QStringLiteral("ShelfHeight"));
    EXPECT_EQ(CVShelfController::restoredSize(QSizeF(300, 600)), QSizeF(300, 700));
    defaults().setFloat(350, QStringLiteral("ShelfWidth"));
    EXPECT_EQ(CVShelfController::restoredSize(QSizeF(300, 600)), QSizeF(350, 700));
    shelf->saveWindowSize();
    EXPECT_EQ(defaults().floatForKey(QStringLiteral("ShelfWidth")), 300.0f);
}

// Before the browse panes exist the hot keys still toggle: the controller keeps the pane itself.
TEST_F(ShelfControllerTest, HotKeysToggleWithoutPanes)
{
    shelf.reset();
    CVShelfController::setBrowsePanesFactory([] { return std::unique_ptr<CVShelfBrowsePanes>(); });
    shelf = std::make_unique<CVShelfController>();
    shelf->orderFront();
    shelf->showLibraryView(nullptr);
    EXPECT_TRUE(window()->tabOpen());
    shelf->showNoteView(nullptr);
    EXPECT_TRUE(window()->tabOpen());
    EXPECT_EQ(shelf->selectedPane(), 2u);
    shelf->showNoteView(nullptr);
    EXPECT_FALSE(window()->tabOpen());
    // The quick note's saves need its pane: without one there is nothing to lose.
    EXPECT_TRUE(shelf->saveDocument(nullptr));
}

// Drags over the closed shelf: the shelf's own drags leave it closed, the library's groups and items open
// it on Favorites, files open the drop list with the operation the setting prefers, and the drop list's
// end closes it half a second later, back on the browse view at its size.
TEST_F(ShelfControllerTest, DragsOverTheClosedShelf)
{
    auto pasteboard = platform::Pasteboard::pasteboardWithUniqueName();
    platform::DraggingInfo info;
    info.pasteboard = pasteboard.get();
    info.sourceOperationMask = platform::DragOperation::Copy | platform::DragOperation::Link | platform::DragOperation::Move;

    pasteboard->declareTypes({CVShelfController::CVShelfItemsPboardType, QStringLiteral("CVItemsPboardType")}, nullptr);
    EXPECT_EQ(shelf->dragOperationForDraggingInfo(info), platform::DragOperation::None);
    EXPECT_FALSE(window()->tabOpen());

    pasteboard->declareTypes({QStringLiteral("CVGroupPboardType")}, nullptr);
    EXPECT_EQ(shelf->dragOperationForDraggingInfo(info), platform::DragOperation::Copy);
    EXPECT_TRUE(window()->tabOpen());
    EXPECT_EQ(record.selected, 1u);
    window()->closeTab();

    const QRectF browseFrame = window()->frame();
    pasteboard->declareTypes({platform::PasteboardType::FileNames}, nullptr);
    pasteboard->setFileNames({QStringLiteral("/tmp/a.txt")});
    for (const auto& [preference, expected] : {std::pair{0, platform::DragOperation::Copy}, std::pair{2, platform::DragOperation::Move}}) {
        defaults().setInteger(preference, QStringLiteral("DefaultFileImportAction"));
        EXPECT_EQ(shelf->dragOperationForDraggingInfo(info), expected) << preference;
    }
    EXPECT_TRUE(window()->tabOpen());
    EXPECT_EQ(shelf->content(), CVShelfController::Content::DropList);
    EXPECT_TRUE(window()->shelfView()->resizeView()->isHidden());
    platform::NotificationCenter::defaultCenter().postNotificationName(CVShelfController::CVShelfDragOperationDidEndNotification);
    advance(0.45);
    EXPECT_TRUE(window()->tabOpen());
    advance(0.1);
    EXPECT_FALSE(window()->tabOpen());
    EXPECT_EQ(shelf->content(), CVShelfController::Content::Browse);
    EXPECT_FALSE(window()->shelfView()->resizeView()->isHidden());
    EXPECT_EQ(window()->frame().size(), browseFrame.size());
    defaults().removeObjectForKey(QStringLiteral("DefaultFileImportAction"));
}
