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
//
// The style sheet popup offers "None Selected", the chosen style sheet file (when there is one) and
// "Choose...", an open panel for .css files; choosing one turns the web preferences' user style sheet on
// with it, and every web view of the preferences shows it.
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
    platform::PopUpButton* stylesheetPopup() const { return m_stylesheetPopup; }

    // The popup's items: one with a style sheet's URL turns it on, "None Selected" turns it off.
    Q_INVOKABLE void chooseStylesheet(QObject* sender);
    // "Choose...": an open panel for a .css file, in the folder of the current one; OK turns it on.
    Q_INVOKABLE void chooseStylesheetFile(QObject* sender);

protected:
    QWidget* loadView() override;
    const platform::KeyValueAccessors* accessors() const override;

private:
    // Rebuilds the popup at the next pass of the event loop: the item that asked is still being chosen.
    void scheduleStylesheetPopupUpdate();
    void updateStylesheetPopup();

    platform::WebPreferences* m_webPreferences;
    QPointer<platform::PopUpButton> m_stylesheetPopup;
    bool m_stylesheetPopupUpdateScheduled = false;
    QPointer<CVFontPreviewView> m_standardFontPreview;
    QPointer<CVFontPreviewView> m_fixedFontPreview;
};
