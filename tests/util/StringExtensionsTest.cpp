/*
 * Checks the string helpers mostly through small tables of input and expected output, with a loop
 * that runs the helper over the rows. File names are sanitised, cut to length and made unique, and
 * some are then created in a temporary folder to see that the file system takes them. The order
 * tests change the default QLocale, which the whole process shares, so they save it first and put
 * it back at the end. The other tests cover paths, trimming, decoding, remaining time and sorting
 * from several threads.
 */
#include "util/StringExtensions.h"

#include "platform/core/Uuid.h"
#include "tests/support/TestHelpers.h"
#include "tests/util/QStringPrinter.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>
#include <sys/stat.h>

using namespace HSExtensions;

namespace {

// Reads up to the first NUL, so a table row cannot carry one; that case is built from QChar(0)
// instead.
QString u(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

qsizetype bytes(const QString& s)
{
    return s.toUtf8().size();
}

// Opening for writing creates the file, and the QFile destructor closes it. False covers any
// refusal, such as a name that is too long.
bool createFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly);
}

} // namespace

TEST(StringExtensions, SanitizesNamesForFiles)
{
    struct Row {
        const char* input;
        const char* expected;
    };
    // Line breaks end the name and are not dropped like other control characters: U+0085 between
    // "a" and "b" gives "a", not "ab". Just the first dot is replaced, so ".." gives "-.". A name
    // of blanks gives an empty string, which callers must expect. One literal below is in two
    // pieces because \x would otherwise take the "b" as a further hex digit.
    const Row rows[] = {
        { "  My/Note: first  ", "My-Note- first" },
        { ".hidden", "-hidden" },
        { "..x", "-.x" },
        { "First line  \nsecond line", "First line" },
        { "a\rb", "a" },
        { "a\u2028b", "a" },
        { "a\u0085b", "a" },
        { "   \t\n  ", "" },
        { "", "" },
        { ".", "-" },
        { "..", "-." },
        { "tab\tinside", "tab\tinside" },
        { "\u00A0nbsp\u2003", "nbsp" },
        // Control characters go before anything else: neither NUL nor escape survive, and removing
        // them cannot uncover a leading dot.
        { "a\x01" "b\x1b[31m", "ab[31m" },
        { "\x01.profile", "-profile" },
        { "nul\x7f\u0090end", "nulend" },
        { "Report: 2009/10/11.pdf", "Report- 2009-10-11.pdf" },
    };
    for (const Row& row : rows)
        EXPECT_EQ(stringSanitizedForFileName(u(row.input)), u(row.expected)) << row.input;

    const QString withNul = QStringLiteral("before") + QChar(0) + QStringLiteral("after");
    EXPECT_EQ(stringSanitizedForFileName(withNul), QStringLiteral("beforeafter"));
}

TEST(StringExtensions, CutsLongNamesToBothLimitsKeepingTheExtension)
{
    const QString a300 = QString(300, QLatin1Char('a'));
    // The extension counts towards the limit of 255: 296 letters and ".pdf" make 300, so 251
    // letters and the 4 characters of ".pdf" are left.
    EXPECT_EQ(stringSanitizedForFileName(a300.left(296) + QStringLiteral(".pdf")), a300.left(251) + QStringLiteral(".pdf"));
    EXPECT_EQ(stringSanitizedForFileName(a300), a300.left(255));
    const QString exactly255 = a300.left(251) + QStringLiteral(".txt");
    EXPECT_EQ(stringSanitizedForFileName(exactly255), exactly255);

    struct Row {
        QString name;
        const char* what;
    };
    const QString e = u("\u00E9"); // 1 unit, 2 bytes
    const QString han = u("\u6F22"); // 1 unit, 3 bytes
    const QString clef = u("\U0001D11E"); // 2 units, 4 bytes
    const QString decomposedE = u("e\u0301"); // 2 units, 3 bytes, one character
    // QString(200, e[0]) repeats a single UTF-16 unit, which would break a pair, so clef and
    // decomposedE use repeated(). With ".txt" kept, 251 bytes are left: 62 clefs take 248, and a
    // cut at the byte limit would fall inside the 63rd.
    const Row rows[] = {
        { QString(200, e[0]) + QStringLiteral(".txt"), "2-byte letters" },
        { QString(200, han[0]) + QStringLiteral(".txt"), "3-byte letters" },
        { clef.repeated(100) + QStringLiteral(".txt"), "surrogate pairs" },
        { decomposedE.repeated(120) + QStringLiteral(".txt"), "decomposed accents" },
        { QStringLiteral("x") + clef.repeated(130), "surrogate pairs without extension" },
        { QStringLiteral("A.") + QString(300, QLatin1Char('b')), "extension longer than the limit" },
        { QStringLiteral("A.") + QString(253, QLatin1Char('b')), "extension leaving no base" },
    };
    for (const Row& row : rows) {
        const QString result = stringSanitizedForFileName(row.name);
        SCOPED_TRACE(row.what);
        EXPECT_FALSE(result.isEmpty());
        // UTF-8 never needs fewer bytes than UTF-16 needs units, so the byte limit is the stricter
        // one: 200 "é" are 200 units but 400 bytes.
        EXPECT_LE(result.size(), 255);
        EXPECT_LE(bytes(result), 255);
        EXPECT_FALSE(result.startsWith(QLatin1Char('.')));
        // Cut at a character boundary: what is kept reads back the same through UTF-8 ...
        EXPECT_EQ(QString::fromUtf8(result.toUtf8()), result);
        // ... and is a start of the original, extension aside.
        const QString kept = pathExtension(row.name).isEmpty() || !result.endsWith(QLatin1Char('.') + pathExtension(row.name))
            ? result
            : stringByDeletingPathExtension(result);
        // The extension moves forward when the base is cut, so it is taken off before this test:
        // 125 "é" and ".txt" are no start of 200 "é" and ".txt", but the 125 "é" alone are.
        EXPECT_TRUE(row.name.startsWith(kept));
    }

    // A decomposed accent is never parted from its letter, and the extension stays.
    const QString accents = stringSanitizedForFileName(decomposedE.repeated(120) + QStringLiteral(".txt"));
    EXPECT_TRUE(accents.endsWith(u("e\u0301.txt")));
    EXPECT_EQ(accents, decomposedE.repeated(83) + QStringLiteral(".txt")); // 83 * 3 + 4 = 253 bytes
    // 2-byte letters: the byte limit is the one that cuts.
    EXPECT_EQ(stringSanitizedForFileName(QString(200, e[0]) + QStringLiteral(".txt")), QString(125, e[0]) + QStringLiteral(".txt"));
}

TEST(StringExtensions, LongNonAsciiNamesCanBeCreated)
{
    const QString folder = test::makeTemporaryFolder();
    // Uncut, these names take 755, 600 and 564 bytes in UTF-8, too long for a file system that
    // allows 255 bytes per name.
    const QString names[] = {
        QString(250, QChar(0x6F22)) + QStringLiteral(".note"),
        QString(300, QChar(0x00E9)),
        u("\U0001F600").repeated(140) + QStringLiteral(".txt"),
    };
    for (const QString& name : names) {
        const QString safe = stringSanitizedForFileName(name);
        EXPECT_TRUE(createFile(folder + QLatin1Char('/') + safe)) << safe.size();
        EXPECT_TRUE(QFile::exists(folder + QLatin1Char('/') + safe));
    }
}

TEST(StringExtensions, MakesNamesUniqueInAFolder)
{
    const QString folder = test::makeTemporaryFolder();
    test::makeTree(folder, { "Report.pdf", "Report 1.pdf", "Folder/", "archive.tar.gz", "a-b.txt", ".profile",
                             "noext" });
    // A name read back decomposed: the composed spelling is taken too.
    ASSERT_TRUE(createFile(folder + u("/Cafe\u0301.txt")));

    struct Row {
        const char* name;
        const char* expected;
    };
    // The first free number is taken, counting from 1: "Report 1.pdf" exists, so the answer is 2.
    // The number goes before the last extension, hence "archive.tar 1.gz". A taken name gets a
    // number even if its sanitised form is free: ".profile" becomes "-profile 1" although there is
    // no "-profile".
    const Row rows[] = {
        { "Report.pdf", "Report 2.pdf" },
        { "Folder", "Folder 1" },
        { "archive.tar.gz", "archive.tar 1.gz" },
        { "free:name.txt", "free:name.txt" }, // a free name comes back as given
        { "a-b.txt", "a-b 1.txt" },
        { ".profile", "-profile 1" },
        { "noext", "noext 1" },
        { "Caf\u00E9.txt", "Caf\u00E9 1.txt" },
        { "new.txt", "new.txt" },
    };
    for (const Row& row : rows)
        EXPECT_EQ(makeFilenameUniqueInDirectory(u(row.name), folder), u(row.expected)) << row.name;

    // A taken name with a colon comes back sanitised, and the sanitised candidate is the one tested.
    ASSERT_TRUE(createFile(folder + QStringLiteral("/a:b.txt")));
    // The file "a:b.txt" makes the name taken, and numbers are then tried on "a-b". Once "a-b
    // 1.txt" exists too, both spellings move on to 2.
    EXPECT_EQ(makeFilenameUniqueInDirectory(QStringLiteral("a:b.txt"), folder), QStringLiteral("a-b 1.txt"));
    ASSERT_TRUE(createFile(folder + QStringLiteral("/a-b 1.txt")));
    EXPECT_EQ(makeFilenameUniqueInDirectory(QStringLiteral("a:b.txt"), folder), QStringLiteral("a-b 2.txt"));
    EXPECT_EQ(makeFilenameUniqueInDirectory(QStringLiteral("a-b.txt"), folder), QStringLiteral("a-b 2.txt"));

    // A dangling symbolic link takes its name: writing there would write somewhere else.
    ASSERT_EQ(::symlink("/nonexistent/target", QFile::encodeName(folder + QStringLiteral("/link")).constData()), 0);
    // QFile::exists follows links and reports false for a dangling one, so that test alone would
    // call "link" free.
    EXPECT_EQ(makeFilenameUniqueInDirectory(QStringLiteral("link"), folder), QStringLiteral("link 1"));
}

TEST(StringExtensions, UniqueLongNamesKeepTheirNumber)
{
    const QString folder = test::makeTemporaryFolder();
    // Sanitised, this is 125 "é" and ".pdf", 254 bytes. Adding " 1" would make 256, so the base
    // has to give up a letter: 124 "é" and " 1.pdf" are 254 bytes, and with " 10.pdf" they are
    // 255.
    const QString longName = stringSanitizedForFileName(QString(300, QChar(0x00E9)) + QStringLiteral(".pdf"));
    ASSERT_TRUE(createFile(folder + QLatin1Char('/') + longName));
    QStringList made;
    for (int i = 0; i < 12; ++i) {
        const QString name = makeFilenameUniqueInDirectory(longName, folder);
        SCOPED_TRACE(i);
        EXPECT_NE(name, longName);
        EXPECT_LE(bytes(name), 255);
        EXPECT_TRUE(name.endsWith(QStringLiteral(" %1.pdf").arg(i + 1)));
        ASSERT_TRUE(createFile(folder + QLatin1Char('/') + name));
        made.append(name);
    }
    made.removeDuplicates();
    EXPECT_EQ(made.size(), 12);

    // A taken name whose sanitised form loses everything after a line break still gets free numbers.
    ASSERT_TRUE(createFile(folder + QStringLiteral("/x\ny")));
    EXPECT_EQ(makeFilenameUniqueInDirectory(QStringLiteral("x\ny"), folder), QStringLiteral("x 1"));
}

TEST(StringExtensions, NameOrder)
{
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    struct Row {
        const char* first;
        const char* second;
    };
    // first sorts before second
    const Row before[] = {
        { "item 9", "item 10" },
        { "File 2", "File 10" },
        { "a2b", "a10b" },
        { "apple", "Banana" },
        { "Apple", "banana" },
        { "Apple 2", "apple 10" },
        { "\u00E9clair", "f" },
        { "e", "\u00E9" },
        { "Report", "Report 1" },
    };
    for (const Row& row : before) {
        EXPECT_LT(filenameCompare(u(row.first), u(row.second)), 0) << row.first << " / " << row.second;
        EXPECT_GT(filenameCompare(u(row.second), u(row.first)), 0) << row.second << " / " << row.first;
    }

    // Names that differ only in case, width or normal form are told apart (the order is total) but sort
    // next to each other.
    const Row neighbours[] = {
        { "Apple", "apple" },
        { "File", "\uFF26\uFF49\uFF4C\uFF45" },
        { "Caf\u00E9", "Cafe\u0301" },
        { "item 007", "item 7" },
    };
    // A result and its reverse must add up to 0, so the size of the number counts, not just its
    // sign. The bounds "A" and "zzz" show that both variants are placed by their letters: the code
    // points of the full-width "File" alone would put it behind "zzz".
    for (const Row& row : neighbours) {
        const QString a = u(row.first), b = u(row.second);
        EXPECT_NE(filenameCompare(a, b), 0) << row.first;
        EXPECT_EQ(filenameCompare(a, b), -filenameCompare(b, a)) << row.first;
        EXPECT_LT(filenameCompare(a, QStringLiteral("zzz")), 0);
        EXPECT_LT(filenameCompare(b, QStringLiteral("zzz")), 0);
        EXPECT_GT(filenameCompare(a, QStringLiteral("A")), 0);
        EXPECT_GT(filenameCompare(b, QStringLiteral("A")), 0);
    }
    EXPECT_EQ(filenameCompare(QStringLiteral("same"), QStringLiteral("same")), 0);

    // A sort of shuffled names comes out the same every time.
    QStringList names = { "item 10", "Item 9", "item 9", "apple", "Apple", "\u00C4pfel", "Banana", "item 1",
                          "Cafe\u0301", "Caf\u00E9", "caf\u00E9", "item 007", "item 7" };
    QStringList first;
    for (int round = 0; round < 5; ++round) {
        QStringList shuffled = names;
        // std::sort does not keep equal elements in their old order, so two different names that
        // compared as equal could change places from one shuffle to the next. With a total order
        // just one result is possible.
        std::shuffle(shuffled.begin(), shuffled.end(), *QRandomGenerator::global());
        std::sort(shuffled.begin(), shuffled.end(),
                  [](const QString& a, const QString& b) { return filenameCompare(a, b) < 0; });
        if (round == 0)
            first = shuffled;
        EXPECT_EQ(shuffled, first);
    }
    EXPECT_LT(first.indexOf(QStringLiteral("item 9")), first.indexOf(QStringLiteral("item 10")));
    EXPECT_EQ(std::abs(first.indexOf(QStringLiteral("apple")) - first.indexOf(QStringLiteral("Apple"))), 1);

    // Under the C locale (no language set) names still sort the same way.
    QLocale::setDefault(QLocale::c());
    for (const Row& row : before)
        EXPECT_LT(filenameCompare(u(row.first), u(row.second)), 0) << "C locale: " << row.first << " / " << row.second;

    // A failed EXPECT does not end the test, so this line is reached after failures too. An ASSERT
    // placed above it could skip it and leave a changed locale in force for later tests.
    QLocale::setDefault(saved);
}

// Sorting needs a strict weak order: no a < b < c < a, whatever the locale and whatever digits the names
// mix. Random names from a small alphabet (ASCII, Arabic-Indic and full-width digits, letters that the
// locales treat specially, kana, separators) collide often enough to find a cycle if there is one.
TEST(StringExtensions, NameOrderIsConsistentInEveryLocale)
{
    const QLocale saved;
    const QString alphabet = u("0123٠١٢٣０１２９aAbzåÄöıIİiｱアあ .-_");
    // The fixed seed gives the same names, pairs and triples on each run, so a failure can be
    // repeated.
    QRandomGenerator random(21);
    QStringList names;
    for (int i = 0; i < 2500; ++i) {
        QString name;
        // bounded(6) gives 0 to 5, so names have 1 to 6 characters. Short names make duplicates
        // and near duplicates likely.
        const int length = 1 + int(random.bounded(6));
        for (int k = 0; k < length; ++k)
            name += alphabet.at(random.bounded(alphabet.size()));
        names.append(name);
    }
    // Names that once made a cycle in these locales: ASCII against other scripts' digits.
    names << u("1") << u("٢") << u("１０") << u("a1") << u("a٢") << u("a１０") << u("a01") << u("a١");
    auto less = [](const QString& a, const QString& b) { return filenameCompare(a, b) < 0; };

    for (const char* localeName : { "sv_SE", "ja_JP", "tr_TR", "ar_EG", "en_US" }) {
        QLocale::setDefault(QLocale(QString::fromLatin1(localeName)));
        SCOPED_TRACE(localeName);
        // A merge sort stays defined on an inconsistent order, so its result can be checked.
        QStringList sorted = names;
        std::stable_sort(sorted.begin(), sorted.end(), less);
        // Shared by the two loops below, which stop once it reaches 5, so that one broken rule
        // does not report thousands of pairs. It starts again at 0 for each locale.
        int faults = 0;
        for (qsizetype i = 0; i + 1 < sorted.size() && faults < 5; ++i) {
            const QString& a = sorted.at(i);
            const QString& b = sorted.at(i + 1);
            // The list can hold the same name twice, so 0 is accepted between neighbours and only
            // a positive result is a fault.
            if (filenameCompare(a, b) > 0 || filenameCompare(a, b) != -filenameCompare(b, a)) {
                ADD_FAILURE() << a.toStdString() << " / " << b.toStdString();
                ++faults;
            }
        }
        // Every later name sorts after every earlier one: checked against a random sample of pairs,
        // and each triple drawn from the sample is transitive.
        for (int n = 0; n < 20000 && faults < 5; ++n) {
            // Neighbours alone do not prove the order: with a cycle, each step can be right while
            // a distant pair is wrong. The indexes are swapped so that i is the earlier position.
            qsizetype i = random.bounded(sorted.size());
            qsizetype j = random.bounded(sorted.size());
            if (i > j)
                std::swap(i, j);
            if (i != j && filenameCompare(sorted.at(i), sorted.at(j)) > 0) {
                ADD_FAILURE() << sorted.at(i).toStdString() << " before " << sorted.at(j).toStdString();
                ++faults;
            }
            const QString& a = names.at(random.bounded(names.size()));
            const QString& b = names.at(random.bounded(names.size()));
            const QString& c = names.at(random.bounded(names.size()));
            if (less(a, b) && less(b, c) && !less(a, c)) {
                ADD_FAILURE() << a.toStdString() << " < " << b.toStdString() << " < " << c.toStdString();
                ++faults;
            }
        }
        // The digit names of the cycle come out in order of their values.
        EXPECT_LT(filenameCompare(u("a1"), u("a٢")), 0);
        EXPECT_LT(filenameCompare(u("a٢"), u("a１０")), 0);
        // Closes the triangle of 1, Arabic-Indic 2 and full-width 10: with the two checks above
        // passing, the opposite result here would be a cycle.
        EXPECT_LT(filenameCompare(u("a1"), u("a１０")), 0);
    }
    QLocale::setDefault(saved);
}

TEST(StringExtensions, NormalisedNameLookups)
{
    const QString folder = test::makeTemporaryFolder();
    const QString decomposed = u("Re\u0301sume\u0301");
    const QString composedName = u("R\u00E9sum\u00E9");
    ASSERT_TRUE(QDir().mkdir(folder + QLatin1Char('/') + decomposed));

    // The folder is found under either spelling and named as it is stored; no other file is named.
    EXPECT_EQ(storedFileNameInDirectory(composedName, folder), decomposed);
    EXPECT_EQ(storedFileNameInDirectory(decomposed, folder), decomposed);
    // A different spelling of an accent is accepted, a missing accent is not. No match gives an
    // empty string.
    EXPECT_EQ(storedFileNameInDirectory(QStringLiteral("Resume"), folder), QString());
    EXPECT_TRUE(fileNamesEqual(composedName, decomposed));
    EXPECT_FALSE(fileNamesEqual(composedName, QStringLiteral("Resume")));
    EXPECT_EQ(fileSystemRepresentationString(composedName), composedName);
    EXPECT_EQ(fileSystemRepresentationString(decomposed), decomposed);
}

TEST(StringExtensions, PathPrefixesCompareWholeComponents)
{
    struct Row {
        const char* path;
        const char* prefix;
        bool expected;
    };
    // The comparison works as if on cleaned paths: "/x//Work/./a" counts as "/x/Work/a", and
    // "/x/Work/../Other" as "/x/Other", which is outside. An empty path or an empty prefix gives
    // false.
    const Row rows[] = {
        { "/x/Work/a", "/x/Work", true },
        { "/x/Work", "/x/Work", true },
        { "/x/Work/", "/x/Work", true },
        { "/x/Work/a", "/x/Work/", true },
        { "/x/Work Archive/a", "/x/Work", false },
        { "/x/Workshop", "/x/Work", false },
        { "/x/Wor", "/x/Work", false },
        { "/x//Work/./a", "/x/Work", true },
        { "/x/Work/../Other", "/x/Work", false },
        { "/anything", "/", true },
        { "relative/a", "relative", true },
        { "", "/x", false },
        { "/x", "", false },
    };
    for (const Row& row : rows)
        EXPECT_EQ(pathHasPrefix(u(row.path), u(row.prefix)), row.expected) << row.path << " in " << row.prefix;
}

TEST(StringExtensions, ContainmentResolvesLinks)
{
    const QString root = test::makeTemporaryFolder();
    test::makeTree(root, { "library/inside/", "outside/" });
    const QString library = root + QStringLiteral("/library");
    ASSERT_EQ(::symlink(QFile::encodeName(root + QStringLiteral("/outside")).constData(),
                        QFile::encodeName(library + QStringLiteral("/escape")).constData()), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(root + QStringLiteral("/outside/not-yet")).constData(),
                        QFile::encodeName(library + QStringLiteral("/dangling")).constData()), 0);

    struct Row {
        QString path;
        bool inside;
    };
    // A path need not exist to be inside, as "/new/deeper/file" shows. A dangling link counts by
    // its target, which lies in "outside". In "escape/../inside" the link is followed first, so
    // ".." leads to root and the result is root/inside; cleaning the text first would give
    // library/inside and the answer true.
    const Row rows[] = {
        { library + QStringLiteral("/inside/new.txt"), true },
        { library + QStringLiteral("/new/deeper/file"), true },
        { library, true },
        { library + QStringLiteral("/../outside/x"), false },
        { library + QStringLiteral("/escape/x"), false },
        { library + QStringLiteral("/dangling"), false },
        { library + QStringLiteral("/escape/../inside"), false }, // ".." of the link's target, as the kernel does
        { root + QStringLiteral("/library Archive/x"), false },
    };
    for (const Row& row : rows)
        EXPECT_EQ(isPathInsideFolder(row.path, library), row.inside) << qPrintable(row.path);
}

TEST(StringExtensions, SmallTests)
{
    EXPECT_FALSE(startsWith(QStringLiteral("abc"), QStringLiteral("ABCD")));
    // An empty prefix counts as a match, but an empty needle in containsString() below does not.
    EXPECT_TRUE(startsWith(QStringLiteral("abc"), QString()));
    EXPECT_TRUE(startsWith(QStringLiteral("abcdef"), QStringLiteral("ABC")));
    EXPECT_TRUE(endsWith(QStringLiteral("Report.PDF"), QStringLiteral(".pdf")));
    EXPECT_FALSE(endsWith(QStringLiteral("df"), QStringLiteral(".pdf")));
    EXPECT_FALSE(containsString(QStringLiteral("abc"), QString()));
    EXPECT_TRUE(containsString(QStringLiteral("Hello World"), QStringLiteral("o w")));
    EXPECT_TRUE(isCaseInsensitiveEqualToString(QStringLiteral("Tag"), QStringLiteral("tAG")));
    EXPECT_TRUE(containsTextAttachmentCharacter(u("a\uFFFCb")));
    EXPECT_FALSE(containsTextAttachmentCharacter(QStringLiteral("ab")));

    EXPECT_EQ(stringByTrimmingWhitespace(u(" \n\u00A0text \t\r\n")), QStringLiteral("text"));
    // Each line break character becomes one space, so "\r\n" leaves two between "two" and "three".
    // Blanks and tabs at the ends are trimmed.
    EXPECT_EQ(stringByRemovingNewlines(QStringLiteral(" \tone\ntwo\r\nthree\t ")), QStringLiteral("one two  three"));
    EXPECT_EQ(stringByRemovingNewlinesAndTabs(QStringLiteral("one\ttwo\nthree\t")), QStringLiteral("one two three"));

    EXPECT_EQ(stringWithQuantity(1, QStringLiteral("item"), QStringLiteral("items")), QStringLiteral("1 item"));
    EXPECT_EQ(stringWithQuantity(0, QStringLiteral("item"), QStringLiteral("items")), QStringLiteral("0 items"));
    EXPECT_EQ(stringWithQuantity(12, QStringLiteral("item"), QStringLiteral("items")), QStringLiteral("12 items"));

    EXPECT_EQ(pathExtension(QStringLiteral("archive.tar.gz")), QStringLiteral("gz"));
    // A leading dot belongs to the name and starts no extension.
    EXPECT_EQ(pathExtension(QStringLiteral(".profile")), QString());
    EXPECT_EQ(pathExtension(QStringLiteral("none")), QString());
    EXPECT_EQ(stringByDeletingPathExtension(QStringLiteral("archive.tar.gz")), QStringLiteral("archive.tar"));

    const QString uuid = UUIDString();
    EXPECT_TRUE(platform::Uuid::isValidString(uuid));
    EXPECT_EQ(uuid, uuid.toUpper());
    EXPECT_NE(uuid, UUIDString());
}

TEST(StringExtensions, CStrings)
{
    // A length of 0 never reads the bytes.
    EXPECT_EQ(stringWithCString(reinterpret_cast<const char*>(1), QStringConverter::Utf8, 0), QString());
    // QString compares null and empty as equal, so the check above cannot tell them apart. Length
    // 0 gives an empty string, while bytes that cannot be decoded give a null one, as the 4-byte
    // case below shows.
    EXPECT_FALSE(stringWithCString(reinterpret_cast<const char*>(1), QStringConverter::Utf8, 0).isNull());

    const char text[] = "Caf\xC3\xA9 au lait";
    EXPECT_EQ(stringWithCString(text, QStringConverter::Utf8, 5), u("Caf\u00E9"));
    EXPECT_EQ(stringWithCString(text, QStringConverter::Utf8, 4), QString()); // a cut letter is no text
    EXPECT_TRUE(stringWithCString(text, QStringConverter::Utf8, 4).isNull());
    const char withNul[] = { 'a', 'b', '\0', 'c' };
    // The length is an upper bound: the text ends at the first NUL, here after 2 of 4 bytes.
    EXPECT_EQ(stringWithCString(withNul, QStringConverter::Utf8, 4), QStringLiteral("ab"));
    const char latin1[] = { 'C', 'a', 'f', char(0xE9) };
    EXPECT_EQ(stringWithCString(latin1, QStringConverter::Latin1, 4), u("Caf\u00E9"));
}

TEST(StringExtensions, TimeRemaining)
{
    struct Row {
        double seconds;
        const char* expected;
    };
    // The largest unit that fits is named and rounded down: 7300 / 3600 is about 2.03, so 2 hours,
    // and 119 seconds are 1 minute. Below a minute, seconds are rounded up: 59.2 gives 60 seconds,
    // not 1 minute, and 0.2 gives 1. Negative values count as 0.
    const Row rows[] = {
        { 86400, "1 day remaining" },
        { 3 * 86400 + 5, "3 days remaining" },
        { 7300, "2 hours remaining" },
        { 3600, "1 hour remaining" },
        { 60, "1 minute remaining" },
        { 119, "1 minute remaining" },
        { 59.2, "60 seconds remaining" },
        { 0.2, "1 second remaining" },
        { 0, "0 seconds remaining" },
        { -4, "0 seconds remaining" },
    };
    for (const Row& row : rows)
        EXPECT_EQ(stringForTimeInterval(row.seconds), u(row.expected)) << row.seconds;
}

TEST(StringExtensions, NameOrderFromSeveralThreads)
{
    QStringList names;
    // 7919 shares no factor with 1000, so i * 7919 % 1000 gives 400 different numbers in mixed
    // order. No two names are equal, so a total order allows just one sorted list.
    for (int i = 0; i < 400; ++i)
        names.append(QStringLiteral("%1 Item %2").arg(i % 2 ? u("\u00C9t\u00E9") : QStringLiteral("ete")).arg(i * 7919 % 1000));
    QStringList expected = names;
    std::sort(expected.begin(), expected.end(), [](const QString& a, const QString& b) { return filenameCompare(a, b) < 0; });

    // The vector has its final size before the threads start, so the references they capture stay
    // valid. The lists share their data at first; a non-const begin() detaches a copy, so each
    // thread sorts its own.
    std::vector<QStringList> results(4, names);
    std::vector<std::thread> threads;
    for (QStringList& result : results) {
        threads.emplace_back([&result] {
            for (int round = 0; round < 5; ++round) {
                // Reversing undoes the sorting, so later rounds have work to do again.
                std::reverse(result.begin(), result.end());
                std::sort(result.begin(), result.end(),
                          [](const QString& a, const QString& b) { return filenameCompare(a, b) < 0; });
            }
        });
    }
    // The results may be read only after the join, and a std::thread destroyed while still
    // joinable would end the program.
    for (std::thread& thread : threads)
        thread.join();
    for (const QStringList& result : results)
        EXPECT_EQ(result, expected);
}
