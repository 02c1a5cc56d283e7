/*
 * Runs open, save and alert panels and checks which choice they end with, what they show and where
 * they open. Most tests queue answers on the fixture's scripted presenter before the panel runs,
 * and runModal consumes them in order. The on-screen tests install an InteractivePresenter instead
 * and drive the real QFileDialog from zero-delay timers, which have to be queued before runModal
 * because that call blocks until the dialog closes. Those tests keep the presenter that install
 * returns and put it back at the end, since the installed presenter is shared by the whole
 * process.
 */
#include "platform/ui/panel/Alert.h"
#include "platform/ui/panel/AlertPanel.h"
#include "platform/ui/control/TextField.h"
#include "platform/ui/cell/TextFieldCell.h"
#include "platform/ui/panel/InteractivePresenter.h"
#include "platform/ui/panel/OpenPanel.h"
#include "platform/ui/panel/SavePanel.h"
#include "platform/ui/panel/SavePanelDelegate.h"
#include "platform/ui/view/View.h"
#include "platform/ui/window/Window.h"
#include "tests/platform/ui/UiTestSupport.h"

#include "tests/support/TestHelpers.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFontMetricsF>
#include <QMessageBox>
#include <QTimer>

using namespace platform;

namespace {

// Refuses files inside the library folder.
class Veto : public SavePanelDelegate {
public:
    // Local path without a trailing slash; the check adds the slash itself.
    QString forbidden;
    int asked = 0;
    bool panelValidateURL(SavePanel*, const QUrl& url, Error* error) override
    {
        // Counted before the decision, so refused and accepted files both show up in the total.
        ++asked;
        // The added slash limits the match to the folder's contents: with /a/Library forbidden,
        // /a/Library/x is refused while /a/Library2/x passes.
        if (!url.toLocalFile().startsWith(forbidden + QLatin1Char('/')))
            return true;
        setError(error, Error::make(QStringLiteral("Test"), 1, QStringLiteral("Files cannot be imported from the library.")));
        return false;
    }
};

} // namespace

class PanelTest : public uitest::UiTest {};

TEST_F(PanelTest, OpenPanelsCheckKindsAndTheDelegatesVeto)
{
    // Real files are needed because the rows further down tell existing files, folders and missing
    // paths apart.
    const QString root = test::makeTemporaryFolder();
    test::makeTree(root, {"Library/inside.txt", "outside.txt", "picture.png", "Folder/"});
    OpenPanel panel;
    Veto veto;
    veto.forbidden = root + QStringLiteral("/Library");
    panel.setDelegate(&veto);
    panel.setAllowedFileTypes({QStringLiteral("txt")});
    const auto url = [&](const QString& name) { return QUrl::fromLocalFile(root + QLatin1Char('/') + name); };
    // The user first picks a file the delegate refuses, then one it accepts.
    presenter().answerPanel(SavePanel::OKButton, {url("Library/inside.txt")});
    // One runModal uses up both answers: the veto of the first does not end the panel, it makes it
    // ask again. Only the accepted file ends up in URLs(), and the refused one is kept in the
    // presentation's vetoed list.
    presenter().answerPanel(SavePanel::OKButton, {url("outside.txt")});
    EXPECT_EQ(panel.runModal(), SavePanel::OKButton);
    EXPECT_EQ(panel.URLs(), QList<QUrl>{url("outside.txt")});
    EXPECT_EQ(presenter().presentations().last().vetoed, QList<QUrl>{url("Library/inside.txt")});
    EXPECT_EQ(veto.asked, 2);

    // A delegate that tells the user why with an alert of its own: the panel's record keeps the refusal.
    struct AlertingVeto : SavePanelDelegate {
        // Leaves the Error untouched, since the user has already been told by the alert.
        bool panelValidateURL(SavePanel*, const QUrl&, Error*) override
        {
            Alert alert;
            alert.setMessageText(QStringLiteral("Taken"));
            alert.addButtonWithTitle(QStringLiteral("OK"));
            // The scripted answer is FirstButtonReturn, which differs from 0, so this delegate
            // refuses every time it is asked here.
            return alert.runModal() == 0;
        }
    } alerting;
    SavePanel save;
    save.setDelegate(&alerting);
    presenter().clear();
    // Each round needs two answers, one for the panel and one for the alert that its delegate runs
    // while the panel is still open. The alerts add records to the presentation list during the
    // panel's run, so the panel's own record has to stay reachable while the list grows.
    for (int i = 0; i < 8; ++i) {
        presenter().answerPanel(SavePanel::OKButton, {url("taken.txt")});
        presenter().answerAlert(Alert::FirstButtonReturn);
    }
    // The delegate would refuse forever, so a cancel is what ends the run.
    presenter().answerPanel(SavePanel::CancelButton);
    EXPECT_EQ(save.runModal(), SavePanel::CancelButton);
    // One record for the panel plus eight for the alerts. The panel's comes first because it
    // opened before them, and its eight refusals gather in that single record instead of making
    // new ones.
    ASSERT_EQ(presenter().presentations().size(), 9);
    EXPECT_EQ(presenter().presentations().first().kind, ScriptedPresenter::Presentation::Kind::SavePanel);
    EXPECT_EQ(presenter().presentations().first().vetoed.size(), 8);
    EXPECT_EQ(presenter().presentations().last().messageText, QStringLiteral("Taken"));

    // One direct call of acceptChoice: the chosen URLs, the two panel settings and whether the
    // choice should pass.
    struct Row {
        QList<QUrl> urls;
        bool multiple, directories, accepted;
    };
    // The txt filter and the library veto set above still apply here. The third row passes
    // although a folder has no txt extension, so the filter does not hold back folders once
    // directories may be chosen. The fourth fails because of its second file alone: one bad URL
    // refuses the whole choice.
    const Row rows[] = {
        {{url("picture.png")}, false, false, false},                 // not an allowed type
        {{url("Folder")}, false, false, false},                      // folders not chosen
        {{url("Folder")}, false, true, true},
        {{url("outside.txt"), url("Library/inside.txt")}, true, false, false},
        {{url("outside.txt"), url("outside.txt")}, false, false, false},  // one only
        {{url("missing.txt")}, false, false, false},
    };
    for (const Row& row : rows) {
        // Both settings are written for every row because the rows share one panel and would
        // otherwise inherit the values of the row before.
        panel.setAllowsMultipleSelection(row.multiple);
        panel.setCanChooseDirectories(row.directories);
        Error error;
        EXPECT_EQ(panel.acceptChoice(row.urls, &error), row.accepted) << row.urls.first().toString().toStdString();
        if (!row.accepted) {
            // A refusal by the panel's own rules has to carry a text for the user, unlike one by a
            // delegate, which may stay silent.
            EXPECT_FALSE(error.localizedDescription().isEmpty());
        }
    }
    // Cancel is an answer too; no script at all is recorded as unanswered.
    presenter().answerPanel(SavePanel::CancelButton);
    EXPECT_EQ(panel.runModal(), SavePanel::CancelButton);
    // The same panel returned a file from its first run, so an empty list shows that cancelling
    // drops the earlier result.
    EXPECT_TRUE(panel.URLs().isEmpty());
}

TEST_F(PanelTest, SavePanelsAddTheRequiredExtensionAndRunAsSheets)
{
    Window window(QRectF(0, 0, 300, 200));
    SavePanel panel;
    panel.setAllowedFileTypes({QStringLiteral("rtfd")});
    panel.setNameFieldStringValue(QStringLiteral("Untitled"));
    presenter().answerPanel(SavePanel::OKButton, {QUrl::fromLocalFile(QStringLiteral("/tmp/Note"))});
    // A value that neither button returns, so the wait below can tell "not answered yet" from any
    // real answer.
    qint64 result = -1;
    panel.beginSheetModalForWindow(&window, [&](qint64 code) { result = code; });
    // The sheet reports through its callback and not through a return value, so the event loop has
    // to turn until the callback has run.
    ASSERT_TRUE(test::runUntil([&] { return result != -1; }));
    EXPECT_EQ(result, SavePanel::OKButton);
    // The chosen /tmp/Note has no extension, so the required one is appended. Nothing is written
    // to that path; only the URL changes.
    EXPECT_EQ(panel.URL(), QUrl::fromLocalFile(QStringLiteral("/tmp/Note.rtfd")));
    EXPECT_EQ(presenter().presentations().last().window, &window);
    // A name with the right extension stays as it is.
    EXPECT_TRUE(panel.acceptChoice({QUrl::fromLocalFile(QStringLiteral("/tmp/Note.RTFD"))}));
    // The comparison ignores case: RTFD counts as rtfd, so the result is neither Note.RTFD.rtfd
    // nor a lower-case name.
    EXPECT_EQ(panel.URL(), QUrl::fromLocalFile(QStringLiteral("/tmp/Note.RTFD")));
}

// On screen, a refusal whose delegate told the user itself shows no second, empty message.
TEST_F(PanelTest, OnScreenPanelsShowNoEmptyMessageForAQuietVeto)
{
    struct QuietVeto : SavePanelDelegate {
        int asked = 0;
        // Refuses the first time (1 > 1 is false) and accepts the second (2 > 1), and never fills
        // in the Error.
        bool panelValidateURL(SavePanel*, const QUrl&, Error*) override { return ++asked > 1; }
    } veto;
    auto previous = Presenter::install(std::make_unique<InteractivePresenter>());
    SavePanel panel;
    panel.setDelegate(&veto);
    panel.setDirectoryURL(QUrl::fromLocalFile(test::makeTemporaryFolder()));
    panel.setNameFieldStringValue(QStringLiteral("New"));
    bool messageShown = false;
    // Fires inside the modal loop that runModal starts, which is the first moment at which the
    // dialog can be found as the active modal widget.
    QTimer::singleShot(0, [&] {
        // accept() through QDialog, where it is public; the panel's dialog checks the choice there.
        QDialog* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        // Queued before accept() because a message box would block inside that call: its own loop
        // would then run this timer, which notes the box and closes it. With no box, the timer
        // finds the file dialog, the cast gives null and nothing happens.
        QTimer::singleShot(0, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                messageShown = true;
                box->reject();
            }
        });
        dialog->accept();
        // The second try waits for a later turn of the event loop, after the check for a message.
        // This time the delegate agrees and the dialog closes with OK.
        QTimer::singleShot(0, [dialog] { dialog->accept(); });
    });
    EXPECT_EQ(panel.runModal(), SavePanel::OKButton);
    Presenter::install(std::move(previous));
    EXPECT_FALSE(messageShown);
    EXPECT_EQ(veto.asked, 2);
}

TEST_F(PanelTest, AnAlertsTextsGetTheLinesTheirLabelsDrawThemIn)
{
    // Texts whose last word just fits the label's width, but not the narrower width its cell draws in.
    for (const QString& message : {QStringLiteral("Corvale needs a new library to continue."),
                                   QStringLiteral("Are you sure you want to remove this group?"),
                                   QStringLiteral("Short")}) {
        Alert alert;
        alert.setMessageText(message);
        alert.setInformativeText(QStringLiteral("Create a new Corvale library or choose an existing one."));
        AlertPanel* panel = alert.window();
        // Counts the labels measured, so that the test cannot pass by skipping all of them.
        int checked = 0;
        for (View* view : panel->contentView()->subviews()) {
            auto* label = dynamic_cast<TextField*>(view);
            if (!label || label->isHidden() || label->stringValue().isEmpty())
                continue;
            // The cell draws inside this rect, not the full bounds. Measuring with the label's own
            // width would miss a last word that wraps only in the narrower space.
            const QRectF textRect = label->cell()->titleRectForBounds(label->bounds());
            // Lays the text out at the drawing width with practically unlimited height, which
            // gives the height that all wrapped lines need.
            const double needed = QFontMetricsF(label->font())
                                      .boundingRect(QRectF(0, 0, textRect.width(), 1e5), Qt::TextWordWrap, label->stringValue())
                                      .height();
            // Half a unit of slack absorbs rounding between the layout's height and the measured
            // one.
            EXPECT_GE(textRect.height() + 0.5, needed) << label->stringValue().toStdString();
            ++checked;
        }
        // The message and the informative text, each in a label of its own.
        EXPECT_EQ(checked, 2) << message.toStdString();
    }
}

// On screen, a panel opens in the folder it was given or, where that is not there yet (a new account's
// documents folder), in the nearest folder above it that is; a panel given no folder opens in the home
// folder, never in whatever folder the program was started from.
TEST_F(PanelTest, OnScreenPanelsOpenInTheirFolderOrTheNearestOneThatExists)
{
    const QString existing = test::makeTemporaryFolder();
    const QString home = QDir::homePath();
    // The second case lacks two levels, Documents and Not Yet, so the search has to climb more
    // than one step to reach the existing folder.
    const struct {
        QString given;
        QString expected;
    } cases[] = {
        {existing, existing},
        {existing + QStringLiteral("/Documents/Not Yet"), existing},
        {QString(), home},
    };
    auto previous = Presenter::install(std::make_unique<InteractivePresenter>());
    const QString startedIn = QDir::currentPath();
    // Moves the working directory away from home; otherwise a panel that fell back to it could
    // pass the last case by chance.
    QDir::setCurrent(QDir::tempPath());
    for (const auto& c : cases) {
        for (const bool open : {false, true}) {
            std::unique_ptr<SavePanel> panel = open ? std::make_unique<OpenPanel>() : std::make_unique<SavePanel>();
            // With no folder given the setter is not called at all, so the panel's own default is
            // what gets tested.
            if (!c.given.isEmpty())
                panel->setDirectoryURL(QUrl::fromLocalFile(c.given));
            QString shown;
            QTimer::singleShot(0, [&] {
                auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
                if (dialog) {
                    // Has to be read while the dialog is open. If no dialog is found, the text
                    // stays empty and the comparison below fails.
                    shown = QDir(dialog->directory()).absolutePath();
                    dialog->reject();
                }
            });
            EXPECT_EQ(panel->runModal(), SavePanel::CancelButton);
            EXPECT_EQ(QDir::cleanPath(shown).toStdString(), QDir::cleanPath(c.expected).toStdString())
                << (open ? "open panel given " : "save panel given ") << c.given.toStdString();
        }
    }
    QDir::setCurrent(startedIn);
    Presenter::install(std::move(previous));
}

// On screen, an accessory view that places its controls by frame (the Save As format choice) is seen whole.
TEST_F(PanelTest, OnScreenSavePanelsShowTheirAccessoryViewAtItsSize)
{
    auto previous = Presenter::install(std::make_unique<InteractivePresenter>());
    SavePanel panel;
    auto* accessory = new View(QRectF(0, 0, 300, 40));
    auto* label = TextField::labelWithString(QStringLiteral("Format:"));
    label->setParent(accessory);
    // Placed by frame alone, with no layout that could tell the dialog how much room the accessory
    // needs.
    label->setFrame(QRectF(17, 12, 60, 17));
    panel.setAccessoryView(accessory);
    QSize shown;
    bool visible = false;
    QTimer::singleShot(0, [&] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            // Asks whether both would show whenever the dialog does, so a hidden parent in between
            // counts as not visible.
            visible = accessory->isVisibleTo(dialog) && label->isVisibleTo(dialog);
            shown = accessory->size();
            dialog->reject();
        }
    });
    EXPECT_EQ(panel.runModal(), SavePanel::CancelButton);
    EXPECT_TRUE(visible);
    // Lower bounds only: the dialog may stretch the accessory but must not squeeze it below its
    // 300 by 40 frame.
    EXPECT_GE(shown.height(), 40);
    EXPECT_GE(shown.width(), 300);
    Presenter::install(std::move(previous));
}

// On screen, a folder typed into a panel that chooses files is opened, not refused as the choice.
TEST_F(PanelTest, OnScreenPanelsOpenAFolderTypedIntoThem)
{
    const QString parent = test::makeTemporaryFolder();
    const QString inner = parent + QStringLiteral("/Inner");
    ASSERT_TRUE(QDir().mkpath(inner));
    auto previous = Presenter::install(std::make_unique<InteractivePresenter>());
    OpenPanel panel;
    panel.setCanChooseFiles(true);
    // The typed folder can therefore not be the answer itself, which leaves opening it or refusing
    // it.
    panel.setCanChooseDirectories(false);
    panel.setDirectoryURL(QUrl::fromLocalFile(parent));
    QString shown;
    bool stillOpen = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        dialog->selectFile(inner);
        // accept() through QDialog, where it is public.
        static_cast<QDialog*>(dialog)->accept();
        // Accepting a folder has to leave the dialog up, and without a message box on top of it.
        stillOpen = dialog->isVisible() && !qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // Read after accept(), when the dialog should have moved from the parent into Inner.
        shown = QDir(dialog->directory()).absolutePath();
        dialog->reject();
    });
    EXPECT_EQ(panel.runModal(), SavePanel::CancelButton);
    Presenter::install(std::move(previous));
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(QDir::cleanPath(shown).toStdString(), QDir::cleanPath(inner).toStdString());
}
