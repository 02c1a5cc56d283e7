/*
 * Edits a note's rich text in a text view while m_noteFile holds the text that is read, saved,
 * copied and printed. Text goes from the file to m_noteFile to the view, and comes back through
 * commitEditing(), which must run before m_noteFile is used for output. The view state (selection,
 * scroll position, ruler, zoom, typing attributes) travels apart from the text as
 * CVNoteAttributes. It is kept on the item and, after a save, restored at once and again when the
 * layout has settled. Reading a file also empties the undo manager and the change count, so both
 * describe only what happened since.
 */
#include "content/NotePlugIn/CVNoteEditor.h"

#include "model/CVItem.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/NotificationCenter.h"
#include "platform/text/TextDocumentIO.h"
#include "platform/ui/panel/Alert.h"
#include "platform/ui/print/PrintInfo.h"
#include "platform/ui/print/PrintOperation.h"
#include "util/ui/CVPageView.h"
#include "model/CVNote.h"
#include "platform/core/UndoManager.h"
#include "platform/desktop/Workspace.h"
#include "platform/core/UserDefaults.h"
#include "platform/text/RtfdPackage.h"
#include "platform/text/TextAttributes.h"
#include "platform/text/TextDocumentBridge.h"
#include "util/CVStringExtensions.h"
#include "util/StringExtensions.h"
#include "util/LogLine.h"
#include "util/ui/TextViewExtensions.h"

#include <QDir>
#include <QFileInfo>
#include <QTextCursor>
#include <QTextDocument>
#include <QAbstractTextDocumentLayout>
#include <QSaveFile>
#include <QScrollBar>
#include <QTimer>

namespace {

double defaultNoteScaleFactor()
{
    const platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
    // An unset key is told apart from a stored number first. A stored 0 or -2 then gives 1.0 as
    // well, so the result is positive whatever the settings hold.
    const double factor = defaults.objectForKey(CVNoteEditor::DefaultNoteScaleFactorKey).isValid()
        ? defaults.doubleForKey(CVNoteEditor::DefaultNoteScaleFactorKey) : 1.0;
    return factor > 0 ? factor : 1.0;
}

} // namespace

CVNoteEditor::CVNoteEditor(CVItem* item, CVPlugIn* plugIn)
    : CVTextViewEditor(item, plugIn, CVNoteScaleFactorDidChangeNotification)
{
    // There is no view yet, so this only fills m_noteFile; loadView() shows the text later.
    readNoteFile();
    platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
    // The default zoom is not among the observed keys here. It is read when a view is loaded for a
    // note without attributes, or when restored attributes carry no positive zoom.
    for (const QString& key : {CVNoteFile::DefaultNoteFontNameKey, CVNoteFile::DefaultNoteFontSizeKey, CVNoteFile::DefaultNoteTextColorKey,
                               DefaultNoteBackgroundColorKey})
        defaults.addObserver(this, key);
}

bool CVNoteEditor::followsNoteLookSettings() const
{
    // An item that is not a CVNote, or no item, has nowhere to keep a look and so follows the
    // settings. commitEditing() gives a CVNote its attributes, and a note that holds some is left
    // alone when the settings change.
    auto* note = dynamic_cast<CVNote*>(item());
    return !note || !note->noteAttributes();
}

void CVNoteEditor::applyNoteLookSettings()
{
    const QColor background = archivedColorForKey(DefaultNoteBackgroundColorKey);
    // A colour setting that is missing or cannot be read as a colour gives a white background.
    m_textView->setBackgroundColor(background.isValid() ? background : QColor(Qt::white));
    m_textView->setCurrentCharFormat(platform::TextDocumentBridge::charFormatForAttributes(defaultAttributesForTextView(m_textView)));
}

void CVNoteEditor::observeValueForKeyPath(const QString& keyPath, platform::Object* object, const platform::KeyValueChange& change,
                                          void* context)
{
    CVTextViewEditor::observeValueForKeyPath(keyPath, object, change, context);
    const bool lookKey = keyPath == CVNoteFile::DefaultNoteFontNameKey || keyPath == CVNoteFile::DefaultNoteFontSizeKey
        || keyPath == CVNoteFile::DefaultNoteTextColorKey || keyPath == DefaultNoteBackgroundColorKey;
    // The settings are observed from the constructor on, so a change can arrive before loadView()
    // has made the text view.
    if (lookKey && m_textView && followsNoteLookSettings())
        applyNoteLookSettings();
}

void CVNoteEditor::readNoteFile()
{
    CVItem* current = item();
    // The whole CVNoteFile is replaced, so the new one must be given the undo manager again.
    // Without an item the editor holds an empty note.
    m_noteFile = current ? CVNoteFile(current->absoluteFilename()) : CVNoteFile();
    m_noteFile.setUndoManager(undoManager());
    if (m_textView)
        showNoteText();
    // Emptied after the new text is in place: the remaining actions belong to the text read
    // before, and undoing one would bring that text into this note. The change count is reset
    // last, so that loading does not count as an edit.
    if (platform::UndoManager* undo = undoManager())
        undo->removeAllActions();
    setChangeCount(0);
}

void CVNoteEditor::setItem(CVItem* item)
{
    // The item has to be set first, because readNoteFile() takes the path from item().
    CVPlugInEditor::setItem(item);
    readNoteFile();
}

QWidget* CVNoteEditor::loadView()
{
    // makeTextView() comes first, since the steps below work on m_textView and its document.
    QWidget* view = makeTextView();
    linkPrefsDidChange();
    showNoteText();
    // A view state saved with the text comes back once the text is laid out again.
    connect(m_textView->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { restoreAfterLayout(); });
    if (auto* note = dynamic_cast<CVNote*>(item()); note && note->noteAttributes()) {
        restoreNoteAttributes(*note->noteAttributes());
    } else {
        // A new note: the settings' background, typing attributes, ruler and zoom.
        applyNoteLookSettings();
        m_textView->setRulerVisible(platform::UserDefaults::standardUserDefaults().boolForKey(NewNotesShowRulerKey));
        setScaleFactor(defaultNoteScaleFactor(), true);
    }
    return view;
}

void CVNoteEditor::showNoteText()
{
    // m_showing is raised while the editor itself, not the user, replaces the text. The document's
    // own undo stack is cleared as well, or an undo there could step back to the text shown
    // before.
    m_showing = true;
    platform::TextDocumentBridge::toTextDocument(m_noteFile.noteText(), m_textView->document());
    m_textView->document()->clearUndoRedoStacks();
    m_showing = false;
}

bool CVNoteEditor::commitEditing()
{
    if (m_textView) {
        // Text nobody changed is not taken again: taking it registers an undo, which counts as an edit,
        // and a second editor of the same note (its tab, the preview) would then write its older text
        // over what was typed in the other.
        platform::AttributedString text = platform::TextDocumentBridge::fromTextDocument(*m_textView->document());
        if (!(text == m_noteFile.noteText()))
            m_noteFile.setNoteText(text);
    }
    // The view state is stored even when the text is unchanged, since the selection, scroll
    // position or zoom may have moved without any typing.
    if (auto* note = dynamic_cast<CVNote*>(item()); note && m_textView)
        note->setNoteAttributes(noteAttributes());
    return true;
}

QVariant CVNoteEditor::unsavedContent() const
{
    // The typed text may not have reached m_noteFile yet, so this const getter commits first. It
    // therefore has the effects of a commit: it may register an undo, and it stores the view state
    // on the note.
    const_cast<CVNoteEditor*>(this)->commitEditing();
    return QVariant::fromValue(m_noteFile.noteText());
}

void CVNoteEditor::renameAfterText()
{
    CVItem* current = item();
    // The words come from m_noteFile and not from the view, so the caller must have committed. A
    // note of blanks only keeps its name.
    const QString text = m_noteFile.noteText().string();
    if (!current || text.trimmed().isEmpty())
        return;
    const bool autoRename = platform::UserDefaults::standardUserDefaults().boolForKey(AutoRenameNotesKey);
    // Only the start of the name is compared, so a new note with a number after its name still
    // counts as unnamed. Other notes are renamed only when the setting is on.
    if (!current->name().startsWith(CVNoteFile::nameOfNewNote()) && !autoRename)
        return;
    const QString generated = CVExtensions::generateFilename(text);
    if (generated.isEmpty())
        return;
    QString candidate = generated + QStringLiteral(".cvnote");
    // Checked before the name is made unique. Otherwise the note's own file would count as a
    // clash, and a note already called "Milk.cvnote" would get a different name at a save that
    // changed nothing in its first words.
    if (candidate == current->filename())
        return;
    candidate = HSExtensions::makeFilenameUniqueInDirectory(candidate, QFileInfo(current->absoluteFilename()).path());
    // The name of an item with a hidden extension is compared and set without it. Only the last
    // suffix goes: "v1.2.cvnote" becomes "v1.2".
    if (current->extensionHidden())
        candidate = QFileInfo(candidate).completeBaseName();
    if (candidate != current->name())
        current->setName(candidate);
}

bool CVNoteEditor::saveItem()
{
    // Committing comes before the edited test because taking new text registers the undo that
    // marks the note as edited. An unedited note leaves here with its file untouched.
    if (!commitEditing())
        return false;
    if (!isItemEdited())
        return true;
    CVItem* current = item();
    if (!current)
        return false;
    // Taken once, before the rename and the write, so that the file's zoom, the note's attributes
    // and the later restore all use the same state.
    const CVNoteAttributes state = m_textView ? noteAttributes() : CVNoteAttributes();
    // A save often comes from the user going elsewhere (another row, the search field): the text
    // takes the keyboard back only when it had it.
    const bool typing = m_textView && m_textView->hasFocus();
    // Renaming comes before absoluteFilename() is asked for below, so the package is written to
    // the path the item has afterwards.
    renameAfterText();
    QVariantMap document{{platform::DocumentTypeDocumentAttribute, platform::RTFDTextDocumentType}};
    // The document attribute is a percentage: a scale factor of 1.5 is written as 150. Without a
    // text view, state is a plain CVNoteAttributes, and a zoom that is not positive is left out.
    if (state.scaleFactor > 0)
        document.insert(platform::ViewZoomDocumentAttribute, state.scaleFactor * 100);
    // A failed write returns before the change count is reset, so the note stays edited and a
    // later save tries again.
    if (!CVNoteFile::writeFileWrapper(platform::RtfdPackage::fileWrapper(m_noteFile.noteText(), document),
                                      current->absoluteFilename()))
        return false;
    if (auto* note = dynamic_cast<CVNote*>(current); note && m_textView)
        note->setNoteAttributes(state);
    if (m_textView) {
        // Either the document's size change or the zero timer below calls restoreAfterLayout()
        // first. That call takes this state and empties it, and the other then finds nothing to
        // do.
        m_layoutNoteAttributes = state;
        m_refocusAfterLayout = typing;
        if (typing)
            m_textView->setFocus();
        restoreNoteAttributes(state);
        // Laid out already when nothing changed the layout; else when the layout reports.
        QTimer::singleShot(0, this, [this] { restoreAfterLayout(); });
    }
    setChangeCount(0);
    return CVPlugInEditor::saveItem();
}

bool CVNoteEditor::revertToSaved()
{
    // Text typed since the last save is replaced, and the undo actions go with it, so the undo
    // manager cannot take a revert back.
    readNoteFile();
    return CVPlugInEditor::revertToSaved();
}

QVariantMap CVNoteEditor::displayAttributes() const
{
    QVariantMap attributes;
    if (m_textView) {
        QVariantMap editing = HSExtensions::editingAttributes(m_textView);
        editing.insert(QStringLiteral("rulerVisible"), m_textView->isRulerVisible());
        attributes.insert(EditingAttributesKey, editing);
    }
    // A factor of 0 means no zoom has been set. Leaving the key out makes setDisplayAttributes()
    // keep the zoom the view has.
    if (m_scaleFactor != 0)
        attributes.insert(ScaleFactorKey, m_scaleFactor);
    return attributes;
}

void CVNoteEditor::setDisplayAttributes(const QVariantMap& attributes)
{
    // A missing key leaves that part of the view as it is. Inside the editing map, however, a
    // missing "rulerVisible" reads as false and hides the ruler.
    if (m_textView && attributes.contains(EditingAttributesKey)) {
        const QVariantMap editing = attributes.value(EditingAttributesKey).toMap();
        HSExtensions::restoreEditingAttributes(m_textView, editing);
        m_textView->setRulerVisible(editing.value(QStringLiteral("rulerVisible")).toBool());
    }
    if (attributes.contains(ScaleFactorKey))
        setScaleFactor(attributes.value(ScaleFactorKey).toDouble(), true);
}

CVNoteAttributes CVNoteEditor::noteAttributes() const
{
    CVNoteAttributes attributes = CVNoteAttributes::defaultAttributes();
    if (!m_textView)
        return attributes;
    const QTextCursor cursor = m_textView->textCursor();
    // Stored as start and length: a selection from 5 to 9 is location 5, length 4, and a bare
    // caret has length 0.
    attributes.selectedChars = platform::Range{quint64(cursor.selectionStart()),
                                               quint64(cursor.selectionEnd() - cursor.selectionStart())};
    const QRect viewport = m_textView->viewport()->rect();
    // The rectangle is in document units, so the viewport is divided by the zoom: 800 by 600
    // pixels at a factor of 2 show 400 by 300.
    attributes.visibleRect = QRectF(m_textView->documentPointForViewportPoint(viewport.topLeft()),
                                    QSizeF(viewport.size()) / m_textView->scaleFactor());
    const int first = m_textView->cursorForPosition(viewport.topLeft()).position();
    const int last = m_textView->cursorForPosition(viewport.bottomRight()).position();
    // The lengths are unsigned. Without the lower bound of 0, a last position before the first
    // would wrap round to a huge number.
    attributes.visibleChars = platform::Range{quint64(first), quint64(std::max(0, last - first))};
    attributes.backgroundColor = m_textView->backgroundColor();
    attributes.rulerVisible = m_textView->isRulerVisible();
    attributes.scaleFactor = m_scaleFactor;
    attributes.typingAttributes =
        platform::TextDocumentBridge::attributesForCharFormat(m_textView->currentCharFormat(), *m_textView->document());
    // A zoom that has not been set yet is reported as 1.0, so a state made here has a positive
    // factor.
    if (attributes.scaleFactor <= 0)
        attributes.scaleFactor = 1.0;
    return attributes;
}

void CVNoteEditor::restoreNoteAttributes(const CVNoteAttributes& attributes)
{
    if (!m_textView)
        return;
    m_textView->setBackgroundColor(attributes.backgroundColor);
    m_textView->setRulerVisible(attributes.rulerVisible);
    // The stored rectangle while the view has the same size, else the characters that were visible.
    const QRect viewport = m_textView->viewport()->rect();
    // Sizes are compared in whole document units. A state taken at 400 by 300 fits an 800 by 600
    // viewport at zoom 2, but not a 1000 by 600 one (500 by 300). There the lines wrap
    // differently, so the characters are the better guide.
    if (attributes.visibleRect.isValid() &&
        (QSizeF(viewport.size()) / m_textView->scaleFactor()).toSize() == attributes.visibleRect.size().toSize()) {
        // Back from document units to scroll bar units: a top of 120 at zoom 2 scrolls to 240.
        m_textView->verticalScrollBar()->setValue(int(attributes.visibleRect.top() * m_textView->scaleFactor()));
    } else if (attributes.visibleChars.length > 0) {
        // characterCount() includes the closing paragraph mark, so ten characters count as 11 and
        // the last valid position is 10. A stored position of 50 is held to 10.
        const int length = std::max(0, m_textView->document()->characterCount() - 1);
        QTextCursor visible(m_textView->document());
        visible.setPosition(int(std::min<quint64>(attributes.visibleChars.location, quint64(length))));
        // The text cursor is moved only to scroll the view to the place, and then put back.
        const QTextCursor keep = m_textView->textCursor();
        m_textView->setTextCursor(visible);
        m_textView->ensureCursorVisible();
        m_textView->setTextCursor(keep);
    }
    // Typing attributes first, while nothing is selected: given to a selection they would change its text.
    m_showing = true;
    const QTextCursor before = m_textView->textCursor();
    QTextCursor start = before;
    start.clearSelection();
    m_textView->setTextCursor(start);
    if (!attributes.typingAttributes.isEmpty())
        m_textView->setCurrentCharFormat(platform::TextDocumentBridge::charFormatForAttributes(attributes.typingAttributes));
    m_showing = false;
    const quint64 length = quint64(std::max(0, m_textView->document()->characterCount() - 1));
    // The end may equal the length, which is a caret or selection reaching the end of the text. In
    // a text of 10 characters, location 8 with length 5 ends at 13 and is not applied.
    if (attributes.selectedChars.location + attributes.selectedChars.length <= length) {
        QTextCursor cursor = m_textView->textCursor();
        // The first call sets the anchor and the second extends the selection from it.
        cursor.setPosition(int(attributes.selectedChars.location));
        cursor.setPosition(int(attributes.selectedChars.location + attributes.selectedChars.length), QTextCursor::KeepAnchor);
        m_textView->setTextCursor(cursor);
        m_textView->ensureCursorVisible();
    } else if (before.hasSelection()) {
        // A stored selection that no longer fits leaves the current one alone.
        m_textView->setTextCursor(before);
    }
    setScaleFactor(attributes.scaleFactor > 0 ? attributes.scaleFactor : defaultNoteScaleFactor(), true);
}

QVariantMap CVNoteEditor::defaultAttributesForTextView(CVTextView*)
{
    return CVNoteFile::defaultNoteAttributes();
}

QString CVNoteEditor::attachmentPathToOpen(const QString& packagePath, const QString& fileName, QString* reason)
{
    auto refuse = [&](const QString& why) {
        if (reason)
            *reason = why;
        return QString();
    };
    // The note's own text file is refused too, because it is part of the package but not an
    // attachment.
    if (!platform::RtfdPackage::isSafeFileName(fileName) || fileName == platform::RtfdPackage::TextFileName)
        return refuse(QStringLiteral("the name is not a file of the note"));
    // canonicalFilePath() resolves links and "..", and is empty for a path that does not exist. An
    // empty result therefore covers both a note not yet saved and a missing attachment.
    const QString package = QFileInfo(packagePath).canonicalFilePath();
    const QFileInfo file(packagePath + QLatin1Char('/') + fileName);
    const QString resolved = file.canonicalFilePath();
    if (package.isEmpty() || resolved.isEmpty())
        return refuse(QStringLiteral("the attached file does not exist; the note may not have been saved yet"));
    // The resolved parent folder must be the package itself, so a file in a subfolder is refused
    // as well. Both sides have to be canonical, or a note reached through a linked folder would
    // never match.
    if (file.isSymLink() || QFileInfo(resolved).path() != package)
        return refuse(QStringLiteral("the attached file lies outside the note"));
    // Folders usually carry the execute permission too, so only regular files are tested for it.
    if (QFileInfo(resolved).isFile() && QFileInfo(resolved).isExecutable())
        return refuse(QStringLiteral("the attached file is a program"));
    return resolved;
}

bool CVNoteEditor::openAttachment(const QString& fileName)
{
    QString reason;
    const QString path = item() ? attachmentPathToOpen(item()->absoluteFilename(), fileName, &reason) : QString();
    if (path.isEmpty()) {
        // The reason stays empty only when the editor has no item, which is logged as "no note".
        util::logLine(QStringLiteral("Attachment \"%1\" not opened: %2").arg(fileName, reason.isEmpty() ? QStringLiteral("no note") : reason));
        return false;
    }
    return platform::Workspace::openFile(path);
}

void CVNoteEditor::restoreAfterLayout()
{
    if (!m_layoutNoteAttributes || !m_textView)
        return;
    // The state is copied and emptied before it is applied. Restoring can change the layout and so
    // call this method again through documentSizeChanged; the empty state ends that second call at
    // once.
    const CVNoteAttributes state = *m_layoutNoteAttributes;
    m_layoutNoteAttributes.reset();
    restoreNoteAttributes(state);
    if (m_refocusAfterLayout)
        m_textView->setFocus();
}

// -- Copies and printing

bool CVNoteEditor::saveItemAsFormat(const CVPlugInFormat& format, const QString& path)
{
    commitEditing();
    const platform::AttributedString& text = m_noteFile.noteText();
    const QString type = format.documentType();
    if (type == platform::PlainTextDocumentType) {
        // QSaveFile writes to a temporary file and replaces the target on commit(), so an attempt
        // that fails leaves an existing file at path as it was. A short write counts as a failure.
        QSaveFile file(path);
        const QByteArray data = text.string().toUtf8();
        if (file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit())
            return true;
        util::logLine(QStringLiteral("Error writing string to %1: %2").arg(path, file.errorString()));
        return false;
    }
    const QVariantMap attributes{{platform::DocumentTypeDocumentAttribute, type}};
    platform::Error error;
    // These three types are converted to a block of bytes and written as one file, while the
    // others go through a file wrapper. A failure on either way reaches the log line at the end
    // with its reason in error.
    if (type == platform::OpenDocumentTextDocumentType || type == platform::OfficeOpenXMLTextDocumentType ||
        type == platform::WordMLTextDocumentType) {
        const QByteArray data = platform::TextDocumentIO::dataFromAttributedString(text, attributes, &error);
        if (error.isNull()) {
            QSaveFile file(path);
            if (file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit())
                return true;
            error = platform::Error::make(platform::TextErrorDomain, platform::TextWriteFailedError, file.errorString());
        }
    } else if (std::optional<platform::FileWrapper> wrapper =
                   platform::TextDocumentIO::fileWrapperFromAttributedString(text, attributes, &error)) {
        if (wrapper->writeToPath(path, true, false, &error))
            return true;
    }
    util::logLine(QStringLiteral("Error creating file wrapper for %1 in format %2: %3").arg(path, type, error.localizedDescription()));
    return false;
}

void CVNoteEditor::printShowingPrintPanel(bool showPanel, std::function<void(bool printed)> done)
{
    commitEditing();
    auto pageView = std::make_shared<CVPageView>(CVPageView::pageRect());
    pageView->setAttributedString(m_noteFile.noteText());
    std::shared_ptr<platform::PrintOperation> operation(platform::PrintOperation::printOperationWithView(pageView.get()));
    operation->setShowsPrintPanel(showPanel);
    operation->setJobTitle(item() ? item()->name() : CVNoteFile::nameOfNewNote());
    // The operation and its view live until the job reports.
    auto running = std::make_shared<std::shared_ptr<platform::PrintOperation>>(operation);
    // The callback holds the page view, and holds the operation through running. Resetting running
    // lets go of the operation once the job has reported, even if the operation still keeps this
    // callback; capturing the operation directly could leave the two holding each other.
    operation->runOperationModalForWindow(window(), [pageView, running, done](bool printed) {
        if (done)
            done(printed);
        running->reset();
    });
}

void CVNoteEditor::textViewDoubleClickedAttachment(CVTextView*, const QString& fileName)
{
    // An empty name, a refused file and a failed opening all lead to the same sheet; the exact
    // reason of a refusal goes only to the log.
    if (!fileName.isEmpty() && openAttachment(fileName))
        return;
    showAttachmentNotOpened(window(), platform::localizedString(QStringLiteral(
        "This is likely because the document has not yet been saved.  If possible, try again after saving and reopening this note.")));
}

void CVNoteEditor::showAttachmentNotOpened(platform::Window* window, const QString& informativeText)
{
    // The sheet's handler does nothing but hold the alert, which keeps it alive after this method
    // returns. runModal() returns only when the alert is closed, so the local pointer is enough
    // there.
    auto alert = std::make_shared<platform::Alert>();
    alert->setMessageText(platform::localizedString(QStringLiteral("The attached document could not be opened.")));
    alert->setInformativeText(informativeText);
    alert->addButtonWithTitle(platform::localizedString(QStringLiteral("OK")));
    if (window)
        alert->beginSheetModalForWindow(window, [alert](platform::Alert*, qint64, const QVariant&) {});
    else
        alert->runModal();
}

QString CVNoteEditor::textViewFileForAttachment(CVTextView*, const QString& fileName)
{
    // The name and place are checked as in attachmentPathToOpen(), but executables are not turned
    // away, since the file is offered for dragging and not opened here.
    if (!item() || !platform::RtfdPackage::isSafeFileName(fileName) || fileName == platform::RtfdPackage::TextFileName)
        return QString();
    const QString package = QFileInfo(item()->absoluteFilename()).canonicalFilePath();
    const QFileInfo file(item()->absoluteFilename() + QLatin1Char('/') + fileName);
    if (package.isEmpty() || file.isSymLink() || !file.exists() || QFileInfo(file.canonicalFilePath()).path() != package)
        return QString();
    return file.canonicalFilePath();
}
