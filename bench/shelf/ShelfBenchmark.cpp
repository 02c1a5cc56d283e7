// The shelf's Library pane against the library window's items list in the same run, over a copy of the
// large library (100,000 items; scripts/make-large-library.sh makes one). Opening: from making the pane
// until its groups list is drawn, and from opening the library group until the pane's list shows its first
// rows (arranged, first screen drawn), against the items list showing the same group and against
// std::stable_sort of the same names by the same comparison (goal: the pane's first rows in under 100 ms). Searching: a term typed a key every 120 ms, through the pane's field and
// through the items pane's own request, each timed from the last key until the search has ended and its
// list shows the found items, drawn (goal: under 150 ms for the pane). Also the longest the main thread
// went without a turn of its event loop while the pane searched. Runs in a throwaway home of its own; the
// library is copied there, never touched where it lies.
//
//   build/bench/shelf/bench_shelf [library folder]     (default /work/wt/r47o-data/Large, or
//                                                      CORVALE_BENCH_LIBRARY)

#include "items/CVItemsTableView.h"
#include "items/CVListArrayController.h"
#include "model/CVItem.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryGroup.h"
#include "model/CVLibraryManager.h"
#include "platform/ui/window/Window.h"
#include "search/CVIndexManager.h"
#include "search/CVSearchRequest.h"
#include "shelf/CVHUDSearchField.h"
#include "shelf/CVShelfItemsController.h"
#include "shelf/CVShelfLibraryController.h"
#include "shelf/CVShelfOutlineView.h"
#include "shelf/CVShelfTableView.h"
#include "util/StringExtensions.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double milliseconds(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Turns the event loop until done answers true; records the longest gap between two turns.
void serveUntil(const std::function<bool()>& done, double* longestStep = nullptr)
{
    QEventLoop loop;
    QTimer tick;
    auto last = Clock::now();
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (longestStep)
            *longestStep = std::max(*longestStep, milliseconds(last));
        last = Clock::now();
        if (done())
            loop.quit();
    });
    tick.start(0);
    if (!done())
        loop.exec();
}

void serveFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The term typed one key at a time, every gap ms, through type; answers when the last key went in.
Clock::time_point typeTerm(const QString& term, int gap, const std::function<void(const QString&)>& type)
{
    for (qsizetype length = 1; length < term.size(); ++length) {
        type(term.left(length));
        serveFor(gap);
    }
    const auto last = Clock::now();
    type(term);
    return last;
}

void report(const char* what, double ours, double theirs, const char* goal)
{
    std::printf("%s: shelf %.1f ms, items pane %.1f ms, ratio %.2f (%s)\n", what, ours, theirs, theirs > 0 ? ours / theirs : 0.0, goal);
}

} // namespace

int main(int argc, char** argv)
{
    QString source = argc > 1 ? QString::fromLocal8Bit(argv[1]) : qEnvironmentVariable("CORVALE_BENCH_LIBRARY");
    if (source.isEmpty())
        source = QStringLiteral("/work/wt/r47o-data/Large");
    const QString storeName = QDir(source).entryList({ QStringLiteral("*.cvlibrary") }).value(0);
    if (storeName.isEmpty()) {
        std::fprintf(stderr, "bench_shelf: no library in %s (scripts/make-large-library.sh makes one)\n", qPrintable(source));
        return 1;
    }
    auto home = std::make_unique<QTemporaryDir>();
    for (const char* variable : { "HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME" }) {
        const QString folder = home->filePath(QString::fromLatin1(variable));
        QDir().mkpath(folder);
        qputenv(variable, QFile::encodeName(folder));
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);

    // The copy, opened as the program opens a library, its indexes built before anything is timed.
    const QString copy = home->filePath(QStringLiteral("Libraries/Large"));
    QDir().mkpath(home->filePath(QStringLiteral("Libraries")));
    if (QProcess::execute(QStringLiteral("cp"), { QStringLiteral("-a"), source, copy }) != 0)
        std::abort();
    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    if (!manager.loadLibraryAtPath(QDir(copy).filePath(storeName)))
        std::abort();
    CVLibrary* library = manager.library();
    CVGroup* everything = library->libraryGroup();
    const qsizetype count = everything->items().size();
    CVIndexManager* indexes = CVIndexManager::sharedManager();
    if (!indexes)
        std::abort();
    const auto indexStart = Clock::now();
    serveUntil([&] { return indexes->indexOperationQueue().operationCount() == 0; });
    std::fprintf(stderr, "%lld items, indexes ready in %.0f ms\n", qlonglong(count), milliseconds(indexStart));
    for (CVItem* item : everything->items())
        (void)item->name();
    serveFor(500);

    // The items pane's list, in a window of its own.
    platform::Window listWindow(QRectF(0, 0, 900, 600));
    auto* listTable = new CVItemsTableView(listWindow.contentView());
    listTable->setGeometry(0, 0, 900, 600);
    CVListArrayController list;
    list.awakeFromNib(listTable);
    listWindow.show();
    QCoreApplication::processEvents();
    const auto listShows = [&](const QList<CVItem*>& items) {
        QVariantList objects;
        objects.reserve(items.size());
        for (CVItem* item : items)
            objects.append(platform::fromObject(item));
        list.setContent(QVariant(objects));
        serveUntil([&] { return !list.isArranging(); });
        listTable->viewport()->repaint();
    };

    // -- Opening.
    platform::Window shelfWindow(QRectF(0, 0, 280, 700));
    auto paneStart = Clock::now();
    auto pane = std::make_unique<CVShelfLibraryController>();
    pane->view()->setParent(shelfWindow.contentView());
    pane->view()->setGeometry(0, 0, 280, 700);
    shelfWindow.show();
    pane->groupsOutline()->viewport()->repaint();
    const double paneOpen = milliseconds(paneStart);

    double groupOpen = 0;
    double groupSorted = 0;
    double sortedStep = 0;
    double listOpen = 0;
    const int rounds = 5;
    for (int round = 0; round < rounds; ++round) {
        pane->setSelectedGroup(nullptr);
        serveFor(50);
        auto start = Clock::now();
        pane->setSelectedGroup(everything);
        pane->itemsTable()->viewport()->repaint();
        groupOpen += milliseconds(start) / rounds;
        if (pane->itemsController()->itemsOfList().size() != count)
            std::abort();
        // The rest of the order, sorted by the pane's worker, in place.
        serveUntil([&] { return !pane->itemsController()->isArranging(); }, &sortedStep);
        groupSorted += milliseconds(start) / rounds;

        list.setContent(QVariant(QVariantList()));
        serveUntil([&] { return !list.isArranging(); });
        serveFor(50);
        start = Clock::now();
        listShows(everything->items());
        listOpen += milliseconds(start) / rounds;
    }
    // The raw side of the opening: the same names sorted by the same comparison, nothing else.
    double rawSort = 0;
    {
        std::vector<QString> names;
        names.reserve(size_t(count));
        for (CVItem* item : everything->items())
            names.push_back(item->name());
        const auto start = Clock::now();
        std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return HSExtensions::filenameCompare(a, b) < 0; });
        rawSort = milliseconds(start);
    }
    std::printf("library pane: groups list drawn %.1f ms after making the pane\n", paneOpen);
    std::printf("opening: std::stable_sort of the %lld names by the list's comparison alone %.1f ms\n", qlonglong(count), rawSort);
    report("opening the library group (first rows drawn)", groupOpen, listOpen, "goal: shelf under 100 ms");
    std::printf("opening: the whole order in place %.1f ms after opening the group; longest main-thread step meanwhile %.1f ms\n", groupSorted, sortedStep);

    // -- Searching.
    CVSearchRequest* shelfRequest = pane->searchRequest();
    CVSearchRequest* listRequest = CVSearchRequest::requestWithIdentifier(CVSearchRequest::CVLibrarySearchIdentifier);
    listRequest->setGroupScope(0);
    listRequest->setContentScope(0);
    const QStringList terms = { QStringLiteral("orchard"), QStringLiteral("harbour 7"), QStringLiteral("kitchen"), QStringLiteral("winter 123"),
                                QStringLiteral("journal visit") };
    double shelfTotal = 0;
    double listTotal = 0;
    double shelfWorst = 0;
    double longestStep = 0;
    for (const QString& term : terms) {
        pane->clearSearch();
        serveUntil([&] { return !shelfRequest->isSearching(); });
        serveFor(100);
        const auto last = typeTerm(term, 120, [&](const QString& typed) {
            pane->searchField()->setStringValue(typed);
            pane->search(pane->searchField());
        });
        double step = 0;
        serveUntil([&] { return !shelfRequest->isSearching() && !pane->itemsController()->isArranging(); }, &step);
        pane->itemsTable()->viewport()->repaint();
        const double shelf = milliseconds(last);
        longestStep = std::max(longestStep, step);
        const qsizetype shelfFound = pane->itemsController()->itemsOfList().size();
        if (shelfFound != shelfRequest->foundItems().size())
            std::abort();

        listRequest->setSearchTerm(QString());
        serveUntil([&] { return !listRequest->isSearching(); });
        serveFor(100);
        const auto listLast = typeTerm(term, 120, [&](const QString& typed) { listRequest->setSearchTerm(typed); });
        serveUntil([&] { return !listRequest->isSearching(); });
        QList<CVItem*> found(listRequest->foundItems().begin(), listRequest->foundItems().end());
        std::sort(found.begin(), found.end(), [](CVItem* a, CVItem* b) { return HSExtensions::filenameCompare(a->name(), b->name()) < 0; });
        listShows(found);
        const double listed = milliseconds(listLast);
        std::printf("  \"%s\": %lld found; shelf %.1f ms, items pane %.1f ms\n", qPrintable(term), qlonglong(shelfFound), shelf, listed);
        shelfTotal += shelf / terms.size();
        listTotal += listed / terms.size();
        shelfWorst = std::max(shelfWorst, shelf);
    }
    report("search, last key to the list drawn (mean)", shelfTotal, listTotal, "goal: shelf under 150 ms");
    std::printf("search: slowest shelf term %.1f ms; longest main-thread step while the pane searched %.1f ms\n", shelfWorst, longestStep);

    listRequest->setSearchTerm(QString());
    pane->clearSearch();
    pane.reset();
    manager.saveAndCloseLibrary();
    return 0;
}
