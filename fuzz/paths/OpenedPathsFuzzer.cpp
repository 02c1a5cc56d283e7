// Arbitrary paths against the containment check that decides where an opened file, a dropped path or a
// library record's path leads (HSExtensions::isPathInsideFolder, the rule of CVImportPathCheck and of the
// library's own file checks), over a fixed tree with links into and out of the library folder, a link
// to itself, a loop, a dangling link and a sibling whose name starts with the library's. For a path
// that exists, the answer must be the kernel's: inside exactly when its real path is the folder's real
// path or lies below it by whole components, whichever spelling or link leads there.
// The first byte picks how the library folder is spelled; each later byte is one path component from
// the tree's names, or, from 0x80 on, the rest is taken as raw path text.
//   build-fuzz/fuzz/paths/fuzz_opened_paths -max_len=256 CORPUS
#include "util/StringExtensions.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include <unistd.h>

namespace {

struct Tree {
    QTemporaryDir dir;
    QString root;
    QString library;
};

void makeLink(const QString& target, const QString& path)
{
    if (::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()) != 0)
        std::abort();
}

Tree* makeTree()
{
    auto* tree = new Tree;
    // The real path, so links that lead back to the temporary folder compare equal.
    char real[PATH_MAX];
    if (!::realpath(QFile::encodeName(tree->dir.path()).constData(), real))
        std::abort();
    tree->root = QFile::decodeName(real);
    tree->library = tree->root + QStringLiteral("/Library");
    QDir root(tree->root);
    for (const char* folder : {"Library/Files/sub", "Outside", "Library2"})
        if (!root.mkpath(QString::fromLatin1(folder)))
            std::abort();
    for (const char* file : {"Library/Files/a.txt", "Outside/b.txt", "Library2/c.txt"}) {
        QFile f(root.filePath(QString::fromLatin1(file)));
        if (!f.open(QIODevice::WriteOnly))
            std::abort();
    }
    makeLink(QStringLiteral("../../Outside"), root.filePath(QStringLiteral("Library/Files/out")));
    makeLink(QStringLiteral("../Library/Files"), root.filePath(QStringLiteral("Outside/in")));
    makeLink(QStringLiteral("."), root.filePath(QStringLiteral("Library/self")));
    makeLink(QStringLiteral("loop"), root.filePath(QStringLiteral("loop")));
    makeLink(tree->root + QStringLiteral("/nowhere"), root.filePath(QStringLiteral("dangling")));
    makeLink(tree->library, root.filePath(QStringLiteral("libraryLink")));
    makeLink(QStringLiteral("Library2"), root.filePath(QStringLiteral("Library2Link")));
    return tree;
}

std::optional<QString> realPath(const QString& path)
{
    char real[PATH_MAX];
    if (!::realpath(QFile::encodeName(path).constData(), real))
        return std::nullopt;
    return QFile::decodeName(real);
}

bool below(const QString& path, const QString& folder)
{
    if (folder == QLatin1String("/"))
        return path.startsWith(folder);
    return path == folder || (path.startsWith(folder) && path.size() > folder.size() && path.at(folder.size()) == QLatin1Char('/'));
}

[[noreturn]] void wrong(const char* what, const QString& path, const QString& folder)
{
    std::fprintf(stderr, "%s\n  path:   %s\n  folder: %s\n", what, qPrintable(path), qPrintable(folder));
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Tree* tree = makeTree();
    if (size < 1)
        return 0;
    const QString spellings[] = {tree->library, tree->library + QStringLiteral("/"), tree->root + QStringLiteral("/./Library"),
                                 tree->root + QStringLiteral("/Outside/../Library"), tree->root + QStringLiteral("/libraryLink"),
                                 tree->root + QStringLiteral("//Library/self/")};
    const QString folder = spellings[data[0] % std::size(spellings)];
    static const char* const names[] = {"Library", "Files", "a.txt", "sub", "Outside", "b.txt", "out", "in",
                                        "self", "loop", "dangling", "Library2", "Library2Link", "libraryLink",
                                        "..", ".", "", "x", "c.txt", "Files/", "Library/"};
    QString path = tree->root;
    for (size_t i = 1; i < size; ++i) {
        if (data[i] >= 0x80) {
            path += QLatin1Char('/')
                + QString::fromUtf8(reinterpret_cast<const char*>(data) + i + 1, qsizetype(size - i - 1));
            break;
        }
        path += QLatin1Char('/') + QString::fromLatin1(names[data[i] % std::size(names)]);
    }
    if (path.contains(QChar(0)))
        return 0; // no file system path holds a NUL
    const bool inside = HSExtensions::isPathInsideFolder(path, folder);
    const bool holds = HSExtensions::isPathInsideFolder(folder, path);
    const std::optional<QString> real = realPath(path);
    if (!real)
        return 0; // missing, a loop or a dangling link: judged by its spelling, no kernel answer
    if (inside != below(*real, tree->library))
        wrong(inside ? "taken as inside the library folder" : "taken as outside the library folder", path, folder);
    if (holds != below(tree->library, *real))
        wrong(holds ? "taken as holding the library folder" : "not taken as holding the library folder", path, folder);
    return 0;
}
