// Starts the web engine in a process of its own, as the program does, for the tests of how the engine is
// started: shows a page in a web view and writes "loaded TITLE" on standard output once the page has
// loaded, or "failed TEXT"; ends with 0 only when the page loaded.
#include "platform/web/WebFrame.h"
#include "platform/web/WebView.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

namespace {

struct Delegate : platform::WebFrameLoadDelegate {
    void didFinishLoad(platform::WebView* view, platform::WebFrame*) override
    {
        std::printf("loaded %s\n", view->mainFrameTitle().toUtf8().constData());
        std::fflush(stdout);
        QCoreApplication::exit(0);
    }
    void didFailProvisionalLoad(platform::WebView*, const platform::Error& error, platform::WebFrame*) override
    {
        std::printf("failed %s\n", error.localizedDescription().toUtf8().constData());
        std::fflush(stdout);
        QCoreApplication::exit(1);
    }
};

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    Delegate delegate;
    platform::WebView view;
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.resize(320, 240);
    view.show();
    view.setFrameLoadDelegate(&delegate);
    view.mainFrame()->loadHTMLString(QStringLiteral("<html><head><title>Probe</title></head><body>page</body></html>"),
                                     QUrl());
    return application.exec();
}
