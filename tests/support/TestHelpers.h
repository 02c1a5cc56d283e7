#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>

namespace test {

// Runs the current thread's event loop until condition() holds or timeoutMs passes; answers whether the
// condition held.
bool runUntil(const std::function<bool()>& condition, int timeoutMs = 30000);

// Runs the event loop for the given time.
void runFor(int milliseconds);

// A fresh folder under the test root, removed with the test root.
QString makeTemporaryFolder(const QString& prefix = QStringLiteral("tmp"));

// Creates files and folders under root: an entry ending in "/" is a folder, anything else a file holding
// its own relative path as text. Intermediate folders are made as needed.
void makeTree(const QString& root, const QStringList& entries);

// The system environment for a program run as a user whose home is root: HOME and the XDG folders
// (config, data, cache, state, a private runtime folder, Documents) all under root; the folders but
// Documents are made.
QProcessEnvironment userEnvironment(const QString& root);

void writeFile(const QString& path, const QByteArray& contents);
QByteArray readFile(const QString& path);

// The data folder beside the running test's sources, defined by each test executable in a file the
// build generates (so no other unit of a test names the checkout's path).
const char* testDataDirectory();

// The path of a program of the build the test program starts (named in its corvale_test PROGRAMS), or
// null; defined in the same generated file.
const char* testProgramPath(const char* name);

inline QString programPath(const char* name)
{
    return QString::fromUtf8(testProgramPath(name));
}

// A fixture in that data folder.
inline QString dataPath(const QString& relative)
{
    return QString::fromUtf8(testDataDirectory()) + QLatin1Char('/') + relative;
}

} // namespace test
