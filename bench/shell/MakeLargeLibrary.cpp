// Builds a library of many items with their files on disk, for trying the program on a large library and
// for the benchmarks that open one:
//
//   build/bench/shell/corvale_make_large_library FOLDER [ITEMS]
//
// FOLDER must be missing or empty; it becomes the library folder. ITEMS (default 100,000) plain-text
// documents are written into the documents folder, each a few hundred bytes, and made items of the
// library group with names, dates added spread over five years, one of 150 tags each, and 50 groups of
// 2,000 items (fewer for a smaller library). The library is saved and closed; the path of its store file
// is printed on standard output.

#include "model/CVItem.h"
#include "model/CVGroup.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryConstants.h"
#include "model/CVLibraryFile.h"
#include "model/CVLibraryGroup.h"
#include "model/CVLibraryManager.h"
#include "platform/store/ManagedObjectContext.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace {

constexpr int TagCount = 150;
constexpr int GroupCount = 50;
constexpr int GroupSize = 2000;

const char* const Words[] = {"annual", "budget", "draft", "field", "garden", "harbour", "index", "journal",
                             "kitchen", "letter", "minutes", "notes", "orchard", "plan", "quarter", "recipe",
                             "survey", "travel", "update", "visit", "winter", "yard"};
constexpr int WordCount = int(sizeof(Words) / sizeof(Words[0]));

int fail(const char* message)
{
    std::fprintf(stderr, "corvale_make_large_library: %s\n", message);
    return 1;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Corvale"));
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.isEmpty() || arguments.size() > 2)
        return fail("usage: corvale_make_large_library FOLDER [ITEMS]");
    const QString folder = QDir::cleanPath(QDir::current().absoluteFilePath(arguments.at(0)));
    bool valid = true;
    const int count = arguments.size() > 1 ? arguments.at(1).toInt(&valid) : 100000;
    if (!valid || count <= 0)
        return fail("ITEMS must be a positive number");
    if (QFileInfo(folder).exists() && !QDir(folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
        return fail("FOLDER exists and is not empty");

    const QString storePath = CVLibraryFile::libraryFilePathForLibraryFolder(folder);
    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    if (storePath.isEmpty() || !manager.loadLibraryAtPath(storePath))
        return fail("the library could not be made");
    platform::ManagedObjectContext* context = manager.managedObjectContext();
    const QString directory = manager.libraryFolderPathForType(CVDocumentItemType);
    if (directory.isEmpty() || !QDir().mkpath(directory))
        return fail("the documents folder could not be made");

    // Dates added one every 26 minutes or so, back from the start of 2026: five years for 100,000 items.
    const QDateTime newest(QDate(2026, 1, 1), QTime(9, 0), Qt::UTC);
    const qint64 spacing = qMax<qint64>(60, 5LL * 365 * 24 * 3600 / count);
    QList<CVItem*> items;
    items.reserve(count);
    for (int i = 0; i < count; ++i) {
        // Names in no order of their own, so sorting by name and by date differ.
        const unsigned mixed = unsigned(i) * 2654435761u;
        const QString name = QStringLiteral("%1 %2 %3")
                                 .arg(QLatin1String(Words[mixed % WordCount]), QLatin1String(Words[(mixed >> 8) % WordCount]))
                                 .arg(i + 1);
        const QString filename = name + QStringLiteral(".txt");
        QFile file(directory + QLatin1Char('/') + filename);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return fail("an item file could not be written");
        const QByteArray line = QStringLiteral("%1\nA document of the large library, number %2.\n").arg(name).arg(i + 1).toUtf8();
        file.write(line.repeated(1 + int(mixed % 8)));
        file.close();
        CVItem* item = CVItem::itemWithItemType(CVDocumentItemType, filename, context);
        if (!item)
            return fail("an item could not be made");
        item->setPrimitiveValueForKey(newest.addSecs(-spacing * qint64(count - i) + qint64(mixed % 600)), QStringLiteral("dateAdded"));
        items << item;
    }
    manager.library()->libraryGroup()->addItems(items);
    for (int t = 0; t < TagCount && t < count; ++t) {
        auto* tag = dynamic_cast<CVGroup*>(context->insertNewObjectForEntityForName(QStringLiteral("Tag")));
        tag->setName(QStringLiteral("Tag %1").arg(t + 1));
        QList<CVItem*> tagged;
        for (int i = t; i < count; i += TagCount)
            tagged << items[i];
        tag->addItems(tagged);
    }
    for (int g = 0; g < GroupCount && g * GroupSize < count; ++g) {
        auto* group = dynamic_cast<CVGroup*>(context->insertNewObjectForEntityForName(QStringLiteral("ItemGroup")));
        group->setName(QStringLiteral("Group %1").arg(g + 1));
        group->addItems(items.mid(g * GroupSize, GroupSize));
    }
    if (!manager.saveAndCloseLibrary())
        return fail("the library could not be saved");
    std::printf("%s\n", QFile::encodeName(storePath).constData());
    return 0;
}
