#include "framework/HVNAboutPanel.h"
#include "framework/HVNCrashReportController.h"
#include "framework/HVNCreditsView.h"
#include "framework/HVNNewsPanelController.h"
#include "framework/HVNSolidColorView.h"

#include "platform/core/UserDefaults.h"
#include "tests/framework/UrlRecorder.h"
#include "tests/support/TestHelpers.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Rendered panels go beside the test executable, for looking at.
QString renderPath(const QString& name)
{
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/rendered");
    QDir().mkpath(folder);
    return folder + QLatin1Char('/') + name;
}

QVariantMap info(std::initializer_list<std::pair<QString, QVariant>> entries)
{
    QVariantMap map {{QStringLiteral("CFBundleName"), QStringLiteral("Corvale")},
                     {QStringLiteral("CFBundleShortVersionString"), QStringLiteral("2.4.5")}};
    for (const auto& [key, value] : entries)
        map.insert(key, value);
    return map;
}

// Answers the next modal alert with the button of the given title, after saving a picture of it.
void answerAlert(const QString& button, const QString& pictureName = {}, QString* seen = nullptr)
{
    QTimer::singleShot(30, [=] {
        auto* alert = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(alert, nullptr);
        if (seen)
            *seen = alert->text() + QLatin1Char('|') + alert->informativeText();
        if (!pictureName.isEmpty())
            alert->grab().save(renderPath(pictureName));
        for (QAbstractButton* candidate : alert->buttons()) {
            if (candidate->text() == button) {
                candidate->click();
                return;
            }
        }
        ADD_FAILURE() << "no button " << button.toStdString();
    });
}

} // namespace

TEST(AboutPanel, VersionLineOfEachEdition)
{
    struct Case {
        QVariantMap info;
        bool store;
        QString line;
    };
    const Case cases[] = {
        {info({{QStringLiteral("CFBundleVersion"), QStringLiteral("2451")}}), false, QStringLiteral("2.4.5 (2451)")},
        {info({{QStringLiteral("CFBundleVersion"), QStringLiteral("2451")},
               {QStringLiteral("LSApplicationCategoryType"), QStringLiteral("public.app-category.productivity")},
               {QStringLiteral("HSBuildVersion"), QStringLiteral("77")}}),
         true, QStringLiteral("2.4.5 (77) Mac App Store Version")},
        {info({}), false, QStringLiteral("2.4.5 ()")},
    };
    for (const Case& c : cases) {
        HVNAboutPanel panel(c.info);
        EXPECT_EQ(panel.isMacAppStoreVersion(), c.store);
        EXPECT_EQ(panel.versionString(), c.line);
        EXPECT_EQ(panel.window()->findChild<QLabel*>(QStringLiteral("versionField"))->text(), c.line);
    }
}

TEST(AboutPanel, CreditsScrollUpAndStartAgainBelowTheView)
{
    HVNCreditsView view;
    view.resize(300, 170);
    view.startAnimation();
    ASSERT_TRUE(view.isAnimating());
    const qreal height = view.textHeight();
    ASSERT_GT(height, 100) << "the credits resource is read";
    EXPECT_EQ(view.textLocation(), QPointF(0, -height));
    EXPECT_EQ(view.creditsText()->textWidth(), 300);

    view.incrementTextLocation();
    EXPECT_EQ(view.textLocation().y(), -height + 1);
    // The bottom edge reaches the top after height + view height steps, and the text starts over.
    const int steps = static_cast<int>(std::ceil(height)) + 170;
    for (int i = 1; i < steps - 1; ++i)
        view.incrementTextLocation();
    EXPECT_LT(view.textLocation().y(), 170);
    EXPECT_GT(view.textLocation().y(), 160);
    view.incrementTextLocation();
    EXPECT_EQ(view.textLocation(), QPointF(0, -height));

    // Starting again while running changes nothing.
    view.incrementTextLocation();
    view.startAnimation();
    EXPECT_EQ(view.textLocation().y(), -height + 1);
    view.stopAnimation();
    EXPECT_FALSE(view.isAnimating());
    // Stopped, the view is plain white.
    const QImage stopped = view.grab().toImage();
    EXPECT_EQ(stopped.pixelColor(150, 85), QColor(Qt::white));
}

TEST(AboutPanel, EscapeClosesAndReopeningStartsTheCreditsFromBelow)
{
    HVNAboutPanel panel(info({{QStringLiteral("CFBundleVersion"), QStringLiteral("2451")},
                              {QStringLiteral("NSHumanReadableCopyright"), QStringLiteral("Copyright \u00a9 Halvern")}}));
    panel.showWindow();
    QWidget* window = panel.window();
    EXPECT_TRUE(window->isVisible());
    panel.windowDidBecomeKey();
    HVNCreditsView* credits = panel.creditsView();
    ASSERT_TRUE(credits->isAnimating());
    EXPECT_TRUE(test::runUntil([&] { return credits->textLocation().y() > -credits->textHeight() + 2; }, 2000))
        << "the timer moves the text";

    // Scroll the text into the middle of the view and keep a picture.
    while (credits->textLocation().y() < credits->height() * 0.6 - credits->textHeight() * 0.25)
        credits->incrementTextLocation();
    const QImage picture = window->grab().toImage();
    picture.save(renderPath(QStringLiteral("about-panel.png")));
    EXPECT_EQ(picture.pixelColor(3, 3), QColor(Qt::white)) << "a white window";

    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QKeyEvent shortcut(QEvent::ShortcutOverride, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(window, &shortcut);
    QApplication::sendEvent(window, &escape);
    EXPECT_TRUE(test::runUntil([&] { return !window->isVisible(); }, 1000)) << "Escape closes the panel";
    EXPECT_FALSE(credits->isAnimating());

    panel.showWindow();
    panel.windowDidBecomeKey();
    EXPECT_EQ(credits->textLocation(), QPointF(0, -credits->textHeight()));
    window->close();
}

TEST(SolidColorView, FillsWithItsColourFromTheNextRedraw)
{
    HVNSolidColorView view;
    view.resize(20, 20);
    EXPECT_EQ(view.backgroundColor(), QColor(Qt::white));
    EXPECT_EQ(view.grab().toImage().pixelColor(10, 10), QColor(Qt::white));
    view.setBackgroundColor(QColor(200, 30, 30));
    EXPECT_EQ(view.grab().toImage().pixelColor(10, 10), QColor(200, 30, 30));
}

TEST(NewsPanel, CancellingRemembersThePromptAndTheCommandShowsItAgain)
{
    auto& defaults = platform::UserDefaults::standardUserDefaults();
    defaults.removeObjectForKey(HVNNewsPanelController::SubscribeToNewsPanelRunKey);
    defaults.removeObjectForKey(HVNNewsPanelController::NewsSubscribeURLKey);
    test::UrlRecorder browser;
    HVNNewsPanelController& news = HVNNewsPanelController::sharedPanel();

    QString seen;
    answerAlert(QStringLiteral("Cancel"), QStringLiteral("news-prompt.png"), &seen);
    news.showSubscribePanelIfFirstRun();
    EXPECT_EQ(seen, QStringLiteral("Sign Up for News|For the latest news about applications and updates, subscribe to our "
                                   "infrequent mailing list. Your details will not be shared with anyone else."));
    EXPECT_TRUE(defaults.boolForKey(HVNNewsPanelController::SubscribeToNewsPanelRunKey));
    EXPECT_TRUE(browser.opened.isEmpty());

    // Already shown: no prompt (an alert here would stay unanswered and the test would hang).
    news.showSubscribePanelIfFirstRun();

    answerAlert(QStringLiteral("Subscribe..."));
    news.showSubscribePanel();
    EXPECT_EQ(browser.opened, (QList<QUrl> {QUrl(QStringLiteral("http://www.halvern.com/news/subscribe"))}));

    defaults.setObject(QStringLiteral("https://news.example.org/news/subscribe"), HVNNewsPanelController::NewsSubscribeURLKey);
    answerAlert(QStringLiteral("Subscribe..."));
    news.showSubscribePanel();
    EXPECT_EQ(browser.opened.value(1), QUrl(QStringLiteral("https://news.example.org/news/subscribe")));
    defaults.removeObjectForKey(HVNNewsPanelController::NewsSubscribeURLKey);
}

TEST(CrashReport, WindowRendersItsFields)
{
    HVNCrashReportController controller;
    QDialog* window = controller.window();
    controller.setCrashReportLog(HVNCrashReportController::reportEntry(
        QStringLiteral("Corvale_2026-12-16-190750_17665.crash"),
        QStringLiteral("Process:         Corvale [17665]\n\nException Type:  SIGSEGV\n\nThread crashed:\n     1\tCVItem::filename() const (in corvale) + 8\n")));
    window->findChild<QLineEdit*>(QStringLiteral("emailField"))->setText(QStringLiteral("Ann Lee <ann@example.org>"));
    window->findChild<QPlainTextEdit*>(QStringLiteral("descriptionText"))->setPlainText(QStringLiteral("I renamed an item in the trash."));
    window->show();
    window->grab().save(renderPath(QStringLiteral("crash-report.png")));
    EXPECT_EQ(controller.email(), QStringLiteral("Ann Lee <ann@example.org>"));
    EXPECT_EQ(controller.description(), QStringLiteral("I renamed an item in the trash."));
    window->hide();
}
