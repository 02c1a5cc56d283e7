/*
 * Runs a single window whose content is swapped between settings panes picked from its toolbar.
 * Each choice goes through showPane, which finds the pane in m_panes or has makePane build it, and
 * then through showPrefsWithController, which asks the current pane for leave, resizes the window
 * and exchanges the views. m_currentController links these steps: it is the pane that may refuse a
 * swap or a close, and while it is null nothing has been shown yet. The window has to be loaded
 * before the toolbar is touched, because awakeFromNib is what creates m_toolbarController.
 */
#include "shell/CVPrefsController.h"

#include "platform/core/Error.h"
#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/animation/ViewAnimation.h"
#include "platform/ui/control/Button.h"
#include "platform/ui/panel/Alert.h"
#include "platform/ui/toolbar/Toolbar.h"
#include "platform/ui/view/View.h"
#include "shell/CVAdvancedPrefsController.h"
#include "shell/CVGeneralPrefsController.h"
#include "shell/CVImportPrefsController.h"
#include "shell/CVPrefsToolbarController.h"
#include "shell/CVPreviewPrefsController.h"
#include "shell/CVSoftwareUpdatePrefsController.h"
#include "shell/CVSoftwareUpdater.h"
#include "shell/CVTagsPrefsController.h"
#include "shell/CVPrefsViewController.h"
#include "shell/CVPrefsWindow.h"

#include <QPointer>

#include <cmath>

namespace {

// One table for the whole program, shared by all controllers. Being a function-local static it is
// built on first use, so a factory can be registered even while other statics are still being
// initialised.
QHash<QString, CVPrefsController::PaneFactory>& paneFactories()
{
    static QHash<QString, CVPrefsController::PaneFactory> factories;
    return factories;
}

} // namespace

// A later factory for the same identifier replaces the earlier one, and an empty factory takes the
// entry out. Panes already made stay in m_panes and are not affected.
void CVPrefsController::setPaneFactory(const QString& identifier, PaneFactory factory)
{
    if (factory)
        paneFactories().insert(identifier, std::move(factory));
    else
        paneFactories().remove(identifier);
}

bool CVPrefsController::hasPaneFactory(const QString& identifier) { return paneFactories().contains(identifier); }

// The updater is held through a QPointer, so if it is destroyed first, a pane made afterwards is
// handed null and not a dangling pointer.
CVPrefsController::CVPrefsController(CVSoftwareUpdater* updater) : m_updater(updater) {}

CVPrefsController::~CVPrefsController()
{
    // The window's delegate is this object and its toolbar comes from m_toolbarController, so both
    // are detached while they still exist. A window that was never loaded has neither.
    if (isWindowLoaded()) {
        window()->setDelegate(nullptr);
        window()->setToolbar(nullptr);
    }
    // This borrows a pane owned by m_panes, so it is cleared before the panes are destroyed.
    m_currentController = nullptr;
    // The panes' views sit in the window; they go with it, the panes before it.
    m_panes.clear();
}

std::unique_ptr<platform::Window> CVPrefsController::makeWindow()
{
    // The size is only a starting point: the first pane shown sets the real frame.
    auto window = std::make_unique<CVPrefsWindow>(QRectF(0, 0, 480, 200));
    window->setTitle(platform::localizedString(QStringLiteral("Preferences")));
    window->setDelegate(this);
    return window;
}

void CVPrefsController::awakeFromNib()
{
    m_toolbarController = std::make_unique<CVPrefsToolbarController>(
        hasPaneFactory(CVPrefsToolbarController::ShelfPrefsIdentifier));
    window()->setToolbar(m_toolbarController->toolbar());
    // Escape, with no modifier, closes the window through its close button, so a pane may still refuse.
    platform::Button* close = window()->closeButton();
    close->setKeyEquivalent(QString(QChar(0x1b)));
    close->setKeyEquivalentModifierMask(0);
}

void CVPrefsController::showPrefsWindow()
{
    platform::Window* prefsWindow = window();
    // With a pane already current the window only comes forward, keeping its place and pane.
    // Centring comes after the pane is shown because that step gives the window its size.
    if (!m_currentController) {
        showGeneralPrefs(nullptr);
        m_toolbarController->toolbar()->setSelectedItemIdentifier(CVPrefsToolbarController::GeneralPrefsIdentifier);
        prefsWindow->center();
    }
    prefsWindow->makeKeyAndOrderFront(nullptr);
}

// The sender is ignored here and in the methods below. They choose the pane but do not order the
// window front; showPrefsWindow does that.
void CVPrefsController::showGeneralPrefs(QObject*) { showPane(CVPrefsToolbarController::GeneralPrefsIdentifier); }
void CVPrefsController::showImportPrefs(QObject*) { showPane(CVPrefsToolbarController::ImportPrefsIdentifier); }
void CVPrefsController::showShelfPrefs(QObject*) { showPane(CVPrefsToolbarController::ShelfPrefsIdentifier); }
void CVPrefsController::showPreviewPrefs(QObject*) { showPane(CVPrefsToolbarController::PreviewPrefsIdentifier); }
void CVPrefsController::showTagsPrefs(QObject*) { showPane(CVPrefsToolbarController::TagsPrefsIdentifier); }
void CVPrefsController::showSoftwareUpdatePrefs(QObject*) { showPane(CVPrefsToolbarController::SoftwareUpdatePrefsIdentifier); }
void CVPrefsController::showAdvancedPrefs(QObject*) { showPane(CVPrefsToolbarController::AdvancedPrefsIdentifier); }

CVPrefsViewController* CVPrefsController::paneForIdentifier(const QString& identifier) const
{
    const auto found = m_panes.find(identifier);
    return found == m_panes.end() ? nullptr : found->second.get();
}

// Built-in identifiers are tested first, so a factory registered under one of them is never asked.
// The result is null when there is no factory or when the factory itself returns null.
std::unique_ptr<CVPrefsViewController> CVPrefsController::makePane(const QString& identifier)
{
    platform::Window* prefsWindow = window();
    if (identifier == CVPrefsToolbarController::GeneralPrefsIdentifier)
        return std::make_unique<CVGeneralPrefsController>(prefsWindow);
    if (identifier == CVPrefsToolbarController::ImportPrefsIdentifier)
        return std::make_unique<CVImportPrefsController>(prefsWindow);
    if (identifier == CVPrefsToolbarController::PreviewPrefsIdentifier)
        return std::make_unique<CVPreviewPrefsController>(prefsWindow);
    if (identifier == CVPrefsToolbarController::TagsPrefsIdentifier)
        return std::make_unique<CVTagsPrefsController>(prefsWindow);
    if (identifier == CVPrefsToolbarController::SoftwareUpdatePrefsIdentifier)
        return std::make_unique<CVSoftwareUpdatePrefsController>(prefsWindow, m_updater);
    if (identifier == CVPrefsToolbarController::AdvancedPrefsIdentifier)
        return std::make_unique<CVAdvancedPrefsController>(prefsWindow);
    // value() gives an empty function for an unknown identifier and adds no entry to the table.
    const PaneFactory factory = paneFactories().value(identifier);
    return factory ? factory(prefsWindow) : nullptr;
}

void CVPrefsController::showPane(const QString& identifier)
{
    CVPrefsViewController* pane = paneForIdentifier(identifier);
    if (!pane) {
        std::unique_ptr<CVPrefsViewController> made = makePane(identifier);
        if (!made) {
            // No pane to show: the toolbar keeps the pane that is shown.
            if (m_currentController)
                m_toolbarController->toolbar()->setSelectedItemIdentifier(m_currentController->identifier());
            return;
        }
        pane = made.get();
        // Only panes that were really made are stored, so a failed one is tried again at the next
        // choice. The map owns the pane until the controller is destroyed, which keeps the raw
        // pointers to it valid.
        m_panes.emplace(identifier, std::move(made));
    }
    showPrefsWithController(pane);
}

void CVPrefsController::showPrefsWithController(CVPrefsViewController* controller)
{
    platform::Window* prefsWindow = window();
    platform::Toolbar* toolbar = m_toolbarController->toolbar();
    // Choosing the pane already shown does nothing, and in particular does not ask it to end.
    if (m_currentController && controller->identifier() == m_currentController->identifier())
        return;
    // A refusal must come before anything changes: the current pane, the views and the frame are
    // untouched, and only the toolbar selection is put back.
    if (m_currentController && !m_currentController->endShowPrefs()) {
        toolbar->setSelectedItemIdentifier(m_currentController->identifier());
        return;
    }
    // Guarded because the view is used again after the blocking animation; it reads as null if the
    // view was destroyed meanwhile.
    QPointer<platform::View> oldView = m_currentController ? m_currentController->view() : nullptr;
    m_currentController = controller;

    platform::View* newView = controller->view();
    // No pane is narrower than the window with its toolbar can be.
    controller->widenViewTo(prefsWindow->minimumSizeHint().width());
    const QRectF oldFrame = prefsWindow->frame();
    // This frame serves the first pane. Later the height is the new pane's plus what the old frame
    // had beyond its pane: a 300 high window around a 200 high pane has 100 extra, so a 400 high
    // pane gives 500.
    QRectF newFrame = prefsWindow->frameRectForContentRect(QRectF(QPointF(0, 0), newView->frame().size()));
    // The window around the content (its toolbar) as it stands, while the toolbar is laid out.
    if (oldView)
        newFrame.setHeight(newView->frame().height() + oldFrame.height() - oldView->frame().height());
    // Frames have y growing upwards, so y plus height is the top edge and stays fixed. From 480 by
    // 300 at (100, 400) to 600 by 500, x becomes 100 - 60 = 40 and y becomes 400 + 300 - 500 =
    // 200; the top is 700 both times.
    newFrame.moveTo(oldFrame.x() + std::floor((oldFrame.width() - newFrame.width()) * 0.5),
                    oldFrame.y() + oldFrame.height() - newFrame.height());
    newView->setFrameOrigin(QPointF(0, 0));
    newView->setAlphaValue(1.0);
    newView->setHidden(false);
    // Added before the animation, so both panes are in the window while one fades out and the
    // other in.
    prefsWindow->contentView()->addSubview(newView);

    if (oldView) {
        platform::ViewAnimation animation({{oldView.data(), std::nullopt, std::nullopt, platform::ViewAnimation::Effect::FadeOut},
                                           {newView, std::nullopt, newView->frame(), platform::ViewAnimation::Effect::FadeIn},
                                           {prefsWindow, oldFrame, newFrame, platform::ViewAnimation::Effect::None}});
        animation.setDuration(PaneSwapDuration);
        // Blocking, so the clean-up below runs only once the animation has ended.
        animation.setAnimationBlockingMode(platform::ViewAnimation::BlockingMode::Blocking);
        animation.startAnimation();
        // The old view is detached from the window but kept by its pane, and its visibility and
        // opacity are restored after the fade so that it can be shown again.
        if (oldView && oldView != newView) {
            oldView->removeFromSuperview();
            oldView->setParent(nullptr);
            oldView->setHidden(false);
            oldView->setAlphaValue(1.0);
        }
        // Wherever the animation was stopped (the window's resize moves the pane, which ends its fade),
        // the window ends at the pane's frame and the pane fully shown.
        if (prefsWindow->frame() != newFrame)
            prefsWindow->setFrame(newFrame, true);
        newView->setFrameOrigin(QPointF(0, 0));
        newView->setAlphaValue(1.0);
        newView->setHidden(false);
        newView->show();
    } else {
        prefsWindow->setFrame(newFrame, true);
    }
    // Also needed when the pane was chosen by a call and not by a click in the toolbar.
    toolbar->setSelectedItemIdentifier(controller->identifier());
    prefsWindow->setTitle(platform::formatString(platform::localizedString(QStringLiteral("Preferences - %@")),
                                                 controller->prefsTitle()));
}

// The current pane is asked just as it is before a swap, so input it won't give up keeps the
// window open. With no pane shown the window may close.
bool CVPrefsController::windowShouldClose(platform::Window*)
{
    return !m_currentController || m_currentController->endShowPrefs();
}

// Nothing is said when the settings are written. A failure is reported in a modal alert and does
// not stop the window from closing.
void CVPrefsController::windowWillClose(platform::Window* prefsWindow)
{
    platform::Error error;
    if (platform::UserDefaults::standardUserDefaults().synchronize(&error))
        return;
    auto alert = std::make_unique<platform::Alert>();
    alert->setMessageText(platform::localizedString(QStringLiteral("Your preferences could not be saved.")));
    alert->setInformativeText(platform::formatString(
        platform::localizedString(QStringLiteral("The changes stay in effect until Corvale quits, but will be lost then. %@")),
        error.localizedDescription()));
    alert->addButtonWithTitle(platform::localizedString(QStringLiteral("OK")));
    Q_UNUSED(prefsWindow)
    alert->runModal();
}
