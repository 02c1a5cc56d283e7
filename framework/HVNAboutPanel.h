#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <memory>

class HVNCreditsView;
class QLabel;
class QWidget;

// The program's about window: a white window with the program's icon, name, version line and copyright
// and the credits scrolling beneath them while the window is the active one.
//
// The Info dictionary is the program's ":/Info.plist" resource when it has one (CFBundleName,
// CFBundleShortVersionString, CFBundleVersion, NSHumanReadableCopyright, ...); missing name and version
// keys are taken from the application object.
class HVNAboutPanel : public QObject {
    Q_OBJECT

public:
    static HVNAboutPanel& sharedAboutPanel();
    static QVariantMap programInfoDictionary();

    explicit HVNAboutPanel(const QVariantMap& infoDictionary = programInfoDictionary());
    ~HVNAboutPanel() override;

    void showWindow();
    QWidget* window();
    HVNCreditsView* creditsView();

    QVariantMap infoDictionary() const { return m_infoDictionary; }
    bool isMacAppStoreVersion() const { return m_isMacAppStoreVersion; }
    void setIsMacAppStoreVersion(bool value) { m_isMacAppStoreVersion = value; }
    QString versionString() const { return m_versionString; }
    void setVersionString(const QString& value) { m_versionString = value; }

    // Window delegate steps.
    void windowDidBecomeKey();
    void windowWillClose();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void loadAboutPanelLayout();
    void windowDidLoad();

    std::unique_ptr<QWidget> m_window;
    HVNCreditsView* m_creditsView = nullptr;
    QVariantMap m_infoDictionary;
    bool m_isMacAppStoreVersion = false;
    QString m_versionString;
};
