#pragma once

#include <QString>

#include <functional>

namespace platform {
class Window;
}

// Asks where the library made from a predecessor library with a custom files folder goes. A stand-in
// until library imports arrive: its sheet ends on the next pass of the event loop with the code given by
// setReturnCode (0, Cancel, until set), and each request is noted in CVStandInLog.
class CVZYMCustomLibraryImportPanel {
public:
    CVZYMCustomLibraryImportPanel();

    void showSheetOnWindow(platform::Window* window, const QString& folder, std::function<void(int code)> didEnd);

    // 1: a new library at the place the user chose.
    int importLocationContext() const { return m_importLocationContext; }
    void setImportLocationContext(int context) { m_importLocationContext = context; }
    QString customLocation() const { return m_customLocation; }
    void setCustomLocation(const QString& location) { m_customLocation = location; }
    void setReturnCode(int code) { m_returnCode = code; }

private:
    int m_importLocationContext = 0;
    QString m_customLocation;
    int m_returnCode = 0;
};
