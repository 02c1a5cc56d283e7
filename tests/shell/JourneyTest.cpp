/*
 * Plays one long session with the whole application: it starts on a new library, imports a folder
 * of files made on the spot, previews, edits, groups, tags, searches, renames and deletes, then
 * quits and starts again on the same library. The helpers at the top write the sample files and
 * read the store on disk, and the fixture wraps the window's commands as user gestures. The steps
 * depend on one another, because names, counts and items made early are used later, so their order
 * matters. After key steps the test saves the library and compares the database and the folders
 * with a running list of expected filenames.
 */
#include "tests/shell/AppControllerFixture.h"
#include "tests/shell/ShellPrinters.h"

#include "content/CVPlugInEditor.h"
#include "content/core/CVPlugIn.h"
#include "items/CVBlankView.h"
#include "items/CVItemsTableView.h"
#include "items/CVListArrayController.h"
#include "items/CVPreviewView.h"
#include "model/CVFolder.h"
#include "model/CVImportGroup.h"
#include "model/CVItem.h"
#include "model/CVItemGroup.h"
#include "model/CVItemTypeGroup.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryConstants.h"
#include "model/CVLibraryGroup.h"
#include "model/CVNote.h"
#include "model/CVNoteFile.h"
#include "model/CVRecentImportsGroup.h"
#include "model/CVRootFolder.h"
#include "model/CVSmartGroup.h"
#include "model/CVTag.h"
#include "model/CVTrashFolder.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/SqliteDatabase.h"
#include "platform/store/SqliteStatement.h"
#include "platform/text/AttributedString.h"
#include "platform/ui/control/PopUpButton.h"
#include "platform/ui/control/SearchField.h"
#include "platform/ui/control/TokenField.h"
#include "platform/ui/pasteboard/DragOperation.h"
#include "platform/ui/pasteboard/Pasteboard.h"
#include "platform/ui/panel/SavePanel.h"
#include "platform/ui/table/DraggingInfo.h"
#include "platform/ui/window/FieldEditor.h"
#include "platform/ui/window/Window.h"
#include "search/CVRuleItemView.h"
#include "search/CVRuleView.h"
#include "search/CVSearchBarController.h"
#include "search/CVSearchRequest.h"
#include "search/CVSmartGroupController.h"
#include "shell/CVGroupInspectorPanel.h"
#include "shell/CVGroupsController.h"
#include "util/ui/CVGroupsOutlineView.h"
#include "shell/CVLibraryController.h"
#include "shell/CVLibraryItemsController.h"
#include "shell/CVLibraryToolbarController.h"

#include <QBuffer>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPdfWriter>
#include <QStringEncoder>
#include <QTest>
#include <QTextEdit>

#include <sqlite3.h>

using platform::Application;
using platform::fromObject;
using platform::toObject;

namespace {

// -- The folder of mixed files a new user brings along, written at run time.

void writePdf(const QString& path, const QString& word)
{
    // The writer is declared before the painter, so the painter is destroyed first on return. That
    // ends the painting, and the PDF is complete when the caller goes on.
    QPdfWriter writer(path);
    QPainter painter(&writer);
    painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 24));
    // The word appears in the page's text and not in the file's name, so a search that finds the
    // file must have read its contents.
    painter.drawText(QPointF(300, 800), QStringLiteral("A short paper about ") + word);
}

// Encodes a small plain image in memory. The format is the name Qt knows the encoder by, so one
// function serves both the PNG and the JPEG file.
QByteArray imageData(const char* format)
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(QColor(30, 120, 200));
    QByteArray data;
    QBuffer buffer(&data);
    // The buffer has to be open for writing before the image is saved into it; the encoded bytes
    // then land in the array it wraps.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return data;
}

// A quarter of a second of a 440 Hz tone, 8 kHz mono 16-bit PCM.
QByteArray waveData()
{
    const int rate = 8000;
    QByteArray samples;
    // A quarter of 8000 gives 2000 samples, which at two bytes each make 4000 bytes.
    for (int i = 0; i < rate / 4; ++i) {
        // A square wave: the sign changes after every 9 samples, so a full period takes 18, and
        // 8000 / 18 is about 444 Hz. The first 9 samples are negative.
        const qint16 value = qint16(8000 * ((i / 9) % 2 ? 1 : -1));
        // WAV samples are stored with the low byte first, whatever the byte order of the machine
        // running the test.
        samples.append(char(value & 0xff)).append(char((value >> 8) & 0xff));
    }
    QByteArray wave;
    // Both helpers append to the same array, so the order of the calls below is the layout of the
    // file.
    auto le32 = [&](quint32 v) { for (int shift = 0; shift < 32; shift += 8) wave.append(char((v >> shift) & 0xff)); };
    auto le16 = [&](quint16 v) { wave.append(char(v & 0xff)).append(char(v >> 8)); };
    wave.append("RIFF");
    // A RIFF size counts what follows the size field itself. The header takes 44 bytes, 8 of them
    // up to here, so 4000 bytes of samples give 4036.
    le32(quint32(36 + samples.size()));
    wave.append("WAVEfmt ");
    // Length of the format block: the six fields written next add up to 16 bytes.
    le32(16);
    le16(1); // PCM
    le16(1); // mono
    le32(rate);
    // Bytes per second: one channel of 2-byte samples at 8000 per second makes 16000.
    le32(rate * 2);
    // Size of one sample frame in bytes, followed by the bits per sample.
    le16(2);
    le16(16);
    wave.append("data");
    le32(quint32(samples.size()));
    wave.append(samples);
    return wave;
}

// Pairs a filename, as UTF-8 text, with the item type the import must give it. The table also
// supplies the expected names and counts, so a file added to it must be written in
// writeMixedFolder too.
struct Fixture {
    const char* name;
    int itemType;
};

// The files, the type each becomes, and (below) what each holds.
const Fixture kFiles[] = {
    {"Plan.cvnote", CVNoteItemType},
    {"Greeting.txt", CVDocumentItemType},
    {"Wide.txt", CVDocumentItemType},
    {"Old.txt", CVDocumentItemType},
    {"Letter.rtf", CVDocumentItemType},
    {"Paper.pdf", CVDocumentItemType},
    {"Picture.png", CVImageItemType},
    {"Photo.jpg", CVImageItemType},
    {"Chime.wav", CVSoundItemType},
    {"Page.html", CVWebPageItemType},
    {"Site.webloc", CVBookmarkItemType},
    {"blob.xyzq", CVDocumentItemType},
    {"Caf\u00e9 r\u00e9sum\u00e9 \u00fc.txt", CVDocumentItemType},
};

// Fills a folder that must already exist. It returns nothing because the ASSERT macros can only be
// used in void functions, and a failed one leaves this function, not the test that called it.
void writeMixedFolder(const QString& folder)
{
    CVNoteFile note;
    note.setNoteText(platform::AttributedString(QStringLiteral("Plans for the garden"), CVNoteFile::defaultNoteAttributes()));
    ASSERT_TRUE(note.writeToFile(folder + QStringLiteral("/Plan.cvnote")));
    test::writeFile(folder + QStringLiteral("/Greeting.txt"), QStringLiteral("Gr\u00fc\u00dfe aus K\u00f6ln").toUtf8());
    // The encoder puts a byte order mark in front, which tells a reader that the text is UTF-16
    // and in which byte order.
    QStringEncoder utf16(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
    test::writeFile(folder + QStringLiteral("/Wide.txt"), utf16(QStringLiteral("\u00c9t\u00e9 wide text")));
    // Each accented letter is a single byte here. Such a byte followed by a plain letter or a
    // space is not valid UTF-8, so the file cannot be read correctly as that.
    test::writeFile(folder + QStringLiteral("/Old.txt"), QByteArray("Caf\xe9 cr\xe8me in Latin-1"));
    test::writeFile(folder + QStringLiteral("/Letter.rtf"),
                    "{\\rtf1\\ansi{\\fonttbl\\f0 Helvetica;}\\f0 Dear reader, this is {\\b bold} text.}");
    writePdf(folder + QStringLiteral("/Paper.pdf"), QStringLiteral("zeolite"));
    test::writeFile(folder + QStringLiteral("/Picture.png"), imageData("PNG"));
    test::writeFile(folder + QStringLiteral("/Photo.jpg"), imageData("JPEG"));
    test::writeFile(folder + QStringLiteral("/Chime.wav"), waveData());
    test::writeFile(folder + QStringLiteral("/Page.html"),
                    "<html><head><title>A page</title></head><body><p>Hello from a page</p></body></html>");
    // The bookmark leads to the local machine, so previewing it needs no outside host.
    test::writeFile(folder + QStringLiteral("/Site.webloc"),
                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                    "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\"><dict><key>URL</key>"
                    "<string>http://127.0.0.1:9/</string></dict></plist>\n");
    // The length is given because the first byte is zero, which would otherwise end the string at
    // once. The 13 bytes are five binary ones, the seven of the text and the literal's closing
    // zero.
    test::writeFile(folder + QStringLiteral("/blob.xyzq"), QByteArray("\x00\x01\x02\xfe\xff binary", 13));
    // Left out of the table on purpose: if the import took it, the counts and name lists would no
    // longer match.
    test::writeFile(folder + QStringLiteral("/.hidden"), "not for the library");
    test::writeFile(folder + QStringLiteral("/Caf\u00e9 r\u00e9sum\u00e9 \u00fc.txt"), "a name beyond ASCII");
}

// -- Looking at the store on disk, through a connection of its own.

QStringList storedValues(const QString& storePath, const QString& sql, const QVariantList& values = {})
{
    // Reads the first column of each row through a separate read-only connection, so it sees what
    // has been committed and not what the program still holds in memory. Callers save the library
    // first.
    platform::SqliteDatabase db;
    // A failure comes back as a value no query would give, so the caller's comparison fails and
    // its message shows the cause.
    if (!db.open(storePath, platform::SqliteDatabase::OpenMode::ReadOnly))
        return {QStringLiteral("<store does not open>")};
    platform::SqliteStatement statement = db.prepare(sql);
    statement.bindAll(values);
    QStringList found;
    while (statement.step() == SQLITE_ROW)
        found << statement.value(0).toString();
    // The queries set no order, so the values are sorted here and have to be compared with a
    // sorted list.
    found.sort();
    return found;
}

// Sorts a copy, so a temporary or constant list can be passed and the caller's own stays as it
// was.
QStringList sorted(QStringList names)
{
    names.sort();
    return names;
}

// The names come back sorted, so two lists with the same items compare equal however they were
// ordered. A name that occurs twice stays twice.
QStringList namesOf(const QList<CVItem*>& items)
{
    QStringList names;
    for (const CVItem* item : items)
        names << item->filename();
    return sorted(names);
}

// Gives the journey short ways to its window, lists and library, and turns gestures such as
// choosing a row, typing into a cell and dragging into single calls. It keeps no pointers to these
// objects, only the path of the store.
class JourneyTest : public AppControllerFixture {
protected:
    void TearDown() override
    {
        // The search request is found by its identifier and not through the window, so its term is
        // emptied here lest it reach a later test. There may be none if no search was made.
        if (CVSearchRequest* request = CVSearchRequest::searchRequestWithIdentifier(CVSearchRequest::CVLibrarySearchIdentifier))
            request->setSearchTerm(QString());
        // The drag pasteboard is shared by name in the same way, and a test that stopped in the
        // middle of a drag would leave its rows on it.
        platform::Pasteboard::pasteboardWithName(platform::Pasteboard::DragPboard).clearContents();
        AppControllerFixture::TearDown();
    }

    // These accessors look their object up at each call, so after the restart they lead to the new
    // window and library. They must not be used between the controller's reset and the next
    // launch.
    CVLibraryController* window() const { return controller->libraryController(); }
    CVLibraryItemsController* pane() const { return window()->libraryItemsController(); }
    CVGroupsController* groups() const { return window()->groupsController(); }
    CVLibrary* library() const { return CVLibraryManager::sharedManager().library(); }

    // The rows of the list as it stands, in its order. Since it is read afresh at each call, it
    // can be used as a polling condition.
    QList<CVItem*> listed() const
    {
        QList<CVItem*> shown;
        for (const QVariant& object : pane()->listArrayController()->arrangedObjects())
            shown.append(dynamic_cast<CVItem*>(toObject(object)));
        return shown;
    }
    QStringList listedNames() const { return namesOf(listed()); }

    // Shows the group in the list as a click on its row would, and waits for the list to follow.
    void showGroup(CVGroup* group, int count)
    {
        // The wait is for the number of rows, for up to ten seconds. Callers that need particular
        // items compare the names themselves.
        groups()->selectGroup(group);
        ASSERT_TRUE(test::runUntil([&] { return int(listed().size()) == count; }, 10000))
            << group->name().toStdString() << ": " << listedNames().join(QStringLiteral(", ")).toStdString();
    }

    void selectRow(CVItem* item)
    {
        // The row is looked up in the list as now shown, so the item must belong to the group on
        // display. A missing item gives -1 and stops here.
        const qsizetype row = listed().indexOf(item);
        ASSERT_GE(row, 0) << item->filename().toStdString();
        pane()->listTableView()->selectRowIndexes({row});
        // Lets whatever the selection set off, such as a change of preview, run before the caller
        // looks at it.
        QCoreApplication::processEvents();
    }

    // Searches the whole library and not the group on display, and gives null when no item has
    // that name. With several of the same name the first one wins.
    CVItem* itemNamed(const QString& filename) const
    {
        for (CVItem* item : library()->libraryGroup()->items())
            if (item->filename() == filename)
                return item;
        return nullptr;
    }

    // Types a new name into the cell being edited and ends the edit with Return, as the user does.
    static void typeIntoEditedCell(platform::TableView* table, const QString& text)
    {
        // The editor of the edited cell is the one with the keyboard focus.
        auto* editor = qobject_cast<QLineEdit*>(table->window()->focusWidget());
        ASSERT_TRUE(editor && table->isAncestorOf(editor)) << "no cell is being edited";
        // Typed as one input: key clicks carry ASCII only.
        editor->selectAll();
        // With everything selected, the insertion replaces the old name instead of adding to it.
        // The text goes in by insert because names here have accented letters.
        editor->insert(text);
        QTest::keyClick(editor, Qt::Key_Return);
        // Gives the rename time to reach the model and the file system before the caller checks
        // them.
        test::runFor(100);
    }

    // Drags the rows of the items out of the list and drops them onto the group's row.
    bool dragItemsOntoGroup(const QList<CVItem*>& items, CVGroup* group)
    {
        // Plays both ends of a drag without a mouse: the list writes its rows to the drag
        // pasteboard, then the outline is asked to validate and accept the drop. False means that
        // one of the three steps refused.
        QList<qsizetype> rows;
        for (CVItem* item : items)
            rows << listed().indexOf(item);
        platform::Pasteboard& drag = platform::Pasteboard::pasteboardWithName(platform::Pasteboard::DragPboard);
        if (!pane()->listArrayController()->writeRowsWithIndexes(pane()->listTableView(), rows, drag))
            return false;
        platform::DraggingInfo info;
        info.pasteboard = &drag;
        info.sourceOperationMask = platform::DragOperation::Copy | platform::DragOperation::Move | platform::DragOperation::Generic;
        info.draggingSource = pane()->listTableView();
        info.source = pane()->listTableView();
        platform::OutlineView* outline = groups()->groupsOutline();
        // An index of -1 means a drop on the group's own row, not between its children.
        if (groups()->validateDrop(outline, info, fromObject(group), -1) == platform::DragOperation::None)
            return false;
        // The target is read back from the outline after validation, because a delegate may
        // redirect a drop while validating it.
        const bool dropped = groups()->acceptDrop(outline, info, outline->dropItem(), outline->dropChildIndex());
        drag.clearContents();
        return dropped;
    }

    // With CORVALE_JOURNEY_SHOTS naming a folder, the library window is saved there at the journey's
    // main steps, to be looked at by a person.
    void snapshot(const QString& name)
    {
        const QString folder = qEnvironmentVariable("CORVALE_JOURNEY_SHOTS");
        // Returns before the wait below, so a run without the variable loses no time on pictures.
        if (folder.isEmpty())
            return;
        // Lets the window finish drawing and settle, so the picture shows the state the step ended
        // in.
        test::runFor(300);
        window()->window()->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

    QString storePath;
};

} // namespace

// One person's first session with the program, through its own window and commands, and the library on
// disk checked after each step; then a quit and a second start on the same library.
TEST_F(JourneyTest, ANewLibraryTakesAFolderOfFilesAndIsTheSameAfterARestart)
{
    storePath = newLibraryPath(QStringLiteral("Journey"));
    const QString libraryFolder = QFileInfo(storePath).path();
    launchOn(storePath);
    ASSERT_TRUE(window());
    window()->window()->resize(1100, 700);
    platform::Window* libraryWindow = window()->window();
    libraryWindow->makeKeyAndOrderFront(nullptr);
    ASSERT_TRUE(QFileInfo(storePath).isFile());
    // A new library must make its folders on disk at once, before anything is put into them.
    for (const char* name : {"Notes", "Documents", "Images", "Sounds", "Bookmarks", "Web Pages", "Folders", "Trash"})
        EXPECT_TRUE(QFileInfo(libraryFolder + QLatin1Char('/') + QLatin1String(name)).isDir()) << name;
    // A new library may bring items of its own. They are noted now, so that later counts and names
    // can be given as these plus what the journey adds.
    const QStringList startingItems = namesOf(library()->libraryGroup()->items());

    // -- Import: File > Import Folders, the folder chosen in the panel.
    const QString outside = test::makeTemporaryFolder(QStringLiteral("outside")) + QStringLiteral("/Mixed");
    ASSERT_TRUE(QDir().mkpath(outside));
    writeMixedFolder(outside);
    // The answer is prepared before the command runs, since the panel asks for it while the
    // command is at work.
    presenter->answerPanel(platform::SavePanel::OKButton, {QUrl::fromLocalFile(outside)});
    window()->importFolders(nullptr);
    QStringList imported;
    for (const Fixture& file : kFiles)
        imported << QString::fromUtf8(file.name);
    imported.sort();
    // The import may go on after the command returns. The wait covers the folder, all of its items
    // and the import group, because the checks below use all three.
    ASSERT_TRUE(test::runUntil(
        [&] {
            CVFolder* folder = library()->rootFolder()->folderWithName(QStringLiteral("Mixed"));
            return folder && int(folder->items().size()) == int(std::size(kFiles)) &&
                   !library()->recentImportsGroup()->importGroups().isEmpty();
        },
        20000));
    CVFolder* mixed = library()->rootFolder()->folderWithName(QStringLiteral("Mixed"));
    EXPECT_EQ(namesOf(mixed->items()), imported);
    // Lists hidden entries too, so a copied hidden file would show up here. This looks at the
    // disk; the check before it looked at the model.
    EXPECT_EQ(sorted(QDir(mixed->absoluteFilename()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)), imported)
        << "the hidden file stays out";
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/Plan.cvnote"))) << "copied, not moved";
    for (const Fixture& file : kFiles) {
        CVItem* item = itemNamed(QString::fromUtf8(file.name));
        ASSERT_TRUE(item) << file.name;
        EXPECT_EQ(item->itemType(), file.itemType) << file.name;
        // The Size column shows a file's own length, not the block the file system gave it.
        if (QFileInfo(item->absoluteFilename()).isFile()) {
            // Items stored as folders are skipped, as a folder has no file length to compare with.
            EXPECT_EQ(item->size(), std::optional<quint64>(QFileInfo(item->absoluteFilename()).size())) << file.name;
        }
    }
    // The import group of today holds what came in.
    const QList<CVImportGroup*> imports = library()->recentImportsGroup()->importGroups();
    // One import makes one group, however many files came in with it.
    ASSERT_EQ(imports.size(), 1);
    EXPECT_EQ(namesOf(imports.first()->items()), imported);
    // Saved first, because the query reads the store on disk and would miss changes still in
    // memory.
    CVLibraryManager::sharedManager().saveLibrary();
    QStringList storedNames = startingItems + imported;
    storedNames.sort();
    EXPECT_EQ(storedValues(storePath, QStringLiteral("SELECT Zfilename FROM Z_Item")), storedNames);

    // -- The groups list shows them: the library, each type group, the import group and the folder.
    showGroup(library()->libraryGroup(), int(storedNames.size()));
    // Each type group lists the imported files of its type (beside what a new library holds).
    for (const Fixture& file : kFiles) {
        CVItemTypeGroup* typeGroup = library()->standardSmartGroupWithItemType(file.itemType);
        ASSERT_TRUE(typeGroup) << file.itemType;
        groups()->selectGroup(typeGroup);
        // Checks that the file is among those shown instead of matching the whole list, since a
        // new library's own items may be of the same type.
        EXPECT_TRUE(test::runUntil([&] { return listedNames().contains(QString::fromUtf8(file.name)); }))
            << file.name << " in " << typeGroup->name().toStdString() << ": " << listedNames().join(QStringLiteral(", ")).toStdString();
    }
    // Here the exact number is given: the two imported pictures and nothing else.
    showGroup(library()->imagesGroup(), 2);
    EXPECT_EQ(listedNames(), (QStringList{QStringLiteral("Photo.jpg"), QStringLiteral("Picture.png")}));
    showGroup(imports.first(), int(std::size(kFiles)));
    showGroup(mixed, int(std::size(kFiles)));

    selectRow(itemNamed(QStringLiteral("Letter.rtf")));
    snapshot(QStringLiteral("1-imported"));

    // -- Each file in the preview below the list, through its own plug-in.
    for (const Fixture& file : kFiles) {
        SCOPED_TRACE(file.name);
        CVItem* item = itemNamed(QString::fromUtf8(file.name));
        selectRow(item);
        // The preview may follow the selection later, and until it does its editor would still be
        // the one for the previous file.
        ASSERT_TRUE(test::runUntil([&] { return pane()->previewView()->item() == item; }));
        CVPlugInEditor* editor = pane()->previewView()->currentEditor();
        // Without an editor the preview shows its blank view, whose message is printed as the
        // likely reason.
        ASSERT_TRUE(editor) << pane()->previewView()->blankView()->messageString().toStdString();
        EXPECT_TRUE(editor->plugIn()) << "an editor of a plug-in";
    }
    {
        selectRow(itemNamed(QStringLiteral("Old.txt")));
        auto* text = pane()->previewView()->findChild<QTextEdit*>();
        ASSERT_TRUE(text);
        EXPECT_EQ(text->toPlainText(), QStringLiteral("Caf\u00e9 cr\u00e8me in Latin-1")) << "Latin-1 read as such";
        selectRow(itemNamed(QStringLiteral("Wide.txt")));
        // Looked up again after the selection changed, because the earlier text view belonged to
        // the other file's editor and may be gone.
        text = pane()->previewView()->findChild<QTextEdit*>();
        ASSERT_TRUE(text);
        EXPECT_EQ(text->toPlainText(), QStringLiteral("\u00c9t\u00e9 wide text")) << "UTF-16 read as such";
    }

    // -- A new note, typed into in the preview; the text is saved when the selection moves on.
    showGroup(library()->libraryGroup(), int(storedNames.size()));
    window()->newNote(nullptr);
    CVItem* note = nullptr;
    ASSERT_TRUE(test::runUntil([&] {
        // The new note's name is not known, so it is found by elimination: a note that was not
        // there at the start and is not the imported one.
        for (CVItem* item : listed())
            if (item->itemType() == CVNoteItemType && !startingItems.contains(item->filename()) && item->filename() != QLatin1String("Plan.cvnote"))
                note = item;
        return note != nullptr;
    }));
    selectRow(note);
    ASSERT_EQ(pane()->previewView()->item(), note);
    auto* noteText = pane()->previewView()->findChild<QTextEdit*>();
    ASSERT_TRUE(noteText);
    noteText->setFocus();
    QTest::keyClicks(noteText, QStringLiteral("Marmalade needs bitter oranges"));
    // Moving to another item is what makes the preview save. The check after it reads the note's
    // file again from disk, so it does not rely on text still in the view.
    selectRow(itemNamed(QStringLiteral("Letter.rtf")));
    EXPECT_EQ(CVNoteFile(note->absoluteFilename()).noteText().string(), QStringLiteral("Marmalade needs bitter oranges"));

    // -- A group that tags what it is given, and a folder; items dragged onto them from the list.
    window()->addGroup(nullptr);
    // Adding a group is expected to select it, so the selection is the new group. The cast also
    // confirms its kind.
    auto* kitchen = dynamic_cast<CVItemGroup*>(groups()->selectedGroup());
    ASSERT_TRUE(kitchen);
    // Gives the outline time to show the new row before the command opens that row for editing.
    test::runFor(100);
    window()->renameGroup(nullptr);
    typeIntoEditedCell(groups()->groupsOutline(), QStringLiteral("Kitchen"));
    EXPECT_EQ(kitchen->name(), QStringLiteral("Kitchen"));
    window()->showGroupInspector(nullptr);
    CVGroupInspectorPanel* inspector = window()->groupInspectorPanel();
    ASSERT_TRUE(inspector);
    platform::TokenField* tagsField = inspector->groupOptions().tagsField;
    ASSERT_TRUE(tagsField);
    // The field has an editor only while it holds the focus, so it is made first responder before
    // text is put in.
    inspector->window()->makeFirstResponder(tagsField);
    ASSERT_TRUE(tagsField->currentEditor());
    tagsField->currentEditor()->setText(QStringLiteral("recipes"));
    // Ends the editing, which hands the typed text to the group; until then it would exist only in
    // the editor.
    inspector->window()->endEditingFor(nullptr);
    EXPECT_EQ(kitchen->tagsString(), QStringLiteral("recipes"));
    inspector->window()->close();

    window()->addFolder(nullptr);
    auto* archive = dynamic_cast<CVFolder*>(groups()->selectedGroup());
    ASSERT_TRUE(archive);
    test::runFor(100);
    window()->renameGroup(nullptr);
    typeIntoEditedCell(groups()->groupsOutline(), QStringLiteral("Archive"));
    EXPECT_EQ(archive->name(), QStringLiteral("Archive"));
    // Unlike the plain group above, a folder also stands for a directory on disk, and the rename
    // has to reach that too.
    EXPECT_TRUE(QFileInfo(archive->absoluteFilename()).isDir());

    // One more than the stored names, which do not include the new note until the list is brought
    // up to date near the end.
    showGroup(library()->libraryGroup(), int(storedNames.size()) + 1);
    ASSERT_TRUE(dragItemsOntoGroup({note}, kitchen));
    EXPECT_TRUE(kitchen->items().contains(note));
    // The drop does two things: it makes the note a member and gives it the group's tag, which the
    // note did not have before.
    ASSERT_EQ(note->tags().size(), 1);
    EXPECT_EQ(note->tags().first()->name(), QStringLiteral("recipes"));
    CVItem* paper = itemNamed(QStringLiteral("Paper.pdf"));
    // Dropping on a folder moves the item and its file, where dropping on a group only adds a
    // membership.
    ASSERT_TRUE(dragItemsOntoGroup({paper}, archive));
    EXPECT_EQ(paper->folder(), archive);
    EXPECT_TRUE(QFileInfo::exists(archive->absoluteFilename() + QStringLiteral("/Paper.pdf"))) << "the file went into the folder";
    CVLibraryManager::sharedManager().saveLibrary();
    EXPECT_EQ(storedValues(storePath, QStringLiteral("SELECT ZtagsString FROM Z_Item WHERE Zfilename = ?"), {note->filename()}),
              QStringList{QStringLiteral("recipes")});

    showGroup(kitchen, 1);
    selectRow(note);
    snapshot(QStringLiteral("2-note-typed-and-tagged"));
    showGroup(library()->libraryGroup(), int(storedNames.size()) + 1);

    // -- The search field finds the note by a word typed into it and the PDF by a word inside it.
    platform::SearchField* field = window()->toolbarController()->searchField();
    ASSERT_TRUE(libraryWindow->makeFirstResponder(field));
    ASSERT_TRUE(field->currentEditor());
    // Typed in small letters while the note has a capital, so the match must ignore case.
    QTest::keyClicks(field->currentEditor(), QStringLiteral("marmalade"));
    CVSearchRequest* request = window()->searchBarController()->searchRequest();
    // Both conditions are needed: an unfinished search could show the right list for a moment, and
    // a finished one might show too much. The wait is long because the contents may still have to
    // be indexed.
    ASSERT_TRUE(test::runUntil([&] { return !request->isSearching() && listed() == QList<CVItem*>{note}; }, 60000))
        << listedNames().join(QStringLiteral(", ")).toStdString();
    // The note found is shown and saved in the preview; the keyboard stays in the field.
    ASSERT_TRUE(field->currentEditor()) << "the field lost the keyboard";
    // Selects the old word so that the next one replaces it; otherwise the search would be for
    // both words run together.
    field->currentEditor()->selectAll();
    QTest::keyClicks(field->currentEditor(), QStringLiteral("zeolite"));
    ASSERT_TRUE(test::runUntil([&] { return !request->isSearching() && listed() == QList<CVItem*>{paper}; }, 60000))
        << listedNames().join(QStringLiteral(", ")).toStdString();
    snapshot(QStringLiteral("3-search-results"));
    field->currentEditor()->selectAll();
    // An emptied field ends the search, and the pane has to return from the results to the group's
    // items.
    QTest::keyClick(field->currentEditor(), Qt::Key_Backspace);
    ASSERT_TRUE(test::runUntil([&] { return !pane()->isShowingSearchResults(); }));

    // -- A smart group of what carries the tag, made in its sheet.
    window()->addSmartGroup(nullptr);
    CVSmartGroupController* sheet = window()->smartGroupController();
    ASSERT_TRUE(sheet);
    sheet->nameField()->setStringValue(QStringLiteral("Recipes"));
    // Text set from code does not come with the notice that typing sends, so the sheet is told by
    // hand, as it is for the rule's value below.
    sheet->controlTextDidChange(sheet->nameField());
    ASSERT_EQ(sheet->ruleView()->rows().size(), 1);
    CVRuleItemView* rule = sheet->ruleView()->rows().first();
    // Chooses an entry by its title and then sends the pop-up's action, as a user's choice would;
    // the sheet learns of the choice through that action.
    auto choose = [](platform::PopUpButton* popUp, const QString& title) {
        const int index = popUp->indexOfItemWithTitle(title);
        ASSERT_GE(index, 0) << title.toStdString();
        popUp->selectItemAtIndex(index);
        popUp->sendAction(popUp->action(), popUp->target());
    };
    // The order counts: the field is chosen before the condition, and the value view is fetched
    // after both, as it is the one current for that choice.
    choose(rule->fieldsPopup(), QStringLiteral("Tags"));
    choose(rule->conditionPopup(), QStringLiteral("contains"));
    auto* value = dynamic_cast<platform::TextField*>(rule->currentValueView());
    ASSERT_TRUE(value);
    value->setStringValue(QStringLiteral("recipes"));
    rule->controlTextDidChange(value);
    ASSERT_TRUE(sheet->canSave());
    sheet->save(nullptr);
    CVSmartGroup* smart = sheet->savedGroup();
    ASSERT_TRUE(smart);
    // The group must find the note by itself through its rule, as nobody puts it in. Its members
    // may arrive some time after the save.
    ASSERT_TRUE(test::runUntil([&] { return smart->items() == QList<CVItem*>{note}; }, 10000));
    showGroup(smart, 1);
    EXPECT_EQ(listed(), QList<CVItem*>{note});
    snapshot(QStringLiteral("4-smart-group"));

    // -- Rename an item in the list, move it to the trash, empty the trash.
    showGroup(library()->libraryGroup(), int(storedNames.size()) + 1);
    // Found by its old name, which stops working after the rename; the pointer is used from then
    // on.
    CVItem* cafe = itemNamed(QStringLiteral("Caf\u00e9 r\u00e9sum\u00e9 \u00fc.txt"));
    ASSERT_TRUE(cafe);
    selectRow(cafe);
    pane()->listArrayController()->renameItem(nullptr);
    typeIntoEditedCell(pane()->listTableView(), QStringLiteral("Men\u00fc d\u00e9j\u00e0.txt"));
    EXPECT_EQ(cafe->filename(), QStringLiteral("Men\u00fc d\u00e9j\u00e0.txt"));
    EXPECT_TRUE(QFileInfo::exists(cafe->absoluteFilename()));
    EXPECT_TRUE(cafe->absoluteFilename().endsWith(QStringLiteral("/Men\u00fc d\u00e9j\u00e0.txt")));
    // Kept as a string, because the item's own path changes when it moves to the trash and the
    // check needs the place it left.
    const QString cafePath = cafe->absoluteFilename();

    selectRow(cafe);
    // The answer is queued before the command, so the question it asks finds it waiting.
    presenter->answerAlert(1000); // "Remove"
    pane()->listArrayController()->moveToDeletedItems(nullptr);
    ASSERT_TRUE(test::runUntil([&] { return library()->trashFolder()->items().contains(cafe); }));
    EXPECT_FALSE(QFileInfo::exists(cafePath));
    // The path is read again now that the item lies in the trash; emptying the trash must remove
    // this file.
    const QString trashedPath = cafe->absoluteFilename();
    EXPECT_TRUE(QFileInfo::exists(trashedPath));
    const platform::ManagedObjectID cafeID = cafe->objectID();
    showGroup(library()->trashFolder(), 1);
    presenter->answerAlert(1000); // "Empty Trash"
    window()->emptyTrash(nullptr);
    ASSERT_TRUE(test::runUntil([&] { return library()->trashFolder()->items().isEmpty(); }));
    EXPECT_FALSE(QFileInfo::exists(trashedPath));
    // Brings the expected names up to date: the new note comes in and the accented file, renamed
    // and then deleted, goes out, so the count ends where it was. It is taken out by its imported
    // name, which is the one the list holds.
    storedNames.append(note->filename());
    storedNames.removeAll(QStringLiteral("Caf\u00e9 r\u00e9sum\u00e9 \u00fc.txt"));
    storedNames.sort();
    CVLibraryManager::sharedManager().saveLibrary();
    EXPECT_EQ(storedValues(storePath, QStringLiteral("SELECT Zfilename FROM Z_Item")), storedNames);
    Q_UNUSED(cafeID);

    // Nothing went wrong on the way: every question asked was one the journey answered.
    using Kind = platform::ScriptedPresenter::Presentation::Kind;
    // Sheets and panels are passed over; a presentation of another kind must have had an answer
    // prepared, or it was a message the journey did not expect.
    for (const platform::ScriptedPresenter::Presentation& shown : presenter->presentations()) {
        if (shown.kind != Kind::Sheet && shown.kind != Kind::Panel) {
            EXPECT_TRUE(shown.answered) << shown.messageText.toStdString() << " / " << shown.informativeText.toStdString();
        }
    }

    // -- Quit, through the application's own path: the store is one file again and nothing is locked.
    const QString noteName = note->filename();
    Application& app = Application::sharedApplication();
    // The new note opened in a tab of its own: the quit waits for the tabs to close, then goes on.
    const CVAppController::TerminateReply reply = controller->applicationShouldTerminate(app);
    // A cancelled quit would leave the library open and make the checks below pointless.
    ASSERT_NE(reply, CVAppController::TerminateReply::Cancel);
    if (reply == CVAppController::TerminateReply::Later) {
        // For a delayed quit the final decision arrives in this list, and the first reply must be
        // a yes.
        ASSERT_TRUE(test::runUntil([&] { return !controller->terminationReplies.isEmpty(); }));
        ASSERT_TRUE(controller->terminationReplies.first());
    }
    controller->applicationWillTerminate(app);
    // SQLite keeps recent changes in this side file and removes it when the last connection closes
    // in order. Its absence shows that they are in the main file.
    EXPECT_FALSE(QFileInfo::exists(storePath + QStringLiteral("-wal")));
    EXPECT_FALSE(QFileInfo::exists(libraryFolder + QStringLiteral("/Corvale.lock")));
    // Reads the store once more after the quit, to show that closing neither lost nor added an
    // item.
    EXPECT_EQ(storedValues(storePath, QStringLiteral("SELECT Zfilename FROM Z_Item")), storedNames);
    // Ends the first session's controller. Item and group pointers from before are not used from
    // here on, only copied names and paths.
    controller.reset();

    // -- The second start shows the same library: its items, groups, tags, note text and smart group.
    presenter->clear();
    launchOn(storePath);
    ASSERT_TRUE(window());
    ASSERT_TRUE(library());
    EXPECT_EQ(namesOf(library()->libraryGroup()->items()), storedNames);
    // Everything is looked up afresh by name, as the second session has objects of its own.
    CVItem* noteAgain = itemNamed(noteName);
    ASSERT_TRUE(noteAgain);
    EXPECT_EQ(CVNoteFile(noteAgain->absoluteFilename()).noteText().string(), QStringLiteral("Marmalade needs bitter oranges"));
    EXPECT_EQ(noteAgain->tagsString(), QStringLiteral("recipes"));
    CVFolder* archiveAgain = library()->rootFolder()->folderWithName(QStringLiteral("Archive"));
    ASSERT_TRUE(archiveAgain);
    // The paper must still be in the folder it was dragged to, not back among the imported files.
    EXPECT_EQ(namesOf(archiveAgain->items()), QStringList{QStringLiteral("Paper.pdf")});
    CVGroup* kitchenAgain = nullptr;
    CVGroup* smartAgain = nullptr;
    for (CVGroup* group : library()->groups()) {
        if (group->name() == QLatin1String("Kitchen"))
            kitchenAgain = group;
        // The name alone would not show that the group came back as the right kind, so its type is
        // checked as well.
        if (group->name() == QLatin1String("Recipes") && dynamic_cast<CVSmartGroup*>(group))
            smartAgain = group;
    }
    ASSERT_TRUE(kitchenAgain);
    EXPECT_EQ(namesOf(kitchenAgain->items()), QStringList{noteName});
    ASSERT_TRUE(smartAgain);
    // Shown through the list as before, so the restored rule has to give the same single note in
    // the window too.
    showGroup(smartAgain, 1);
    EXPECT_EQ(listedNames(), QStringList{noteName});
}
