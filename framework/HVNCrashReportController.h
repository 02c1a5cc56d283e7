#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QDialog;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QWidget;

// Finds crash logs written since the last check and offers to send them, with the newest log file of
// the program, to the maker's crash-report address. The class methods are the check; an instance is
// the report window, which exists only while the check runs it modally.
//
// The upload runs on a thread of its own; everything that touches the window is handed back to the
// main thread, and the upload thread waits for the closing step before it ends.
class HVNCrashReportController : public QObject {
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

    QString email() const;
    QString description() const;
    void setCrashReportLog(const QString& text);

    // Runs the window modally: 1 when the report was sent, 0 when cancelled.
    int runModal();

    // Button actions.
    void send();
    void cancel();

    // Tab in the description moves to the e-mail field and is consumed; every other command is not.
    bool textView(QWidget* textView, const QString& command);

    QDialog* window();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void loadCrashReportLayout();
    void awakeFromNib();
    void sendReport(const QByteArray& body);
    Q_INVOKABLE void closeAfterSending();
    Q_INVOKABLE void setButtonsEnabled(bool enabled);

    std::unique_ptr<QDialog> m_window;
    QLineEdit* m_emailField = nullptr;
    QPlainTextEdit* m_descriptionText = nullptr;
    QPlainTextEdit* m_crashLogText = nullptr;
    QProgressBar* m_progress = nullptr;
    QWidget* m_buttonsMatrix = nullptr;
    bool m_closing = false;
};
