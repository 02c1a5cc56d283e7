/*
 * Creates a titled, closable, miniaturizable window whose menu validation refuses only
 * toggleToolbarShown: and accepts a null item.
 */
#include "shell/CVPrefsWindow.h"

#include "platform/ui/menu/MenuItem.h"

CVPrefsWindow::CVPrefsWindow(const QRectF& contentRect)
    : platform::Window(contentRect, Titled | Closable | Miniaturizable)
{
}

bool CVPrefsWindow::validateMenuItem(platform::MenuItem* item)
{
    return !item || item->action() != QStringLiteral("toggleToolbarShown:");
}
