/*
 * Lays out a fixed 440 by 128 window by hand and returns it ready to show, while the pointers left
 * in Parts let the caller change the texts and the bar as the work goes on.
 */
#include "exchange/CVProgressSheetWindow.h"

#include "platform/core/LocalizedString.h"
#include "platform/ui/control/Button.h"
#include "platform/ui/control/ProgressIndicator.h"
#include "platform/ui/control/TextField.h"
#include "platform/ui/window/Window.h"

// The caller owns the window; parts must not be null, and its pointers own nothing.
std::unique_ptr<platform::Window> CVProgressSheetWindow::make(const QString& windowTitle, const QString& titleMessage,
                                                              const QString& informationMessage, QObject* target,
                                                              const QString& cancelAction, Parts* parts)
{
    auto window = std::make_unique<platform::Window>(QRectF(0, 0, 440, 128), platform::Window::Titled);
    window->setTitle(windowTitle);
    platform::View* content = window->contentView();
    parts->titleField = platform::TextField::labelWithString(titleMessage);
    // Heights count from the bottom edge, so the title at 94 is the top row.
    parts->titleField->setFrame(QRectF(20, 94, 400, 18));
    content->addSubview(parts->titleField);
    parts->progress = new platform::ProgressIndicator(QRectF(20, 70, 400, 16));
    parts->progress->setStyle(platform::ProgressIndicator::Style::Bar);
    parts->progress->setUsesThreadedAnimation(true);
    content->addSubview(parts->progress);
    parts->informationField = platform::TextField::labelWithString(informationMessage);
    parts->informationField->setFrame(QRectF(20, 46, 400, 18));
    content->addSubview(parts->informationField);
    // The right edge, 338 + 82 = 420, meets that of the rows above, 20 + 400.
    auto* cancelButton = new platform::Button(QRectF(338, 10, 82, 28));
    cancelButton->setTitle(platform::localizedString(QStringLiteral("Cancel")));
    cancelButton->setKeyEquivalent(QStringLiteral("\x1b"));
    cancelButton->setTarget(target);
    cancelButton->setAction(cancelAction);
    content->addSubview(cancelButton);
    return window;
}
