#pragma once

#include "content/CVPlugInEditor.h"
#include "platform/pdf/PDFDocument.h"
#include "platform/pdf/PDFView.h"
#include "platform/ui/menu/MenuDelegate.h"
#include "util/ui/CVMultiActionSegmentedControl.h"

#include <QPointer>

#include <memory>

class QLabel;
class QLineEdit;
class QStackedWidget;

namespace platform {
class Menu;
class ProgressIndicator;
} // namespace platform

inline const QString CVPDFDisplayModeKey = QStringLiteral("displayMode");
inline const QString CVPDFScaleFactorKey = QStringLiteral("scaleFactor");
inline const QString CVDefaultPDFDisplayModeKey = QStringLiteral("DefaultPDFDisplayMode");
inline const QString CVDefaultPDFBackgroundColorKey = QStringLiteral("DefaultPDFBackgroundColor");

// The PDF viewer of an item: pages, zoom and page layout, remembered per item in its editor state
// ("displayMode", "scaleFactor"); the library search term selected while shown in the preview pane. It
// never changes the file. A file that does not open as PDF shows why in place of the pages.
//
// The document opens in the background behind a progress view (a revert keeps the old pages until the new
// ones come); an answer for another file or an older request is dropped, and a load longer than
// DefaultLoadTimeoutMs (20 s) shows a message. It searches with a CVFindPanel of its view's own (made on
// first use, closed when the view leaves its window; the shared panel serves the other views), and asks for
// the password of an encrypted document in place of its pages (the password lives only in the open document,
// which a revert reopens with it).
class CVPDFEditor : public CVPlugInEditor, public platform::MenuDelegate {
    Q_OBJECT

public:
    CVPDFEditor(CVItem* item, CVPlugIn* plugIn);
    ~CVPDFEditor() override;

    QString nibName() const override { return QStringLiteral("PDFView"); }
    QWidget* initialFirstResponder() const override;

    bool revertToSaved() override;
    // The viewer never edits: nothing to write.
    bool saveItem() override { return true; }

    QVariantMap displayAttributes() const override;
    void setDisplayAttributes(const QVariantMap& attributes) override;

    bool shouldHighlightSearchString() const override;
    void highlightOccurrencesOfSearchString(const QString& string) override;
    void unhighlightSearchString() override;
    QString selectedText() const override;

    void zoomPreviewActualSize() override;
    void zoomPreviewIn() override;
    void zoomPreviewOut() override;
    bool canZoomPreviewActualSize() const override { return true; }
    bool canZoomPreviewIn() const override;
    bool canZoomPreviewOut() const override;

    // Opens the item's file in the background; a progress view shows until the document arrives (the
    // first time; a revert keeps the old pages until then). A result for a file the editor no longer
    // shows, or one that came after a newer load started, is dropped; one that takes longer than
    // loadTimeoutMs() shows a message instead, and arrives too late to be shown.
    void loadDocument();
    bool isLoading() const { return m_loading; }
    // An encrypted document asks for its password in place of the pages; unlocking opens it again with
    // the password (kept only by the open document) and redraws the view.
    bool isAskingForPassword() const;
    void unlockDocument(const QString& password);
    void documentDidUnlock();
    static int loadTimeoutMs() { return s_loadTimeoutMs; }
    // Tests shorten the bound and put the default back.
    static void setLoadTimeoutMs(int milliseconds) { s_loadTimeoutMs = milliseconds; }
    static constexpr int DefaultLoadTimeoutMs = 20000;

    Q_INVOKABLE void zoomToFit(QObject* sender);
    Q_INVOKABLE void zoomActualSize(QObject* sender);
    // The page-layout menu's items: display mode = the item's tag.
    Q_INVOKABLE void choosePageMode(QObject* sender);
    void menuNeedsUpdate(platform::Menu* menu) override;

    platform::PDFView* pdfView() const { return m_pdfView; }
    platform::PDFDocument* pdfDocument() const { return m_pdfDocument.get(); }
    CVMultiActionSegmentedControl* navigationSegmentedControl() const { return m_navigationSegmentedControl; }
    CVMultiActionSegmentedControl* zoomSegmentedControl() const { return m_zoomSegmentedControl; }
    platform::Menu* pageLayoutMenu() const { return m_pageLayoutMenu.get(); }
    // The message shown in place of a document that did not open; empty otherwise.
    QString errorMessage() const;

Q_SIGNALS:
    // A load finished: the document is shown, or the message says why not.
    void documentDidLoad();

protected:
    QWidget* loadView() override;

private:
    void documentDidArrive(quint64 generation, const QString& path, std::unique_ptr<platform::PDFDocument> document);
    void loadDidTimeOut(quint64 generation);
    void showMessage(const QString& message);
    void startLoading(const QString& password);
    void updateNavigation();
    void updateZoom();
    void pageDidChange();
    void scaleDidChange();
    void displayModeDidChange();
    void storeEditorState(const QString& key, const QVariant& value);

    QPointer<platform::PDFView> m_pdfView;
    QPointer<CVMultiActionSegmentedControl> m_navigationSegmentedControl;
    QPointer<CVMultiActionSegmentedControl> m_zoomSegmentedControl;
    std::unique_ptr<platform::PDFDocument> m_pdfDocument;
    std::unique_ptr<platform::Menu> m_pageLayoutMenu;
    QPointer<QLabel> m_messageLabel;
    QPointer<QStackedWidget> m_contentBox;
    QPointer<QWidget> m_loadingView;
    QPointer<QWidget> m_passwordView;
    QPointer<QLabel> m_passwordMessage;
    QPointer<QLineEdit> m_passwordField;
    bool m_unlocking = false;
    QPointer<platform::ProgressIndicator> m_progressIndicator;
    quint64 m_loadGeneration = 0;
    bool m_loading = false;
    static inline int s_loadTimeoutMs = DefaultLoadTimeoutMs;
};
