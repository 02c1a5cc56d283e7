/*
 * Checks the find panel and the text view that searches on its behalf. The panel takes its string
 * from the find pasteboard when shown, asks its delegate on a find, and shows a note when nothing
 * was found. The first test uses a delegate with scripted answers, the second a real text view,
 * first directly and then through the shared panel. Pasteboard and shared panel outlive a test, so
 * both are emptied afterwards.
 */
#include "content/CVFindPanel.h"
#include "content/CVTextView.h"
#include "platform/ui/pasteboard/Pasteboard.h"
#include "platform/ui/pasteboard/PasteboardTypes.h"
#include "platform/ui/window/Panel.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextCursor>

#include <gtest/gtest.h>

#include <memory>

using platform::Pasteboard;

namespace {

class Searched : public QObject, public CVFindPanelDelegate {
public:
    bool findPanelFindNextOccurrenceOfString(CVFindPanel*, const QString& string) override
    {
        // Recorded whatever the answer, so a test can check the string passed on separately from
        // the result of the search.
        asked.append(string);
        return answer;
    }
    QStringList asked;
    bool answer = true;
};

Pasteboard& findPasteboard()
{
    return Pasteboard::pasteboardWithName(Pasteboard::FindPboard);
}

void putOnFindPasteboard(const QString& string)
{
    findPasteboard().declareTypes({platform::PasteboardType::String}, nullptr);
    findPasteboard().setString(string, platform::PasteboardType::String);
}

class FindPanelTest : public ::testing::Test {
protected:
    // The named pasteboard is shared, so a string left on it would turn up in the next panel
    // shown.
    void TearDown() override { findPasteboard().clearContents(); }
};

} // namespace

TEST_F(FindPanelTest, ShowingTakesTheSharedStringAndFindAsksTheDelegate)
{
    CVFindPanel panel;
    // The panel is built before the string is put on the pasteboard; it picks the string up on
    // showing.
    EXPECT_FALSE(panel.canFind());
    EXPECT_FALSE(panel.findButton()->isEnabled()) << "nothing to look for";
    putOnFindPasteboard(QStringLiteral("lemon"));
    panel.showWindow();
    EXPECT_TRUE(panel.window()->isVisible());
    EXPECT_EQ(panel.searchString(), QStringLiteral("lemon"));
    EXPECT_EQ(panel.searchField()->text(), QStringLiteral("lemon"));
    EXPECT_TRUE(panel.findButton()->isEnabled());

    // Nobody to search: the note shows.
    EXPECT_FALSE(panel.find());
    // The flag is turned round: false means the note is visible.
    EXPECT_FALSE(panel.hideNotFoundText());

    auto searched = std::make_unique<Searched>();
    panel.setDelegate(searched.get());
    // Setting the text from code does not signal finished editing, so find has to read the field
    // itself; otherwise it would still look for "lemon".
    panel.searchField()->setText(QStringLiteral("sink"));  // typed, not yet committed
    EXPECT_TRUE(panel.find());
    EXPECT_EQ(searched->asked, QStringList{"sink"});
    EXPECT_TRUE(panel.hideNotFoundText());
    EXPECT_EQ(findPasteboard().stringForType(platform::PasteboardType::String), QStringLiteral("sink"))
        << "other find fields see the string";

    searched->answer = false;
    EXPECT_FALSE(panel.find());
    EXPECT_FALSE(panel.hideNotFoundText());
    EXPECT_FALSE(panel.notFoundLabel()->isHidden());

    // Cancel keeps the delegate and the note; shown anew, the note is hidden again.
    panel.cancel();
    EXPECT_FALSE(panel.window()->isVisible());
    EXPECT_EQ(panel.delegate(), searched.get());
    panel.showWindow();
    EXPECT_TRUE(panel.hideNotFoundText());

    // Close drops the delegate and keeps the string; a delegate that goes away drops out by itself.
    panel.close();
    EXPECT_EQ(panel.delegate(), nullptr);
    EXPECT_EQ(panel.searchString(), QStringLiteral("sink"));
    // Set again because close dropped it; destroying the delegate must then leave a null pointer,
    // so that find fails instead of calling a dead object.
    panel.setDelegate(searched.get());
    searched.reset();
    EXPECT_EQ(panel.delegate(), nullptr);
    EXPECT_FALSE(panel.find());
}

TEST_F(FindPanelTest, TheTextViewFindsForwardInAnyCaseAndWrapsAround)
{
    auto view = std::make_unique<CVTextView>();
    view->setPlainText(QStringLiteral("Apple pie, apple tart, APPLE juice"));
    // Start and end of the selection, the end being one past the last character: the first "Apple"
    // is 0 to 5.
    const auto selection = [&] {
        const QTextCursor cursor = view->textCursor();
        return std::make_pair(cursor.selectionStart(), cursor.selectionEnd());
    };
    EXPECT_TRUE(view->findNextOccurrenceOfString(QStringLiteral("apple")));
    EXPECT_EQ(selection(), std::make_pair(0, 5));
    // The search goes on from the end of the selection: from 5 it finds 11, from 16 it finds 23,
    // and from 28 nothing is left, so it starts over at 0.
    EXPECT_TRUE(view->findNextOccurrenceOfString(QStringLiteral("apple")));
    EXPECT_EQ(selection(), std::make_pair(11, 16));
    EXPECT_TRUE(view->findNextOccurrenceOfString(QStringLiteral("apple")));
    EXPECT_EQ(selection(), std::make_pair(23, 28));
    EXPECT_TRUE(view->findNextOccurrenceOfString(QStringLiteral("apple"))) << "wraps to the start";
    EXPECT_EQ(selection(), std::make_pair(0, 5));
    EXPECT_FALSE(view->findNextOccurrenceOfString(QStringLiteral("pear")));
    EXPECT_EQ(selection(), std::make_pair(0, 5)) << "a failed find leaves the selection";

    // Through the shared panel; a view that goes away leaves the panel without a delegate.
    CVFindPanel& shared = CVFindPanel::sharedFindPanel();
    // Makes the view the shared panel's delegate, so the find below moves the view's own
    // selection.
    view->performFindPanelAction();
    EXPECT_EQ(shared.delegate(), view.get());
    shared.setSearchString(QStringLiteral("juice"));
    EXPECT_TRUE(shared.find());
    EXPECT_EQ(selection(), std::make_pair(29, 34));
    view.reset();
    EXPECT_EQ(shared.delegate(), nullptr);
    EXPECT_FALSE(shared.window()->isVisible());
    // The shared panel lives on after this test, so its string is emptied here.
    shared.setSearchString(QString());
}
