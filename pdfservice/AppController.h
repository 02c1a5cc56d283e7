#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

// The print helper "Save PDF to Corvale": the desktop starts it with printed PDF files (its desktop entry
// takes PDF files, and the optional print queue's hook starts it for each job). It never touches the
// library: it puts copies of the PDFs and a print import file listing them into the user's print spool
// folder (CVPrintImportWriter), asks the program to open that file (starting the program when it is not
// running) and quits. The program imports the PDFs and removes the spool files; a print is one run, and
// nothing is kept between runs.
//
// The program is the "corvale" beside this helper (the copy whose start wrote the helper's desktop entry),
// else the one the program's desktop entry "com.halvern.Corvale.desktop" names. It is started with an
// argument vector, never through a shell; a program already running gets the file from that start. Without
// a display (a print queue's hook) the helper only hands over to a running program, through a start that
// needs no display, and never starts one no one could see.
class AppController {
public:
    static inline const QString MainProgramName = QStringLiteral("corvale");
    static inline const QString MainProgramDesktopEntry = QStringLiteral("com.halvern.Corvale.desktop");

    struct Alert {
        QString messageText;
        QString informativeText;
        // The first is the default; answers are 1000 for it, 1001 for the next.
        QStringList buttons;
    };
    using AlertPresenter = std::function<qint64(const Alert& alert)>;
    using URLOpener = std::function<bool(const QUrl& url)>;

    // Without a display, alerts go to standard error and answer their last button (Cancel).
    AppController();
    void setAlertPresenter(AlertPresenter presenter) { m_presentAlert = std::move(presenter); }
    void setURLOpener(URLOpener opener) { m_openURL = std::move(opener); }
    // Whether the program may be started when it is not running (there is a display to show it on).
    void setCanStartProgram(bool canStart) { m_canStartProgram = canStart; }

    // The product page "Download Corvale" opens (a setting of the build).
    static QUrl productPageURL();
    // The main program's path, or empty when it is not installed.
    static QString mainProgramPath();
    // Whether the user's running program answers on its socket.
    static bool isProgramRunning();

    // Does all of a print's work; answers the exit status: 0 when every file was handed over.
    int applicationOpenFiles(const QStringList& paths);

private:
    qint64 presentAlert(const Alert& alert) const;

    AlertPresenter m_presentAlert;
    URLOpener m_openURL;
    bool m_canStartProgram = false;
};
