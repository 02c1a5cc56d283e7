#include "content/NotePlugIn/CVNoteEditor.h"

#include "model/CVItem.h"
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
#include <QVBoxLayout>

CVNoteEditor::CVNoteEditor(CVItem* item, CVPlugIn* plugIn)
    : CVPlugInEditor(item, plugIn)
{
    readNoteFile();
}

CVNoteEditor::~CVNoteEditor() = default;

void CVNoteEditor::readNoteFile()
{
    CVItem* current = item();
    m_noteFile = current ? CVNoteFile(current->absoluteFilename()) : CVNoteFile();
    m_noteFile.setUndoManager(undoManager());
    if (m_textView)
        showNoteText();
    if (platform::UndoManager* undo = undoManager())
        undo->removeAllActions();
    setChangeCount(0);
}

void CVNoteEditor::setItem(CVItem* item)
{
    CVPlugInEditor::setItem(item);
    readNoteFile();
}

QWidget* CVNoteEditor::loadView()
{
    auto* view = new QWidget;
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    m_textView = new CVTextView(view);
    m_textView->setTextViewDelegate(this);
    m_textView->setUndoManager(undoManager());
    layout->addWidget(m_textView);
    showNoteText();
    // Every edit of the document is one step on the editor's undo manager, so it counts as a change.
    QTextDocument* document = m_textView->document();
    connect(document, &QTextDocument::undoCommandAdded, this, [this] {
        if (!m_showing)
            registerDocumentStep(false);
    });
    if (auto* note = dynamic_cast<CVNote*>(item()); note && note->noteAttributes())
        restoreNoteAttributes(*note->noteAttributes());
    else
        m_textView->setCurrentCharFormat(platform::TextDocumentBridge::charFormatForAttributes(defaultAttributesForTextView(m_textView)));
    return view;
}

void CVNoteEditor::registerDocumentStep(bool redo)
{
    platform::UndoManager* undo = undoManager();
    if (!undo || !m_textView)
        return;
    // Undoing a step redoes it next, and the other way round.
    undo->registerUndo(this, [this, redo] {
        if (!m_textView)
            return;
        m_showing = true;
        if (redo)
            m_textView->document()->redo();
        else
            m_textView->document()->undo();
        m_showing = false;
        registerDocumentStep(!redo);
    });
}

void CVNoteEditor::showNoteText()
{
    m_showing = true;
    platform::TextDocumentBridge::toTextDocument(m_noteFile.noteText(), m_textView->document());
    m_textView->document()->clearUndoRedoStacks();
    m_showing = false;
}

bool CVNoteEditor::commitEditing()
{
    if (m_textView)
        m_noteFile.setNoteText(platform::TextDocumentBridge::fromTextDocument(*m_textView->document()));
    if (auto* note = dynamic_cast<CVNote*>(item()); note && m_textView)
        note->setNoteAttributes(noteAttributes());
    return true;
}

QVariant CVNoteEditor::unsavedContent() const
{
    const_cast<CVNoteEditor*>(this)->commitEditing();
    return QVariant::fromValue(m_noteFile.noteText());
}

void CVNoteEditor::renameAfterText()
{
    CVItem* current = item();
    const QString text = m_noteFile.noteText().string();
    if (!current || text.trimmed().isEmpty())
        return;
    const bool autoRename = platform::UserDefaults::standardUserDefaults().boolForKey(AutoRenameNotesKey);
    if (!current->name().startsWith(CVNoteFile::nameOfNewNote()) && !autoRename)
        return;
    const QString generated = CVExtensions::generateFilename(text);
    if (generated.isEmpty())
        return;
    QString candidate = generated + QStringLiteral(".cvnote");
    if (candidate == current->filename())
        return;
    candidate = HSExtensions::makeFilenameUniqueInDirectory(candidate, QFileInfo(current->absoluteFilename()).path());
    if (current->extensionHidden())
        candidate = QFileInfo(candidate).completeBaseName();
    if (candidate != current->name())
        current->setName(candidate);
}

bool CVNoteEditor::saveItem()
{
    if (!commitEditing())
        return false;
    if (!isItemEdited())
        return true;
    CVItem* current = item();
    if (!current)
        return false;
    const CVNoteAttributes state = m_textView ? noteAttributes() : CVNoteAttributes();
    renameAfterText();
    QVariantMap document{{platform::DocumentTypeDocumentAttribute, platform::RTFDTextDocumentType}};
    if (state.scaleFactor > 0)
        document.insert(platform::ViewZoomDocumentAttribute, state.scaleFactor * 100);
    if (!CVNoteFile::writeFileWrapper(platform::RtfdPackage::fileWrapper(m_noteFile.noteText(), document),
                                      current->absoluteFilename()))
        return false;
    if (auto* note = dynamic_cast<CVNote*>(current); note && m_textView)
        note->setNoteAttributes(state);
    setChangeCount(0);
    return CVPlugInEditor::saveItem();
}

bool CVNoteEditor::revertToSaved()
{
    readNoteFile();
    return CVPlugInEditor::revertToSaved();
}

QVariantMap CVNoteEditor::displayAttributes() const
{
    if (!m_textView)
        return {};
    return {{EditingAttributesKey, HSExtensions::editingAttributes(m_textView)}};
}

void CVNoteEditor::setDisplayAttributes(const QVariantMap& attributes)
{
    if (m_textView && attributes.contains(EditingAttributesKey))
        HSExtensions::restoreEditingAttributes(m_textView, attributes.value(EditingAttributesKey).toMap());
}

void CVNoteEditor::highlightOccurrencesOfSearchString(const QString& string)
{
    if (m_textView)
        HSExtensions::highlightAllOccurrencesOfString(m_textView, string);
}

void CVNoteEditor::unhighlightSearchString()
{
    if (!m_textView)
        return;
    QTextCursor cursor = m_textView->textCursor();
    cursor.setPosition(0);
    m_textView->setTextCursor(cursor);
}

QString CVNoteEditor::selectedText() const
{
    if (!m_textView || !m_textView->textCursor().hasSelection())
        return QString();
    return m_textView->textCursor().selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
}

CVNoteAttributes CVNoteEditor::noteAttributes() const
{
    CVNoteAttributes attributes = CVNoteAttributes::defaultAttributes();
    if (!m_textView)
        return attributes;
    const QTextCursor cursor = m_textView->textCursor();
    attributes.selectedChars = platform::Range{quint64(cursor.selectionStart()),
                                               quint64(cursor.selectionEnd() - cursor.selectionStart())};
    attributes.typingAttributes =
        platform::TextDocumentBridge::attributesForCharFormat(m_textView->currentCharFormat(), *m_textView->document());
    if (attributes.scaleFactor <= 0)
        attributes.scaleFactor = 1.0;
    return attributes;
}

void CVNoteEditor::restoreNoteAttributes(const CVNoteAttributes& attributes)
{
    if (!m_textView)
        return;
    // Typing attributes first, while nothing is selected: given to a selection they would change its text.
    m_showing = true;
    QTextCursor start = m_textView->textCursor();
    start.clearSelection();
    m_textView->setTextCursor(start);
    if (!attributes.typingAttributes.isEmpty())
        m_textView->setCurrentCharFormat(platform::TextDocumentBridge::charFormatForAttributes(attributes.typingAttributes));
    m_showing = false;
    const quint64 length = quint64(std::max(0, m_textView->document()->characterCount() - 1));
    if (attributes.selectedChars.location + attributes.selectedChars.length <= length) {
        QTextCursor cursor = m_textView->textCursor();
        cursor.setPosition(int(attributes.selectedChars.location));
        cursor.setPosition(int(attributes.selectedChars.location + attributes.selectedChars.length), QTextCursor::KeepAnchor);
        m_textView->setTextCursor(cursor);
        m_textView->ensureCursorVisible();
    }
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
    if (!platform::RtfdPackage::isSafeFileName(fileName) || fileName == platform::RtfdPackage::TextFileName)
        return refuse(QStringLiteral("the name is not a file of the note"));
    const QString package = QFileInfo(packagePath).canonicalFilePath();
    const QFileInfo file(packagePath + QLatin1Char('/') + fileName);
    const QString resolved = file.canonicalFilePath();
    if (package.isEmpty() || resolved.isEmpty())
        return refuse(QStringLiteral("the attached file does not exist; the note may not have been saved yet"));
    if (file.isSymLink() || QFileInfo(resolved).path() != package)
        return refuse(QStringLiteral("the attached file lies outside the note"));
    if (QFileInfo(resolved).isFile() && QFileInfo(resolved).isExecutable())
        return refuse(QStringLiteral("the attached file is a program"));
    return resolved;
}

bool CVNoteEditor::openAttachment(const QString& fileName)
{
    QString reason;
    const QString path = item() ? attachmentPathToOpen(item()->absoluteFilename(), fileName, &reason) : QString();
    if (path.isEmpty()) {
        util::logLine(QStringLiteral("Attachment \"%1\" not opened: %2").arg(fileName, reason.isEmpty() ? QStringLiteral("no note") : reason));
        return false;
    }
    return platform::Workspace::openFile(path);
}
