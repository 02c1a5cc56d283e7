#pragma once

#include "content/CVPlugInEditor.h"
#include "content/CVTextEditorStrip.h"
#include "content/CVTextView.h"

#include <QPointer>

inline const QString CVLinkPrefsDidChangeNotification = QStringLiteral("CVLinkPrefsDidChangeNotification");

// What the editors of text in a CVTextView have in common: the text view below the strip, every edit of
// its document one step on the editor's undo manager, find and highlight, the ruler, links marked in the
// link colour, continuous spelling following its setting, and zoom in the steps of CVTextZoom. A zoom
// chosen in the strip moves the other editors of the same item that listen to the same notification.
class CVTextViewEditor : public CVPlugInEditor, public CVTextViewDelegate, public platform::KeyValueObserver {
    Q_OBJECT
public:
    static inline const QString ScaleFactorKey = QStringLiteral("scaleFactor");
    static inline const QString CheckForLinksKey = QStringLiteral("CheckForLinks");
    static inline const QString LinkColorKey = QStringLiteral("LinkColor");
    static inline const QString AutoCheckSpellingKey = QStringLiteral("AutoCheckSpelling");

    ~CVTextViewEditor() override;

    QWidget* initialFirstResponder() const override { return m_textView; }
    CVTextView* textView() const { return m_textView; }
    CVTextEditorStrip* strip() const { return m_strip; }

    void beginDisplay() override;
    void highlightOccurrencesOfSearchString(const QString& string) override;
    void unhighlightSearchString() override;
    QString selectedText() const override;

    double scaleFactor() const { return m_scaleFactor; }
    // A factor from the strip or a menu (adjustPopup false) is told to the item's other editors.
    void setScaleFactor(double factor, bool adjustPopup);
    void zoomPreviewActualSize() override { setScaleFactor(1.0, true); }
    void zoomPreviewIn() override;
    void zoomPreviewOut() override;
    bool canZoomPreviewActualSize() const override { return zooms(); }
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

    // Continuous spelling follows its setting while the editor is open.
    void observeValueForKeyPath(const QString& keyPath, platform::Object* object, const platform::KeyValueChange& change,
                                void* context) override;

protected:
    // scaleFactorNotification names the zoom changes this kind of editor tells and follows.
    CVTextViewEditor(CVItem* item, CVPlugIn* plugIn, const QString& scaleFactorNotification);

    // The editor's view: the strip above the text view, which has this editor as its delegate, its
    // undo manager and the spelling setting. The document's edits are tracked from here on.
    QWidget* makeTextView();
    // Whether the text zooms; one that does not stays at 100 %.
    virtual bool zooms() const { return true; }
    // Whether links are marked in the text.
    virtual bool marksLinks() const { return true; }
    void linkPrefsDidChange();
    // The colour archived in the setting key, or an invalid colour.
    static QColor archivedColorForKey(const QString& key);

    QPointer<CVTextView> m_textView;
    QPointer<CVTextEditorStrip> m_strip;
    double m_scaleFactor = 1.0;
    // Set while the editor itself changes the document: such changes are no edits of the user's.
    bool m_showing = false;

private:
    void registerDocumentStep(bool redo);

    QString m_scaleFactorNotification;
};
