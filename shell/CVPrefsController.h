#pragma once

#include "platform/ui/window/WindowController.h"
#include "platform/ui/window/WindowDelegate.h"

#include <QHash>
#include <QPointer>
#include <QString>

#include <functional>
#include <map>
#include <memory>

class CVPrefsToolbarController;
class CVPrefsViewController;
class CVSoftwareUpdater;

// The preferences window: a toolbar of panes (General, Import, Shelf, Previews, Tags, Update, Advanced),
// each made the first time it is chosen and kept for the program's run. Choosing another pane swaps the
// window's content with a short fade while the window resizes to the pane, keeping its top edge and its
// horizontal centre; the title follows the pane ("Preferences - General"). A pane may refuse to be left:
// the toolbar's selection then snaps back and the window stays open. The first showing shows General on a
// centred window; later ones bring the window back as it was left. Escape closes the window.
//
// When the window closes the settings are written out; a settings file that cannot be written is
// reported, and the values shown stay the ones in force for this run. Main thread only.
class CVPrefsController : public platform::WindowController, public platform::WindowDelegate {
    Q_OBJECT

public:
    // Seconds of the pane swap.
    static constexpr double PaneSwapDuration = 0.25;
    using PaneFactory = std::function<std::unique_ptr<CVPrefsViewController>(platform::Window* prefsWindow)>;
    // A pane that is not built in (the shelf's) comes from its factory; without one its toolbar slot is
    // not shown. Set before the window is first loaded.
    static void setPaneFactory(const QString& identifier, PaneFactory factory);
    static bool hasPaneFactory(const QString& identifier);

    // updater: the program's software updater, for the Update pane (not owned).
    explicit CVPrefsController(CVSoftwareUpdater* updater = nullptr);
    ~CVPrefsController() override;

    void showPrefsWindow();

    Q_INVOKABLE void showGeneralPrefs(QObject* sender);
    Q_INVOKABLE void showImportPrefs(QObject* sender);
    Q_INVOKABLE void showShelfPrefs(QObject* sender);
    Q_INVOKABLE void showPreviewPrefs(QObject* sender);
    Q_INVOKABLE void showTagsPrefs(QObject* sender);
    Q_INVOKABLE void showSoftwareUpdatePrefs(QObject* sender);
    Q_INVOKABLE void showAdvancedPrefs(QObject* sender);

    CVPrefsViewController* currentController() const { return m_currentController; }
    // The pane of an identifier once it was made; null before.
    CVPrefsViewController* paneForIdentifier(const QString& identifier) const;
    CVPrefsToolbarController* toolbarController() const { return m_toolbarController.get(); }

    bool windowShouldClose(platform::Window* window) override;
    void windowWillClose(platform::Window* window) override;

protected:
    std::unique_ptr<platform::Window> makeWindow() override;
    void awakeFromNib() override;

private:
    std::unique_ptr<CVPrefsViewController> makePane(const QString& identifier);
    void showPane(const QString& identifier);
    void showPrefsWithController(CVPrefsViewController* controller);

    QPointer<CVSoftwareUpdater> m_updater;
    std::unique_ptr<CVPrefsToolbarController> m_toolbarController;
    std::map<QString, std::unique_ptr<CVPrefsViewController>> m_panes;
    CVPrefsViewController* m_currentController = nullptr;
};
