#pragma once

#include "content/CVTextViewEditor.h"
#include "content/TextPlugIn/CVTextFile.h"

inline const QString CVTextScaleFactorDidChangeNotification = QStringLiteral("CVTextScaleFactorDidChangeNotification");
inline const QString CVPlainTextDefaultsDidChangeNotification = QStringLiteral("CVPlainTextDefaultsDidChangeNotification");

// The editor of text documents: a rich or plain text file in a CVTextView, edited in place with every
// change on the editor's undo manager, zoomed in the steps of CVTextZoom, and saved back in the format
// and encoding it was read in. A document in a format that cannot be written here is converted to RTF
// (RTFD with attachments) after asking; "Don't Save" keeps the edits and answers that nothing was saved.
// Plain-text files show without the strip, at 100 %, in the plain-text font.
class CVTextEditor : public CVTextViewEditor {
    Q_OBJECT
public:
    static inline const QString RulerVisibleKey = QStringLiteral("rulerVisible");
    static inline const QString DefaultTextScaleFactorKey = QStringLiteral("DefaultTextScaleFactor");
    static inline const QString DefaultRichTextFontNameKey = QStringLiteral("DefaultRichTextFontName");
    static inline const QString DefaultRichTextFontSizeKey = QStringLiteral("DefaultRichTextFontSize");
    static inline const QString DefaultPlainTextFontNameKey = QStringLiteral("DefaultPlainTextFontName");
    static inline const QString DefaultPlainTextFontSizeKey = QStringLiteral("DefaultPlainTextFontSize");

    CVTextEditor(CVItem* item, CVPlugIn* plugIn);

    enum class Kind {
        // Rich or plain, by the file's type; rich documents zoom and show the strip.
        Document,
        // Always read and shown as plain text (program source), without strip or zoom.
        PlainSource,
    };

    QString nibName() const override { return QStringLiteral("TextView"); }
    const CVTextFile& textFile() const { return m_textFile; }
    // What the reader reported of the file: its document type, encoding, background colour, zoom.
    const QVariantMap& documentAttributes() const { return m_documentAttributes; }
    // The format saving writes in is the document type named here.
    void setDocumentAttributes(const QVariantMap& attributes) { m_documentAttributes = attributes; }
    // Whether the item's file is plain text.
    bool itemIsPlainTextFile() const;

    void setItem(CVItem* item) override;
    bool commitEditing() override;
    bool saveItem() override;
    bool revertToSaved() override;
    bool saveItemAsFormat(const CVPlugInFormat& format, const QString& path) override;
    QVariant unsavedContent() const override;
    QVariantMap displayAttributes() const override;
    void setDisplayAttributes(const QVariantMap& attributes) override;

    platform::AttributedString textString() const;
    // Replaces the text, undoably.
    void setTextString(const platform::AttributedString& text);

    QVariantMap defaultAttributesForTextView(CVTextView* textView) override;
    // Opens an attachment inside the document's package (documents only, never a program).
    void textViewDoubleClickedAttachment(CVTextView* textView, const QString& fileName) override;
    // The plain-text font and continuous spelling follow their settings while the editor is open.
    void observeValueForKeyPath(const QString& keyPath, platform::Object* object, const platform::KeyValueChange& change,
                                void* context) override;

protected:
    CVTextEditor(CVItem* item, CVPlugIn* plugIn, Kind kind);
    QWidget* loadView() override;
    // Plain text neither zooms nor has links marked.
    bool zooms() const override { return !itemIsPlainTextFile(); }
    bool marksLinks() const override { return !itemIsPlainTextFile(); }

private:
    std::optional<platform::AttributedString> textStringForItem();
    bool writeFileOfType(const QString& documentType, const QString& path, platform::Error* error);
    void loadText();
    void showText();
    void applyPlainTextFont();
    void observeItem();

    CVTextFile m_textFile;
    QVariantMap m_documentAttributes;
    Kind m_kind = Kind::Document;
};
