#pragma once

#include "content/CVFontPreviewView.h"
#include "content/CVPlugInPrefsViewController.h"

#include <QPointer>

namespace platform {
class WebPreferences;
}

// The "Web Content" sub-pane: whole-page zoom ("WebKitDebugFullPageZoomPreferenceKey") and the fonts of
// the program's shared web preferences, which every web view of the program uses. Its standardFontName,
// standardFontSize, fixedFontName and fixedFontSize are the web preferences' own, observable for the font
// samples. Stored and downloaded pages never run plug-ins or Java, so the pane offers neither, nor
// anything that lets a stored page run scripts or read local files; its reset leaves them off.
class CVWebPlugInPrefsController : public CVPlugInPrefsViewController, public CVFontPreviewViewDelegate {
    Q_OBJECT

public:
    // identifier: the shared web preferences' name (the program's name).
    explicit CVWebPlugInPrefsController(const QString& identifier = QStringLiteral("Corvale"));
    ~CVWebPlugInPrefsController() override;

    QString title() const override;
    QString nibName() const override { return QStringLiteral("WebPlugInPrefs"); }
    void revertToInitialValues() override;
    void fontPreviewView(CVFontPreviewView* view, const QFont& font) override;

    platform::WebPreferences* webPreferences() const { return m_webPreferences; }
    QString standardFontName() const;
    void setStandardFontName(const QString& name);
    double standardFontSize() const;
    void setStandardFontSize(double size);
    QString fixedFontName() const;
    void setFixedFontName(const QString& name);
    double fixedFontSize() const;
    void setFixedFontSize(double size);

    CVFontPreviewView* standardFontPreview() const { return m_standardFontPreview; }
    CVFontPreviewView* fixedFontPreview() const { return m_fixedFontPreview; }

protected:
    QWidget* loadView() override;
    const platform::KeyValueAccessors* accessors() const override;

private:
    platform::WebPreferences* m_webPreferences;
    QPointer<CVFontPreviewView> m_standardFontPreview;
    QPointer<CVFontPreviewView> m_fixedFontPreview;
};
