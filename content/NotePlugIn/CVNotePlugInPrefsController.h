#pragma once

#include "content/CVFontPreviewView.h"
#include "content/CVPlugInPrefsViewController.h"

#include <QPointer>

// The "Notes" sub-pane: the font, text colour and background of new notes, their zoom, whether they show
// the ruler and whether notes are renamed from their first line. The font sample follows the four look
// settings; a font chosen in the font panel writes "DefaultNoteFontName" and "DefaultNoteFontSize".
class CVNotePlugInPrefsController : public CVPlugInPrefsViewController, public CVFontPreviewViewDelegate {
    Q_OBJECT

public:
    ~CVNotePlugInPrefsController() override;

    QString title() const override;
    QString nibName() const override { return QStringLiteral("NotePlugInPrefs"); }
    void revertToInitialValues() override;
    void fontPreviewView(CVFontPreviewView* view, const QFont& font) override;

    CVFontPreviewView* fontPreview() const { return m_fontPreview; }

protected:
    QWidget* loadView() override;

private:
    QPointer<CVFontPreviewView> m_fontPreview;
};
