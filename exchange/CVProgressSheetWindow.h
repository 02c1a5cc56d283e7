#pragma once

#include <QString>

#include <memory>

class QObject;

namespace platform {
class ProgressIndicator;
class TextField;
class Window;
} // namespace platform

// The window of a long import's sheet: a title line, a progress bar, an information line and Cancel
// (Escape), which sends cancelAction to target.
class CVProgressSheetWindow {
public:
    struct Parts {
        platform::TextField* titleField = nullptr;
        platform::ProgressIndicator* progress = nullptr;
        platform::TextField* informationField = nullptr;
    };

    static std::unique_ptr<platform::Window> make(const QString& windowTitle, const QString& titleMessage,
                                                  const QString& informationMessage, QObject* target,
                                                  const QString& cancelAction, Parts* parts);
};
