#pragma once

#include "content/CVPlugInPrefsViewController.h"
#include "platform/ui/control/ColorWell.h"
#include "platform/ui/control/PopUpButton.h"

#include <QPointer>

// The "PDFs" sub-pane: the layout a PDF without its own opens in ("DefaultPDFDisplayMode", the PDF
// view's mode codes) and the viewer's background ("DefaultPDFBackgroundColor"), both bound to the
// settings. Its reset writes single page (0) and the middle grey.
class CVPDFPlugInPrefsController : public CVPlugInPrefsViewController {
    Q_OBJECT

public:
    ~CVPDFPlugInPrefsController() override;

    QString title() const override;
    QString nibName() const override { return QStringLiteral("PDFPlugInPrefs"); }
    void revertToInitialValues() override;

    platform::PopUpButton* displayModePopup() const { return m_displayModePopup; }
    platform::ColorWell* backgroundColorWell() const { return m_backgroundColorWell; }
    Q_INVOKABLE void chooseDisplayMode(QObject* sender);
    Q_INVOKABLE void chooseBackgroundColor(QObject* sender);

protected:
    QWidget* loadView() override;

private:
    QPointer<platform::PopUpButton> m_displayModePopup;
    QPointer<platform::ColorWell> m_backgroundColorWell;
};
