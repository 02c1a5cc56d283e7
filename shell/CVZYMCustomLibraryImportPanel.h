#pragma once

#include "platform/ui/panel/SavePanelDelegate.h"
#include "platform/ui/window/WindowController.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

namespace platform {
class Button;
class TextField;
class Window;
} // namespace platform

// Asks, for a predecessor library kept at a custom place, whether its import goes into the open library
// or into a new library, and where that one is made: two choices, the new library's place with a
// "Choose..." button (a save panel that refuses a place already taken), Import and Cancel. The sheet ends
// with 1 from Import and 0 from Cancel; importLocationContext 1 then means a new library at customLocation.
class CVZYMCustomLibraryImportPanel : public platform::WindowController, public platform::SavePanelDelegate {
    Q_OBJECT

public:
    CVZYMCustomLibraryImportPanel();
    ~CVZYMCustomLibraryImportPanel() override;

    // Proposes "Corvale" beside the predecessor folder (made unique there; inside it when it is a
    // volume's root) and shows the sheet on window.
    void showSheetOnWindow(platform::Window* window, const QString& folder, std::function<void(int code)> didEnd);

    Q_INVOKABLE void import(QObject* sender);
    Q_INVOKABLE void cancelImport(QObject* sender);
    Q_INVOKABLE void chooseLibraryLocation(QObject* sender);
    Q_INVOKABLE void chooseImportLocation(QObject* sender);

    // 1: a new library at customLocation; any other value: the open library.
    int importLocationContext() const { return m_importLocationContext; }
    void setImportLocationContext(int context);
    QString customLocation() const { return m_customLocation; }
    void setCustomLocation(const QString& location);

    bool panelValidateURL(platform::SavePanel* panel, const QUrl& url, platform::Error* error) override;

protected:
    std::unique_ptr<platform::Window> makeWindow() override;
    const platform::KeyValueAccessors* accessors() const override;

private:
    void endSheet(int code);

    int m_importLocationContext = 1;
    QString m_customLocation;
    QPointer<platform::Button> m_openLibraryChoice;
    QPointer<platform::Button> m_newLibraryChoice;
    QPointer<platform::TextField> m_locationField;
    std::function<void(int code)> m_didEnd;
};
