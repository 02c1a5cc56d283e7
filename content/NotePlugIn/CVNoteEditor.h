#pragma once

#include "content/CVPlugInEditor.h"
#include "content/CVTextEditorStrip.h"
#include "content/CVTextView.h"
#include "model/CVNoteAttributes.h"
#include "model/CVNoteFile.h"

#include <QPointer>

inline const QString CVNoteScaleFactorDidChangeNotification = QStringLiteral("CVNoteScaleFactorDidChangeNotification");

// The editor of notes: the note's rich text in a CVTextView, edited in place with every change on the
// editor's undo manager; saved as the note's package (a new note renamed after its first words), with
// the view state kept in the item and brought back once the saved text is laid out again. The strip
// above the text holds the style, link and utility controls and the zoom pop-up of the CVTextZoom
// steps; a zoom chosen there moves the other editors of the note too. Notes print through the page
// view and are saved as copies in the eight text formats.
class CVNoteEditor : public CVPlugInEditor, public CVTextViewDelegate, public platform::KeyValueObserver {
    Q_OBJECT
public:
    // Keys of displayAttributes().
    static inline const QString EditingAttributesKey = QStringLiteral("editingAttributes");
    static inline const QString ScaleFactorKey = QStringLiteral("scaleFactor");
    static inline const QString AutoRenameNotesKey = QStringLiteral("AutoRenameNotes");
    static inline const QString DefaultNoteScaleFactorKey = QStringLiteral("DefaultNoteScaleFactor");
    static inline const QString DefaultNoteBackgroundColorKey = QStringLiteral("DefaultNoteBackgroundColor");
    static inline const QString NewNotesShowRulerKey = QStringLiteral("NewNotesShowRuler");
    static inline const QString CheckForLinksKey = QStringLiteral("CheckForLinks");
    static inline const QString LinkColorKey = QStringLiteral("LinkColor");
    static inline const QString AutoCheckSpellingKey = QStringLiteral("AutoCheckSpelling");

    CVNoteEditor(CVItem* item, CVPlugIn* plugIn);
    ~CVNoteEditor() override;

    QString nibName() const override { return QStringLiteral("NoteView"); }
    QWidget* initialFirstResponder() const override { return m_textView; }
    CVTextView* textView() const { return m_textView; }
    CVTextEditorStrip* strip() const { return m_strip; }
    const CVNoteFile& noteFile() const { return m_noteFile; }

    void setItem(CVItem* item) override;
    bool commitEditing() override;
    bool saveItem() override;
    bool revertToSaved() override;
    void beginDisplay() override;
    bool saveItemAsFormat(const CVPlugInFormat& format, const QString& path) override;
    void printShowingPrintPanel(bool showPanel, std::function<void(bool printed)> done) override;

    double scaleFactor() const { return m_scaleFactor; }
    void setScaleFactor(double factor, bool adjustPopup);
    void zoomPreviewActualSize() override { setScaleFactor(1.0, true); }
    void zoomPreviewIn() override;
    void zoomPreviewOut() override;
    bool canZoomPreviewActualSize() const override { return true; }
    bool canZoomPreviewIn() const override;
    bool canZoomPreviewOut() const override;
    bool textViewCanZoomIn(CVTextView*) override { return canZoomPreviewIn(); }
    bool textViewCanZoomOut(CVTextView*) override { return canZoomPreviewOut(); }
    bool textViewCanZoomByFactor(CVTextView* textView, double factor) override;
    void textViewZoomByFactor(CVTextView* textView, double factor) override;

    Q_INVOKABLE void chooseScaleFactor(QObject* sender);
    Q_INVOKABLE void findText(QObject* sender);
    Q_INVOKABLE void toggleRuler(QObject* sender);
    Q_INVOKABLE void checkForLinks(QObject* sender);
    // The view state waiting for the text to be laid out after a save.
    bool hasPendingLayoutState() const { return m_layoutNoteAttributes.has_value(); }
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
    // Opens the attachment inside the note, or says why it cannot.
    void textViewDoubleClickedAttachment(CVTextView* textView, const QString& fileName) override;
    // Continuous spelling follows its setting while the editor is open.
    void observeValueForKeyPath(const QString& keyPath, platform::Object* object, const platform::KeyValueChange& change,
                                void* context) override;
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
    void readNoteFile();
    void showNoteText();
    void registerDocumentStep(bool redo);
    void renameAfterText();
    void linkPrefsDidChange();
    void markLinks();
    void restoreAfterLayout();

    CVNoteFile m_noteFile;
    QPointer<CVTextView> m_textView;
    QPointer<CVTextEditorStrip> m_strip;
    double m_scaleFactor = 1.0;
    std::optional<CVNoteAttributes> m_layoutNoteAttributes;
    bool m_showing = false;
};
