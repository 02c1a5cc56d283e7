#pragma once

#include "content/CVPlugInEditor.h"
#include "content/CVTextView.h"
#include "model/CVNoteAttributes.h"
#include "model/CVNoteFile.h"

#include <QPointer>

// The editor of notes: the note's rich text in a CVTextView, edited in place with every change on the
// editor's undo manager; saved as the note's package (a new note renamed after its first words), with
// the view state kept in the item.
class CVNoteEditor : public CVPlugInEditor, public CVTextViewDelegate {
    Q_OBJECT
public:
    // Keys of displayAttributes().
    static inline const QString EditingAttributesKey = QStringLiteral("editingAttributes");
    static inline const QString AutoRenameNotesKey = QStringLiteral("AutoRenameNotes");

    CVNoteEditor(CVItem* item, CVPlugIn* plugIn);
    ~CVNoteEditor() override;

    QString nibName() const override { return QStringLiteral("NoteView"); }
    QWidget* initialFirstResponder() const override { return m_textView; }
    CVTextView* textView() const { return m_textView; }
    const CVNoteFile& noteFile() const { return m_noteFile; }

    void setItem(CVItem* item) override;
    bool commitEditing() override;
    bool saveItem() override;
    bool revertToSaved() override;
    QVariant unsavedContent() const override;
    QVariantMap displayAttributes() const override;
    void setDisplayAttributes(const QVariantMap& attributes) override;
    void highlightOccurrencesOfSearchString(const QString& string) override;
    void unhighlightSearchString() override;
    QString selectedText() const override;

    // The view state as it is now.
    CVNoteAttributes noteAttributes() const;
    void restoreNoteAttributes(const CVNoteAttributes& attributes);

    QVariantMap defaultAttributesForTextView(CVTextView* textView) override;

    // The file of an attachment inside the note's package, for opening: a single name that resolves
    // inside the package (no link out of it) and no executable file. Empty, with the reason, otherwise.
    static QString attachmentPathToOpen(const QString& packagePath, const QString& fileName, QString* reason = nullptr);
    // Opens an attachment of the note with the desktop; false, with the reason logged, when refused.
    bool openAttachment(const QString& fileName);

protected:
    QWidget* loadView() override;

private:
    void readNoteFile();
    void showNoteText();
    void registerDocumentStep(bool redo);
    void renameAfterText();

    CVNoteFile m_noteFile;
    QPointer<CVTextView> m_textView;
    bool m_showing = false;
};
