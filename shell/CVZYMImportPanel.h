#pragma once

#include <QString>

#include <functional>

namespace platform {
class Window;
}

// Imports a library of the predecessor program. A stand-in until library imports arrive: the sheet ends
// at once, on the next pass of the event loop, with code 0, and the request is noted in CVStandInLog.
class CVZYMImportPanel {
public:
    static CVZYMImportPanel& sharedImportPanel();

    // Imports the predecessor library folder at path, then calls didEnd with the sheet's code.
    void showImportSheetOnWindow(platform::Window* window, const QString& path, std::function<void(int code)> didEnd);

private:
    CVZYMImportPanel() = default;
};
