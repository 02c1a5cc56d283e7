/*
 * Holds a document's text in m_textFile and mirrors it in the view's QTextDocument. Loading goes
 * from the file through textStringForItem() and loadText() into m_textFile, and showText() copies
 * it to the view. commitEditing() copies typing back, so it has to run before the text is
 * compared, replaced or written; m_showing blocks that way back while text is being filled in.
 * saveItem() writes through writeFileOfType(), guided by m_documentAttributes. Editors of the same
 * item take over each other's text on a notification.
 */
#include "content/TextPlugIn/CVTextEditor.h"

#include "content/CVTextEditorStrip.h"
#include "content/NotePlugIn/CVNoteEditor.h"
#include "model/CVItem.h"
#include "platform/core/LocalizedString.h"
#include "platform/data/ParagraphStyle.h"
#include "platform/core/NotificationCenter.h"
#include "platform/desktop/Workspace.h"
#include "platform/core/UndoManager.h"
#include "platform/core/UserDefaults.h"
#include "platform/data/FileAttributes.h"
#include "platform/data/FileManager.h"
#include "platform/data/FileTypes.h"
#include "platform/data/FileWrapper.h"
#include "platform/text/RtfdPackage.h"
#include "platform/text/TextAttachment.h"
#include "platform/text/TextAttributes.h"
#include "platform/text/TextDocumentBridge.h"
#include "platform/text/TextDocumentIO.h"
#include "platform/text/TextFont.h"
#include "platform/ui/app/Application.h"
#include "platform/ui/panel/Alert.h"
#include "util/LogLine.h"
#include "util/StringExtensions.h"
#include "util/ui/TextViewExtensions.h"

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QSaveFile>
#include <QTextCursor>
#include <QTextDocument>

using platform::AttributedString;
using platform::NotificationCenter;
using platform::TextDocumentBridge;
using platform::TextDocumentIO;
using platform::UserDefaults;

namespace {

// The font a setting names at the size it names, or fallback.
QFont fontFromDefaults(const QString& nameKey, const QString& sizeKey, const QFont& fallback)
{
    const UserDefaults& defaults = UserDefaults::standardUserDefaults();
    const QString name = defaults.stringForKey(nameKey);
    const double size = defaults.objectForKey(sizeKey).isValid() ? defaults.doubleForKey(sizeKey) : 0;
    // Name and size count only together: a name with no stored size gives size 0 and so the
    // fallback. A family that is not installed is refused too, since Qt would quietly put another
    // font in its place.
    if (name.isEmpty() || size <= 0 || !QFontDatabase::families().contains(name))
        return fallback;
    QFont font(name);
    font.setPointSizeF(size);
    return font;
}

QFont fixedPitchFont(double size)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(size);
    return font;
}

bool containsAttachments(const AttributedString& text)
{
    bool found = false;
    // Returning false ends the walk at the first run with an attachment, so a later run without
    // one cannot reset found.
    text.enumerateAttribute(platform::AttachmentAttributeName, text.fullRange(), [&](const QVariant& value, platform::TextRange) {
        found = value.isValid();
        return !found;
    });
    return found;
}

bool writeDataAtomically(const QByteArray& data, const QString& path, platform::Error* error)
{
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and puts it in place of the old one at commit(). A
    // failed open or a short write does not get as far as commit(), so the previous file stays
    // whole.
    if (file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit())
        return true;
    platform::setError(error, platform::Error::make(platform::TextErrorDomain, platform::TextWriteFailedError,
                                                    QStringLiteral("The file could not be written."), file.errorString()));
    return false;
}

} // namespace

CVTextEditor::CVTextEditor(CVItem* item, CVPlugIn* plugIn)
    : CVTextEditor(item, plugIn, Kind::Document)
{
}

CVTextEditor::CVTextEditor(CVItem* item, CVPlugIn* plugIn, Kind kind)
    : CVTextViewEditor(item, plugIn, CVTextScaleFactorDidChangeNotification), m_kind(kind)
{
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.addObserver(this, CVPlainTextDefaultsDidChangeNotification, nullptr, [this](const platform::Notification& note) {
        if (!m_textView || !itemIsPlainTextFile())
            return;
        const QVariant font = note.userInfo.value(platform::FontAttributeName);
        if (const std::optional<platform::TextFont> textFont = platform::TextFont::fromVariant(font))
            m_textView->document()->setDefaultFont(textFont->toQFont());
        else if (font.canConvert<QFont>())
            m_textView->document()->setDefaultFont(font.value<QFont>());
    });
    // The view does not exist yet, so this fills only m_textFile; loadView() shows the text later.
    loadText();
    observeItem();
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    for (const QString& key : {DefaultPlainTextFontNameKey, DefaultPlainTextFontSizeKey})
        defaults.addObserver(this, key);
}

// The constructor registers the two plain-text font keys, so a key other than the spelling one is
// taken to mean the font. applyPlainTextFont() reads name and size afresh, so which of them
// changed does not matter.
void CVTextEditor::observeValueForKeyPath(const QString& keyPath, platform::Object* object,
                                          const platform::KeyValueChange& change, void* context)
{
    if (keyPath == AutoCheckSpellingKey)
        CVTextViewEditor::observeValueForKeyPath(keyPath, object, change, context);
    else if (m_textView && itemIsPlainTextFile())
        applyPlainTextFont();
}

void CVTextEditor::observeItem()
{
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // Dropping the earlier registration, whatever item it was made for, lets the constructor,
    // setItem() and revertToSaved() all call this without stacking observers or still hearing a
    // former item.
    center.removeObserver(this, CVPlugInEditorDidChangeItemContentNotification, nullptr);
    if (!item())
        return;
    center.addObserver(this, CVPlugInEditorDidChangeItemContentNotification, item(), [this](const platform::Notification& note) {
        auto* poster = dynamic_cast<CVTextEditor*>(platform::toObject(note.userInfo.value(CVPlugInEditorKey)));
        if (!poster || poster == this || !item() || note.object != item())
            return;
        const AttributedString theirs = poster->unsavedContent().value<AttributedString>();
        // Equal text stops here, so no empty undo step is made. textString() commits this view's
        // typing first, so the comparison uses what is on screen.
        if (theirs == textString())
            return;
        // One change here, which can be undone.
        platform::UndoManager* undo = undoManager();
        if (undo)
            undo->beginUndoGrouping();
        setTextString(theirs);
        if (undo)
            undo->endUndoGrouping();
    });
}

bool CVTextEditor::itemIsPlainTextFile() const
{
    if (m_kind == Kind::PlainSource)
        return true;
    if (!item())
        return false;
    const QString type = platform::FileTypes::identifierForFile(item()->absoluteFilename());
    // HTML counts too, matching textStringForItem(), which reads it as source. If the two
    // differed, bare markup would appear with the strip and rich text turned on.
    return platform::FileTypes::conformsTo(type, platform::FileTypes::PlainText) ||
           platform::FileTypes::conformsTo(type, platform::FileTypes::Html);
}

// No item and a failed read both give nullopt, which loadText() turns into empty text.
std::optional<AttributedString> CVTextEditor::textStringForItem()
{
    if (!item())
        return std::nullopt;
    const QString path = item()->absoluteFilename();
    TextDocumentIO::ReadOptions options;
    // HTML given to this editor is its source text; program source is always plain text.
    if (m_kind == Kind::PlainSource ||
        platform::FileTypes::conformsTo(platform::FileTypes::identifierForFile(path), platform::FileTypes::Html))
        options.documentType = platform::PlainTextDocumentType;
    AttributedString text;
    QVariantMap attributes;
    platform::Error error;
    if (!TextDocumentIO::readFile(path, options, &text, &attributes, &error)) {
        util::logLine(QStringLiteral("Unable to open %1: %2").arg(path, error.localizedDescription()));
        return std::nullopt;
    }
    m_documentAttributes = attributes;
    return text;
}

// Serves the first load, a new item and a revert alike. The old undo steps are dropped because
// they hold texts from before the load, and the change count starts again at 0.
void CVTextEditor::loadText()
{
    const std::optional<AttributedString> text = textStringForItem();
    m_showing = true;
    m_textFile.setTextString(text.value_or(AttributedString()));
    m_showing = false;
    if (m_textView)
        showText();
    if (platform::UndoManager* undo = undoManager())
        undo->removeAllActions();
    setChangeCount(0);
}

void CVTextEditor::setItem(CVItem* item)
{
    // The base takes the item first, because loadText() and observeItem() both read item().
    CVPlugInEditor::setItem(item);
    loadText();
    observeItem();
}

// Needs m_textView: callers check it or have just made it. With m_showing set, a commitEditing()
// set off while the document is being filled leaves m_textFile alone instead of copying back half
// a text.
void CVTextEditor::showText()
{
    m_showing = true;
    TextDocumentBridge::toTextDocument(m_textFile.textString(), m_textView->document());
    if (itemIsPlainTextFile())
        applyPlainTextFont();
    // Filling the document and setting its font are not user edits, so Qt's own undo stacks are
    // emptied after both.
    m_textView->document()->clearUndoRedoStacks();
    m_showing = false;
}

void CVTextEditor::applyPlainTextFont()
{
    if (!m_textView)
        return;
    const QFont font = fontFromDefaults(DefaultPlainTextFontNameKey, DefaultPlainTextFontSizeKey, fixedPitchFont(10));
    m_textView->document()->setDefaultFont(font);
    m_textView->setCurrentFont(font);
}

AttributedString CVTextEditor::textString() const
{
    // Const for callers, yet typing has to reach m_textFile first, or the answer would lag behind
    // the view.
    const_cast<CVTextEditor*>(this)->commitEditing();
    return m_textFile.textString();
}

void CVTextEditor::setTextString(const AttributedString& text)
{
    // Takes in pending typing before the text is replaced, so undo brings that back as well.
    const AttributedString previous = textString();
    if (platform::UndoManager* undo = undoManager()) {
        // The undo calls setTextString() again, which registers the text it replaces, and that
        // gives redo its step. With A replaced by B, undo sets A and registers B.
        undo->registerUndo(this, [this, previous] { setTextString(previous); });
    }
    m_textFile.setTextString(text);
    if (m_textView)
        showText();
}

QWidget* CVTextEditor::loadView()
{
    QWidget* view = makeTextView();
    const bool plain = itemIsPlainTextFile();
    // Plain text fills the editor: no strip, no rich text, no pictures.
    m_strip->setVisible(!plain);
    m_textView->setAcceptRichText(!plain);
    if (!plain) {
        const QColor background = m_documentAttributes.value(platform::BackgroundColorDocumentAttribute).value<QColor>();
        if (background.isValid())
            m_textView->setBackgroundColor(background);
    }
    showText();
    linkPrefsDidChange();
    // Start zoom: the document's own, else the setting.
    double zoom = 1.0;
    // The document stores a percentage, so 150 becomes 1.5 here; the setting is already a factor.
    if (m_documentAttributes.contains(platform::ViewZoomDocumentAttribute))
        zoom = m_documentAttributes.value(platform::ViewZoomDocumentAttribute).toDouble() / 100.0;
    else if (UserDefaults::standardUserDefaults().objectForKey(DefaultTextScaleFactorKey).isValid())
        zoom = UserDefaults::standardUserDefaults().doubleForKey(DefaultTextScaleFactorKey);
    m_scaleFactor = 1.0;
    // A stored zero or negative zoom, or text that is no number and so reads as 0, ends as 1.0.
    setScaleFactor(zoom > 0 ? zoom : 1.0, true);
    QTextCursor start = m_textView->textCursor();
    start.setPosition(0);
    m_textView->setTextCursor(start);
    return view;
}

bool CVTextEditor::commitEditing()
{
    // While loadText() or showText() fills in text, the view may hold an old or partial one.
    // Without a view, m_textFile is already the newest text.
    if (m_textView && !m_showing)
        m_textFile.setTextString(TextDocumentBridge::fromTextDocument(*m_textView->document()));
    return true;
}

QVariant CVTextEditor::unsavedContent() const
{
    return QVariant::fromValue(textString());
}

// Writes m_textFile as it stands, so callers commit typing first. An empty documentType keeps the
// recorded one.
bool CVTextEditor::writeFileOfType(const QString& documentType, const QString& path, platform::Error* error)
{
    const AttributedString text = m_textFile.textString();
    // A copy, so that writing another format leaves the attributes of the open document unchanged.
    QVariantMap attributes = m_documentAttributes;
    if (!documentType.isEmpty())
        attributes.insert(platform::DocumentTypeDocumentAttribute, documentType);
    const QString type = attributes.value(platform::DocumentTypeDocumentAttribute).toString();
    if (type != platform::PlainTextDocumentType) {
        if (m_textView && m_textView->backgroundColor().isValid())
            attributes.insert(platform::BackgroundColorDocumentAttribute, m_textView->backgroundColor());
        // Back to a percentage, the reverse of loadView(): 1.5 is stored as 150.
        if (m_scaleFactor > 0)
            attributes.insert(platform::ViewZoomDocumentAttribute, m_scaleFactor * 100);
    }
    // These formats are written as one block of data; the rest go through the package or
    // file-wrapper branch below.
    if (type == platform::PlainTextDocumentType || type == platform::RTFTextDocumentType ||
        type == platform::HTMLTextDocumentType || type == platform::OpenDocumentTextDocumentType ||
        type == platform::OfficeOpenXMLTextDocumentType || type == platform::WordMLTextDocumentType) {
        platform::Error failure;
        const QByteArray data = TextDocumentIO::dataFromAttributedString(text, attributes, &failure);
        if (!failure.isNull()) {
            util::logLine(QStringLiteral("Error writing string to %1: %2").arg(path, failure.localizedDescription()));
            platform::setError(error, failure);
            return false;
        }
        if (!writeDataAtomically(data, path, error)) {
            util::logLine(QStringLiteral("Error writing string to %1: %2").arg(path, error ? error->localizedDescription() : QString()));
            return false;
        }
        return true;
    }
    // Kept locally so that the reason can be logged even when the caller gave no error object.
    platform::Error failure;
    if (type == platform::RTFDTextDocumentType) {
        // A complete new package replaces the old one, or nothing changes.
        if (platform::RtfdPackage::writeToFolder(text, attributes, path, &failure))
            return true;
    } else if (std::optional<platform::FileWrapper> wrapper =
                   TextDocumentIO::fileWrapperFromAttributedString(text, attributes, &failure);
               wrapper && wrapper->writeToPath(path, true, false, &failure)) {
        return true;
    }
    util::logLine(QStringLiteral("Error creating file wrapper for %1 in format %2: %3").arg(path, type, failure.localizedDescription()));
    platform::setError(error, failure);
    return false;
}

bool CVTextEditor::saveItem()
{
    // Taken before anything is committed or written, and put back after a save, a failed write or
    // a declined conversion.
    const QVariantMap editing = m_textView ? HSExtensions::editingAttributes(m_textView) : QVariantMap();
    const auto restoreEditing = [&] {
        if (m_textView)
            HSExtensions::restoreEditingAttributes(m_textView, editing);
    };
    if (!commitEditing())
        return false;
    if (!isItemEdited())
        return true;
    CVItem* current = item();
    if (!current)
        return false;
    QString type = m_documentAttributes.value(platform::DocumentTypeDocumentAttribute).toString();
    QString path = current->absoluteFilename();
    QString convertedName;
    if (!TextDocumentIO::canWriteDocumentType(type)) {
        // A format that cannot be written here is converted, after asking.
        const bool attachments = containsAttachments(m_textFile.textString());
        const QString format = platform::localizedString(attachments ? QStringLiteral("RTFD") : QStringLiteral("RTF"));
        platform::Alert alert;
        alert.setMessageText(platform::localizedString(QStringLiteral("Corvale cannot save the file \u201C%1\u201D in its format. Convert to an %2 file?"))
                                 .arg(current->name(), format));
        alert.setInformativeText(platform::localizedString(QStringLiteral("The file will be saved in the new format and the original removed.")));
        alert.addButtonWithTitle(platform::localizedString(QStringLiteral("Save as %1")).arg(format));
        alert.addButtonWithTitle(platform::localizedString(QStringLiteral("Don't Save")));
        if (alert.runModal() != platform::Alert::FirstButtonReturn) {
            // The edits stay in the editor and count as unsaved: nothing was saved.
            restoreEditing();
            return false;
        }
        type = attachments ? platform::RTFDTextDocumentType : platform::RTFTextDocumentType;
        const QString folder = QFileInfo(path).path();
        // "Notes.xyz" with an attachment becomes "Notes.rtfd". The name is made unique in the
        // folder so that another file already called that is not overwritten.
        convertedName = HSExtensions::makeFilenameUniqueInDirectory(
            HSExtensions::stringByDeletingPathExtension(current->filename()) + (attachments ? QStringLiteral(".rtfd") : QStringLiteral(".rtf")),
            folder);
        path = folder + QLatin1Char('/') + convertedName;
    }
    // Both are read before the write puts a new file at the path and are set on it afterwards.
    // Otherwise the document would take on the creation date of this save.
    const bool hidden = current->extensionHidden();
    const QDateTime created = current->dateCreated();
    platform::Error error;
    if (!writeFileOfType(type, path, &error)) {
        // The change count is left as it was, so the edits still count as unsaved.
        platform::Application::sharedApplication().presentError(error);
        restoreEditing();
        return false;
    }
    platform::FileAttributes attributes;
    attributes.extensionHidden = hidden;
    if (created.isValid())
        attributes.creationDate = created;
    platform::FileManager::defaultManager().setAttributes(attributes, path);
    // Only now, with the converted file on disk, is the item renamed and the original removed. The
    // old path is read before setFilename(), after which the item names the new file. A failed
    // removal is just logged, and both files remain.
    if (!convertedName.isEmpty()) {
        const QString oldPath = current->absoluteFilename();
        current->setFilename(convertedName);
        platform::Error removal;
        if (!platform::FileManager::defaultManager().removeItem(oldPath, &removal))
            util::logLine(QStringLiteral("Error removing file %1: %2").arg(oldPath, removal.localizedDescription()));
    }
    setChangeCount(0);
    restoreEditing();
    return CVPlugInEditor::saveItem();
}

bool CVTextEditor::revertToSaved()
{
    loadText();
    observeItem();
    return CVPlugInEditor::revertToSaved();
}

bool CVTextEditor::saveItemAsFormat(const CVPlugInFormat& format, const QString& path)
{
    // Brings typing into m_textFile, where writeFileOfType() takes the text from. The item, its
    // change count and m_documentAttributes stay as they are; a failure is logged and answered
    // with false.
    commitEditing();
    return writeFileOfType(format.documentType(), path, nullptr);
}

QVariantMap CVTextEditor::displayAttributes() const
{
    QVariantMap attributes{{RulerVisibleKey, m_textView && m_textView->isRulerVisible()}};
    if (m_scaleFactor > 0)
        attributes.insert(ScaleFactorKey, m_scaleFactor);
    return attributes;
}

void CVTextEditor::setDisplayAttributes(const QVariantMap& attributes)
{
    // A key missing from the map leaves its setting as it is, so a partial map can be passed.
    if (m_textView && attributes.contains(RulerVisibleKey))
        m_textView->setRulerVisible(attributes.value(RulerVisibleKey).toBool());
    if (attributes.contains(ScaleFactorKey))
        setScaleFactor(attributes.value(ScaleFactorKey).toDouble(), true);
}

QVariantMap CVTextEditor::defaultAttributesForTextView(CVTextView*)
{
    const bool plain = itemIsPlainTextFile();
    QFont fallback = plain ? fixedPitchFont(12) : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // The fixed-pitch fallback already has 12 points; the general font comes in the system's size
    // and is brought to the same.
    if (!plain)
        fallback.setPointSizeF(12);
    const QFont font = plain ? fontFromDefaults(DefaultPlainTextFontNameKey, DefaultPlainTextFontSizeKey, fallback)
                             : fontFromDefaults(DefaultRichTextFontNameKey, DefaultRichTextFontSizeKey, fallback);
    return {{platform::FontAttributeName, QVariant::fromValue(platform::TextFont::fromQFont(font))},
            {platform::BackgroundColorAttributeName, QColor(Qt::white)},
            {platform::ParagraphStyleAttributeName, QVariant::fromValue(platform::ParagraphStyle())}};
}

void CVTextEditor::textViewDoubleClickedAttachment(CVTextView*, const QString& fileName)
{
    QString reason;
    const QString path = item() && !fileName.isEmpty()
        ? CVNoteEditor::attachmentPathToOpen(item()->absoluteFilename(), fileName, &reason) : QString();
    if (!path.isEmpty() && platform::Workspace::openFile(path))
        return;
    // Only attachmentPathToOpen() is handed reason, so with no item or no file name the message
    // below appears and nothing is logged.
    if (!reason.isEmpty())
        util::logLine(QStringLiteral("Attachment \"%1\" not opened: %2").arg(fileName, reason));
    CVNoteEditor::showAttachmentNotOpened(window(), platform::localizedString(QStringLiteral(
        "This is likely because the document has not yet been saved.  If possible, try again after saving.")));
}
