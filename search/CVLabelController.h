#pragma once

#include "platform/ui/window/WindowController.h"
#include "platform/ui/window/WindowDelegate.h"

#include <memory>

class CVLabelsArrayController;
class CVLibrary;

// The Labels window: the open library's labels, each shown on its colour, with the selected one's name,
// colour menu and colour well, and buttons to add and remove labels. It closes only once the pending
// edit is committed; its edits are undone with the library's other edits.
class CVLabelController : public platform::WindowController, public platform::WindowDelegate {
    Q_OBJECT

public:
    CVLabelController();
    ~CVLabelController() override;

    // The open library, taken from the library manager on first use and kept.
    CVLibrary* library();
    CVLabelsArrayController* labelsArrayController() const { return m_labelsArrayController.get(); }

    bool windowShouldClose(platform::Window* window) override;
    std::optional<platform::UndoManager*> windowWillReturnUndoManager(platform::Window* window) override;

protected:
    std::unique_ptr<platform::Window> makeWindow() override;
    void windowDidLoad() override;

private:
    CVLibrary* m_library = nullptr;
    std::unique_ptr<CVLabelsArrayController> m_labelsArrayController;
};
