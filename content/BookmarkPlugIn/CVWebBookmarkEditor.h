#pragma once

#include "content/BookmarkPlugIn/CVWebBookmarkFile.h"
#include "content/CVFindPanel.h"
#include "content/CVPlugInEditor.h"
#include "content/CVURLTextField.h"
#include "platform/web/WebDelegates.h"
#include "platform/web/WebView.h"

#include <QPointer>

#include <memory>

class QLineEdit;
class QPushButton;
class QStackedWidget;

inline const QString CVBookmarkLastTimeIconUpdatedKey = QStringLiteral("CVBookmarkLastTimeIconUpdated");
inline const QString CVWebBookmarkEditorErrorDomain = QStringLiteral("CVWebBookmarkEditorErrorDomain");
inline const QString CVBookmarkDisplayModeKey = QStringLiteral("displayMode");

// The editor of bookmark items: a form with the bookmark's name and URL, and a live preview of the page
// over it (display mode 1). The preview is a live page with the engine's defaults, but no way to local
// files or the program's own schemes; it loads only web addresses, only when shown, and not again while
// it shows the bookmark's page. Saving writes the bookmark back, renamed after its name when
// "AutoRenameBookmarks" is on.
class CVWebBookmarkEditor : public CVPlugInEditor, public platform::WebFrameLoadDelegate, public platform::WebPolicyDelegate,
                            public platform::WebUIDelegate, public CVFindPanelDelegate {
    Q_OBJECT

public:
    CVWebBookmarkEditor(CVItem* item, CVPlugIn* plugIn);
    ~CVWebBookmarkEditor() override;

    QString nibName() const override { return QStringLiteral("WebBookmarkView"); }
    QWidget* initialFirstResponder() const override;
    void beginDisplay() override;
    void endDisplay() override;
    bool commitEditing() override;
    bool saveItem() override;
    // A copy of the bookmark (CVWebBookmarkFile*, owned by the receiver's copy call).
    QVariant unsavedContent() const override;
    bool revertToSaved() override;
    void setItem(CVItem* item) override;
    void setUndoManager(std::shared_ptr<platform::UndoManager> undoManager) override;

    QVariantMap displayAttributes() const override;
    void setDisplayAttributes(const QVariantMap& attributes) override;

    bool shouldHighlightSearchString() const override;
    void highlightOccurrencesOfSearchString(const QString& string) override;
    void unhighlightSearchString() override;
    QString selectedText() const override;
    void zoomPreviewActualSize() override;
    void zoomPreviewIn() override;
    void zoomPreviewOut() override;
    bool canZoomPreviewActualSize() const override;
    bool canZoomPreviewIn() const override;
    bool canZoomPreviewOut() const override;

    Q_INVOKABLE void reload(QObject* sender);
    Q_INVOKABLE void stopLoading(QObject* sender);
    Q_INVOKABLE void copyURL(QObject* sender);
    Q_INVOKABLE void openURL(QObject* sender);
    bool validateMenuItem(platform::MenuItem* menuItem) override;
    bool findNextOccurrenceOfString(const QString& string);
    bool findPreviousOccurrenceOfString(const QString& string);
    bool findPanelFindNextOccurrenceOfString(CVFindPanel* panel, const QString& string) override;
    // Find (Ctrl+F in the preview): the shared find panel searches the previewed page.
    void performFindPanelAction();

    // "Set Name to Selected Text", then of the view's items only copy link and copy, after a separator.
    QList<QAction*> contextMenuItemsForElement(platform::WebView* view, const QList<QAction*>& defaultItems) override;

    CVWebBookmarkFile* bookmark() const { return m_bookmark.get(); }
    int displayMode() const { return m_displayMode; }
    void setDisplayMode(int mode);
    bool isPreviewShown() const;
    bool isShowingError() const;
    platform::WebView* webView() const { return m_webView; }
    QLineEdit* nameField() const { return m_nameField; }
    CVURLTextField* urlField() const { return m_urlField; }

    void didStartProvisionalLoad(platform::WebView* view, platform::WebFrame* frame) override;
    void didFinishLoad(platform::WebView* view, platform::WebFrame* frame) override;
    void didReceiveIcon(platform::WebView* view, const QIcon& icon, platform::WebFrame* frame) override;
    void didFailProvisionalLoad(platform::WebView* view, const platform::Error& error, platform::WebFrame* frame) override;
    void didFailLoad(platform::WebView* view, const platform::Error& error, platform::WebFrame* frame) override;
    platform::WebPolicyDecision decidePolicyForMIMEType(platform::WebView* view, const QString& mimeType, const QUrl& url,
                                                        platform::WebFrame* frame) override;
    platform::WebPolicyDecision decidePolicyForNavigationAction(platform::WebView* view,
                                                                const platform::WebNavigationAction& action,
                                                                platform::WebFrame* frame) override;
    platform::WebPolicyDecision decidePolicyForNewWindowAction(platform::WebView* view,
                                                               const platform::WebNavigationAction& action,
                                                               const QString& frameName) override;

protected:
    QWidget* loadView() override;

private:
    void readBookmark();
    void showBookmark();
    void showPreview();
    void hidePreview();
    void handleWebViewError(const platform::Error& error);
    void itemDidChange(const QVariant& poster);
    void observeItem(CVItem* item);
    void bookmarkDidChange();
    void thumbnailCheck();

    std::unique_ptr<CVWebBookmarkFile> m_bookmark;
    QPointer<QStackedWidget> m_contentBox;
    QPointer<QWidget> m_contentView;
    QPointer<QWidget> m_editView;
    QPointer<QLineEdit> m_nameField;
    QPointer<CVURLTextField> m_urlField;
    QPointer<QPushButton> m_reloadButton;
    QPointer<QPushButton> m_previewButton;
    QPointer<platform::WebView> m_webView;
    QPointer<platform::WebView> m_errorWebView;
    QIcon m_favicon;
    std::unique_ptr<QAction> m_setNameAction;
    std::unique_ptr<QAction> m_separator;
    CVItem* m_observedItem = nullptr;
    int m_displayMode = 0;
    bool m_webViewDidFullyLoad = false;
    bool m_isReload = false;
    bool m_updatingFields = false;
};
