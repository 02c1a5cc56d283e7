/*
 * Looks for crash logs changed since the stored check date, joins them with the newest log file
 * into one text and shows that text in a modal window. checkForCrash() drives the whole path: it
 * builds the report, runs the controller and then moves the date forward. send() gathers the form
 * on the main thread and posts it from a second thread, which hands the closing step back to the
 * main thread; cancel() ends the modal run directly and counts the crash as unreported. The
 * address and the application names are shared by the whole process under one mutex, and m_sending
 * and m_closing keep the window from being ended twice.
 */
#include "framework/HVNCrashReportController.h"

#include "framework/HVNAlert.h"
#include "framework/HVNCrashSignalHandler.h"
#include "framework/HVNLogManager.h"
#include "framework/HVNWidgetView.h"

#include "platform/core/Clock.h"
#include "platform/core/Dates.h"
#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/MainThread.h"
#include "platform/core/UserDefaults.h"
#include "platform/text/TextEncodingDetector.h"
#include "platform/ui/app/Application.h"
#include "platform/ui/control/Button.h"
#include "platform/ui/control/ProgressIndicator.h"
#include "platform/ui/control/TextField.h"
#include "platform/ui/drawing/TextAttributes.h"
#include "platform/ui/window/Window.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPlainTextEdit>

#include <cstdio>
#include <exception>
#include <optional>
#include <stdexcept>
#include <pwd.h>
#include <thread>
#include <unistd.h>

namespace {

// Qt's transfer timeout aborts a request when no bytes move for this long, so it limits a stall
// and not the total time. The window cannot be closed during an upload, which makes this the way
// out when a server stays silent.
constexpr int kUploadTimeoutMilliseconds = 20000;

// Guards the address and the name list below. The upload thread reads the address through
// crashReportURL(), so access is not confined to the main thread.
QMutex g_mutex;
QString g_crashReportURL;
QStringList g_applicationNames;

void logLine(const QString& line)
{
    const QByteArray text = line.toUtf8() + '\n';
    std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stderr);
    std::fflush(stderr);
}

QString applicationName()
{
    return QCoreApplication::applicationName();
}

// Uses the same reference-date scale as modificationTime(), so a stored check date and a file's
// date can be compared directly.
double now()
{
    return platform::Dates::timeIntervalSinceReferenceDate(platform::Clock::current().now());
}

// Returns -1 when the file has no valid date. newest() ranks such an entry below dated ones, and
// getLatestCrashLogs() rejects a negative time.
double modificationTime(const QFileInfo& info)
{
    // QFileInfo follows a symbolic link to its target here.
    const QDateTime modified = info.lastModified();
    return modified.isValid() ? platform::Dates::timeIntervalSinceReferenceDate(modified) : -1.0;
}

// The file as text in the encoding its bytes suggest.
std::optional<QString> readText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    // A read that fails partway gives no text at all, so a truncated file never ends up in a
    // report.
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return platform::TextEncodingDetector::decode(bytes);
}

// The newest entry among those named by accept, by modification date.
QFileInfo newest(const QList<QFileInfo>& entries)
{
    QFileInfo result;
    double best = -1.0;
    for (const QFileInfo& entry : entries) {
        const double time = modificationTime(entry);
        // The first entry is taken whatever its date, since result does not exist yet; after that
        // only a strictly later time wins. With times 5, 9 and 9 the second entry is returned. An
        // empty list gives a QFileInfo whose exists() is false, which callers test.
        if (!result.exists() || time > best) {
            result = entry;
            best = time;
        }
    }
    return result;
}

QString fullUserName()
{
    // The strings in entry point into buffer, so the name has to be copied into a QString before
    // this function returns. A zero result with found still null means that the user has no entry,
    // and an empty name is returned.
    struct passwd entry;
    struct passwd* found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &found) != 0 || !found || !found->pw_gecos)
        return {};
    // The comment field holds the full name before its first comma.
    return QString::fromUtf8(found->pw_gecos).section(QLatin1Char(','), 0, 0).trimmed();
}

void incrementUnreportedCrashes()
{
    platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
    defaults.setInteger(defaults.integerForKey(HVNCrashReportController::NumberOfUnreportedCrashesKey) + 1,
                        HVNCrashReportController::NumberOfUnreportedCrashesKey);
}

} // namespace

void HVNCrashReportController::setCrashReportURL(const QString& url)
{
    QMutexLocker lock(&g_mutex);
    g_crashReportURL = url;
}

QString HVNCrashReportController::crashReportURL()
{
    {
        // The lock covers only the shared address and is released before the user defaults are
        // read.
        QMutexLocker lock(&g_mutex);
        if (!g_crashReportURL.isEmpty())
            return g_crashReportURL;
    }
    const QString setting = platform::UserDefaults::standardUserDefaults().stringForKey(CrashReportURLKey);
    return setting.isEmpty() ? DefaultCrashReportURL : setting;
}

void HVNCrashReportController::addApplicationNames(const QStringList& names)
{
    QMutexLocker lock(&g_mutex);
    for (const QString& name : names) {
        // Keeps the first occurrence of each name, so adding a name again neither repeats it nor
        // changes its place. The order matters because the report's entries follow it.
        if (!g_applicationNames.contains(name))
            g_applicationNames.append(name);
    }
}

QStringList HVNCrashReportController::applicationNames()
{
    QMutexLocker lock(&g_mutex);
    return g_applicationNames;
}

// The leading blank line lets entries be appended one after another without a separator from the
// caller; checkForCrash() adds the log file's entry to the crash entries this way.
QString HVNCrashReportController::reportEntry(const QString& fileName, const QString& text)
{
    const QString stars(80, QLatin1Char('*'));
    return QStringLiteral("\n\n") + stars + QLatin1Char('\n') + fileName + QStringLiteral("\n\n") + stars
        + QStringLiteral("\n\n") + text;
}

QString HVNCrashReportController::lastReport(const QString& crashLogText)
{
    static const QString separator = QStringLiteral("\n\n**********\n\n");
    // Searching from the end finds the start of the last report. For "A", the separator and "B",
    // the separator is found at 1 and is 14 characters long, so mid(15) gives "B". Without a
    // separator the whole text is one report.
    const qsizetype at = crashLogText.lastIndexOf(separator);
    return at < 0 ? crashLogText : crashLogText.mid(at + separator.size());
}

// Builds two form parts, product and crashlog. The e-mail address and the description are no parts
// of their own: they are the first lines of crashlog, set off from the report by the ### line. The
// boundary must be the one sendReport() names in the Content-Type header; each part opens with
// "--" and the boundary, and the closing line has a further "--" after it.
QByteArray HVNCrashReportController::requestBody(const QString& product, const QString& email,
                                                 const QString& description, const QString& report)
{
    QString body = platform::formatString(
        QStringLiteral("--%@\r\nContent-Disposition: form-data; name=\"product\"\r\n\r\n%@\r\n--%@\r\n"
                       "Content-Disposition: form-data; name=\"crashlog\"\r\n\r\n"),
        Boundary, product, Boundary);
    body += platform::formatString(QStringLiteral("Email: %@\r\nDescription: %@\r\n\r\n###\r\n\r\n"), email, description);
    body += report;
    body += platform::formatString(QStringLiteral("\r\n--%@--\r\n"), Boundary);
    return body.toUtf8();
}

QString HVNCrashReportController::getLatestCrashLogs()
{
    // Read once, so all names are judged against the same date. This method does not change the
    // date; checkForCrash() does that after the window has closed.
    const double lastCheck = platform::UserDefaults::standardUserDefaults().doubleForKey(LastCrashReportDateKey);
    const QDir folder(HVNCrashSignalHandler::crashLogDirectory());
    const QList<QFileInfo> entries =
        folder.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);

    QString report;
    for (const QString& name : applicationNames()) {
        QList<QFileInfo> candidates;
        for (const QFileInfo& entry : entries) {
            // Matches by prefix, since a crash log's file name carries more than the application's
            // name. The comparison is case-sensitive.
            if (entry.fileName().startsWith(name))
                candidates.append(entry);
        }
        // At most one file per name goes into the report: the newest, even when several were
        // written since the last check.
        const QFileInfo candidate = newest(candidates);
        if (!candidate.exists())
            continue;
        const double modified = modificationTime(candidate);
        // The file must be strictly newer than the last check. With a last check at 1000, a file
        // dated 1000 is skipped and one dated 1000.5 is reported.
        if (modified < 0 || !(lastCheck < modified))
            continue;
        const std::optional<QString> text = readText(candidate.filePath());
        if (!text || text->trimmed().isEmpty())
            continue;
        // Only the last report in the file is used; earlier ones in the same file are dropped.
        report += reportEntry(candidate.fileName(), lastReport(*text));
    }
    return report;
}

bool HVNCrashReportController::checkForCrash()
{
    try {
        platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
        // The first run only records a starting date. Logs that already exist then are older than
        // it and are not offered on later runs.
        if (!defaults.hasKey(LastCrashReportDateKey)) {
            defaults.setDouble(now(), LastCrashReportDateKey);
            defaults.synchronize();
            return false;
        }
        {
            QMutexLocker lock(&g_mutex);
            // Removing before prepending puts this program's name first exactly once, even when
            // addApplicationNames() had already added it or the check runs again.
            g_applicationNames.removeAll(applicationName());
            g_applicationNames.prepend(applicationName());
        }
        // With nothing new to report the check ends here and the stored date stays as it is.
        QString report = getLatestCrashLogs();
        if (report.isEmpty())
            return false;

        const QString logFolder = HVNLogManager::sharedManager().applicationLogDirectory();
        const QString prefix = HVNLogManager::logFilePrefix();
        const QDir root(logFolder);
        QList<QFileInfo> logs;
        QDirIterator iterator(logFolder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                              QDirIterator::Subdirectories);
        while (iterator.hasNext()) {
            const QFileInfo info(iterator.next());
            // The prefix is compared with the path relative to the log folder and not with the
            // bare file name, so for a file in a subfolder the subfolder's name comes first in the
            // comparison.
            if (root.relativeFilePath(info.filePath()).startsWith(prefix))
                logs.append(info);
        }
        const QFileInfo newestLog = newest(logs);
        if (newestLog.exists()) {
            // The log file is an extra: when it cannot be read, the crash report is still shown
            // without it. Unlike the crash logs, it is not compared with the last check date.
            if (const std::optional<QString> text = readText(newestLog.filePath()))
                report += reportEntry(newestLog.fileName(), *text);
        }

        // The window needs a QApplication; a plain QCoreApplication is not enough. The exception
        // is caught below, so the check returns false and, as the date is not moved, the same logs
        // are found by the next check.
        if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
            throw std::runtime_error("no application object to show the report window");
        platform::Application::sharedApplication();
        {
            HVNCrashReportController controller;
            controller.setCrashReportLog(report);
            controller.runModal();
        }
        // Reached whether the user sent or cancelled, since the result of runModal() is not used.
        // Moving the date here keeps the same logs from being offered again.
        defaults.setDouble(now(), LastCrashReportDateKey);
        defaults.synchronize();
        return true;
    } catch (const std::exception& exception) {
        logLine(platform::formatString(QStringLiteral("Exception during check for crash: %@"), exception.what()));
        return false;
    }
}

HVNCrashReportController::HVNCrashReportController() = default;

HVNCrashReportController::~HVNCrashReportController()
{
    // The fields are set only by makeWindow(), so without a loaded window there is nothing to
    // undo. Otherwise the window and the text view are detached first, so that neither calls back
    // into a controller that is being destroyed.
    if (isWindowLoaded()) {
        window()->setDelegate(nullptr);
        m_descriptionText->removeEventFilter(this);
    }
}

std::unique_ptr<platform::Window> HVNCrashReportController::makeWindow()
{
    using platform::localizedString;
    using platform::TextAttributes;
    using platform::TextField;
    using platform::View;
    constexpr double width = 620;
    constexpr double height = 520;
    constexpr double margin = 20;
    constexpr double labelWidth = 110;
    // Labels end at 130 and fields start 8 further on, at 138. The field width is then 620 - 138 -
    // 20 = 462, which leaves the same margin on the right.
    const double fieldX = margin + labelWidth + 8;
    const double fieldWidth = width - fieldX - margin;

    auto window = std::make_unique<platform::Window>(
        QRectF(0, 0, width, height), platform::Window::Titled | platform::Window::Closable | platform::Window::Resizable);
    window->setObjectName(QStringLiteral("CrashReport"));
    window->setTitle(platform::formatString(localizedString(QStringLiteral("%@ Crash Report")), applicationName()));
    window->setMinSize(QSizeF(420, 360));
    View* content = window->contentView();
    // Frames here count y from the bottom edge. The flexible lower margin (MinYMargin) keeps these
    // lines at the top of the window when it grows.
    const auto wrapping = [&](const QString& text, const QFont& font, const QRectF& frame) {
        TextField* field = TextField::labelWithString(text);
        field->setFont(font);
        field->cell()->setLineBreakMode(platform::LineBreakMode::WordWrapping);
        field->setFrame(frame);
        field->setAutoresizingMask(View::WidthSizable | View::MinYMargin);
        content->addSubview(field);
    };
    wrapping(platform::formatString(localizedString(QStringLiteral("%@ quit unexpectedly the last time it was used.")), applicationName()),
             TextAttributes::boldSystemFont(12), QRectF(margin, height - margin - 20, width - 2 * margin, 20));
    wrapping(localizedString(QStringLiteral(
                 "Please tell us what you were doing when it happened, and send the report below to help us fix the problem.")),
             TextAttributes::systemFont(11), QRectF(margin, height - margin - 20 - 4 - 38, width - 2 * margin, 38));

    const auto label = [&](const QString& text, double top) {
        TextField* field = TextField::labelWithString(text);
        field->setAlignment(platform::TextAlignment::Right);
        field->setFont(TextAttributes::systemFont(12));
        field->setFrame(QRectF(margin, top - 18, labelWidth, 18));
        field->setAutoresizingMask(View::MinYMargin);
        content->addSubview(field);
    };
    // top is the upper edge of the next row and moves down as rows are added. It starts at 520 -
    // 20 - 20 - 4 - 38 - 10 = 428, below the two lines of text. The e-mail field then covers 404
    // to 428, and the description starts at 394.
    double top = height - margin - 20 - 4 - 38 - 10;
    label(localizedString(QStringLiteral("Email:")), top - 3);
    m_emailField = new TextField(QRectF(fieldX, top - 24, fieldWidth, 24));
    m_emailField->setObjectName(QStringLiteral("emailField"));
    m_emailField->setAutoresizingMask(View::WidthSizable | View::MinYMargin);
    content->addSubview(m_emailField);
    top -= 24 + 10;

    label(localizedString(QStringLiteral("Description:")), top);
    m_descriptionText = new QPlainTextEdit;
    m_descriptionText->setObjectName(QStringLiteral("descriptionText"));
    // Tab must reach the text view as an ordinary key press; eventFilter() catches it there and
    // chooses where the focus goes.
    m_descriptionText->setTabChangesFocus(false);
    auto* description = new HVNWidgetView(m_descriptionText, QRectF(fieldX, top - 90, fieldWidth, 90));
    description->setAutoresizingMask(View::WidthSizable | View::MinYMargin);
    content->addSubview(description);
    top -= 90 + 10;

    // Space kept free for the button row: 20 + 24 + 12 = 56. The report view fills what is left
    // between this and top, here 294 - 56 = 238 high.
    const double bottomBar = margin + 24 + 12;
    label(localizedString(QStringLiteral("Report:")), top);
    m_crashLogText = new QPlainTextEdit;
    m_crashLogText->setObjectName(QStringLiteral("crashLogText"));
    m_crashLogText->setReadOnly(true);
    m_crashLogText->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_crashLogText->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    auto* report = new HVNWidgetView(m_crashLogText, QRectF(fieldX, bottomBar, fieldWidth, top - bottomBar));
    // The only view with a flexible height, so it takes up all the extra height when the window is
    // made larger.
    report->setAutoresizingMask(View::WidthSizable | View::HeightSizable);
    content->addSubview(report);

    m_progress = new platform::ProgressIndicator(QRectF(margin, margin + 4, 16, 16));
    m_progress->setObjectName(QStringLiteral("progress"));
    m_progress->setStyle(platform::ProgressIndicator::Style::Spinning);
    // The indicator is visible only between startAnimation() in send() and stopAnimation() in
    // closeAfterSending().
    m_progress->setDisplayedWhenStopped(false);
    m_progress->setAutoresizingMask(View::MaxXMargin | View::MaxYMargin);
    content->addSubview(m_progress);

    // Two buttons of 94 with a gap of 8 make the width of 196. Holding them in one view lets
    // send() disable both with a single call.
    m_buttonsMatrix = new View(QRectF(width - margin - 196, margin, 196, 24));
    m_buttonsMatrix->setObjectName(QStringLiteral("buttonsMatrix"));
    m_buttonsMatrix->setAutoresizingMask(View::MinXMargin | View::MaxYMargin);
    m_cancelButton = new platform::Button(QRectF(0, 0, 94, 24));
    m_cancelButton->setObjectName(QStringLiteral("cancel"));
    m_cancelButton->setTitle(localizedString(QStringLiteral("Cancel")));
    m_cancelButton->setKeyEquivalent(QString(QChar(0x1B)));
    m_cancelButton->setTarget(this);
    m_cancelButton->setAction(QStringLiteral("cancel:"));
    m_sendButton = new platform::Button(QRectF(102, 0, 94, 24));
    m_sendButton->setObjectName(QStringLiteral("send"));
    m_sendButton->setTitle(localizedString(QStringLiteral("Send")));
    m_sendButton->setKeyEquivalent(QStringLiteral("\r"));
    m_sendButton->setTarget(this);
    m_sendButton->setAction(QStringLiteral("send:"));
    m_buttonsMatrix->addSubview(m_cancelButton);
    m_buttonsMatrix->addSubview(m_sendButton);
    content->addSubview(m_buttonsMatrix);

    // Routes the close button to windowShouldClose(). The destructor takes the delegate away
    // again.
    window->setDelegate(this);
    return window;
}

void HVNCrashReportController::awakeFromNib()
{
    // The description's text view reports its commands to the controller.
    m_descriptionText->installEventFilter(this);
    const QString address = platform::UserDefaults::standardUserDefaults().stringForKey(EmailAddressKey).trimmed();
    if (address.isEmpty())
        return;
    const QString name = fullUserName();
    // Writes "name <address>" when the system knows the user's name, otherwise the address alone.
    // With no address stored the field stays empty, and send() then asks for one.
    m_emailField->setStringValue(name.isEmpty() ? address : platform::formatString(QStringLiteral("%@ <%@>"), name, address));
}

void HVNCrashReportController::windowDidLoad()
{
    window()->center();
}

bool HVNCrashReportController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_descriptionText && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Only a Tab without modifiers is taken; other keys go on to the text view. Returning true
        // consumes the event, so no tab character is inserted.
        if (key->key() == Qt::Key_Tab && key->modifiers() == Qt::NoModifier)
            return textView(m_descriptionText, QStringLiteral("insertTab:"));
    }
    return QObject::eventFilter(watched, event);
}

bool HVNCrashReportController::textView(QWidget* textView, const QString& command)
{
    if (textView == m_descriptionText && command == QLatin1String("insertTab:")) {
        window()->makeFirstResponder(m_emailField);
        return true;
    }
    return false;
}

bool HVNCrashReportController::windowShouldClose(platform::Window*)
{
    // The close button cancels; while a report is being sent the window waits for the upload to end.
    if (!m_sending)
        cancel(nullptr);
    // The answer is no in both cases, because cancel() hides the window and ends the modal run
    // itself.
    return false;
}

QString HVNCrashReportController::email()
{
    // Called for its effect: the fields are null until the window has been made. The other
    // accessors and setCrashReportLog() do the same.
    window();
    return m_emailField->stringValue();
}

QString HVNCrashReportController::description()
{
    window();
    return m_descriptionText->toPlainText();
}

platform::TextField* HVNCrashReportController::emailField()
{
    window();
    return m_emailField;
}

QPlainTextEdit* HVNCrashReportController::descriptionText()
{
    window();
    return m_descriptionText;
}

QPlainTextEdit* HVNCrashReportController::crashLogText()
{
    window();
    return m_crashLogText;
}

void HVNCrashReportController::setCrashReportLog(const QString& text)
{
    window();
    QTextCursor cursor = m_crashLogText->textCursor();
    // Text is added at the end, so a second call extends the report and does not replace it. The
    // view's read-only setting holds back the user's typing, not this cursor.
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
}

qint64 HVNCrashReportController::runModal()
{
    // Clears the mark left by an earlier run; with it still set, send() and cancel() would return
    // at once and the window could not be ended.
    m_closing = false;
    return platform::Application::sharedApplication().runModalForWindow(window());
}

void HVNCrashReportController::send(QObject*)
{
    using platform::localizedString;
    if (m_sending || m_closing)
        return;
    // An address of blanks counts as missing. The report window stays open after the alert, so the
    // user can fill in the field and send again.
    if (email().trimmed().isEmpty()) {
        HVNAlert::runModal(localizedString(QStringLiteral("Email address required")),
                           localizedString(QStringLiteral(
                               "Please provide an email address so that we can get back to you if we need more information.")));
        return;
    }
    // From here until closeAfterSending(), send(), cancel() and the close button do nothing.
    m_sending = true;
    m_progress->setUsesThreadedAnimation(true);
    m_progress->startAnimation(nullptr);
    m_buttonsMatrix->setEnabled(false);
    // The widgets are read here because they belong to the main thread; the upload thread gets
    // only the finished bytes.
    const QByteArray body = requestBody(applicationName(), email(), description(), m_crashLogText->toPlainText());
    // The thread uses this without owning it, so the controller must outlive the upload. That
    // holds because m_sending blocks the other ways out of runModal(), and checkForCrash() keeps
    // the controller until that call returns.
    std::thread([this, body] { sendReport(body); }).detach();
}

void HVNCrashReportController::sendReport(const QByteArray& body)
{
    try {
        // Created on this thread because the manager works in the thread it belongs to, with the
        // local event loop below delivering its signals.
        QNetworkAccessManager network;
        QNetworkRequest request{QUrl(crashReportURL())};
        request.setTransferTimeout(kUploadTimeoutMilliseconds);
        request.setRawHeader("Content-Type",
                             platform::formatString(QStringLiteral("multipart/form-data; boundary=%@"), Boundary).toUtf8());
        request.setRawHeader("User-Agent", applicationName().toUtf8());
        // Declared after the manager and therefore destroyed before it. The manager is the reply's
        // parent and would otherwise delete the reply first, leaving this pointer to delete it
        // again.
        std::unique_ptr<QNetworkReply> reply(network.post(request, body));
        QEventLoop loop;
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // A reply that has already finished will not emit finished() again, so entering the loop
        // then would wait forever.
        if (!reply->isFinished())
            loop.exec();
        // An answer from the server, whatever it says, is an answer; only no answer at all is a failure.
        if (!reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
            logLine(platform::formatString(QStringLiteral("Failed to send crash report: %@"), reply->errorString()));
    } catch (const std::exception& exception) {
        logLine(platform::formatString(QStringLiteral("Exception during check for crash: %@"), exception.what()));
    }
    // Runs after success, failure and exception alike; without it the modal window would stay up
    // with its buttons disabled. Waiting keeps this call the thread's last use of the controller.
    platform::MainThread::performAndWait([this] { closeAfterSending(); });
}

void HVNCrashReportController::closeAfterSending()
{
    m_progress->stopAnimation(nullptr);
    m_sending = false;
    // Set before the window is hidden and the modal run stopped, so a late send() or cancel()
    // finds the window already closing.
    m_closing = true;
    window()->orderOut(nullptr);
    // The code is 1 however the upload went; a failure shows only in the line written to stderr.
    platform::Application::sharedApplication().stopModalWithCode(1);
}

void HVNCrashReportController::cancel(QObject*)
{
    // During an upload the closing is left to closeAfterSending(); once closing, a second call
    // must not stop the modal run or count the crash again.
    if (m_sending || m_closing)
        return;
    m_closing = true;
    window()->orderOut(nullptr);
    platform::Application::sharedApplication().stopModalWithCode(0);
    // Only cancelling adds to this count, and by one for the whole window, however many crash logs
    // the report holds.
    incrementUnreportedCrashes();
}
