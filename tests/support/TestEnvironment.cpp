/*
 * Makes one root folder per process and hangs the test's folders and environment variables off it.
 * The root's path lives in g_root, which testRoot answers and removeRoot uses at exit; it is empty
 * until setUpTestEnvironment has run.
 */
#include "tests/support/TestEnvironment.h"

#include <QByteArray>
#include <QDir>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace test {
namespace {

std::string g_root;

void removeRoot()
{
    // The variable keeps the folder by being set at all, even to an empty value.
    if (g_root.empty() || std::getenv("CORVALE_KEEP_TEST_HOME"))
        return;
    // With an error code, a failed removal does not throw out of the exit handler, which would
    // terminate the process.
    std::error_code ec;
    std::filesystem::remove_all(g_root, ec);
}

void makeFolder(const std::string& path, mode_t mode)
{
    // The umask can narrow the mode of a new folder, so chmod sets it exactly.
    std::filesystem::create_directories(path);
    ::chmod(path.c_str(), mode);
}

} // namespace

void setUpTestEnvironment()
{
    // Read before TMPDIR is pointed into the new root below; an empty value counts as unset.
    const char* tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/corvale-test-XXXXXX";
    std::vector<char> buffer(templ.begin(), templ.end());
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data()))
        std::abort();
    g_root = buffer.data();
    std::atexit(removeRoot);

    const std::string home = g_root + "/home";
    makeFolder(home, 0700);
    makeFolder(home + "/Documents", 0700);
    makeFolder(g_root + "/config", 0700);
    makeFolder(g_root + "/data", 0700);
    makeFolder(g_root + "/cache", 0700);
    makeFolder(g_root + "/state", 0700);
    makeFolder(g_root + "/runtime", 0700);

    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (g_root + "/config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (g_root + "/data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (g_root + "/cache").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (g_root + "/state").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (g_root + "/runtime").c_str(), 1);
    ::setenv("XDG_DOCUMENTS_DIR", (home + "/Documents").c_str(), 1);
    ::setenv("TMPDIR", (g_root + "/runtime").c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu", 1);
    ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    // No session bus of the user's: tests that need one start their own.
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

QString testRoot()
{
    return QString::fromStdString(g_root);
}

} // namespace test
