#pragma once

#include "content/CVPlugInPrefsViewController.h"
#include "platform/ui/control/Button.h"

#include <QPointer>

// The "Images" sub-pane: whether the image viewer plays animated images ("AnimateImages"), bound to the
// settings. Its reset writes NO.
class CVImagePlugInPrefsController : public CVPlugInPrefsViewController {
    Q_OBJECT

public:
    ~CVImagePlugInPrefsController() override;

    QString title() const override;
    QString nibName() const override { return QStringLiteral("ImagePlugInPrefs"); }
    void revertToInitialValues() override;

    platform::Button* animateImagesCheckbox() const { return m_animateImagesCheckbox; }
    Q_INVOKABLE void toggleAnimateImages(QObject* sender);

protected:
    QWidget* loadView() override;

private:
    QPointer<platform::Button> m_animateImagesCheckbox;
};
