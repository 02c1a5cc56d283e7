#pragma once

#include "framework/HVNBundleInfo.h"

#include "platform/ui/window/WindowController.h"
#include "platform/ui/window/WindowDelegate.h"

#include <QString>
#include <QVariantMap>

class HVNCreditsView;

namespace platform {
class TextField;
}

// The program's about window: a white window with the program's icon, name, version line and copyright
// and the credits scrolling beneath them while the window is the key window. The controller is the
// window's delegate.
//
// The Info dictionary is the program's (HVNBundleInfo) unless one is given.
class HVNAboutPanel : public platform::WindowController, public platform::WindowDelegate {
    Q_OBJECT

public:
    static HVNAboutPanel& sharedAboutPanel();

    explicit HVNAboutPanel(const QVariantMap& infoDictionary = HVNBundleInfo::mainInfoDictionary());
    ~HVNAboutPanel() override;

    HVNCreditsView* creditsView();
    platform::TextField* versionField();

    QVariantMap infoDictionary() const { return m_infoDictionary; }
    bool isMacAppStoreVersion() const { return m_isMacAppStoreVersion; }
    void setIsMacAppStoreVersion(bool value) { m_isMacAppStoreVersion = value; }
    QString versionString() const { return m_versionString; }
    void setVersionString(const QString& value) { m_versionString = value; }

    void windowDidBecomeKey(platform::Window* window) override;
    void windowWillClose(platform::Window* window) override;

protected:
    // The layout "AboutPanel".
    std::unique_ptr<platform::Window> makeWindow() override;
    void windowDidLoad() override;

private:
    HVNCreditsView* m_creditsView = nullptr;
    platform::TextField* m_versionField = nullptr;
    QVariantMap m_infoDictionary;
    bool m_isMacAppStoreVersion = false;
    QString m_versionString;
};
