#pragma once

#include "platform/ui/app/Application.h"
#include "platform/ui/app/ApplicationDelegate.h"
#include "platform/ui/app/MenuItemValidation.h"
#include "platform/ui/app/ToolbarItemValidation.h"
#include "platform/ui/panel/ScriptedPresenter.h"
#include "platform/ui/view/View.h"

#include <QImage>
#include <QObject>

#include <gtest/gtest.h>

#include <functional>

namespace uitest {

// Records the actions it is sent; validates by a table of enabled actions.
class Responder : public QObject, public platform::MenuItemValidation, public platform::ToolbarItemValidation {
    Q_OBJECT

public:
    QStringList received;
    QList<QObject*> senders;
    QSet<QString> disabled;

    Q_INVOKABLE void renameGroup(QObject* sender) { record(QStringLiteral("renameGroup:"), sender); }
    Q_INVOKABLE void newNote(QObject* sender) { record(QStringLiteral("newNote:"), sender); }
    Q_INVOKABLE void remove(QObject* sender) { record(QStringLiteral("remove:"), sender); }
    Q_INVOKABLE void changeColor(QObject* sender) { record(QStringLiteral("changeColor:"), sender); }
    Q_INVOKABLE void changeFont(QObject* sender) { record(QStringLiteral("changeFont:"), sender); }
    Q_INVOKABLE void search(QObject* sender) { record(QStringLiteral("search:"), sender); }

    bool validateMenuItem(platform::MenuItem* item) override;
    bool validateToolbarItem(platform::ToolbarItem* item) override;

private:
    void record(const QString& action, QObject* sender)
    {
        received.append(action);
        senders.append(sender);
    }
};

// An application delegate that records what it is told and answers as scripted.
class AppDelegate : public QObject, public platform::ApplicationDelegate {
    Q_OBJECT

public:
    QStringList calls;
    QStringList openedFiles;
    TerminateReply terminateReply = TerminateReply::Now;
    // Runs while the delegate is asked about a quit, before it answers (a close it starts may end at once).
    std::function<void(platform::Application&)> whileAskedToTerminate;
    std::function<platform::Error(const platform::Error&)> errorHook;

    Q_INVOKABLE void showPreferences(QObject*) { calls.append(QStringLiteral("showPreferences:")); }

    void applicationWillFinishLaunching(platform::Application&) override { calls.append(QStringLiteral("will")); }
    void applicationDidFinishLaunching(platform::Application&) override { calls.append(QStringLiteral("did")); }
    TerminateReply applicationShouldTerminate(platform::Application& application) override
    {
        calls.append(QStringLiteral("shouldTerminate"));
        if (whileAskedToTerminate)
            whileAskedToTerminate(application);
        return terminateReply;
    }
    void applicationWillTerminate(platform::Application&) override { calls.append(QStringLiteral("willTerminate")); }
    void applicationOpenFiles(platform::Application&, const QStringList& paths) override
    {
        calls.append(QStringLiteral("openFiles"));
        openedFiles.append(paths);
    }
    platform::Error applicationWillPresentError(platform::Application&, const platform::Error& error) override
    {
        calls.append(QStringLiteral("willPresentError"));
        return errorHook ? errorHook(error) : error;
    }
};

// A view that fills one rectangle of its own coordinates.
class RectView : public platform::View {
    Q_OBJECT

public:
    RectView(const QRectF& frame, bool flipped, const QRectF& fill) : View(frame), m_flipped(flipped), m_fill(fill) {}
    bool isFlipped() const override { return m_flipped; }
    void drawRect(const QRectF& dirtyRect) override;
    std::function<void(platform::View*)> paint;

private:
    bool m_flipped;
    QRectF m_fill;
};

// Installs a scripted presenter for the test's lifetime and gives the application no delegate.
class UiTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    platform::ScriptedPresenter& presenter() { return *m_presenter; }

private:
    platform::ScriptedPresenter* m_presenter = nullptr;
};

// Renders a view by itself into an image of its size (white background).
QImage render(QWidget* widget);
// Whether the pixel is close to a colour.
bool near(QRgb pixel, QColor color, int tolerance = 24);

} // namespace uitest
