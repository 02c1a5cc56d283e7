#pragma once

#include "tests/support/TestHelpers.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <algorithm>
#include <utility>

namespace test {

// The desktop probe program (probe/DesktopProbe.cpp), started with the test program's environment
// changed as given; it is closed and waited for when this goes away.
class DesktopProbe {
public:
    explicit DesktopProbe(std::initializer_list<std::pair<QString, QString>> environment)
    {
        QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
        for (const auto& [name, value] : environment)
            variables.insert(name, value);
        m_process.setProcessEnvironment(variables);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(test::programPath("desktop_probe"), QStringList());
    }
    ~DesktopProbe()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
        m_process.waitForFinished(3000);
    }

    // The next line the probe writes, or empty after timeoutMs.
    QString line(int timeoutMs = 5000)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!m_process.canReadLine() && !deadline.hasExpired())
            m_process.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
        return QString::fromUtf8(m_process.readLine()).trimmed();
    }
    QString ask(const QString& command)
    {
        m_process.write((command + QLatin1Char('\n')).toUtf8());
        return line();
    }

private:
    QProcess m_process;
};

} // namespace test
