/*
 * Puts a preview pane through selections, notifications and file changes and checks which editor
 * or message it ends up with. A plug-in for files ending in rec joins the built-in ones; its
 * editor counts calls, which shows saves, reverts and highlights that leave no visible trace. The
 * fixture opens a library in a temporary folder, writes real files into it and scripts the answers
 * to alerts. Tests post notifications by hand and read the result in the next line, so they rely
 * on the pane reacting before the post returns. The library manager, user defaults and search term
 * are shared by the whole process, so teardown has to reset them.
 */
#include "content/CVBuiltInPlugIns.h"
#include "content/CVPlugInEditor.h"
#include "content/NotePlugIn/CVNotePlugIn.h"
#include "content/PDFPlugIn/CVPDFEditor.h"
#include "content/PDFPlugIn/CVPDFPlugIn.h"
#include "content/TextPlugIn/CVTextPlugIn.h"
#include "content/core/CVPlugInManager.h"
#include "content/core/CVSearchTermSource.h"
#include "items/CVBlankView.h"
#include "items/CVPreviewView.h"
#include "model/CVItem.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryConstants.h"
#include "model/CVLibraryGroup.h"
#include "model/CVLibraryManager.h"
#include "model/CVNote.h"
#include "platform/core/MainThread.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/data/FileAttributes.h"
#include "platform/data/FileManager.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/ui/app/Application.h"
#include "platform/ui/panel/Alert.h"
#include "platform/ui/panel/Presenter.h"
#include "platform/ui/panel/ScriptedPresenter.h"
#include "platform/pdf/PDFView.h"
#include "platform/ui/view/View.h"
#include "platform/ui/window/Window.h"
#include "search/CVSearchRequest.h"

#include "tests/model/ScriptedAlerts.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFont>
#include <QPainter>
#include <QPdfWriter>

using namespace platform;

namespace {

// Both the plug-in and its file format report this identifier, so the two have to stay in step.
const QString RecordingPlugInIdentifier = QStringLiteral("com.halvern.TestRecordingPlugIn");

// An editor that counts what the preview asks of it; "edits" are a change count above 0.
class RecordingEditor : public CVPlugInEditor {
public:
    using CVPlugInEditor::CVPlugInEditor;
    // The counters record calls and not successes: each goes up before the base class has done its
    // part.
    int reverts = 0;
    int saves = 0;
    int begins = 0;
    int ends = 0;
    // Holds the terms in the order they came, so a test can check how often the pane highlighted
    // as well as what.
    QStringList highlighted;
    int unhighlights = 0;

    // The change count goes to 0 before the base class is called, so the editor is without edits
    // afterwards whatever the base class returns.
    bool revertToSaved() override
    {
        ++reverts;
        setChangeCount(0);
        return CVPlugInEditor::revertToSaved();
    }
    // A save without edits succeeds without being counted. With a change count of 1, two calls in
    // a row give saves == 1, because the first sets the count back to 0.
    bool saveItem() override
    {
        if (!isItemEdited())
            return true;
        ++saves;
        setChangeCount(0);
        return CVPlugInEditor::saveItem();
    }
    void beginDisplay() override
    {
        ++begins;
        CVPlugInEditor::beginDisplay();
    }
    void endDisplay() override
    {
        ++ends;
        CVPlugInEditor::endDisplay();
    }
    // The base class is not called here or in unhighlightSearchString: the request is noted and
    // the view is left alone.
    void highlightOccurrencesOfSearchString(const QString& string) override { highlighted.append(string); }
    void unhighlightSearchString() override { ++unhighlights; }

protected:
    // An empty view will do, since the tests compare it with the pane's content view and never
    // look inside.
    QWidget* loadView() override { return new View(QRectF(0, 0, 100, 100)); }
};

// Shows files with the extension "rec" in a RecordingEditor.
class RecordingPlugIn : public CVPlugIn {
public:
    QString identifier() const override { return RecordingPlugInIdentifier; }
    Capabilities capabilities() const override { return EditorCapability; }
    // The extension decides which editor the pane picks: first.rec comes here, while Letter.txt
    // goes to the built-in text plug-in.
    CVPlugInFormatList supportedFileFormats() override
    {
        return {std::make_shared<CVPlugInFormat>(QStringList{QStringLiteral("rec")}, QStringLiteral("Recording"),
                                                 RecordingPlugInIdentifier, 2)};
    }
    // Each call makes a new editor with its counters at 0, and nothing here keeps or deletes it. A
    // test therefore has to fetch the editor again once the pane has changed to another one.
    CVPlugInEditor* editorForItem(CVItem* item) override { return new RecordingEditor(item, this); }
};

// The built-in plug-ins stay in the list, because some tests need the text, note and PDF editors
// beside this one. What is added is a factory, so the plug-in itself is made when the lambda is
// run.
CVPlugInLoadList loadListWithRecordingPlugIn()
{
    CVPlugInLoadList list = CVBuiltInPlugIns::loadList();
    list.optionalPlugIns.push_back([] { return std::make_unique<RecordingPlugIn>(); });
    return list;
}

// Saves a picture of the pane as name.png into $CORVALE_EDITOR_SHOTS when that is set (to look at it by eye).
void savePreviewShot(QWidget* view, const QString& name)
{
    const QString folder = qEnvironmentVariable("CORVALE_EDITOR_SHOTS");
    if (folder.isEmpty())
        return;
    // Events run for a fixed 800 ms, so that layout, painting and late loading can finish before
    // the picture is taken. This costs time only when the variable is set.
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 800)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // The result of save is not looked at: a folder that does not exist gives no picture, and the
    // test still passes.
    view->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// Draws on a single page and never starts a second one, which is why the PDF test can expect a
// page count of 1.
void writeReportPDF(const QString& path)
{
    QPdfWriter writer(path);
    // At 72 dots per inch one painter unit is one point, so the positions and pixel sizes below
    // can be read as points on the page.
    writer.setResolution(72);
    // Declared after the writer and so destroyed before it. That ends the painting, and the file
    // is complete when the function returns.
    QPainter painter(&writer);
    QFont heading(QStringLiteral("Sans"));
    heading.setPixelSize(28);
    painter.setFont(heading);
    painter.drawText(QPointF(60, 90), QStringLiteral("Quarterly Report"));
    QFont body(QStringLiteral("Sans"));
    body.setPixelSize(14);
    painter.setFont(body);
    painter.drawText(QPointF(60, 130), QStringLiteral("Sales rose in every region this quarter."));
    painter.fillRect(QRectF(60, 160, 300, 12), QColor(70, 120, 200));
    painter.fillRect(QRectF(60, 180, 220, 12), QColor(200, 120, 70));
}

// Answers with whatever allow holds at that moment and logs the note either way, so asked also
// contains the notes whose deletion was refused.
class NoteKeeper : public CVPreviewViewDelegate {
public:
    bool previewViewShouldDeleteNote(CVPreviewView*, CVItem* note) override
    {
        asked.append(note);
        return allow;
    }
    bool allow = true;
    QList<CVItem*> asked;
};

// gtest makes a new fixture object for each test, so the members start fresh. What the tests
// change in shared objects outlives the fixture and has to be undone in TearDown.
class PreviewViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = test::makeTemporaryFolder(QStringLiteral("preview"));
        manager.setAlertPresenter(&alerts);
        // If the library does not load, SetUp ends here and gtest skips the test body, so no test
        // runs without a library. TearDown still runs.
        ASSERT_TRUE(manager.loadLibraryAtPath(root + QStringLiteral("/Preview/Preview.cvlibrary")));
        auto scripted = std::make_unique<ScriptedPresenter>();
        // Taken before the move, because install becomes the owner. The pointer is good until
        // TearDown puts the previous presenter back.
        presenter = scripted.get();
        previous = Presenter::install(std::move(scripted));
        preview = std::make_unique<CVPreviewView>(QRectF(0, 0, 400, 300));
        preview->setPlugInManager(&plugIns);
        preview->awakeFromNib();
    }
    // Undoes SetUp from the inside out. The pane goes first, while its items, the library and the
    // scripted presenter still exist, and the folder is removed only after the library has been
    // closed.
    void TearDown() override
    {
        preview.reset();
        Presenter::install(std::move(previous));
        // The highlight setting and the search term would otherwise carry over, and a later test
        // would see its editor highlight a term it never set.
        UserDefaults::standardUserDefaults().removeObjectForKey(CVHighlightSearchTextInPreviewKey);
        CVSearchTermSourceStandIn::standIn().setSearchTerm(CVLibrarySearchIdentifier, QString());
        manager.saveAndCloseLibrary();
        manager.setAlertPresenter(nullptr);
        QDir(manager.librariesPath()).removeRecursively();
        UserDefaults::standardUserDefaults().removeObjectForKey(CVLibraryManager::CVLastLibraryLocationKey);
    }

    // Makes a real file and an item for it. The file is written before the item exists, and the
    // item's path is brought up to date last, after it has joined the library group, since the
    // tests read absoluteFilename at once.
    CVItem* itemWithFile(int itemType, const QString& name, const QByteArray& contents = "text")
    {
        const QString folder = manager.libraryFolderPathForType(itemType);
        QDir().mkpath(folder);
        test::writeFile(QDir(folder).filePath(name), contents);
        CVItem* item = CVItem::itemWithItemType(itemType, name, manager.managedObjectContext());
        manager.library()->libraryGroup()->addItems({item});
        item->updateAbsoluteFilename();
        return item;
    }

    // Another program writes the file: new contents and a modification date of its own.
    static void writeFromOutside(CVItem* item, int secondsFromNow)
    {
        test::writeFile(item->absoluteFilename(), "written elsewhere");
        FileAttributes attributes;
        // The date is set explicitly because writes in quick succession could end up with the same
        // time stamp. Callers pass -600, -300 and -100, so each write differs from the one before.
        // The first is older than the file it replaces, so an earlier date has to count as a
        // change too.
        attributes.modificationDate = QDateTime::currentDateTimeUtc().addSecs(secondsFromNow);
        // ASSERT_TRUE needs a function that returns void, and on failure it leaves only this
        // helper; the calling test goes on.
        ASSERT_TRUE(FileManager::defaultManager().setAttributes(attributes, item->absoluteFilename()));
    }

    // The program comes to the front again, as after the user worked in another program.
    static void becomeActive()
    {
        NotificationCenter::defaultCenter().postNotificationName(Application::DidBecomeActiveNotification);
    }

    // Gives an empty string while an editor is shown, so comparing it with an expected text fails
    // for a wrong message and for a pane that shows no message at all.
    QString message() const
    {
        return preview->contentView() == preview->blankView() ? preview->blankView()->messageString() : QString();
    }
    // Null when there is no editor and also when the editor belongs to another plug-in, so
    // ASSERT_TRUE on it checks the kind as well.
    RecordingEditor* recordingEditor() const { return dynamic_cast<RecordingEditor*>(preview->currentEditor()); }

    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    ScriptedAlertPresenter alerts;
    ScriptedPresenter* presenter = nullptr;
    std::unique_ptr<Presenter> previous;
    // Declared before the pane, so it is built first and outlives it; the pane is given only its
    // address.
    CVPlugInManager plugIns{loadListWithRecordingPlugIn()};
    QString root;
    std::unique_ptr<CVPreviewView> preview;
};

} // namespace

// Covers the ways a selection can have nothing to edit, and checks that each one also removes the
// editor and the file attributes of the item shown before.
TEST_F(PreviewViewTest, PlaceholdersAndValuesWithoutAnEditorShowTheirMessage)
{
    CVItem* first = itemWithFile(CVDocumentItemType, QStringLiteral("first.rec"));
    CVItem* second = itemWithFile(CVDocumentItemType, QStringLiteral("second.rec"));
    // No file is written for this item. The expected text is still "File Being Copied", so being a
    // placeholder has to count before the file being absent.
    CVItem* copying = CVItem::placeholderItemWithItemType(CVDocumentItemType, QStringLiteral("copying.rec"),
                                                          QStringLiteral("copying"), manager.managedObjectContext());
    CVItem* missing = itemWithFile(CVDocumentItemType, QStringLiteral("missing.rec"));
    // The item stays in the library and only its file goes, which is what sets this case apart
    // from an unknown identifier.
    QFile::remove(missing->absoluteFilename());
    // A pane that was never given a selection says something else than one given an empty
    // selection, which says "No Item Selected".
    EXPECT_EQ(message(), QStringLiteral("No Preview")) << "as made";

    struct Case {
        const char* name;
        std::function<void()> select;
        QString message;
    };
    // The lambdas refer to the items and the pane of this test, so they are valid only inside it.
    const Case cases[] = {
        {"several items", [&] { preview->setSelectedItems({first, second}); }, QStringLiteral("Multiple Items Selected")},
        {"no items", [&] { preview->setSelectedItems({}); }, QStringLiteral("No Item Selected")},
        {"the multiple placeholder", [&] { preview->setValue(CVPreviewMultipleValuesPlaceholder); },
         QStringLiteral("Multiple Items Selected")},
        {"the no-selection placeholder", [&] { preview->setValue(CVPreviewNoSelectionPlaceholder); },
         QStringLiteral("No Item Selected")},
        {"none", [&] { preview->setValue(QVariant()); }, QStringLiteral("No Item Selected")},
        {"an identifier of no item", [&] { preview->setValue(QStringLiteral("no such item")); }, QStringLiteral("No Preview")},
        {"a file being copied", [&] { preview->setSelectedItems({copying}); }, QStringLiteral("File Being Copied")},
        {"a missing file", [&] { preview->setSelectedItems({missing}); }, QStringLiteral("File Not Found")},
    };
    for (const Case& c : cases) {
        // Every case starts from a shown editor. Without this, "none" would pass with nothing
        // happening, because the placeholder case before it leaves the same text.
        preview->setSelectedItems({first});
        ASSERT_TRUE(recordingEditor()) << c.name;
        c.select();
        EXPECT_EQ(message(), c.message) << c.name;
        EXPECT_FALSE(preview->currentEditor()) << c.name;
        EXPECT_TRUE(preview->fileAttributes().isEmpty()) << c.name;
    }
    // The same value again changes nothing: the editor stays.
    preview->setSelectedItems({first});
    // The value is the identifier of the item already selected, so both ways of choosing an item
    // have to be recognised as the same one. A rebuilt editor would have lost its edits.
    CVPlugInEditor* shown = preview->currentEditor();
    preview->setValue(first->identifier());
    EXPECT_EQ(preview->currentEditor(), shown);
    // Bound by key, as the items pane controller binds it.
    preview->setValueForKey(CVPreviewMultipleValuesPlaceholder, CVPreviewView::ValueBinding);
    EXPECT_EQ(message(), QStringLiteral("Multiple Items Selected"));
}

// Follows one item from selection to a resized pane, and then to another plug-in's editor and
// back.
TEST_F(PreviewViewTest, TheItemShowsInItsPlugInsEditorFillingThePane)
{
    CVItem* text = itemWithFile(CVDocumentItemType, QStringLiteral("Letter.txt"), "Dear reader");
    CVItem* other = itemWithFile(CVDocumentItemType, QStringLiteral("other.rec"));
    preview->setSelectedItems({text});
    CVPlugInEditor* editor = preview->currentEditor();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->plugIn()->identifier(), CVTextPlugIn::classIdentifier());
    EXPECT_EQ(preview->item(), text);
    ASSERT_TRUE(preview->contentView());
    EXPECT_EQ(preview->contentView(), editor->view());
    EXPECT_EQ(preview->contentView()->parentWidget(), preview.get());
    // Compared with the pane's own rect and not with fixed numbers: 400 by 300 here, 500 by 350
    // after the resize below.
    EXPECT_EQ(preview->contentView()->geometry(), preview->rect());
    EXPECT_TRUE(preview->blankView()->isHidden());
    EXPECT_FALSE(preview->fileAttributes().isEmpty());
    // It follows the pane's size.
    preview->setFrameSize(QSizeF(500, 350));
    EXPECT_EQ(preview->contentView()->geometry(), preview->rect());

    // Another item ends the old editor first.
    preview->setSelectedItems({other});
    RecordingEditor* recording = recordingEditor();
    ASSERT_TRUE(recording);
    // Showing an item starts its editor exactly once; a second beginDisplay on the same selection
    // would make this 2.
    EXPECT_EQ(recording->begins, 1);
    // The recording pointer is not used after this, as the pane has replaced that editor and the
    // test does not own it.
    preview->setSelectedItems({text});
    EXPECT_EQ(preview->currentEditor()->plugIn()->identifier(), CVTextPlugIn::classIdentifier());
}

// Two ways for a file to turn up while its item stays selected. The selection is not set again, so
// the notification has to be enough to bring the editor.
TEST_F(PreviewViewTest, AFileThatComesBackOrFinishesCopyingGetsItsEditorAtTheNextRefresh)
{
    CVItem* copying = CVItem::placeholderItemWithItemType(CVDocumentItemType, QStringLiteral("arriving.rec"),
                                                          QStringLiteral("arriving"), manager.managedObjectContext());
    preview->setSelectedItems({copying});
    EXPECT_EQ(message(), QStringLiteral("File Being Copied"));
    // The file is in place before the placeholder flag is cleared, so the item is never a finished
    // one without a file.
    test::writeFile(QDir(manager.libraryFolderPathForType(CVDocumentItemType)).filePath(QStringLiteral("arriving.rec")), "done");
    copying->setIsPlaceholder(false);
    copying->updateAbsoluteFilename();
    // A window becoming key refreshes the pane too, just as the program becoming active does in
    // the steps below.
    NotificationCenter::defaultCenter().postNotificationName(Window::DidBecomeKeyNotification);
    ASSERT_TRUE(recordingEditor());
    EXPECT_EQ(preview->contentView(), preview->currentEditor()->view());

    // Moved away while shown: the message, with the editor kept for the file's return.
    const QString path = copying->absoluteFilename();
    // Only the file on disk is renamed. The item is not told, so its stored path now leads
    // nowhere.
    ASSERT_TRUE(QFile::rename(path, path + QStringLiteral(".away")));
    becomeActive();
    EXPECT_EQ(message(), QStringLiteral("File Not Found"));
    // This differs from selecting an item whose file is already missing, where there is no editor
    // at all. Here the blank view covers an editor that still exists.
    EXPECT_TRUE(recordingEditor());
    ASSERT_TRUE(QFile::rename(path + QStringLiteral(".away"), path));
    becomeActive();
    EXPECT_EQ(preview->contentView(), preview->currentEditor()->view());
}

// The pane has to tell a foreign write from the program's own changes to the same file. The revert
// count must stay at 0 through the first half and then rise by one for each outside write.
TEST_F(PreviewViewTest, AnOutsideChangeRevertsAnEditorWithoutEditsAndNothingElseDoes)
{
    CVItem* item = itemWithFile(CVDocumentItemType, QStringLiteral("shown.rec"));
    preview->setSelectedItems({item});
    RecordingEditor* editor = recordingEditor();
    ASSERT_TRUE(editor);

    becomeActive();
    EXPECT_EQ(editor->reverts, 0) << "nothing changed";
    // The editor's own save, and a date the program sets, are no outside change.
    editor->setChangeCount(1);
    // Saved through the pane, not the editor, so that the pane can take note of the file it has
    // just written. The change count of 1 is needed, since an editor without edits would not count
    // a save.
    ASSERT_TRUE(preview->saveItem());
    EXPECT_EQ(editor->saves, 1);
    becomeActive();
    // Two hours back is certain to differ from the date the pane last saw, so a pane that only
    // compared dates would revert here.
    item->setDateModified(QDateTime::currentDateTimeUtc().addSecs(-7200));
    becomeActive();
    EXPECT_EQ(editor->reverts, 0);

    writeFromOutside(item, -600);
    becomeActive();
    EXPECT_EQ(editor->reverts, 1);
    EXPECT_TRUE(presenter->presentations().isEmpty()) << "nothing to lose, nothing asked";
    becomeActive();
    // After a revert the new date is the known one, so a refresh with the same file must not
    // revert again.
    EXPECT_EQ(editor->reverts, 1) << "the change is taken once";
    // The item's attributes changing after the outside write refresh as well.
    writeFromOutside(item, -300);
    // No activation is posted this time: setting the attributes on the item has to start the check
    // by itself.
    item->setFileAttributes(FileManager::defaultManager().attributesOfItem(item->absoluteFilename())->toMap());
    EXPECT_EQ(editor->reverts, 2);
}

// Three outside writes meet an editor with unsaved edits, and the alert gets a different reply
// each time: keep, no answer, revert. Each write may ask once, so the number of alerts goes 1, 2,
// 3.
TEST_F(PreviewViewTest, AnOutsideChangeToAnEditedItemAsksBeforeItReverts)
{
    CVItem* item = itemWithFile(CVDocumentItemType, QStringLiteral("edited.rec"));
    preview->setSelectedItems({item});
    RecordingEditor* editor = recordingEditor();
    ASSERT_TRUE(editor);
    editor->setChangeCount(2);

    // Kept: the edits stay, and neither a refresh nor showing the tab again takes them away.
    presenter->answerAlert(Alert::FirstButtonReturn);
    // The answer was queued beforehand, because the alert comes up and is answered inside the
    // refresh that follows.
    writeFromOutside(item, -600);
    becomeActive();
    ASSERT_EQ(presenter->presentations().size(), 1);
    // The order of the titles gives the return codes their meaning: the first button keeps the
    // edits and the second one reverts.
    EXPECT_EQ(presenter->presentations().at(0).buttonTitles, (QStringList{QStringLiteral("Keep Changes"), QStringLiteral("Revert")}));
    EXPECT_TRUE(presenter->presentations().at(0).messageText.contains(item->name()));
    EXPECT_EQ(editor->reverts, 0);
    EXPECT_TRUE(preview->isItemEdited());
    // The file still has the date that was asked about, so neither this refresh nor hiding and
    // showing the pane may ask again.
    becomeActive();
    preview->endDisplay();
    preview->beginDisplay();
    EXPECT_EQ(editor->reverts, 0);
    EXPECT_EQ(presenter->presentations().size(), 1);

    // No answer (the alert went away) keeps them too.
    writeFromOutside(item, -300);
    // The date is now 300 seconds back instead of 600, which makes it a new change and a new
    // question although the last one was answered with "Keep Changes".
    becomeActive();
    EXPECT_EQ(presenter->presentations().size(), 2);
    EXPECT_EQ(editor->reverts, 0);
    EXPECT_TRUE(preview->isItemEdited());

    // Changed while the group tab was hidden: asked when it shows again; "Revert" takes the file.
    presenter->answerAlert(Alert::SecondButtonReturn);
    preview->endDisplay();
    // No notification is posted between hiding and showing, so beginDisplay itself has to find the
    // change.
    writeFromOutside(item, -100);
    preview->beginDisplay();
    EXPECT_EQ(presenter->presentations().size(), 3);
    EXPECT_EQ(editor->reverts, 1);
    // The editor sets its change count to 0 when it reverts, and with that the pane no longer
    // reports edits.
    EXPECT_FALSE(preview->isItemEdited());
}

// Both notes are made with an empty text and never edited. The delegate refuses the first deletion
// and allows the second, and it has to be asked both times.
TEST_F(PreviewViewTest, LeavingAnUntouchedNewNoteDeletesItUnlessTheDelegateKeepsIt)
{
    NoteKeeper keeper;
    preview->setDelegate(&keeper);
    CVItem* kept = CVNote::noteWithString(QString(), manager.library()->libraryGroup());
    CVItem* dropped = CVNote::noteWithString(QString(), manager.library()->libraryGroup());
    ASSERT_TRUE(kept && dropped);
    // Read while the note still exists, since the path is needed after the note has been deleted.
    const QString droppedPath = dropped->absoluteFilename();
    ASSERT_TRUE(QFileInfo::exists(droppedPath));

    keeper.allow = false;
    preview->setSelectedItems({kept});
    preview->setSelectedItems({});
    EXPECT_EQ(keeper.asked, QList<CVItem*>{kept});
    EXPECT_FALSE(kept->isDeleted());

    keeper.allow = true;
    preview->setSelectedItems({dropped});
    // Going straight to another item counts as leaving, just as clearing the selection does. The
    // question is about the dropped note, not the one being shown.
    preview->setSelectedItems({kept});
    EXPECT_EQ(keeper.asked.size(), 2);
    EXPECT_TRUE(dropped->isDeleted());
    EXPECT_FALSE(QFileInfo::exists(droppedPath));
    // The deleted note is no longer followed: its notices reach nothing.
    NotificationCenter::defaultCenter().postNotificationName(CVItem::CVItemFolderWillChangeNotification, dropped);
    // The delegate is a local of this test, while the pane lives until TearDown with the kept note
    // still selected, so the pane must let go of it here.
    preview->setDelegate(nullptr);
}

// The same kind of rename is done twice. Whether the editor survives depends on whether the new
// extension still belongs to its plug-in.
TEST_F(PreviewViewTest, ARenameToAnotherKindSavesAndReplacesTheEditor)
{
    CVItem* item = itemWithFile(CVDocumentItemType, QStringLiteral("draft.rec"));
    preview->setSelectedItems({item});
    RecordingEditor* editor = recordingEditor();
    ASSERT_TRUE(editor);
    // A rename within the kind keeps the editor.
    const QString folder = QFileInfo(item->absoluteFilename()).path();
    // The file is renamed before the item is, so it already has its new name when the pane hears
    // of the change.
    ASSERT_TRUE(QFile::rename(item->absoluteFilename(), folder + QStringLiteral("/final.rec")));
    item->setFilename(QStringLiteral("final.rec"));
    EXPECT_EQ(preview->currentEditor(), editor);

    // To text: the edits are written first, then the text editor shows the file.
    editor->setChangeCount(1);
    // Counted through the item's notification and not through editor->saves, because the pane has
    // replaced that editor by the time setFilename returns and the pointer may no longer be valid.
    int saves = 0;
    NotificationCenter::defaultCenter().addObserver(this, CVItemContentsDidChangeNotification, item,
                                                    [&](const Notification&) { ++saves; });
    ASSERT_TRUE(QFile::rename(item->absoluteFilename(), folder + QStringLiteral("/final.txt")));
    item->setFilename(QStringLiteral("final.txt"));
    // The observer writes to a local counter, so it has to be gone before the test ends.
    NotificationCenter::defaultCenter().removeObserver(this);
    EXPECT_EQ(saves, 1);
    ASSERT_TRUE(preview->currentEditor());
    EXPECT_EQ(preview->currentEditor()->plugIn()->identifier(), CVTextPlugIn::classIdentifier());
    EXPECT_EQ(preview->contentView(), preview->currentEditor()->view());
}

// The notifications for the library search and the shelf search have the same names; only the
// request posted with them tells the two apart.
TEST_F(PreviewViewTest, OnlyTheLibrarySearchHighlightsInTheShownEditor)
{
    UserDefaults::standardUserDefaults().setBool(true, CVHighlightSearchTextInPreviewKey);
    CVSearchRequest* library = CVSearchRequest::requestWithIdentifier(CVSearchRequest::CVLibrarySearchIdentifier);
    CVSearchRequest* shelf = CVSearchRequest::requestWithIdentifier(CVSearchRequest::CVShelfSearchIdentifier);
    // The term is set before the item is selected, so showing the item has to highlight without
    // any notification.
    CVSearchTermSourceStandIn::standIn().setSearchTerm(CVLibrarySearchIdentifier, QStringLiteral("needle"));
    CVItem* item = itemWithFile(CVDocumentItemType, QStringLiteral("found.rec"));
    preview->setSelectedItems({item});
    RecordingEditor* editor = recordingEditor();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->highlighted, QStringList{QStringLiteral("needle")}) << "shown with the term highlighted";

    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.postNotificationName(CVSearchRequest::CVSearchRequestTermDidChangeNotification, shelf);
    center.postNotificationName(CVSearchRequest::CVSearchRequestDidCancelNotification, shelf);
    // Still 1, from the first showing: the shelf request caused neither another highlight nor the
    // removal of this one.
    EXPECT_EQ(editor->highlighted.size(), 1);
    EXPECT_EQ(editor->unhighlights, 0);
    // The notification carries the request but not the term, so the new term has to be in the
    // source before it is posted.
    CVSearchTermSourceStandIn::standIn().setSearchTerm(CVLibrarySearchIdentifier, QStringLiteral("pin"));
    center.postNotificationName(CVSearchRequest::CVSearchRequestTermDidChangeNotification, library);
    EXPECT_EQ(editor->highlighted.last(), QStringLiteral("pin"));
    center.postNotificationName(CVSearchRequest::CVSearchRequestDidCancelNotification, library);
    EXPECT_EQ(editor->unhighlights, 1);
}

// Posts the two notices after which the file may no longer be within reach, and expects the edits
// to be written while it still is.
TEST_F(PreviewViewTest, TheLibraryClosingSavesTheShownItem)
{
    CVItem* item = itemWithFile(CVDocumentItemType, QStringLiteral("closing.rec"));
    preview->setSelectedItems({item});
    RecordingEditor* editor = recordingEditor();
    ASSERT_TRUE(editor);
    editor->setChangeCount(1);
    NotificationCenter::defaultCenter().postNotificationName(CVSearchRequest::CVActiveLibraryWillChangeNotification);
    EXPECT_EQ(editor->saves, 1);
    // The save must go further than the editor: the item's own changes may not be left pending in
    // the context either.
    EXPECT_FALSE(manager.managedObjectContext()->hasChanges());
    // Before the item's file moves to another folder, too.
    editor->setChangeCount(1);
    // The first save set the change count back to 0, so without the new edit there would be
    // nothing to count. This notice names the item, while the one for the library names none.
    NotificationCenter::defaultCenter().postNotificationName(CVItem::CVItemFolderWillChangeNotification, item);
    EXPECT_EQ(editor->saves, 2);
}

// Uses the built-in editors with real content inside a shown window, because isVisible is true
// only when the parent widgets are shown as well.
TEST_F(PreviewViewTest, ANoteAndAPDFShowInTheirOwnEditors)
{
    QWidget host;
    host.resize(640, 480);
    preview->setParent(&host);
    preview->setFrame(QRectF(0, 0, 640, 480));
    host.show();

    CVItem* note = CVNote::noteWithString(QStringLiteral("Shopping list\nMilk, bread and coffee for the week."),
                                          manager.library()->libraryGroup());
    ASSERT_TRUE(note);
    preview->setSelectedItems({note});
    ASSERT_TRUE(preview->currentEditor());
    EXPECT_EQ(preview->currentEditor()->plugIn()->identifier(), CVNotePlugIn::classIdentifier());
    EXPECT_EQ(preview->contentView(), preview->currentEditor()->view());
    EXPECT_TRUE(preview->contentView()->isVisible());
    savePreviewShot(&host, QStringLiteral("preview-note"));

    const QString folder = manager.libraryFolderPathForType(CVDocumentItemType);
    QDir().mkpath(folder);
    // The item is put together by hand here, since itemWithFile would write its own contents over
    // the PDF.
    writeReportPDF(QDir(folder).filePath(QStringLiteral("Report.pdf")));
    CVItem* pdf = CVItem::itemWithItemType(CVDocumentItemType, QStringLiteral("Report.pdf"), manager.managedObjectContext());
    manager.library()->libraryGroup()->addItems({pdf});
    pdf->updateAbsoluteFilename();
    preview->setSelectedItems({pdf});
    auto* editor = dynamic_cast<CVPDFEditor*>(preview->currentEditor());
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->plugIn()->identifier(), CVPDFPlugIn::classIdentifier());
    // The document can arrive later than the editor, so the test waits for it and goes on as soon
    // as it is there. The view is tested first because it may not exist yet either.
    ASSERT_TRUE(MainThread::waitUntil([&] { return editor->pdfView() && editor->pdfView()->pdfDocument(); }, 20000));
    EXPECT_EQ(editor->pdfView()->pdfDocument()->pageCount(), 1);
    EXPECT_TRUE(editor->view()->isVisible());
    savePreviewShot(&host, QStringLiteral("preview-pdf"));

    preview->setSelectedItems({note, pdf});
    EXPECT_EQ(message(), QStringLiteral("Multiple Items Selected"));
    EXPECT_TRUE(preview->blankView()->isVisible());
    savePreviewShot(&host, QStringLiteral("preview-multiple"));
    // The host is a local and a QWidget deletes its children, but the pane belongs to the fixture.
    // It has to leave the host before the host is destroyed.
    preview->setParent(nullptr);
}

// Needs no library and no pane: the rectangle is worked out from the text and the bounds alone.
TEST(BlankViewTest, TheMessageIsCentredAndKeepsTenPointsClearOfEveryEdge)
{
    const QRectF bounds(0, 0, 300, 200);
    const QRectF shortRect = CVBlankView::messageRectInBounds(QStringLiteral("No Preview"), bounds);
    EXPECT_GT(shortRect.width(), 0);
    // The tolerance of 1 leaves room for moving the rectangle to whole points, which can shift its
    // centre by a fraction.
    EXPECT_NEAR(shortRect.center().x(), bounds.center().x(), 1.0);
    EXPECT_NEAR(shortRect.center().y(), bounds.center().y(), 1.0);
    EXPECT_EQ(shortRect.x(), std::floor(shortRect.x())) << "on whole points";

    const QString longMessage = QString(QStringLiteral("File Being Copied ")).repeated(20);
    // With 10 points kept on each side, the first case leaves 100 by 180 for the text and the
    // second only 40 by 5. The second starts at (5, 7), so its left edge must be at least 14;
    // placing the text without that origin would give about 10 and fail.
    for (const QRectF& narrow : {QRectF(0, 0, 120, 200), QRectF(5, 7, 60, 25)}) {
        const QRectF rect = CVBlankView::messageRectInBounds(longMessage, narrow);
        EXPECT_LE(rect.width(), narrow.width() - 20);
        EXPECT_GE(rect.left(), narrow.left() + 10 - 1);
        EXPECT_LE(rect.right(), narrow.right() - 10 + 1);
        EXPECT_LE(rect.height(), narrow.height() - 20);
    }
    EXPECT_TRUE(CVBlankView::messageRectInBounds(QString(), bounds).isEmpty());
}

// Pages through a file of 300 lines in a pane 300 points high, so there is text left to scroll
// after the first page.
TEST_F(PreviewViewTest, TheSpaceKeyPagesThroughALongTextAndThenStops)
{
    QWidget host;
    host.resize(400, 300);
    preview->setParent(&host);
    preview->setFrame(QRectF(0, 0, 400, 300));
    host.show();
    QByteArray lines;
    for (int line = 1; line <= 300; ++line)
        lines += "Line " + QByteArray::number(line) + "\n";
    preview->setSelectedItems({itemWithFile(CVDocumentItemType, QStringLiteral("Long.txt"), lines)});
    ASSERT_TRUE(preview->currentEditor());
    // Lets pending layout run first, because how far the text can scroll is known only once it has
    // been laid out.
    QCoreApplication::processEvents();
    EXPECT_TRUE(preview->canScrollPreviewDown());
    EXPECT_FALSE(preview->canScrollPreviewUp());
    preview->scrollPreviewDown();
    EXPECT_TRUE(preview->canScrollPreviewUp());
    // The limit of 100 pages keeps the loop from running forever if a page does not move the text;
    // the check after the loop then fails.
    for (int page = 0; page < 100 && preview->canScrollPreviewDown(); ++page)
        preview->scrollPreviewDown();
    EXPECT_FALSE(preview->canScrollPreviewDown()) << "stops at the end";

    // A message has nothing to scroll.
    preview->setSelectedItems({});
    EXPECT_FALSE(preview->canScrollPreviewDown());
    EXPECT_FALSE(preview->canScrollPreviewUp());
    preview->setParent(nullptr);
}
