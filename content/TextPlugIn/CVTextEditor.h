#pragma once

#include "content/CVPlugInEditor.h"
#include "content/CVTextView.h"
#include "content/TextPlugIn/CVTextFile.h"

#include <QPointer>

#include "content/CVTextEditorStrip.h"

inline const QString CVTextScaleFactorDidChangeNotification = QStringLiteral("CVTextScaleFactorDidChangeNotification");
inline const QString CVLinkPrefsDidChangeNotification = QStringLiteral("CVLinkPrefsDidChangeNotification");
inline const QString CVPlainTextDefaultsDidChangeNotification = QStringLiteral("CVPlainTextDefaultsDidChangeNotification");

// The editor of text documents: a rich or plain text file in a CVTextView, edited in place with every
// change on the editor's undo manager, zoomed in the steps of CVTextZoom, and saved back in the format
// and encoding it was read in. A document in a format that cannot be written here is converted to RTF
// (RTFD with attachments) after asking; "Don't Save" keeps the edits and answers that nothing was saved.
// Plain-text files show without the strip, at 100 %, in the plain-text font.
class CVTextEditor : public CVPlugInEditor, public CVTextViewDelegate, public platform::KeyValueObserver {
    Q_OBJECT
public:
    static inline const QString RulerVisibleKey = QStringLiteral("rulerVisible");
    static inline const QString ScaleFactorKey = QStringLiteral("scaleFactor");
    static inline const QString DefaultTextScaleFactorKey = QStringLiteral("DefaultTextScaleFactor");
    static inline const QString DefaultRichTextFontNameKey = QStringLiteral("DefaultRichTextFontName");
    static inline const QString DefaultRichTextFontSizeKey = QStringLiteral("DefaultRichTextFontSize");
    static inline const QString DefaultPlainTextFontNameKey = QStringLiteral("DefaultPlainTextFontName");
    static inline const QString DefaultPlainTextFontSizeKey = QStringLiteral("DefaultPlainTextFontSize");
    static inline const QString CheckForLinksKey = QStringLiteral("CheckForLinks");
    static inline const QString LinkColorKey = QStringLiteral("LinkColor");
    static inline const QString AutoCheckSpellingKey = QStringLiteral("AutoCheckSpelling");

    CVTextEditor(CVItem* item, CVPlugIn* plugIn);
    ~CVTextEditor() override;

    enum class Kind {
        // Rich or plain, by the file's type; rich documents zoom and show the strip.
        Document,
        // Always read and shown as plain text (program source), without strip or zoom.
        PlainSource,
    };

    QString nibName() const override { return QStringLiteral("TextView"); }
    QWidget* initialFirstResponder() const override { return m_textView; }
    CVTextView* textView() const { return m_textView; }
    CVTextEditorStrip* strip() const { return m_strip; }
    const CVTextFile& textFile() const { return m_textFile; }
    // What the reader reported of the file: its document type, encoding, background colour, zoom.
    const QVariantMap& documentAttributes() const { return m_documentAttributes; }
    // The format saving writes in is the document type named here.
    void setDocumentAttributes(const QVariantMap& attributes) { m_documentAttributes = attributes; }
    // Whether the item's file is plain text.
    bool itemIsPlainTextFile() const;

    void setItem(CVItem* item) override;
    void beginDisplay() override;
    bool commitEditing() override;
    bool saveItem() override;
    bool revertToSaved() override;
    bool saveItemAsFormat(const CVPlugInFormat& format, const QString& path) override;
    QVariant unsavedContent() const override;
    QVariantMap displayAttributes() const override;
    void setDisplayAttributes(const QVariantMap& attributes) override;
    void highlightOccurrencesOfSearchString(const QString& string) override;
    void unhighlightSearchString() override;
    QString selectedText() const override;

    platform::AttributedString textString() const;
    // Replaces the text, undoably.
    void setTextString(const platform::AttributedString& text);

    double scaleFactor() const { return m_scaleFactor; }
    void setScaleFactor(double factor, bool adjustPopup);
    void zoomPreviewActualSize() override;
    void zoomPreviewIn() override;
    void zoomPreviewOut() override;
    bool canZoomPreviewActualSize() const override;
    bool canZoomPreviewIn() const override;
    bool canZoomPreviewOut() const override;

    Q_INVOKABLE void findText(QObject* sender);
    Q_INVOKABLE void toggleRuler(QObject* sender);
    Q_INVOKABLE void chooseScaleFactor(QObject* sender);
    Q_INVOKABLE void checkForLinks(QObject* sender);

    QVariantMap defaultAttributesForTextView(CVTextView* textView) override;
    // Opens an attachment inside the document's package (documents only, never a program).
    void textViewDoubleClickedAttachment(CVTextView* textView, const QString& fileName) override;
    // The plain-text font and continuous spelling follow their settings while the editor is open.
    void observeValueForKeyPath(const QString& keyPath, platform::Object* object, const platform::KeyValueChange& change,
                                void* context) override;
    bool textViewCanZoomIn(CVTextView*) override { return canZoomPreviewIn(); }
    bool textViewCanZoomOut(CVTextView*) override { return canZoomPreviewOut(); }
    bool textViewCanZoomByFactor(CVTextView* textView, double factor) override;
    void textViewZoomByFactor(CVTextView* textView, double factor) override;

protected:
    CVTextEditor(CVItem* item, CVPlugIn* plugIn, Kind kind);
    QWidget* loadView() override;

private:
    std::optional<platform::AttributedString> textStringForItem();
    bool writeFileOfType(const QString& documentType, const QString& path, platform::Error* error);
    void loadText();
    void showText();
    void applyPlainTextFont();
    void registerDocumentStep(bool redo);
    void linkPrefsDidChange();
    void observeItem();

    CVTextFile m_textFile;
    QVariantMap m_documentAttributes;
    QPointer<CVTextView> m_textView;
    QPointer<CVTextEditorStrip> m_strip;
    Kind m_kind = Kind::Document;
    double m_scaleFactor = 1.0;
    bool m_showing = false;
};
