#pragma once

#include "platform/ui/window/WindowController.h"
#include "platform/ui/window/WindowDelegate.h"

#include <QString>
#include <QStringList>

#include <memory>

class QPlainTextEdit;

namespace platform {
class Button;
class ProgressIndicator;
class TextField;
class View;
}

// Finds crash logs written since the last check and offers to send them, with the newest log file of
// the program, to the maker's crash-report address. The class methods are the check; an instance is
// the report window, which exists only while the check runs it modally.
//
// The upload runs on a thread of its own; everything that touches the window is handed back to the
// main thread, and the upload thread waits for the closing step before it ends.
//
// The crash-report address is a setting with a default (HVNCrashReportURL), as is the news sign-up address
// (HVNNewsSubscribeURL).
class HVNCrashReportController : public platform::WindowController, public platform::WindowDelegate {
    Q_OBJECT

public:
    static inline const QString LastCrashReportDateKey = QStringLiteral("HVNCrashReporterLastCrashReportDate");
    static inline const QString NumberOfUnreportedCrashesKey = QStringLiteral("HVNCrashReporterNumberOfUnreportedCrashes");
    // The address reports go to when setCrashReportURL() was not called, and the user's e-mail address
    // that the form starts with.
    static inline const QString CrashReportURLKey = QStringLiteral("HVNCrashReportURL");
    static inline const QString EmailAddressKey = QStringLiteral("HVNCrashReporterEmailAddress");
    static inline const QString DefaultCrashReportURL = QStringLiteral("http://www.halvern.com:3000/email/crash");
    static inline const QString Boundary = QStringLiteral("0xBsZwNpTsMbRqL");

    static void setCrashReportURL(const QString& url);
    // The address set, else the setting, else the default address.
    static QString crashReportURL();
    static void addApplicationNames(const QStringList& names);
    static QStringList applicationNames();

    // True when crash logs newer than the last check were found and the report window was shown (and
    // closed again); false on the first run, when nothing new was found or when the check failed.
    static bool checkForCrash();

    // The report text of the crash logs newer than the last check, or empty.
    static QString getLatestCrashLogs();
    // One entry of the report text: the file's name between two lines of asterisks, then the text.
    static QString reportEntry(const QString& fileName, const QString& text);
    // The last report of a crash-log file that may hold several.
    static QString lastReport(const QString& crashLogText);
    // The upload form's body.
    static QByteArray requestBody(const QString& product, const QString& email, const QString& description,
                                  const QString& report);

    HVNCrashReportController();
    ~HVNCrashReportController() override;

    QString email();
    QString description();
    void setCrashReportLog(const QString& text);

    // Runs the window modally: 1 when the report was sent, 0 when cancelled.
    qint64 runModal();

    // Button actions.
    Q_INVOKABLE void send(QObject* sender);
    Q_INVOKABLE void cancel(QObject* sender);

    // Tab in the description moves to the e-mail field and is consumed; every other command is not.
    bool textView(QWidget* textView, const QString& command);

    // The window's outlets.
    platform::TextField* emailField();
    QPlainTextEdit* descriptionText();
    QPlainTextEdit* crashLogText();

    bool windowShouldClose(platform::Window* window) override;

protected:
    // The layout "CrashReport".
    std::unique_ptr<platform::Window> makeWindow() override;
    void awakeFromNib() override;
    void windowDidLoad() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void sendReport(const QByteArray& body);
    void closeAfterSending();

    platform::TextField* m_emailField = nullptr;
    QPlainTextEdit* m_descriptionText = nullptr;
    QPlainTextEdit* m_crashLogText = nullptr;
    platform::ProgressIndicator* m_progress = nullptr;
    platform::View* m_buttonsMatrix = nullptr;
    platform::Button* m_cancelButton = nullptr;
    platform::Button* m_sendButton = nullptr;
    bool m_sending = false;
    bool m_closing = false;
};
