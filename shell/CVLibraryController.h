#pragma once

#include "platform/ui/window/WindowController.h"

#include <QString>

class CVLibraryItemsController;

// The library window. A stand-in until the library window arrives: its window carries the window title
// and names the open library and its folder; its items pane is the items pane's stand-in. It notes each
// request in CVStandInLog.
class CVLibraryController : public platform::WindowController {
    Q_OBJECT

public:
    CVLibraryController();
    ~CVLibraryController() override;

    // The application's name alone for the default library, else "<application> - <library>".
    static QString libraryWindowTitle();

    CVLibraryItemsController* libraryItemsController() const { return m_itemsController; }
    void close() override;

protected:
    std::unique_ptr<platform::Window> makeWindow() override;
    void windowDidLoad() override;

private:
    CVLibraryItemsController* m_itemsController;
};
