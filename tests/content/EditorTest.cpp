/*
 * Checks the base class of plug-in editors through a subclass that counts reverts, collects
 * highlighted strings and can be told to refuse a commit or a Save As. The fixture puts a note
 * package on disk and makes an item for it, so the editor has a real file whose date the tests can
 * move. Undo counting and toolbar validation need neither item nor plug-in and run on an editor
 * made from null pointers. The save accessory view is tested on its own against save panels that
 * are not run.
 */
#include "content/CVPlugInEditor.h"
#include "content/CVSaveAccessoryView.h"
#include "content/NotePlugIn/CVNotePlugIn.h"
#include "content/core/CVSearchTermSource.h"
#include "model/CVItem.h"
#include "model/CVLibraryConstants.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UndoManager.h"
#include "platform/core/UserDefaults.h"
#include "platform/data/FileAttributes.h"
#include "platform/data/FileManager.h"
#include "platform/ui/menu/MenuItem.h"
#include "platform/ui/panel/ScriptedPresenter.h"
#include "tests/content/ContentTestSupport.h"
#include "tests/model/LibraryStoreFixture.h"
#include "platform/ui/control/Button.h"
#include "platform/ui/panel/Alert.h"
#include "util/ui/CVMultiActionSegmentedControl.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QThread>

namespace {

// An editor that records what the base asks of its subclasses and writes Save As copies as text.
class RecordingEditor : public CVPlugInEditor {
public:
    using CVPlugInEditor::CVPlugInEditor;
    int reverts = 0;
    QStringList highlighted;
    bool refuseCommit = false;
    bool failSaveAs = false;

    bool revertToSaved() override
    {
        // The base still does the real revert: the display test relies on it to take over the
        // file's new attributes, or the next display would revert again.
        ++reverts;
        return CVPlugInEditor::revertToSaved();
    }
    bool commitEditing() override { return !refuseCommit; }
    void highlightOccurrencesOfSearchString(const QString& string) override { highlighted.append(string); }
    bool saveItemAsFormat(const CVPlugInFormat& format, const QString& path) override
    {
        // Fails before the file is opened, so nothing is written. Otherwise the copy holds just
        // the format's document type, by which a test can read back which format was passed in; an
        // empty type counts as a failure because zero bytes are written.
        if (failSaveAs)
            return false;
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(format.documentType().toUtf8()) > 0;
    }
};

// Target for toolbar actions. The method is invokable so that it can be found by name at run time;
// Q_OBJECT in a .cpp file needs the .moc include at the end.
class Responder : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE void shown(QObject*) {}
};

// One user action: a group with an undo that registers its redo, and so on.
void registerToggle(platform::UndoManager& manager)
{
    // The handler registers itself again while it runs, so the manager files it as a redo during
    // an undo and as an undo during a redo. One group can thus go back and forth as often as a
    // test likes.
    manager.registerUndo(&manager, [&manager] { registerToggle(manager); });
}

void openGroup(platform::UndoManager& manager)
{
    // Opened and closed by hand because the tests turn off grouping by event; the group is
    // complete on return and the change count can be checked at once.
    manager.beginUndoGrouping();
    registerToggle(manager);
    manager.endUndoGrouping();
}

class EditorTest : public LibraryStoreFixture {
protected:
    void SetUp() override
    {
        // The base fixture goes first: the library and the context used below come from it.
        LibraryStoreFixture::SetUp();
        library = newLibrary();
        const QString path = CVLibraryManager::sharedManager().libraryFolderPathForType(CVNoteItemType) +
                             QStringLiteral("/Shown.cvnote");
        // A note is a folder with its text inside, which is why the tests remove it with
        // removeRecursively.
        QDir().mkpath(path);
        test::writeFile(path + QStringLiteral("/TXT.rtf"), "{\\rtf1 Shown}");
        item = CVItem::itemWithItemType(CVNoteItemType, QStringLiteral("Shown.cvnote"), context.get());
        item->updateAbsoluteFilename();
        // A fatal failure here makes the test framework skip the test body, so no test runs on an
        // item without a file.
        ASSERT_TRUE(item->fileExists());
    }
    void TearDown() override
    {
        // The defaults and the search term outlive the fixture; left set, they would switch on
        // highlighting in later tests.
        platform::UserDefaults::standardUserDefaults().removeObjectForKey(CVHighlightSearchTextInPreviewKey);
        CVSearchTermSourceStandIn::standIn().setSearchTerm(CVLibrarySearchIdentifier, QString());
        LibraryStoreFixture::TearDown();
    }

    // Moves the file's modification date, as another program's write would.
    void touchFile()
    {
        platform::FileAttributes attributes;
        // A full hour back differs clearly from the time the file was just written, however coarse
        // the file system's dates are.
        attributes.modificationDate = QDateTime::currentDateTimeUtc().addSecs(-3600);
        ASSERT_TRUE(platform::FileManager::defaultManager().setAttributes(attributes, item->absoluteFilename()));
    }

    CVLibrary* library = nullptr;
    CVItem* item = nullptr;
    CVNotePlugIn plugIn;
};

} // namespace

TEST(EditorChangeCountTest, UndoGroupsRedoAndUndoCountUnsavedChanges)
{
    RecordingEditor editor(nullptr, nullptr);
    // Holding the shared pointer keeps this manager alive after the editor has switched to another
    // one; the reference below is used until the end of the test.
    const std::shared_ptr<platform::UndoManager> first = editor.sharedUndoManager();
    platform::UndoManager& undo = *first;
    undo.setGroupsByEvent(false);
    openGroup(undo);
    EXPECT_EQ(editor.changeCount(), 1);
    EXPECT_TRUE(editor.isItemEdited());
    undo.undo();
    EXPECT_EQ(editor.changeCount(), 0);
    undo.redo();
    EXPECT_EQ(editor.changeCount(), 1);
    openGroup(undo);
    EXPECT_EQ(editor.changeCount(), 2);
    // Saved: undoing past the saved state edits the item again, the next undo comes back to it.
    editor.setChangeCount(0);
    undo.undo();
    EXPECT_EQ(editor.changeCount(), 1);
    undo.undo();
    EXPECT_EQ(editor.changeCount(), 0);
    EXPECT_FALSE(editor.valueForKey(CVPlugInEditor::IsItemEditedKey).toBool());
    // The edited flag is derived from the change count, so whoever observes the flag must be told
    // when the count changes.
    EXPECT_EQ(editor.keyPathsForValuesAffectingValueForKey(CVPlugInEditor::IsItemEditedKey),
              QStringList{CVPlugInEditor::ChangeCountKey});

    // Another undo manager takes over; the old one counts no more.
    auto other = std::make_shared<platform::UndoManager>();
    other->setGroupsByEvent(false);
    editor.setUndoManager(other);
    openGroup(undo);
    EXPECT_EQ(editor.changeCount(), 0);
    openGroup(*other);
    EXPECT_EQ(editor.changeCount(), 1);
}

TEST_F(EditorTest, BeginDisplayRevertsOnlyWhenTheFileChangedOnDisk)
{
    RecordingEditor editor(item, &plugIn);
    // The attributes are read on construction, which gives the first display something to compare
    // the file with; without them an untouched file could look changed.
    EXPECT_FALSE(editor.fileAttributes().isEmpty());
    editor.beginDisplay();
    EXPECT_EQ(editor.reverts, 0);
    touchFile();
    editor.beginDisplay();
    EXPECT_EQ(editor.reverts, 1);
    // The revert has taken over the new date, so the same change does not count twice.
    editor.beginDisplay();
    EXPECT_EQ(editor.reverts, 1);
    // A date the library sets itself is no change on disk.
    item->setDateModified(QDateTime::fromSecsSinceEpoch(1600000000, Qt::UTC));
    editor.beginDisplay();
    EXPECT_EQ(editor.reverts, 1);

    // A missing file reads no attributes and shows nothing new.
    QDir(item->absoluteFilename()).removeRecursively();
    // This direct call takes the counter from 1 to 2. The last check still expects 2, which shows
    // that displaying a missing file adds no revert.
    editor.revertToSaved();
    EXPECT_TRUE(editor.fileAttributes().isEmpty());
    editor.beginDisplay();
    EXPECT_EQ(editor.reverts, 2);
}

TEST_F(EditorTest, HidingAnEditedEditorTellsTheOthersAndSavingTellsTheLibrary)
{
    RecordingEditor editor(item, &plugIn);
    QList<QVariantMap> changed;
    int saved = 0;
    platform::NotificationCenter& center = platform::NotificationCenter::defaultCenter();
    center.addObserver(this, CVPlugInEditorDidChangeItemContentNotification, item,
                       [&](const platform::Notification& note) { changed.append(note.userInfo); });
    center.addObserver(this, CVItemContentsDidChangeNotification, item, [&](const platform::Notification&) { ++saved; });

    // The notification needs both unsaved changes and a successful commit: nothing is sent at
    // count 0, nor at count 1 while the commit is refused, and one is sent once the commit goes
    // through.
    editor.endDisplay();
    EXPECT_TRUE(changed.isEmpty());
    editor.setChangeCount(1);
    editor.refuseCommit = true;
    editor.endDisplay();
    EXPECT_TRUE(changed.isEmpty());
    editor.refuseCommit = false;
    editor.endDisplay();
    ASSERT_EQ(changed.size(), 1);
    // The sending editor travels in the user info, so an observer can tell whose change it was.
    EXPECT_EQ(platform::toObject(changed[0].value(CVPlugInEditorKey)), &editor);

    // Moves the date away from the one the editor read on construction. After saving, item and
    // editor must agree on the date again; if just one of them had taken the new one, the last
    // comparison would fail.
    touchFile();
    EXPECT_TRUE(editor.saveItem());
    EXPECT_EQ(saved, 1);
    EXPECT_EQ(item->fileAttributes().value("NSFileModificationDate"), editor.fileAttributes().value("NSFileModificationDate"));
}

TEST_F(EditorTest, MenuValidationAndSearchHighlighting)
{
    RecordingEditor editor(item, &plugIn);
    platform::MenuItem save(QStringLiteral("Save"), QStringLiteral("saveDocument:"));
    platform::MenuItem revert(QStringLiteral("Revert"), QStringLiteral("revertDocumentToSaved:"));
    platform::MenuItem other(QStringLiteral("Other"), QStringLiteral("copy:"));
    // With no unsaved changes both Save and Revert are off, while an action the editor does not
    // treat specially stays on.
    EXPECT_FALSE(editor.validateMenuItem(&save));
    EXPECT_FALSE(editor.validateMenuItem(&revert));
    EXPECT_TRUE(editor.validateMenuItem(&other));
    editor.setChangeCount(2);
    EXPECT_TRUE(editor.validateMenuItem(&save));
    EXPECT_TRUE(editor.validateMenuItem(&revert));
    // Revert also needs a file to go back to, so unsaved changes alone no longer enable it.
    QDir(item->absoluteFilename()).removeRecursively();
    EXPECT_FALSE(editor.validateMenuItem(&revert));

    CVSearchTermSourceStandIn::standIn().setSearchTerm(CVLibrarySearchIdentifier, QStringLiteral("needle"));
    // Highlighting needs a search term and the user default together: the term alone does nothing
    // here, and later an empty term adds nothing even with the default on.
    editor.highlightSearchStringIfNeeded();
    EXPECT_TRUE(editor.highlighted.isEmpty());
    platform::UserDefaults::standardUserDefaults().setBool(true, CVHighlightSearchTextInPreviewKey);
    editor.highlightSearchStringIfNeeded();
    EXPECT_EQ(editor.highlighted, QStringList{"needle"});
    CVSearchTermSourceStandIn::standIn().setSearchTerm(CVLibrarySearchIdentifier, QString());
    editor.highlightSearchStringIfNeeded();
    EXPECT_EQ(editor.highlighted.size(), 1);
}

TEST_F(EditorTest, SaveAsWritesTheChosenFormatOrTellsWhyNot)
{
    auto* script = new platform::ScriptedPresenter;
    // The presenter passes into the installed slot, and the raw pointer stays usable for queuing
    // answers until the previous presenter is put back at the end.
    std::unique_ptr<platform::Presenter> previous = platform::Presenter::install(std::unique_ptr<platform::Presenter>(script));
    const QString folder = test::makeTemporaryFolder();

    RecordingEditor editor(item, &plugIn);
    EXPECT_TRUE(editor.canExportFiles());
    // The answer is queued before the call, since the panel asks for it while saveDocumentAs runs.
    script->answerPanel(platform::SavePanel::OKButton, {QUrl::fromLocalFile(folder + QStringLiteral("/Copy.txt"))});
    editor.saveDocumentAs(nullptr);
    // Nobody picked a format, so the first one applies, and the recording editor wrote its
    // document type as the contents.
    EXPECT_EQ(test::readFile(folder + QStringLiteral("/Copy.txt")), "NSPlainText");
    ASSERT_TRUE(editor.saveAccessoryView());
    EXPECT_EQ(editor.saveAccessoryView()->formats(), plugIn.exportableFileFormats());

    editor.failSaveAs = true;
    script->answerPanel(platform::SavePanel::OKButton, {QUrl::fromLocalFile(folder + QStringLiteral("/Other.txt"))});
    script->answerAlert(platform::Alert::FirstButtonReturn);
    editor.saveDocumentAs(nullptr);
    // Two save panels and one alert; the alert comes last, so its texts can be read from the end
    // of the list.
    ASSERT_EQ(script->presentations().size(), 3);
    EXPECT_EQ(script->presentations().last().messageText, "The file could not be saved.");
    EXPECT_EQ(script->presentations().last().informativeText,
              QStringLiteral("Failed to save the file to \"%1/Other.txt\".").arg(folder));

    // A plug-in without export formats offers no Save As.
    FakePlugIn none(QStringLiteral("none"), 2);
    RecordingEditor plain(item, &none);
    EXPECT_FALSE(plain.canExportFiles());
    platform::Presenter::install(std::move(previous));
}

TEST(SaveAccessoryViewTest, TheChosenFormatSetsTheAllowedTypesAndSelectionFollowsTheFormats)
{
    platform::SavePanel panel;
    CVSaveAccessoryView accessory(&panel);
    const CVPlugInFormatList formats = CVNotePlugIn().exportableFileFormats();
    accessory.setFormats(formats);
    EXPECT_EQ(accessory.selectedFormat(), formats[0]);
    EXPECT_EQ(panel.allowedFileTypes(), QStringList{"txt"});
    EXPECT_TRUE(accessory.canSelectHiddenExtension());

    // HTML has no file types: any name, and no hidden extension.
    panel.setExtensionHidden(true);
    accessory.setSelectedFormat(formats[3]);
    EXPECT_TRUE(panel.allowedFileTypes().isEmpty());
    EXPECT_TRUE(panel.allowsOtherFileTypes());
    EXPECT_FALSE(panel.isExtensionHidden());
    EXPECT_FALSE(accessory.canSelectHiddenExtension());

    // A selection survives as long as the new list contains it. From index 2 on, formats[3] is
    // still there and stays chosen; from index 4 on it is gone and the first remaining format,
    // formats[4], takes over. An empty list leaves no selection and no allowed types.
    accessory.setFormats(formats.mid(2));
    EXPECT_EQ(accessory.selectedFormat(), formats[3]);
    accessory.setFormats(formats.mid(4));
    EXPECT_EQ(accessory.selectedFormat(), formats[4]);
    EXPECT_EQ(panel.allowedFileTypes(), formats[4]->fileTypes());
    accessory.setFormats({});
    EXPECT_EQ(accessory.selectedFormat(), nullptr);
    EXPECT_TRUE(panel.allowedFileTypes().isEmpty());

    // The pop-up lists the formats and chooses among them; a new panel takes the chosen format's types.
    accessory.setFormats(formats);
    ASSERT_TRUE(accessory.view());
    EXPECT_EQ(accessory.formatPopup()->numberOfItems(), formats.size());
    accessory.formatPopup()->selectItemAtIndex(1);
    // Called by hand as the pop-up's action would be; it reads the selected index, so item 1 gives
    // formats[1].
    accessory.chooseFormat(nullptr);
    EXPECT_EQ(accessory.selectedFormat(), formats[1]);
    panel.setAccessoryView(accessory.view());
    platform::SavePanel next;
    accessory.setSavePanel(&next);
    EXPECT_EQ(next.allowedFileTypes(), QStringList{"rtf"});
    // The first panel keeps its view; the next one is given another.
    QWidget* nextView = accessory.view();
    EXPECT_NE(nextView, panel.accessoryView());
    next.setAccessoryView(nextView);
    // The choice carries over to the new view's pop-up instead of falling back to the first
    // format.
    EXPECT_EQ(accessory.formatPopup()->indexOfSelectedItem(), 1);
}

TEST(EditToolbarValidationTest, SegmentsAreEnabledByWhoAnswersTheirActions)
{
    RecordingEditor editor(nullptr, nullptr);
    Responder responder;
    CVMultiActionSegmentedControl control;
    control.setSegmentCount(3);
    // Three cases side by side: a target that has the method, a target that lacks it, and no
    // target with an action that nobody implements.
    control.setAction(QStringLiteral("shown:"), 0);
    control.setTarget(&responder, 0);
    control.setAction(QStringLiteral("missing:"), 1);
    control.setTarget(&responder, 1);
    control.setAction(QStringLiteral("nobodyAnswersThis:"), 2);
    // The control as a whole stays valid although two of its three segments are switched off.
    EXPECT_EQ(editor.validateEditToolbarControl(&control), std::optional<bool>(true));
    EXPECT_TRUE(control.isEnabledForSegment(0));
    EXPECT_FALSE(control.isEnabledForSegment(1));
    EXPECT_FALSE(control.isEnabledForSegment(2));

    platform::Button button;
    // A button without an action has nothing to look up and counts as valid.
    EXPECT_EQ(editor.validateEditToolbarControl(&button), std::optional<bool>(true));
    button.setAction(QStringLiteral("shown:"));
    button.setTarget(&responder);
    EXPECT_EQ(editor.validateEditToolbarControl(&button), std::optional<bool>(true));
    // The target is cleared first, so the answer cannot come from the responder used before.
    button.setTarget(nullptr);
    button.setAction(QStringLiteral("nobodyAnswersThis:"));
    EXPECT_EQ(editor.validateEditToolbarControl(&button), std::optional<bool>(false));
}

#include "EditorTest.moc"
