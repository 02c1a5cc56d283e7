#pragma once

#include "model/CVApplicationServices.h"
#include "model/CVApplicationTerminator.h"
#include "platform/core/Notification.h"
#include "platform/core/Object.h"
#include "platform/data/FileManagerDelegate.h"
#include "platform/ui/app/ApplicationDelegate.h"
#include "platform/ui/app/MenuItemValidation.h"
#include "platform/ui/menu/Menu.h"
#include "platform/ui/menu/MenuItem.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <memory>

namespace platform {
class UserDefaults;
}

class CVActivityController;
class CVLibraryController;
class CVLibraryManagerPanel;
class CVPrefsController;
class CVScriptingModel;
class CVShelfController;
class CVSoftwareUpdater;
class CVWebPreferences;
class CVWindowAlertPresenter;
class CVZYMCustomLibraryImportPanel;

// The application's delegate. When launching finishes it brings every long-lived service of the program
// into being in a fixed order, opens the library and shows the library window, and only then takes links,
// files, hot keys and the print service; when the user quits it asks about running jobs, lets the items
// pane close its tabs, and tears the library down in a fixed order. It also decides which library the
// program works on (at start-up and when the user switches) and runs the start-up checks that can end
// the program. Everything here runs on the main thread.
//
// shell/main.cpp only makes the application and this delegate. platform::Application holds files and links
// until launching has finished; the delegate keeps those that arrive during its start-up and handles them at
// its end. At launch: the support framework (exception handler, standard error into the launch's log file,
// crash check), then every long-lived service in a fixed order, the library (the last one, one named on the
// command line, or one the user creates or chooses), the settings upgrade (CVDefaultPreferences), the library
// window. The checks that can end the program (libraries folder, library choice, content indexes) ask through
// Presenter and stop the sequence where they fail.
//
// Quitting confirms running copy jobs and downloads, lets the items pane close its tabs (a two-notification
// handshake that holds the quit open), then cancels and waits for the jobs, removes the temporary folders and
// tears the library down, closing its store; CVTerminationSignals and closing the last window quit the same
// way. A library switch closes the windows, posts CVActiveLibraryWillChangeNotification, closes the library,
// opens the other (falling back to the start-up choice when it cannot) and posts
// CVActiveLibraryDidChangeNotification; a switch asked for from inside the library window comes at the next
// pass of the event loop, once that code has returned, since the switch lets the window go.
//
// The delegate is the file manager's guard: a move or removal that would take the open library's folder tree
// apart (anything under the library folder but strictly inside its type, root, trash and support folders; the
// store's ".old" backup excepted) is refused with a "CVFileDeletionException" log line, and the file manager
// reports the refusal as its error. It installs the plug-in registry in its constructor and registers the
// named value transformers there (registerValueTransformers), before any window is built. Its own actions
// (CVAppControllerActions.cpp) show the library window before the new-item commands and Find, and disable
// them while it has a sheet. Tests replace the framework set-up and the hand-over to the application by
// overriding its protected hooks.
class CVAppController : public QObject,
                        public platform::Object,
                        public platform::ApplicationDelegate,
                        public platform::FileManagerDelegate,
                        public CVApplicationTerminator,
                        public CVApplicationServices,
                        public platform::MenuItemValidation {
    Q_OBJECT

public:
    static inline const QString CVActiveLibraryWillChangeNotification = QStringLiteral("CVActiveLibraryWillChangeNotification");
    static inline const QString CVActiveLibraryDidChangeNotification = QStringLiteral("CVActiveLibraryDidChangeNotification");
    static inline const QString CVLibrarySourceViewDidChangeNotification =
        QStringLiteral("CVLibrarySourceViewDidChangeNotification");

    static inline const QString CVPrefsIdentifierKey = QStringLiteral("CVPrefsIdentifier");
    static inline const QString CVZYMUpgradeImportPerformedKey = QStringLiteral("CVZYMUpgradeImportPerformed");
    static inline const QString CVExportOpenMetaTagsKey = QStringLiteral("CVExportOpenMetaTags");
    static inline const QString CVHideLibraryWindowAtStartupKey = QStringLiteral("CVHideLibraryWindowAtStartup");
    static inline const QString ShowShelfKey = QStringLiteral("ShowShelf");
    static inline const QString VisibleSourceKey = QStringLiteral("VisibleSource");
    static inline const QString ZYMVersionKey = QStringLiteral("ZYM Version");
    static inline const QString UseCustomFilesLocationKey = QStringLiteral("UseCustomFilesLocation");
    static inline const QString CustomFilesLocationKey = QStringLiteral("CustomFilesLocation");
    // The first predecessor version whose libraries are offered for import.
    static constexpr qint64 FirstImportableZYMVersion = 120;

    // The shared web cache's sizes and folder (inside the program's cache folder).
    static constexpr qint64 URLCacheMemoryCapacity = 1048576;
    static constexpr qint64 URLCacheDiskCapacity = 20971520;
    static inline const QString URLCacheFolderName = QStringLiteral("WebKitCache");

    // The tab-close handshake is for quitting (0) or for a library switch (anything else).
    enum TabCloseContext : unsigned { TabCloseForQuit = 0, TabCloseForLibrarySwitch = 1 };

    explicit CVAppController(QObject* parent = nullptr);
    ~CVAppController() override;

    CVLibraryController* libraryController() const { return m_libraryController.get(); }
    CVShelfController* shelfController() const { return m_shelfController.get(); }
    CVActivityController* activityController() const { return m_activityController.get(); }
    CVPrefsController* prefsController() const { return m_prefsController.get(); }
    CVSoftwareUpdater* softwareUpdater() const { return m_softwareUpdater.get(); }
    CVWebPreferences* webPreferences() const { return m_webPreferences.get(); }
    bool appDidCrashLastTime() const override { return m_appDidCrashLastTime; }
    // A library the manager restored or recovered opens again as in a switch.
    bool reopenLibrary(const QString& path) override { return !m_terminationRequested && switchToLibrary(path); }
    bool showWhatsNew() const { return m_showWhatsNew; }
    unsigned tabCloseContext() const { return m_tabCloseContext; }
    QStringList filesToImport() const { return m_filesToImport; }
    QUrl appLinkToOpen() const { return m_appLinkToOpen; }

    // The main menu and the items of it the delegate works with.
    platform::Menu* mainMenu() const { return m_mainMenu.get(); }
    platform::MenuItem* softwareUpdateMenuItem() const { return m_softwareUpdateMenuItem; }
    platform::MenuItem* showGroupsMenuItem() const { return m_showGroupsMenuItem; }
    platform::MenuItem* showTagsMenuItem() const { return m_showTagsMenuItem; }
    platform::Menu* itemsMenu() const { return m_itemsMenu; }
    platform::Menu* addToGroupMenu() const { return m_addToGroupMenu; }
    platform::Menu* openWithMenu() const { return m_openWithMenu; }
    platform::Menu* labelsMenu() const { return m_labelsMenu; }
    platform::Menu* ratingsMenu() const { return m_ratingsMenu; }
    CVLibraryManagerPanel* librarySwitcherPanel() const { return m_librarySwitcherPanel.get(); }

    // -- The application's delegate.
    void applicationDidFinishLaunching(platform::Application& application) override;
    TerminateReply applicationShouldTerminate(platform::Application& application) override;
    void applicationWillTerminate(platform::Application& application) override;
    // At the process's exit past the quit sequence (the window system ended the program with exit()):
    // the window system and much of the toolkit are gone by then, so only the library is saved and
    // closed, its store checkpointed and its lock given back; the windows go with the process.
    void saveAndCloseLibraryAtExit();
    void applicationOpenFiles(platform::Application& application, const QStringList& paths) override;
    void applicationOpenURLs(platform::Application& application, const QList<QUrl>& urls) override;
    void applicationDidBecomeActive(platform::Application& application) override;
    // Every error the program presents is logged first; one without a description is shown as an
    // unknown error keeping its code, with the original underneath.
    platform::Error applicationWillPresentError(platform::Application& application, const platform::Error& error) override;
    // The program started again without files or links: the library window comes forward (and the
    // activity window when it needs attention). Answers false: nothing more is done.
    bool applicationShouldHandleReopen(platform::Application& application, bool hasVisibleWindows);
    // The keys the scripting entry point answers on the application object through the delegate.
    static bool applicationDelegateHandlesKey(const QString& key);

    // -- The items pane's answers to a close-all-tabs request.
    void libraryItemsControllerDidCloseAllTabs(const platform::Notification& notification);
    void libraryItemsControllerDidCancelCloseAllTabs(const platform::Notification& notification);

    // -- Libraries.
    // The menu command: the libraries window runs modally; when it ends choosing a library, running copy
    // jobs and downloads are confirmed, open item tabs closed, and the program switches to it.
    Q_INVOKABLE void showLibraryManager(QObject* sender);
    // Closes the open library and opens the one at libraryPath (a store file, created when missing).
    // False when the open library could not be saved; the caller then does nothing further.
    bool switchToLibrary(const QString& libraryPath);

    // Registers the named value transformers the window layouts bind through, once per run, before any
    // window is built (the first controller does it).
    static void registerValueTransformers();

    // The predecessor-library offer is due: it was never answered, and the predecessor's settings
    // (predecessor) name a version from which libraries can be imported.
    static bool ZYMImportNeeded(const platform::UserDefaults& defaults, const platform::UserDefaults& predecessor);
    // The predecessor's settings domain (read only); replaceable so the offer can be exercised.
    void setPredecessorDefaults(std::unique_ptr<platform::UserDefaults> defaults);
    // The offer, shown when a predecessor library exists in the predecessor's files folder.
    void showZYMImportAlert();
    // The sheet choosing where a library made from a predecessor library with a custom files folder goes;
    // made on first use, then kept.
    CVZYMCustomLibraryImportPanel* customImportPanel();

    // The user closed the last window: once the start-up is over and no window is shown any more (a
    // library switch shows the next library's window at once), the program quits as the Quit command does.
    void lastWindowDidClose();

    // -- The library folder guard of the default file manager: a move or removal that would take apart
    //    the open library's folder tree is refused with a log line (the caller gets a refused-operation
    //    error); the store's ".old" backup may be made.
    bool shouldMoveItem(platform::FileManager& manager, const QString& sourcePath, const QString& destinationPath) override;
    bool shouldRemoveItem(platform::FileManager& manager, const QString& path) override;

    // -- Menu actions the delegate answers (CVAppControllerActions.cpp). The new-item commands and Find
    //    show the library window, then go to its controller.
    static inline const QString CVSupportWebsiteKey = QStringLiteral("CVSupportWebsite");
    static inline const QString CVSupportEmailKey = QStringLiteral("CVSupportEmail");
    static inline const QString DefaultSupportWebsite = QStringLiteral("https://www.halvern.com/corvale/support/");
    static inline const QString DefaultSupportEmail = QStringLiteral("support@halvern.com");
    Q_INVOKABLE void newNote(QObject* sender);
    Q_INVOKABLE void newBookmark(QObject* sender);
    Q_INVOKABLE void newWebArchive(QObject* sender);
    Q_INVOKABLE void newWebPDF(QObject* sender);
    Q_INVOKABLE void newFromClipboard(QObject* sender);
    Q_INVOKABLE void findItems(QObject* sender);
    Q_INVOKABLE void newFromClipboardFromDock(QObject* sender);
    Q_INVOKABLE void showLibrary(QObject* sender);
    Q_INVOKABLE void showActivity(QObject* sender);
    Q_INVOKABLE void showPreferences(QObject* sender);
    Q_INVOKABLE void closeAllWindows(QObject* sender);
    // Syncs the open library now; enabled while a sync folder is chosen, the library syncs and no session
    // runs.
    Q_INVOKABLE void syncNow(QObject* sender);
    Q_INVOKABLE void showAboutPanel(QObject* sender);
    Q_INVOKABLE void signUpForNews(QObject* sender);
    Q_INVOKABLE void visitWebsite(QObject* sender);
    Q_INVOKABLE void sendFeedback(QObject* sender);
    Q_INVOKABLE void toggleFontPanel(QObject* sender);
    Q_INVOKABLE void toggleColorPanel(QObject* sender);
    // Pages of the help book "Corvale Help": "whats_new" and "acknowledgments".
    Q_INVOKABLE void showWhatIsNew(QObject* sender);
    Q_INVOKABLE void showAcknowledgements(QObject* sender);
    // The feedback mail's address: the support address with the subject "<name and version> Feedback".
    static QUrl feedbackMailURL();
    bool validateMenuItem(platform::MenuItem* item) override;

    // -- Global hot keys (registered at the end of the start-up from the settings' key combinations).
    Q_INVOKABLE void importHotKeyActivate(QObject* sender);
    Q_INVOKABLE void shelfLibraryHotKeyActivate(QObject* sender);
    Q_INVOKABLE void shelfFindHotKeyActivate(QObject* sender);
    Q_INVOKABLE void shelfFavoritesHotKeyActivate(QObject* sender);
    Q_INVOKABLE void shelfNoteHotKeyActivate(QObject* sender);

    // Asks the program to end (the model's alerts whose one answer is "Quit").
    void requestTermination() override;
    bool terminationRequested() const { return m_terminationRequested; }

protected:
    const platform::KeyValueAccessors* accessors() const override;

    // The support framework's set-up at launch: the exception handler, standard error into this launch's
    // log file, and the crash check (which may run the report window), answering whether the previous run
    // crashed.
    virtual void installExceptionHandler();
    virtual void redirectStandardError();
    virtual bool checkForCrash();
    // Hands termination to the application, and answers a termination the delegate held open.
    virtual void terminateApplication();
    virtual void replyToApplicationShouldTerminate(bool shouldTerminate);

private:
    void buildMainMenu();
    void registerHotKeys();
    // Puts the scripting objects on the session bus with the window's selection behind them.
    void startScripting();
    // Shows the library window, then sends it the action.
    void sendToLibraryWindow(const char* method, QObject* sender, bool showWindow);
    // The shelf hot keys: nothing unless the shelf is on ("ShowShelf").
    void showShelfView(const char* view, bool viewFirst);
    // Runs the libraries window (made on first use, then kept) modally; the chosen library's store path,
    // or empty.
    QString runLibrarySwitcherPanel();
    bool checkAppSupportFolder();
    bool loadLibrary();
    bool chooseOrCreateLibrary(QString* libraryPath);
    void quitAppForIndexRebuild();
    void setupDefaultPreferences();
    void setLibraryController(std::unique_ptr<CVLibraryController> controller);
    void installLibraryWindowServices();
    void updateSourceMenuItems();
    void observeImportNotifications();
    void runStartupAlerts();
    void ZYMLibraryImportAlertDidEnd(qint64 returnCode, const QString& predecessorFolder);
    void showImportCustomZYMLibraryAlertForZYMLibraryFolder(const QString& predecessorFolder);
    void customZYMLibraryImportPanelDidEnd(int returnCode, const QString& predecessorFolder);
    void showZYMImportSheet(const QString& predecessorFolder);
    bool confirmRunningJobs(const QString& copyMessage, const QString& copyInformative, const QString& downloadMessage,
                            const QString& downloadInformative, const QString& confirmTitle, bool cancelWhenConfirmed);
    void beginCloseAllTabs(unsigned context);
    void endCloseAllTabsObservation();
    // Encrypts again the items still viewed before a quit or a switch, with their editors' edits; false
    // when one stays decrypted.
    bool hideViewedItemsBeforeClosing();
    void cancelRunningJobs();
    void removeTemporaryFolders(bool libraryOpen);
    // The quit's last work on the open library: tags and placeholders tidied, file-change records
    // saved, indexes closed; then the save and the close.
    void finishLibraryForClosing();
    void saveAndCloseLibraryForTermination();
    void runModalAlert(const QString& message, const QString& informative, const QStringList& buttons, qint64* code = nullptr);

    std::unique_ptr<CVLibraryController> m_libraryController;
    std::unique_ptr<CVPrefsController> m_prefsController;
    std::unique_ptr<CVActivityController> m_activityController;
    std::unique_ptr<CVLibraryManagerPanel> m_librarySwitcherPanel;
    std::unique_ptr<CVZYMCustomLibraryImportPanel> m_customImportPanel;
    std::unique_ptr<CVShelfController> m_shelfController;
    QStringList m_filesToImport;
    QUrl m_appLinkToOpen;
    std::unique_ptr<CVWebPreferences> m_webPreferences;
    std::unique_ptr<platform::Menu> m_mainMenu;
    QPointer<platform::MenuItem> m_softwareUpdateMenuItem;
    QPointer<platform::MenuItem> m_showGroupsMenuItem;
    QPointer<platform::MenuItem> m_showTagsMenuItem;
    QPointer<platform::Menu> m_itemsMenu;
    QPointer<platform::Menu> m_addToGroupMenu;
    QPointer<platform::Menu> m_openWithMenu;
    QPointer<platform::Menu> m_labelsMenu;
    QPointer<platform::Menu> m_ratingsMenu;
    unsigned m_tabCloseContext = TabCloseForQuit;
    bool m_observingTabClose = false;
    bool m_showWhatsNew = false;
    bool m_appDidCrashLastTime = false;
    std::unique_ptr<CVSoftwareUpdater> m_softwareUpdater;

    std::unique_ptr<CVWindowAlertPresenter> m_alertPresenter;
    std::unique_ptr<platform::UserDefaults> m_predecessorDefaults;
    // Links and files are taken at once only after the end of the start-up.
    bool m_launchFinished = false;
    bool m_hotKeysRegistered = false;
    bool m_servicesOffered = false;
    // The objects and commands scripts reach on the session bus, there from the end of the start-up.
    std::unique_ptr<CVScriptingModel> m_scripting;
    bool m_terminationRequested = false;
    bool m_terminating = false;
    QString m_pendingSwitchPath;
};
