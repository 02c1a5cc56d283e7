#pragma once

#include "content/CVFontPreviewView.h"
#include "content/CVPlugInPrefsViewController.h"

#include <QPointer>

// The "Text Documents" sub-pane: the default fonts of rich and plain text and the text editor's zoom. A
// plain-text font chosen here, or reset, is announced with "CVPlainTextDefaultsDidChangeNotification"
// (the font under the font attribute), so open plain-text editors change at once.
class CVTextPlugInPrefsController : public CVPlugInPrefsViewController, public CVFontPreviewViewDelegate {
    Q_OBJECT

public:
    ~CVTextPlugInPrefsController() override;

    QString title() const override;
    QString nibName() const override { return QStringLiteral("TextPlugInPrefs"); }
    void revertToInitialValues() override;
    void fontPreviewView(CVFontPreviewView* view, const QFont& font) override;

    CVFontPreviewView* richTextFontPreview() const { return m_richTextFontPreview; }
    CVFontPreviewView* plainTextFontPreview() const { return m_plainTextFontPreview; }

protected:
    QWidget* loadView() override;

private:
    void postPlainTextFont(const QFont& font);

    QPointer<CVFontPreviewView> m_richTextFontPreview;
    QPointer<CVFontPreviewView> m_plainTextFontPreview;
};
