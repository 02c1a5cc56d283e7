#include "framework/HVNCrashReportController.h"

#include "framework/HVNAlert.h"
#include "framework/HVNCrashSignalHandler.h"
#include "framework/HVNLogManager.h"

#include "platform/core/Dates.h"
#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/UserDefaults.h"
#include "platform/text/TextEncodingDetector.h"

#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <pwd.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kUploadTimeoutMilliseconds = 20000;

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

double now()
{
    return platform::Dates::timeIntervalSinceReferenceDate(QDateTime::currentDateTimeUtc());
}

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
        if (!result.exists() || time > best) {
            result = entry;
            best = time;
        }
    }
    return result;
}

QString fullUserName()
{
    struct passwd entry;
    struct passwd* found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &found) != 0 || !found || !found->pw_gecos)
        return {};
    // The comment field holds the full name before its first comma.
    return QString::fromUtf8(found->pw_gecos).section(QLatin1Char(','), 0, 0).trimmed();
}

// The report window refuses to close by Escape or its close button while a report is being sent: the
// upload thread still has to hand its closing step to the controller.
class CrashReportWindow : public QDialog {
public:
    bool sending = false;
    std::function<void()> onReject;

    void reject() override
    {
        if (sending)
            return;
        if (onReject)
            onReject();
        QDialog::reject();
    }
};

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
        if (!g_applicationNames.contains(name))
            g_applicationNames.append(name);
    }
}

QStringList HVNCrashReportController::applicationNames()
{
    QMutexLocker lock(&g_mutex);
    return g_applicationNames;
}

QString HVNCrashReportController::reportEntry(const QString& fileName, const QString& text)
{
    const QString stars(80, QLatin1Char('*'));
    return QStringLiteral("\n\n") + stars + QLatin1Char('\n') + fileName + QStringLiteral("\n\n") + stars
        + QStringLiteral("\n\n") + text;
}

QString HVNCrashReportController::lastReport(const QString& crashLogText)
{
    static const QString separator = QStringLiteral("\n\n**********\n\n");
    const qsizetype at = crashLogText.lastIndexOf(separator);
    return at < 0 ? crashLogText : crashLogText.mid(at + separator.size());
}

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
    const double lastCheck = platform::UserDefaults::standardUserDefaults().doubleForKey(LastCrashReportDateKey);
    const QDir folder(HVNCrashSignalHandler::crashLogDirectory());
    const QList<QFileInfo> entries =
        folder.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);

    QString report;
    for (const QString& name : applicationNames()) {
        QList<QFileInfo> candidates;
        for (const QFileInfo& entry : entries) {
            if (entry.fileName().startsWith(name))
                candidates.append(entry);
        }
        const QFileInfo candidate = newest(candidates);
        if (!candidate.exists())
            continue;
        const double modified = modificationTime(candidate);
        if (modified < 0 || !(lastCheck < modified))
            continue;
        const std::optional<QString> text = readText(candidate.filePath());
        if (!text || text->trimmed().isEmpty())
            continue;
        report += reportEntry(candidate.fileName(), lastReport(*text));
    }
    return report;
}

bool HVNCrashReportController::checkForCrash()
{
    try {
        platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
        if (!defaults.hasKey(LastCrashReportDateKey)) {
            defaults.setDouble(now(), LastCrashReportDateKey);
            defaults.synchronize();
            return false;
        }
        {
            QMutexLocker lock(&g_mutex);
            g_applicationNames.removeAll(applicationName());
            g_applicationNames.prepend(applicationName());
        }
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
            if (root.relativeFilePath(info.filePath()).startsWith(prefix))
                logs.append(info);
        }
        const QFileInfo newestLog = newest(logs);
        if (newestLog.exists()) {
            if (const std::optional<QString> text = readText(newestLog.filePath()))
                report += reportEntry(newestLog.fileName(), *text);
        }

        if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
            throw std::runtime_error("no application object to show the report window");
        {
            HVNCrashReportController controller;
            controller.setCrashReportLog(report);
            controller.runModal();
        }
        defaults.setDouble(now(), LastCrashReportDateKey);
        defaults.synchronize();
        return true;
    } catch (const std::exception& exception) {
        logLine(platform::formatString(QStringLiteral("Exception during check for crash: %@"), exception.what()));
        return false;
    }
}

HVNCrashReportController::HVNCrashReportController() = default;

HVNCrashReportController::~HVNCrashReportController() = default;

QDialog* HVNCrashReportController::window()
{
    if (!m_window) {
        loadCrashReportLayout();
        awakeFromNib();
    }
    return m_window.get();
}

void HVNCrashReportController::loadCrashReportLayout()
{
    using platform::localizedString;
    auto window = std::make_unique<CrashReportWindow>();
    // Closing the window is cancelling.
    window->onReject = [this] {
        if (!m_closing) {
            m_closing = true;
            incrementUnreportedCrashes();
        }
    };
    m_window = std::move(window);
    m_window->setObjectName(QStringLiteral("CrashReport"));
    m_window->setWindowTitle(platform::formatString(localizedString(QStringLiteral("%@ Crash Report")), applicationName()));
    m_window->setModal(true);

    auto* layout = new QVBoxLayout(m_window.get());
    auto* heading = new QLabel(
        platform::formatString(localizedString(QStringLiteral("%@ quit unexpectedly the last time it was used.")), applicationName()));
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    layout->addWidget(heading);
    auto* explanation = new QLabel(localizedString(
        QStringLiteral("Please tell us what you were doing when it happened, and send the report below to help us fix the problem.")));
    explanation->setWordWrap(true);
    layout->addWidget(explanation);

    auto* form = new QFormLayout;
    m_emailField = new QLineEdit;
    m_emailField->setObjectName(QStringLiteral("emailField"));
    form->addRow(localizedString(QStringLiteral("Email:")), m_emailField);
    m_descriptionText = new QPlainTextEdit;
    m_descriptionText->setObjectName(QStringLiteral("descriptionText"));
    m_descriptionText->setMinimumHeight(90);
    form->addRow(localizedString(QStringLiteral("Description:")), m_descriptionText);
    m_crashLogText = new QPlainTextEdit;
    m_crashLogText->setObjectName(QStringLiteral("crashLogText"));
    m_crashLogText->setReadOnly(true);
    m_crashLogText->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_crashLogText->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_crashLogText->setMinimumHeight(180);
    form->addRow(localizedString(QStringLiteral("Report:")), m_crashLogText);
    layout->addLayout(form, 1);

    auto* bottom = new QHBoxLayout;
    m_progress = new QProgressBar;
    m_progress->setObjectName(QStringLiteral("progress"));
    m_progress->setRange(0, 0);
    m_progress->setMaximumWidth(120);
    m_progress->setTextVisible(false);
    m_progress->hide();
    bottom->addWidget(m_progress);
    bottom->addStretch(1);
    m_buttonsMatrix = new QWidget;
    m_buttonsMatrix->setObjectName(QStringLiteral("buttonsMatrix"));
    auto* buttons = new QHBoxLayout(m_buttonsMatrix);
    buttons->setContentsMargins(0, 0, 0, 0);
    auto* cancelButton = new QPushButton(localizedString(QStringLiteral("Cancel")));
    cancelButton->setObjectName(QStringLiteral("cancel"));
    auto* sendButton = new QPushButton(localizedString(QStringLiteral("Send")));
    sendButton->setObjectName(QStringLiteral("send"));
    sendButton->setDefault(true);
    buttons->addWidget(cancelButton);
    buttons->addWidget(sendButton);
    bottom->addWidget(m_buttonsMatrix);
    layout->addLayout(bottom);

    QObject::connect(sendButton, &QPushButton::clicked, this, &HVNCrashReportController::send);
    QObject::connect(cancelButton, &QPushButton::clicked, this, &HVNCrashReportController::cancel);
    m_window->resize(620, 520);
}

void HVNCrashReportController::awakeFromNib()
{
    m_descriptionText->installEventFilter(this);
    const QString address = platform::UserDefaults::standardUserDefaults().stringForKey(EmailAddressKey).trimmed();
    if (address.isEmpty())
        return;
    const QString name = fullUserName();
    m_emailField->setText(name.isEmpty() ? address : platform::formatString(QStringLiteral("%@ <%@>"), name, address));
}

bool HVNCrashReportController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_descriptionText && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab && key->modifiers() == Qt::NoModifier)
            return textView(m_descriptionText, QStringLiteral("insertTab:"));
    }
    return QObject::eventFilter(watched, event);
}

bool HVNCrashReportController::textView(QWidget* textView, const QString& command)
{
    if (textView == m_descriptionText && command == QLatin1String("insertTab:")) {
        m_emailField->setFocus(Qt::TabFocusReason);
        return true;
    }
    return false;
}

QString HVNCrashReportController::email() const
{
    return m_emailField ? m_emailField->text() : QString();
}

QString HVNCrashReportController::description() const
{
    return m_descriptionText ? m_descriptionText->toPlainText() : QString();
}

void HVNCrashReportController::setCrashReportLog(const QString& text)
{
    window();
    QTextCursor cursor = m_crashLogText->textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
}

int HVNCrashReportController::runModal()
{
    return window()->exec();
}

void HVNCrashReportController::send()
{
    using platform::localizedString;
    if (email().trimmed().isEmpty()) {
        HVNAlert::runModal(localizedString(QStringLiteral("Email address required")),
                           localizedString(QStringLiteral(
                               "Please provide an email address so that we can get back to you if we need more information.")),
                           {}, m_window.get());
        return;
    }
    m_progress->show();
    static_cast<CrashReportWindow*>(m_window.get())->sending = true;
    setButtonsEnabled(false);
    const QByteArray body = requestBody(applicationName(), email(), description(), m_crashLogText->toPlainText());
    std::thread([this, body] { sendReport(body); }).detach();
}

void HVNCrashReportController::sendReport(const QByteArray& body)
{
    try {
        QNetworkAccessManager network;
        QNetworkRequest request{QUrl(crashReportURL())};
        request.setTransferTimeout(kUploadTimeoutMilliseconds);
        request.setRawHeader("Content-Type",
                             platform::formatString(QStringLiteral("multipart/form-data; boundary=%@"), Boundary).toUtf8());
        request.setRawHeader("User-Agent", applicationName().toUtf8());
        std::unique_ptr<QNetworkReply> reply(network.post(request, body));
        QEventLoop loop;
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        if (!reply->isFinished())
            loop.exec();
        // An answer from the server, whatever it says, is an answer; only no answer at all is a failure.
        if (!reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
            logLine(platform::formatString(QStringLiteral("Failed to send crash report: %@"), reply->errorString()));
    } catch (const std::exception& exception) {
        logLine(platform::formatString(QStringLiteral("Exception during check for crash: %@"), exception.what()));
    }
    QMetaObject::invokeMethod(this, "closeAfterSending", Qt::BlockingQueuedConnection);
}

void HVNCrashReportController::setButtonsEnabled(bool enabled)
{
    m_buttonsMatrix->setEnabled(enabled);
}

void HVNCrashReportController::closeAfterSending()
{
    m_progress->hide();
    m_closing = true;
    static_cast<CrashReportWindow*>(m_window.get())->sending = false;
    m_window->done(1);
}

void HVNCrashReportController::cancel()
{
    if (m_closing)
        return;
    m_closing = true;
    m_window->hide();
    m_window->done(0);
    incrementUnreportedCrashes();
}
