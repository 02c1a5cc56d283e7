/*
 * Trains small maps on short texts about three topics and checks word breaking, ranking, error
 * codes, the stored form and a write cut off by a kill. A text is broken into counted words, added
 * to a category, and compiled with the rest; only then can the map evaluate other texts. Training
 * and evaluating exclude each other: a compiled map takes more text only after startTraining().
 * Categories are numbered from 1 in the order they are added, so topic t of topics() is category t
 * + 1.
 */
#include "platform/semantic/SemanticMap.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>

#include <csignal>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

using platform::Error;
using platform::semantic::SemanticMap;
using platform::semantic::SemanticText;

namespace {

// Training texts, stop words and questions all pass through here, so the same word is folded to
// the same spelling in all three.
SemanticText textOf(const QString& words)
{
    SemanticText text;
    text.addWords(words, QString(), SemanticText::KeepAcronyms);
    return text;
}

// The unseen texts are never trained. They share words with their own topic's training, such as
// "garlic", "butter" and "onions", and can be recognised only by those.
struct Topic {
    const char* name;
    QStringList training;
    QStringList unseen;
};

// The order matters, because tests derive the category numbers from it. Each topic needs at least
// four training texts, the default number that trainedMap() reads.
const QVector<Topic>& topics()
{
    static const QVector<Topic> all = {
        {"cooking",
         {QStringLiteral("Simmer the onions in butter, add garlic and stir the sauce until it thickens."),
          QStringLiteral("Bake the bread dough in a hot oven; the crust browns and the kitchen smells of yeast."),
          QStringLiteral("Whisk eggs with flour and sugar, then fold in the cream for a light cake batter."),
          QStringLiteral("Season the roast with salt, pepper and rosemary and baste it with its juices in the oven.")},
         {QStringLiteral("A recipe: fry garlic in butter, add the onions and a pinch of salt, then simmer."),
          QStringLiteral("The cake needs more sugar and eggs, and a slower oven.")}},
        {"astronomy",
         {QStringLiteral("The telescope resolved the rings of Saturn and four moons of Jupiter."),
          QStringLiteral("A supernova in a distant galaxy outshone every star around it for weeks."),
          QStringLiteral("Planets orbit the star; the comet's orbit brings it close to the sun every century."),
          QStringLiteral("NASA measured the light of the galaxy's stars with a space telescope in orbit.")},
         {QStringLiteral("Through the telescope the moons of the planet and a faint galaxy were visible."),
          QStringLiteral("The comet's tail points away from the sun as it passes the planets' orbit.")}},
        {"finance",
         {QStringLiteral("The bank raised interest rates and the bond market fell sharply."),
          QStringLiteral("Shareholders received a dividend after the company's quarterly earnings beat forecasts."),
          QStringLiteral("Inflation eroded savings, so investors moved money from cash into stocks and bonds."),
          QStringLiteral("The loan's interest is paid monthly; the bank charges a fee for early repayment.")},
         {QStringLiteral("Investors sold stocks when the bank warned that interest rates would rise."),
          QStringLiteral("Her savings earn a small dividend and the bond pays interest yearly.")}},
    };
    return all;
}

// A map with one category per topic, in the order of topics().
std::unique_ptr<SemanticMap> trainedMap(int trainingTexts = 4)
{
    // trainingTexts may be at most 4, since the loop below indexes each topic's list without a
    // check.
    auto map = std::make_unique<SemanticMap>();
    // These words occur in all kinds of text and say nothing about a topic; a question made of
    // them alone gets no answer.
    map->setStopWords(textOf(QStringLiteral("the a an of and in with to it its for from is")));
    for (const Topic& topic : topics()) {
        const quint32 category = map->addCategory();
        for (int i = 0; i < trainingTexts; ++i)
            EXPECT_TRUE(map->addText(textOf(topic.training[i]), category));
    }
    Error error;
    // EXPECT and not ASSERT, because a fatal assertion can't be used in a function that returns a
    // value.
    EXPECT_TRUE(map->compile(&error)) << error.description().toStdString();
    return map;
}

} // namespace

TEST(SemanticText, WordsAreBrokenByUnicodeRulesAndFoldedKeepingAcronyms)
{
    // The words expected from one text once it is broken and folded with the given options.
    struct Case {
        QString text;
        unsigned options;
        QStringList words;
    };
    // Punctuation between words falls away, but the apostrophe stays inside "NASA's". With
    // KeepAcronyms a word in capitals keeps them, yet the single letters "A" and "I" become lower
    // case, so one capital alone is no acronym.
    const QVector<Case> cases = {
        {QStringLiteral("Annual report, 2009: NASA's PDF!"), SemanticText::KeepAcronyms,
         {QStringLiteral("annual"), QStringLiteral("report"), QStringLiteral("2009"), QStringLiteral("NASA's"),
          QStringLiteral("PDF")}},
        {QStringLiteral("Annual PDF"), SemanticText::NoOptions, {QStringLiteral("annual"), QStringLiteral("pdf")}},
        {QStringLiteral("Crème Brûlée à la CARTE"), SemanticText::KeepAcronyms,
         {QStringLiteral("crème"), QStringLiteral("brûlée"), QStringLiteral("à"), QStringLiteral("la"), QStringLiteral("CARTE")}},
        {QStringLiteral("Keep Case"), SemanticText::KeepCase, {QStringLiteral("Keep"), QStringLiteral("Case")}},
        {QStringLiteral("A I"), SemanticText::KeepAcronyms, {QStringLiteral("a"), QStringLiteral("i")}},
    };
    for (const Case& c : cases) {
        QStringList words;
        // Breaking leaves the case as it is; only folding applies the options.
        for (const QString& word : SemanticText::breakWords(c.text))
            words.append(SemanticText::foldWord(word, c.options));
        EXPECT_EQ(words, c.words) << c.text.toStdString();
    }

    // Chinese has no spaces: the dictionary splits it into words, not into one run or single signs only.
    const QStringList chinese = SemanticText::breakWords(QStringLiteral("我们喜欢天文学和望远镜"));
    // The text has 11 signs. One unbroken run would give 1 piece and single signs 11, so a number
    // in between means that words were found. Joining the pieces must give back the text with
    // nothing lost.
    EXPECT_GT(chinese.size(), 1);
    EXPECT_LT(chinese.size(), 11) << "some words are longer than one sign";
    EXPECT_EQ(chinese.join(QString()), QStringLiteral("我们喜欢天文学和望远镜"));

    SemanticText text = textOf(QStringLiteral("star Star STAR star"));
    // "star", "Star" and "star" fold together and make 3, while "STAR" counts as an acronym of its
    // own, so the total is 4.
    EXPECT_EQ(text.counts().value(QStringLiteral("star")), 3);
    EXPECT_EQ(text.counts().value(QStringLiteral("STAR")), 1);
    EXPECT_EQ(text.wordCount(), 4);
}

TEST(SemanticMap, ThreeTopicsRankTheirOwnCategoryFirstWithScoresSummingToOne)
{
    const auto map = trainedMap();
    EXPECT_EQ(map->categoryCount(), 3u);
    for (int t = 0; t < topics().size(); ++t) {
        for (const QString& unseen : topics()[t].unseen) {
            Error error;
            const auto results = map->evaluate(textOf(unseen), SemanticMap::MaxResults, &error);
            ASSERT_FALSE(results.isEmpty()) << error.description().toStdString();
            EXPECT_EQ(results.first().category, quint32(t + 1)) << topics()[t].name << ": " << unseen.toStdString();
            // The scores add up to 1, so more than half means more than all other categories
            // together.
            EXPECT_GT(results.first().score, 0.5f) << unseen.toStdString();
            double sum = 0;
            for (int i = 0; i < results.size(); ++i) {
                sum += results[i].score;
                if (i > 0) {
                    EXPECT_GE(results[i - 1].score, results[i].score) << "best first";
                }
            }
            // The single scores are rounded, so their sum is compared with a small tolerance.
            EXPECT_NEAR(sum, 1.0, 1e-5);
        }
    }
    // Asking for fewer answers fewer, still summing to 1; words the map never saw answer nothing.
    const auto two = map->evaluate(textOf(topics()[0].unseen[0]), 2);
    // The two scores share the whole between them even though a third category exists. A
    // category's score can therefore depend on how many results were asked for.
    ASSERT_EQ(two.size(), 2);
    EXPECT_NEAR(two[0].score + two[1].score, 1.0, 1e-5);
    EXPECT_TRUE(map->evaluate(textOf(QStringLiteral("zyzzyva quux"))).isEmpty());
    EXPECT_TRUE(map->evaluate(textOf(QStringLiteral("the and of"))).isEmpty()) << "stop words count for nothing";
}

TEST(SemanticMap, AtMostTenResultsAmongManyCategories)
{
    SemanticMap map;
    for (int c = 1; c <= 14; ++c) {
        EXPECT_EQ(map.addCategory(), quint32(c)) << "categories are numbered from 1";
        // arg() replaces every %1, so category 3 is trained on "common word3 word3 other3".
        // "common" occurs in all fourteen and tells none of them apart.
        EXPECT_TRUE(map.addText(textOf(QStringLiteral("common word%1 word%1 other%1").arg(c)), quint32(c)));
    }
    ASSERT_TRUE(map.compile());
    // "common" ties the question to all fourteen categories and 50 asks for more than there are,
    // so only the map's own limit can shorten the list.
    const auto results = map.evaluate(textOf(QStringLiteral("common word3")), 50);
    ASSERT_EQ(results.size(), SemanticMap::MaxResults);
    EXPECT_EQ(results.first().category, 3u);
    double sum = 0;
    for (const auto& r : results)
        sum += r.score;
    // The ten results kept sum to 1 on their own, without the share of the four left out.
    EXPECT_NEAR(sum, 1.0, 1e-5);
}

TEST(SemanticMap, ModesAndCategoriesAreChecked)
{
    SemanticMap map;
    Error error;
    EXPECT_FALSE(map.compile(&error)) << "an empty map has nothing to compile";
    EXPECT_EQ(error.code(), SemanticMap::NothingToCompileError);
    // No category exists yet, so 1 is as unknown as 0, which is never given out.
    EXPECT_FALSE(map.addText(textOf(QStringLiteral("orphan")), 1, &error));
    EXPECT_EQ(error.code(), SemanticMap::NoSuchCategoryError);
    EXPECT_FALSE(map.addText(textOf(QStringLiteral("orphan")), 0, &error));
    const quint32 category = map.addCategory();
    ASSERT_TRUE(map.addText(textOf(QStringLiteral("alone")), category));
    // An empty result alone doesn't tell an uncompiled map from a text of unknown words; the error
    // code does.
    EXPECT_TRUE(map.evaluate(textOf(QStringLiteral("alone")), 10, &error).isEmpty());
    EXPECT_EQ(error.code(), SemanticMap::NotCompiledError);
    ASSERT_TRUE(map.compile());
    // Compiling ends training, so text is refused from here on, even for a category that exists.
    EXPECT_FALSE(map.addText(textOf(QStringLiteral("more")), category, &error));
    EXPECT_EQ(error.code(), SemanticMap::NotTrainingError);
    const auto only = map.evaluate(textOf(QStringLiteral("alone")));
    ASSERT_EQ(only.size(), 1);
    // With a single category the whole score falls to it.
    EXPECT_FLOAT_EQ(only[0].score, 1.0f);
}

TEST(SemanticMap, WrittenAndLoadedGivesTheSameScoresAndTrainsFurther)
{
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath(QStringLiteral("Tags.map"));
    // Trained on the first three texts of each topic; the fourth cooking text is kept for the
    // training after loading.
    const auto map = trainedMap(3);
    Error error;
    ASSERT_TRUE(map->write(path, &error)) << error.description().toStdString();

    auto loaded = SemanticMap::load(path, &error);
    ASSERT_TRUE(loaded) << error.description().toStdString();
    // The file keeps the mode as well as the counts, so a loaded map answers without being
    // compiled again.
    EXPECT_TRUE(loaded->isCompiled());
    EXPECT_EQ(loaded->categoryCount(), 3u);
    EXPECT_EQ(loaded->stopWords(), map->stopWords());
    for (const Topic& topic : topics()) {
        const SemanticText text = textOf(topic.unseen[0]);
        const auto before = map->evaluate(text);
        const auto after = loaded->evaluate(text);
        ASSERT_EQ(before.size(), after.size());
        // Compares position by position, so the order of the results has to survive too.
        for (int i = 0; i < before.size(); ++i) {
            EXPECT_EQ(before[i].category, after[i].category);
            EXPECT_NEAR(before[i].score, after[i].score, 1e-5);
        }
    }

    // Training goes on from the stored counts: a new category and more text for an old one.
    loaded->startTraining();
    const quint32 music = loaded->addCategory();
    // Numbering goes on after the three stored categories.
    EXPECT_EQ(music, 4u);
    ASSERT_TRUE(loaded->addText(textOf(QStringLiteral("The orchestra played a symphony; the violin and piano soloists bowed.")), music));
    // This is the text left out above. "roast", "rosemary" and "juices" occur in no other trained
    // text, so the question about them below is answered only if this one was counted.
    ASSERT_TRUE(loaded->addText(textOf(topics()[0].training[3]), 1));
    ASSERT_TRUE(loaded->compile());
    const auto song = loaded->evaluate(textOf(QStringLiteral("a piano symphony for violin")));
    ASSERT_FALSE(song.isEmpty());
    EXPECT_EQ(song.first().category, music);
    const auto roast = loaded->evaluate(textOf(QStringLiteral("rosemary roast basted with juices")));
    ASSERT_FALSE(roast.isEmpty());
    EXPECT_EQ(roast.first().category, 1u) << "the text trained after loading counts";

    // A map written in training mode loads in training mode.
    loaded->startTraining();
    ASSERT_TRUE(loaded->write(path));
    auto training = SemanticMap::load(path);
    ASSERT_TRUE(training);
    // No compile() came between startTraining() and the write, so the loaded map must still be
    // open for training.
    EXPECT_FALSE(training->isCompiled());
    EXPECT_EQ(training->categoryCount(), 4u);
}

TEST(SemanticMap, DamagedOrForeignFilesAreRefused)
{
    const QByteArray good = trainedMap(2)->data();
    // Makes sure the untouched bytes load; otherwise the refusals below would prove nothing.
    ASSERT_TRUE(SemanticMap::fromData(good));

    struct Case {
        const char* what;
        QByteArray bytes;
        int code;
    };
    QByteArray flipped = good;
    // Turns over a single bit in the middle of the data and keeps the length.
    flipped[good.size() / 2] = char(flipped[good.size() / 2] ^ 0x10);
    QByteArray badDigest = good;
    badDigest[good.size() - 1] = char(badDigest[good.size() - 1] ^ 1);
    QByteArray later = good;
    // The rest of the bytes, digest included, stay as they were, yet the map must be refused for
    // its version and not as damaged.
    later[11] = char(later[11] + 1); // the version's low byte
    // Data that doesn't begin with the signature is no map at all. Once the first eight bytes
    // match, whatever is wrong after them counts as damage, too many bytes as well as too few.
    const QVector<Case> cases = {
        {"empty", QByteArray(), SemanticMap::NotAMapFileError},
        {"foreign", QByteArray("<?xml version=\"1.0\"?><plist/>"), SemanticMap::NotAMapFileError},
        {"signature only", good.left(8), SemanticMap::DamagedFileError},
        {"cut short", good.left(good.size() - 40), SemanticMap::DamagedFileError},
        {"longer", good + QByteArray("xx"), SemanticMap::DamagedFileError},
        {"one byte flipped", flipped, SemanticMap::DamagedFileError},
        {"checksum wrong", badDigest, SemanticMap::DamagedFileError},
        {"later version", later, SemanticMap::VersionError},
    };
    for (const Case& c : cases) {
        Error error;
        EXPECT_FALSE(SemanticMap::fromData(c.bytes, &error)) << c.what;
        EXPECT_EQ(error.domain(), SemanticMap::ErrorDomain) << c.what;
        EXPECT_EQ(error.code(), c.code) << c.what;
    }

    QTemporaryDir folder;
    Error error;
    // A file that can't be read has a code of its own, apart from those for wrong contents.
    EXPECT_FALSE(SemanticMap::load(QDir(folder.path()).filePath(QStringLiteral("missing.map")), &error));
    EXPECT_EQ(error.code(), SemanticMap::ReadError);
}

TEST(SemanticMap, AKillDuringWritingLeavesAWholeMap)
{
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath(QStringLiteral("Tags.map"));
    // The child creates this file to tell the parent that writing is well under way.
    const QString marker = QDir(folder.path()).filePath(QStringLiteral("written"));
    // The two maps are trained on different numbers of texts, so their data differ and show which
    // write the file holds.
    const auto small = trainedMap(2);
    const auto large = trainedMap(4);
    // A whole map lies at the path before the child starts, so there is something to load even if
    // none of its writes is completed.
    ASSERT_TRUE(small->write(path));

    // A child writes the two maps in turn without end and is killed in the middle of it.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The loop has no end, so the child never runs on into the checks below. Even rounds write
        // the large map, odd ones the small.
        for (int round = 0;; ++round) {
            (round % 2 ? small : large)->write(path);
            // Round 20 is the 21st write. Opening the marker for writing creates it, and the child
            // carries on writing until it is killed.
            if (round == 20)
                QFile(marker).open(QIODevice::WriteOnly);
        }
    }
    // Gives up the processor between looks, so the child can get on with its writing.
    while (!QFile::exists(marker))
        sched_yield();
    // SIGKILL can't be caught, so the child gets no chance to finish or tidy up a write.
    kill(child, SIGKILL);
    int status = 0;
    // Waits until the child is really gone, so nothing changes the file while it is loaded below.
    waitpid(child, &status, 0);
    // Confirms that the signal ended the child and that it didn't leave by itself.
    ASSERT_TRUE(WIFSIGNALED(status));

    Error error;
    const auto loaded = SemanticMap::load(path, &error);
    ASSERT_TRUE(loaded) << error.description().toStdString();
    const QByteArray data = loaded->data();
    // Either map is right, depending on where the kill fell. Comparing every byte shows that the
    // file is one of the two and no mixture.
    EXPECT_TRUE(data == small->data() || data == large->data());
}
