/*
 * Declares an editor that shows its item without changing it, so its work is passing search,
 * selection and zoom requests on to one view. The view exists only from loadView() until the
 * widget is deleted.
 */
#pragma once

#include "content/CVPlugInEditor.h"
#include "content/QuickLookPlugIn/CVQuickLookView.h"

#include <QPointer>

// The editor of every file no other plug-in shows: a thin frame around the generic preview view.
class CVQuickLookEditor : public CVPlugInEditor {
    Q_OBJECT

public:
    using CVPlugInEditor::CVPlugInEditor;
    ~CVQuickLookEditor() override;

    QString nibName() const override { return QStringLiteral("QuickLookPlugInView"); }
    bool revertToSaved() override;
    // There are no edits to write, so saving reports success at once.
    bool saveItem() override { return true; }

    void highlightOccurrencesOfSearchString(const QString& string) override;
    void unhighlightSearchString() override;
    QString selectedText() const override;
    void zoomPreviewActualSize() override;
    void zoomPreviewIn() override;
    void zoomPreviewOut() override;
    // The zoom queries answer false while there is no view.
    bool canZoomPreviewActualSize() const override { return m_quickLookView && m_quickLookView->canZoomActualSize(); }
    bool canZoomPreviewIn() const override { return m_quickLookView && m_quickLookView->canZoomIn(); }
    bool canZoomPreviewOut() const override { return m_quickLookView && m_quickLookView->canZoomOut(); }

    CVQuickLookView* quickLookView() const { return m_quickLookView; }

protected:
    QWidget* loadView() override;

private:
    // Does not own the view; it turns null by itself when the widget is deleted.
    QPointer<CVQuickLookView> m_quickLookView;
};
