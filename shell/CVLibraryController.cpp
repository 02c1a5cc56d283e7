#include "shell/CVLibraryController.h"

#include "model/CVLibraryManager.h"
#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"
#include "platform/ui/control/TextField.h"
#include "platform/ui/view/View.h"
#include "platform/ui/window/Window.h"
#include "shell/CVLibraryItemsController.h"
#include "shell/CVStandInLog.h"
#include "util/ApplicationExtensions.h"

#include <QDir>

using platform::Window;

CVLibraryController::CVLibraryController() : m_itemsController(new CVLibraryItemsController(this))
{
    CVStandInLog::record(QStringLiteral("CVLibraryController init"));
}

CVLibraryController::~CVLibraryController() = default;

QString CVLibraryController::libraryWindowTitle()
{
    const CVLibraryManager& manager = CVLibraryManager::sharedManager();
    if (manager.defaultLibraryLoaded())
        return HSExtensions::applicationName();
    return platform::formatString(platform::localizedString("%@ - %@"), HSExtensions::applicationName(),
                                  manager.libraryDisplayName());
}

std::unique_ptr<Window> CVLibraryController::makeWindow()
{
    auto window = std::make_unique<Window>(QRectF(0, 0, 900, 560));
    window->setTitle(libraryWindowTitle());
    window->setFrameAutosaveName(QStringLiteral("CVLibraryWindow"));
    window->setShowsMainMenu(true);
    const CVLibraryManager& manager = CVLibraryManager::sharedManager();
    const QStringList lines{
        platform::formatString(platform::localizedString("Library \u201c%@\u201d"), manager.libraryDisplayName()),
        QDir::toNativeSeparators(manager.libraryFolderPath()),
    };
    for (int i = 0; i < lines.size(); ++i) {
        platform::TextField* label = platform::TextField::labelWithString(lines[i]);
        label->setFrame(QRectF(40, 300 - 30 * i, 820, 24));
        label->setAutoresizingMask(platform::View::WidthSizable | platform::View::MinYMargin | platform::View::MaxYMargin);
        window->contentView()->addSubview(label);
    }
    return window;
}

void CVLibraryController::windowDidLoad() { CVStandInLog::record(QStringLiteral("CVLibraryController windowDidLoad")); }

void CVLibraryController::close()
{
    CVStandInLog::record(QStringLiteral("CVLibraryController close"));
    WindowController::close();
}
