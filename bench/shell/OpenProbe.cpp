// Loaded into the unchanged program (LD_PRELOAD) by bench_open: once the application object exists, it
// watches the program's paint events and writes one line to the descriptor named by CORVALE_PROBE_FD
// for the first top-level window shown and for the first paint of a list (an item view) holding at least
// CORVALE_PROBE_ROWS rows: "<event> <monotonic ns> <peak resident kB>".

#include <QAbstractItemView>
#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

long long monotonicNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

long peakKilobytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return 0;
}

class Probe : public QObject {
public:
    Probe(int fd, int rows) : m_fd(fd), m_rows(rows) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (!m_shown && widget->isWindow() && widget->isVisible()) {
            m_shown = true;
            report("shown");
        }
        if (!m_drawn) {
            auto* view = qobject_cast<QAbstractItemView*>(widget->parentWidget());
            if (view && view->viewport() == widget && view->model() && view->model()->rowCount(view->rootIndex()) >= m_rows) {
                m_drawn = true;
                report("drawn");
            }
        }
        if (m_shown && m_drawn)
            qApp->removeEventFilter(this);
        return false;
    }

private:
    void report(const char* what)
    {
        char line[128];
        const int length = std::snprintf(line, sizeof line, "%s %lld %ld\n", what, monotonicNanoseconds(), peakKilobytes());
        if (length > 0 && write(m_fd, line, size_t(length)) < 0)
            std::perror("probe");
    }

    int m_fd;
    int m_rows;
    bool m_shown = false;
    bool m_drawn = false;
};

void installProbe()
{
    const char* fd = std::getenv("CORVALE_PROBE_FD");
    if (!fd || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    const char* rows = std::getenv("CORVALE_PROBE_ROWS");
    auto* probe = new Probe(std::atoi(fd), rows ? std::atoi(rows) : 1);
    probe->moveToThread(qApp->thread());
    qApp->installEventFilter(probe);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installProbe)
