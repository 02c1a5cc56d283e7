#pragma once

#include "model/CVLibraryManager.h"
#include "platform/core/UserDefaults.h"
#include "platform/data/ApplicationFolders.h"
#include "platform/ui/app/Application.h"
#include "platform/ui/panel/Presenter.h"
#include "platform/ui/panel/ScriptedPresenter.h"
#include "search/CVIndexManager.h"
#include "shell/CVAppController.h"
#include "shelf/CVShelfController.h"
#include "shelf/CVShelfWindow.h"
#include "shell/CVStandInLog.h"
#include "tests/support/TestHelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

// The application delegate with the support framework's launch set-up and the hand-over to the
// application recorded instead of done: a test process keeps its standard error, and its application
// never terminates.
class RecordingAppController : public CVAppController {
public:
    int terminations = 0;
    QList<bool> terminationReplies;
    // What the crash check answers.
    bool crashedLastTime = false;

protected:
    void installExceptionHandler() override { CVStandInLog::record(QStringLiteral("HVNExceptionHandler sharedHandler")); }
    void redirectStandardError() override { CVStandInLog::record(QStringLiteral("HVNLogManager redirectStandardError")); }
    bool checkForCrash() override
    {
        CVStandInLog::record(QStringLiteral("HVNCrashReportController checkForCrash"));
        return crashedLastTime;
    }
    void terminateApplication() override
    {
        ++terminations;
        CVStandInLog::record(QStringLiteral("terminate"));
    }
    void replyToApplicationShouldTerminate(bool shouldTerminate) override
    {
        terminationReplies.append(shouldTerminate);
        CVStandInLog::record(shouldTerminate ? QStringLiteral("reply terminate") : QStringLiteral("reply keep running"));
    }
};

// The shelf's browse panes as the shelf controller reaches them, each call noted in CVStandInLog, so the
// start-up, quit and switch sequences show where the shelf comes in and where its note is saved.
class RecordingShelfPanes final : public CVShelfBrowsePanes {
public:
    RecordingShelfPanes() : m_view(new platform::View(QRectF(0, 0, 200, 300))) { CVStandInLog::record(QStringLiteral("CVShelfBrowsePanes init")); }
    ~RecordingShelfPanes() override { delete m_view.data(); }
    platform::View* view() override { return m_view; }
    unsigned selectedView() const override { return m_selected; }
    void setSelectedView(unsigned pane) override
    {
        m_selected = pane;
        CVStandInLog::record(QStringLiteral("CVShelfBrowsePanes setSelectedView %1").arg(pane));
    }
    void setShelfWindow(CVShelfWindow*) override {}
    void makeSearchFieldFirstResponder() override { CVStandInLog::record(QStringLiteral("CVShelfBrowsePanes makeSearchFieldFirstResponder")); }
    void focusSelectedPane() override {}
    void hideQuickLookPreview() override {}
    bool isQuickLookWindow(const platform::Window*) const override { return false; }
    bool saveNote(platform::Error*) override
    {
        CVStandInLog::record(QStringLiteral("CVShelfBrowsePanes saveNote"));
        return true;
    }
    bool noteHasUnsavedChanges() const override { return false; }

private:
    QPointer<platform::View> m_view;
    unsigned m_selected = 0;
};

// Each test starts from empty settings, no open library and a scripted presenter.
class AppControllerFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto scripted = std::make_unique<platform::ScriptedPresenter>();
        presenter = scripted.get();
        platform::Presenter::install(std::move(scripted));
        clearSettings();
        clearLibraries();
        CVStandInLog::clear();
        CVStandInLog::setListener({});
        CVShelfController::setBrowsePanesFactory([] { return std::make_unique<RecordingShelfPanes>(); });
        CVShelfWindow::setSlideDuration(0);
    }

    void TearDown() override
    {
        CVStandInLog::setListener({});
        controller.reset();
        CVShelfController::setBrowsePanesFactory({});
        CVShelfWindow::setSlideDuration(CVShelfWindow::DefaultSlideDuration);
        closeLibrary();
        platform::Presenter::install(nullptr);
        clearSettings();
    }

    // Libraries made in the documents folder and the known-libraries folder belong to the whole run (its
    // HOME): a repeated test would find the library it is about to create already there.
    static void clearLibraries()
    {
        const QString documents = platform::ApplicationFolders::documents();
        for (const QFileInfo& entry : QDir(documents).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
            if (entry.isDir() && !entry.isSymLink())
                QDir(entry.absoluteFilePath()).removeRecursively();
            else
                QFile::remove(entry.absoluteFilePath());
        }
        QDir(CVLibraryManager::sharedManager().librariesPath()).removeRecursively();
    }

    static void clearSettings()
    {
        platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
        for (const QString& key : defaults.dictionaryRepresentation().keys())
            defaults.removeObjectForKey(key);
    }

    // Closes the open library as a quit does, its indexes first: the process-wide index manager outlives
    // the test and must not keep indexes open on a library that is gone.
    static void closeLibrary()
    {
        CVLibraryManager& manager = CVLibraryManager::sharedManager();
        if (!manager.library())
            return;
        if (CVIndexManager* indexes = CVIndexManager::sharedManager())
            indexes->closeIndexes();
        manager.saveAndCloseLibrary();
    }

    // A store path in a folder that does not exist yet.
    static QString newLibraryPath(const QString& name)
    {
        const QString folder = test::makeTemporaryFolder(QStringLiteral("libraries")) + QLatin1Char('/') + name;
        return folder + QLatin1Char('/') + name + QStringLiteral(".cvlibrary");
    }

    // Starts the program on the library at path (made when missing), as if it was opened on the program.
    void launchOn(const QString& path)
    {
        controller = std::make_unique<RecordingAppController>();
        platform::Application& app = platform::Application::sharedApplication();
        controller->applicationOpenFiles(app, {path});
        controller->applicationDidFinishLaunching(app);
    }

    platform::ScriptedPresenter* presenter = nullptr;
    std::unique_ptr<RecordingAppController> controller;
};
