/*
 * Forwards the editor's commands to the preview view that loadView() creates. The view is held
 * through a QPointer, so the forwarding methods test it first: before loading, and after the
 * widget has been deleted elsewhere, a command does nothing and selectedText() is empty.
 */
#include "content/QuickLookPlugIn/CVQuickLookEditor.h"

CVQuickLookEditor::~CVQuickLookEditor()
{
    // Cancelled here because the view can outlive this editor, and a preview still being made
    // would then have no use.
    if (m_quickLookView)
        m_quickLookView->cancelPreview();
}

QWidget* CVQuickLookEditor::loadView()
{
    m_quickLookView = new CVQuickLookView;
    m_quickLookView->setObjectName(nibName());
    m_quickLookView->setItem(item());
    return m_quickLookView;
}

bool CVQuickLookEditor::revertToSaved()
{
    if (m_quickLookView)
        m_quickLookView->reloadPreview();
    return CVPlugInEditor::revertToSaved();
}

void CVQuickLookEditor::highlightOccurrencesOfSearchString(const QString& string)
{
    if (m_quickLookView)
        m_quickLookView->highlightOccurrencesOfSearchString(string);
}

void CVQuickLookEditor::unhighlightSearchString()
{
    if (m_quickLookView)
        m_quickLookView->unhighlightSearchString();
}

QString CVQuickLookEditor::selectedText() const
{
    return m_quickLookView ? m_quickLookView->selectedText() : QString();
}

void CVQuickLookEditor::zoomPreviewActualSize()
{
    if (m_quickLookView)
        m_quickLookView->zoomActualSize(this);
}

void CVQuickLookEditor::zoomPreviewIn()
{
    if (m_quickLookView)
        m_quickLookView->zoomIn(this);
}

void CVQuickLookEditor::zoomPreviewOut()
{
    if (m_quickLookView)
        m_quickLookView->zoomOut(this);
}
