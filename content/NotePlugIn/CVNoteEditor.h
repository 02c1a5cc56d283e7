#pragma once

#include "content/CVTextViewEditor.h"
#include "model/CVNoteAttributes.h"
#include "model/CVNoteFile.h"

inline const QString CVNoteScaleFactorDidChangeNotification = QStringLiteral("CVNoteScaleFactorDidChangeNotification");

// The editor of notes: the note's rich text in a CVTextView, edited in place with every change on the
// editor's undo manager; saved as the note's package (a new note renamed after its first words), with
// the view state kept in the item and brought back once the saved text is laid out again. The strip
// above the text holds the style, link and utility controls and the zoom pop-up of the CVTextZoom
// steps; a zoom chosen there moves the other editors of the note too. Notes print through the page
// view and are saved as copies in the eight text formats.
//
// Saving renames a note still called "New Note" (or any, with "AutoRenameNotes") after its first words and
// writes the package with the RTFD type and zoom.
class CVNoteEditor : public CVTextViewEditor {
    Q_OBJECT
public:
    // Keys of displayAttributes().
    static inline const QString EditingAttributesKey = QStringLiteral("editingAttributes");
    static inline const QString AutoRenameNotesKey = QStringLiteral("AutoRenameNotes");
    static inline const QString DefaultNoteScaleFactorKey = QStringLiteral("DefaultNoteScaleFactor");
    static inline const QString DefaultNoteBackgroundColorKey = QStringLiteral("DefaultNoteBackgroundColor");
    static inline const QString NewNotesShowRulerKey = QStringLiteral("NewNotesShowRuler");

    CVNoteEditor(CVItem* item, CVPlugIn* plugIn);
    // A note that keeps no look of its own (a new one) follows the note look settings as they change:
    // its background and the attributes of what is typed next.
    void observeValueForKeyPath(const QString& keyPath, platform::Object* object, const platform::KeyValueChange& change,
                                void* context) override;

    QString nibName() const override { return QStringLiteral("NoteView"); }
    const CVNoteFile& noteFile() const { return m_noteFile; }

    void setItem(CVItem* item) override;
    bool commitEditing() override;
    bool saveItem() override;
    bool revertToSaved() override;
    bool saveItemAsFormat(const CVPlugInFormat& format, const QString& path) override;
    void printShowingPrintPanel(bool showPanel, std::function<void(bool printed)> done) override;

    // The view state waiting for the text to be laid out after a save.
    bool hasPendingLayoutState() const { return m_layoutNoteAttributes.has_value(); }
    QVariant unsavedContent() const override;
    QVariantMap displayAttributes() const override;
    void setDisplayAttributes(const QVariantMap& attributes) override;

    // The view state as it is now.
    CVNoteAttributes noteAttributes() const;
    void restoreNoteAttributes(const CVNoteAttributes& attributes);

    QVariantMap defaultAttributesForTextView(CVTextView* textView) override;
    // Opens the attachment inside the note, or says why it cannot.
    void textViewDoubleClickedAttachment(CVTextView* textView, const QString& fileName) override;
    // An attachment dragged out offers its file inside the note's package.
    QString textViewFileForAttachment(CVTextView* textView, const QString& fileName) override;
    // The sheet shown for an attachment that cannot be opened.
    static void showAttachmentNotOpened(platform::Window* window, const QString& informativeText);

    // The file of an attachment inside the note's package, for opening: a single name that resolves
    // inside the package (no link out of it) and no executable file. Empty, with the reason, otherwise.
    static QString attachmentPathToOpen(const QString& packagePath, const QString& fileName, QString* reason = nullptr);
    // Opens an attachment of the note with the desktop; false, with the reason logged, when refused.
    bool openAttachment(const QString& fileName);

protected:
    QWidget* loadView() override;

private:
    bool followsNoteLookSettings() const;
    void applyNoteLookSettings();
    void readNoteFile();
    void showNoteText();
    void renameAfterText();
    void restoreAfterLayout();

    CVNoteFile m_noteFile;
    std::optional<CVNoteAttributes> m_layoutNoteAttributes;
    bool m_refocusAfterLayout = false;
};
