#include "content/CVTextView.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UndoManager.h"
#include "platform/text/AttributedString.h"
#include "platform/text/TextAttributes.h"
#include "platform/text/TextDocumentBridge.h"
#include "platform/text/TextFont.h"

#include <QMenu>
#include <QTextCursor>

#include <gtest/gtest.h>

using namespace platform;

namespace {

class Delegate : public CVTextViewDelegate {
public:
    QVariantMap defaultAttributesForTextView(CVTextView*) override
    {
        return {{FontAttributeName, QVariant::fromValue(TextFont{QStringLiteral("Helvetica"), 12})}};
    }
};

class TextViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        view.setUndoManager(&undo);
        undo.setGroupsByEvent(false);
        view.setTextViewDelegate(&delegate);
        AttributedString text(QStringLiteral("one two three"),
                              {{FontAttributeName, QVariant::fromValue(TextFont{QStringLiteral("Times"), 14, true})}});
        TextDocumentBridge::toTextDocument(text, view.document());
    }
    void select(int from, int to)
    {
        QTextCursor cursor = view.textCursor();
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        view.setTextCursor(cursor);
    }
    AttributedString text() const { return TextDocumentBridge::fromTextDocument(*view.document()); }
    QVariantMap at(int position) const { return text().attributesAt(position); }
    // One command as one undo step.
    void command(const std::function<void()>& run)
    {
        undo.beginUndoGrouping();
        run();
        undo.endUndoGrouping();
    }

    UndoManager undo;
    Delegate delegate;
    CVTextView view;
};

} // namespace

TEST_F(TextViewTest, HighlightTogglesAndLeavesTypingUnhighlighted)
{
    const AttributedString before = text();
    select(4, 7);
    command([&] { view.highlightText(); });
    EXPECT_EQ(at(4).value(BackgroundColorAttributeName).value<QColor>(), CVTextView::highlightColor());
    EXPECT_TRUE(at(5).value(CVHighlightTextAttributeName).toBool());
    EXPECT_FALSE(at(0).contains(BackgroundColorAttributeName));
    EXPECT_TRUE(at(4).value(FontAttributeName).value<TextFont>().bold) << "the rest of the formatting stays";
    EXPECT_EQ(view.textCursor().position(), 7);
    EXPECT_FALSE(view.textCursor().hasSelection());
    EXPECT_FALSE(TextDocumentBridge::attributesForCharFormat(view.currentCharFormat(), *view.document())
                     .contains(BackgroundColorAttributeName));
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Highlight Text"));

    // Highlighted earlier in another colour: still highlighted, through the marker.
    view.setHighlightTextAttributes({{BackgroundColorAttributeName, QColor(Qt::green)}});
    select(4, 7);
    command([&] { view.highlightText(); });
    EXPECT_FALSE(at(4).contains(BackgroundColorAttributeName));
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Unhighlight Text"));

    undo.undo();
    EXPECT_TRUE(at(4).value(CVHighlightTextAttributeName).toBool());
    undo.undo();
    EXPECT_EQ(text(), before);
    undo.redo();
    EXPECT_TRUE(at(4).value(CVHighlightTextAttributeName).toBool());
}

TEST_F(TextViewTest, StrikethroughTogglesFromTheFirstCharacter)
{
    select(0, 3);
    command([&] { view.strikethrough(); });
    EXPECT_EQ(at(1).value(StrikethroughStyleAttributeName).toInt(), UnderlineStyleSingle);
    // A selection that starts struck loses the style everywhere.
    select(0, 7);
    command([&] { view.strikethrough(); });
    for (int i = 0; i < 7; ++i)
        EXPECT_FALSE(at(i).contains(StrikethroughStyleAttributeName)) << i;
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Strikethrough"));
    undo.undo();
    EXPECT_TRUE(at(1).contains(StrikethroughStyleAttributeName));
    EXPECT_FALSE(at(5).contains(StrikethroughStyleAttributeName));
}

TEST_F(TextViewTest, RemoveFormattingWithoutSelectionResetsTheWholeText)
{
    const AttributedString before = text();
    select(4, 7);
    command([&] { view.highlightText(); });
    const AttributedString highlighted = text();
    select(3, 3);
    command([&] { view.removeFormatting(); });
    const TextFont plain{QStringLiteral("Helvetica"), 12};
    for (int i : {0, 5, 12}) {
        EXPECT_EQ(at(i).value(FontAttributeName).value<TextFont>(), plain) << i;
        EXPECT_FALSE(at(i).contains(BackgroundColorAttributeName)) << i;
    }
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Remove Formatting"));
    undo.undo();
    EXPECT_EQ(text(), highlighted);
}

TEST_F(TextViewTest, ContextMenuOffersTheTextCommands)
{
    select(0, 3);
    std::unique_ptr<QMenu> rich(view.createContextMenu(QPoint(1, 1)));
    ASSERT_GE(rich->actions().size(), 5);
    EXPECT_EQ(rich->actions().at(0)->text(), QStringLiteral("Set Name to Selected Text"));
    EXPECT_TRUE(rich->actions().at(1)->isSeparator());
    EXPECT_EQ(rich->actions().at(2)->text(), QStringLiteral("Highlight"));
    EXPECT_TRUE(rich->actions().at(2)->isEnabled());
    EXPECT_EQ(rich->actions().at(3)->text(), QStringLiteral("Remove Formatting"));
    EXPECT_TRUE(rich->actions().at(4)->isSeparator());

    view.setAcceptRichText(false);
    std::unique_ptr<QMenu> plain(view.createContextMenu(QPoint(1, 1)));
    EXPECT_EQ(plain->actions().at(0)->text(), QStringLiteral("Set Name to Selected Text"));
    EXPECT_NE(plain->actions().at(2)->text(), QStringLiteral("Highlight"));
}
