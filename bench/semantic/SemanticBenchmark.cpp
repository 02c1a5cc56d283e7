// Automatic tagging on a real corpus every Debian machine has: the package descriptions of
// `apt-cache dumpavail`, their Section fields as tags. Trains the latent semantic map on 80% of them and
// proposes tags for the other 20%, against two baselines on the same split in the same run: the most
// frequent tag, and a TF-IDF nearest-centroid classifier over the same words.
// Run by hand: build/bench/semantic/bench_semantic [limit]
#include "platform/core/PropertyList.h"
#include "platform/semantic/SemanticMap.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <numeric>
#include <cmath>
#include <cstdio>
#include <random>
#include <unordered_map>
#include <vector>

using platform::semantic::SemanticMap;
using platform::semantic::SemanticText;

namespace {

// The section is the label the classifiers must predict and is never part of the words they are
// given; the text is their whole input.
struct Package {
    QString section;
    QString text;
};

// One entry per package name: its section without the archive area ("contrib/", "non-free/") and its
// description, synopsis and long text.
std::vector<Package> readPackages()
{
    QProcess apt;
    // The wait has no time limit, so the output read below is the whole of what the program wrote
    // rather than a first part of it.
    apt.start(QStringLiteral("apt-cache"), {QStringLiteral("dumpavail")});
    apt.waitForFinished(-1);
    const QString all = QString::fromUtf8(apt.readAllStandardOutput());
    std::vector<Package> packages;
    QSet<QString> seen;
    // Records are separated by a blank line. An empty line inside a description does not occur as
    // such, because its lines start with a space.
    for (const QString& record : all.split(QStringLiteral("\n\n"), Qt::SkipEmptyParts)) {
        QString name, section, description;
        bool inDescription = false;
        for (const QString& line : record.split(u'\n')) {
            // Lines starting with a space continue the field above them. The flag keeps those of
            // other fields out of the description: they fall through and match none of the
            // prefixes below.
            if (line.startsWith(u' ') && inDescription) {
                description += u' ' + line.trimmed();
                continue;
            }
            inDescription = false;
            // For the section, the part after the last slash is kept: "contrib/net" and "net" both
            // give "net", so the archive areas share one tag.
            if (line.startsWith(QLatin1String("Package: ")))
                name = line.mid(9).trimmed();
            else if (line.startsWith(QLatin1String("Section: ")))
                section = line.mid(9).trimmed().section(u'/', -1);
            else if (line.startsWith(QLatin1String("Description: "))) {
                description = line.mid(13).trimmed();
                inDescription = true;
            }
        }
        // The first complete record of a name wins. An incomplete one is dropped before its name
        // is noted, so a later complete record of the same name still counts.
        if (name.isEmpty() || section.isEmpty() || description.isEmpty() || seen.contains(name))
            continue;
        seen.insert(name);
        packages.push_back({section, description});
    }
    return packages;
}

SemanticText stopWords()
{
    SemanticText stops;
    QFile file(QStringLiteral(CORVALE_STOPWORDS_PATH));
    // If the file can't be opened the set stays empty, and the run goes on without stop words.
    if (file.open(QIODevice::ReadOnly))
        for (const QString& word : platform::PropertyList::fromData(file.readAll()).toMap().value(QStringLiteral("en")).toStringList())
            stops.addWord(word);
    return stops;
}

struct Scores {
    int top1 = 0;
    int top3 = 0;
    // Counts one text, at most once in each total. With ranked {4, 7, 2}, truth 4 raises both
    // totals, truth 7 raises top3 alone and truth 5 raises neither. Fewer than three proposals are
    // fine, and those after the third are ignored.
    void add(const std::vector<int>& ranked, int truth)
    {
        for (size_t i = 0; i < ranked.size() && i < 3; ++i) {
            if (ranked[i] == truth) {
                top1 += i == 0;
                ++top3;
                break;
            }
        }
    }
};

// TF-IDF nearest centroid: each training text a log-tf times idf vector of unit length, each class the
// normalised sum of its texts' vectors, a text ranked by cosine against the centroids.
class CentroidClassifier {
public:
    // Works in three passes: idf from the document frequencies, then the sum of the weighted texts
    // of each class, then the unit-length centroids turned into postings. The order matters, since
    // weigh() reads m_idf. Labels run parallel to texts and lie in 0 to classes - 1. Call it once
    // for an object, because postings are appended.
    void train(const std::vector<const SemanticText*>& texts, const std::vector<int>& labels, int classes, const SemanticText& stops)
    {
        m_classes = classes;
        std::unordered_map<std::string, int> documentFrequency;
        // Counts the texts a term occurs in, not its occurrences. Stop words get no entry here, so
        // they have no idf and weigh() drops them in training and ranking alike.
        for (const SemanticText* text : texts)
            for (auto it = text->counts().cbegin(); it != text->counts().cend(); ++it)
                if (!stops.counts().contains(it.key()))
                    ++documentFrequency[it.key().toStdString()];
        // A double, so that n / df below is not cut to an integer. With 8 texts, a term found in 2
        // of them gets log 4, about 1.39, and one found in all 8 gets 0.
        const double n = double(texts.size());
        for (const auto& [term, df] : documentFrequency)
            m_idf[term] = std::log(n / df);
        std::vector<std::unordered_map<std::string, double>> centroids(static_cast<size_t>(classes));
        for (size_t d = 0; d < texts.size(); ++d) {
            const auto vector = weigh(*texts[d]);
            for (const auto& [term, w] : vector)
                centroids[size_t(labels[d])][term] += w;
        }
        // Dividing by the length keeps a class with many texts from winning by size alone. A class
        // without training texts has an empty centroid, so the inner loops do nothing and it gets
        // no postings.
        for (int c = 0; c < classes; ++c) {
            double norm = 0;
            for (const auto& [term, w] : centroids[size_t(c)])
                norm += w * w;
            norm = std::sqrt(norm);
            for (const auto& [term, w] : centroids[size_t(c)])
                m_postings[term].push_back({c, w / norm});
        }
    }
    // Adds up the dot product term by term through the postings, touching just the classes that
    // know the term. Both sides have unit length, so the sum is the cosine. Needs train() first;
    // answers at most three classes, best first, and the order among equal scores is unspecified.
    std::vector<int> rank(const SemanticText& text) const
    {
        std::vector<double> scores(size_t(m_classes), 0.0);
        for (const auto& [term, w] : weigh(text)) {
            const auto found = m_postings.find(term);
            if (found != m_postings.end())
                for (const auto& [c, cw] : found->second)
                    scores[size_t(c)] += w * cw;
        }
        std::vector<int> order(static_cast<size_t>(m_classes));
        std::iota(order.begin(), order.end(), 0);
        std::partial_sort(order.begin(), order.begin() + std::min(3, m_classes), order.end(),
                          [&](int a, int b) { return scores[size_t(a)] > scores[size_t(b)]; });
        order.resize(size_t(std::min(3, m_classes)));
        return order;
    }

private:
    // Gives the unit-length vector of a text. A term occurring 3 times with idf 1.39 weighs (1 +
    // log 3) * 1.39, about 2.9, before the division by the length.
    std::vector<std::pair<std::string, double>> weigh(const SemanticText& text) const
    {
        std::vector<std::pair<std::string, double>> vector;
        double norm = 0;
        for (auto it = text.counts().cbegin(); it != text.counts().cend(); ++it) {
            const std::string term = it.key().toStdString();
            const auto idf = m_idf.find(term);
            // Skips stop words, words not seen in training, and words found in every training
            // text, whose idf is 0. If nothing is left the vector is empty, and the division below
            // never runs.
            if (idf == m_idf.end() || idf->second <= 0)
                continue;
            const double w = (1.0 + std::log(double(it.value()))) * idf->second;
            vector.emplace_back(term, w);
            norm += w * w;
        }
        norm = std::sqrt(norm);
        for (auto& entry : vector)
            entry.second /= norm;
        return vector;
    }

    int m_classes = 0;
    std::unordered_map<std::string, double> m_idf;
    // For each term, the classes whose centroid contains it, with the term's weight in that
    // centroid.
    std::unordered_map<std::string, std::vector<std::pair<int, double>>> m_postings;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::vector<Package> packages = readPackages();
    // The fixed seed gives the same split on each run over the same package list with the same
    // standard library, so results can be compared.
    std::mt19937 random(20261218);
    // Shuffled before the limit is applied, so a limited run takes a random sample and not the
    // first packages of the listing.
    std::shuffle(packages.begin(), packages.end(), random);
    if (argc > 1)
        packages.resize(std::min(packages.size(), size_t(std::atoi(argv[1]))));
    // Integer arithmetic rounds down: 1003 packages give 802 for training and 201 for evaluation.
    // Packages before this index are training, the rest evaluation, all the way down.
    const size_t trainingCount = packages.size() * 8 / 10;
    std::printf("packages: %zu (training %zu, evaluation %zu)\n", packages.size(), trainingCount, packages.size() - trainingCount);

    QHash<QString, int> classOf;
    std::vector<QString> classNames;
    std::vector<int> labels;
    // Classes are numbered from 0 by first appearance: net, libs, net gives 0, 1, 0. Both parts of
    // the split are covered, so a section found just in the evaluation part has a number too,
    // though no classifier has learnt it.
    for (const Package& p : packages) {
        if (!classOf.contains(p.section)) {
            classOf.insert(p.section, int(classNames.size()));
            classNames.push_back(p.section);
        }
        labels.push_back(classOf.value(p.section));
    }
    const int classes = int(classNames.size());
    std::printf("tags (sections): %d\n", classes);
    const SemanticText stops = stopWords();

    // The map: the texts made and trained, then compiled, as a training job does.
    QElapsedTimer timer;
    timer.start();
    SemanticMap map;
    map.setStopWords(stops);
    // One category for each class, added in class order. The map's category numbers are one above
    // the class numbers, hence the + 1 when adding texts and the - 1 when reading results.
    for (int c = 0; c < classes; ++c)
        map.addCategory();
    for (size_t i = 0; i < trainingCount; ++i) {
        SemanticText text;
        text.addWords(packages[i].text, QString(), SemanticText::KeepAcronyms);
        map.addText(text, quint32(labels[i] + 1));
    }
    // The timer keeps running through compile(), so the training time below includes this part and
    // the compiling time is the difference.
    const qint64 addMs = timer.elapsed();
    if (!map.compile()) {
        std::printf("compile failed\n");
        return 1;
    }
    const qint64 trainMs = timer.elapsed();
    std::printf("map: training %zu texts %lld ms (adding %lld ms, compiling %lld ms), %d terms, %d dimensions\n", trainingCount,
                qlonglong(trainMs), qlonglong(addMs), qlonglong(trainMs - addMs), map.termCount(), map.dimensions());

    // Must live until the end, as the file's size is read again for the goals.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Tags.map"));
    timer.restart();
    map.write(path);
    const qint64 writeMs = timer.elapsed();
    timer.restart();
    // Loaded for its time and for the exit code; the evaluation below uses the map still in
    // memory.
    auto loaded = SemanticMap::load(path);
    const qint64 loadMs = timer.elapsed();
    std::printf("map file: %.2f MB, written in %lld ms, loaded in %lld ms\n", double(QFileInfo(path).size()) / 1e6,
                qlonglong(writeMs), qlonglong(loadMs));

    // The texts are made before the timer starts, and both classifiers use the same ones, so the
    // times per text leave out splitting into words.
    std::vector<SemanticText> evaluationTexts;
    for (size_t i = trainingCount; i < packages.size(); ++i) {
        SemanticText text;
        text.addWords(packages[i].text, QString(), SemanticText::KeepAcronyms);
        evaluationTexts.push_back(std::move(text));
    }
    Scores mapScores;
    double slowest = 0;
    timer.restart();
    for (size_t i = 0; i < evaluationTexts.size(); ++i) {
        QElapsedTimer one;
        one.start();
        const auto results = map.evaluate(evaluationTexts[i], SemanticMap::MaxResults);
        slowest = std::max(slowest, one.nsecsElapsed() / 1e6);
        std::vector<int> ranked;
        for (const auto& r : results)
            ranked.push_back(int(r.category) - 1);
        // Evaluation text i is package trainingCount + i, and labels cover all packages, hence the
        // offset.
        mapScores.add(ranked, labels[trainingCount + i]);
    }
    const double evaluationMs = double(timer.nsecsElapsed()) / 1e6;
    const double n = double(evaluationTexts.size());

    // Baseline 1: the most frequent tags of the training set, the same for every text.
    std::vector<int> frequency(size_t(classes), 0);
    // Counts training labels alone, so the baseline learns nothing from the evaluation part.
    for (size_t i = 0; i < trainingCount; ++i)
        ++frequency[size_t(labels[i])];
    std::vector<int> mostFrequent(static_cast<size_t>(classes));
    std::iota(mostFrequent.begin(), mostFrequent.end(), 0);
    std::sort(mostFrequent.begin(), mostFrequent.end(), [&](int a, int b) { return frequency[size_t(a)] > frequency[size_t(b)]; });
    mostFrequent.resize(3);
    Scores frequentScores;
    for (size_t i = trainingCount; i < packages.size(); ++i)
        frequentScores.add(mostFrequent, labels[i]);

    // Baseline 2: TF-IDF nearest centroid over the same words.
    std::vector<SemanticText> trainingTexts(trainingCount);
    std::vector<const SemanticText*> trainingPointers;
    std::vector<int> trainingLabels(labels.begin(), labels.begin() + qsizetype(trainingCount));
    // Making the texts is timed here as it is for the map, so the two training times cover the
    // same work.
    timer.restart();
    for (size_t i = 0; i < trainingCount; ++i) {
        trainingTexts[i].addWords(packages[i].text, QString(), SemanticText::KeepAcronyms);
        trainingPointers.push_back(&trainingTexts[i]);
    }
    CentroidClassifier centroid;
    centroid.train(trainingPointers, trainingLabels, classes, stops);
    const qint64 centroidTrainMs = timer.elapsed();
    Scores centroidScores;
    timer.restart();
    for (size_t i = 0; i < evaluationTexts.size(); ++i)
        centroidScores.add(centroid.rank(evaluationTexts[i]), labels[trainingCount + i]);
    const double centroidMs = double(timer.nsecsElapsed()) / 1e6;

    std::printf("\n%-28s %10s %10s %14s %14s\n", "", "top-1", "top-3", "training ms", "per text ms");
    std::printf("%-28s %9.1f%% %9.1f%% %14lld %14.3f\n", "latent semantic map", 100 * mapScores.top1 / n, 100 * mapScores.top3 / n,
                qlonglong(trainMs), evaluationMs / n);
    std::printf("%-28s %9.1f%% %9.1f%% %14s %14s\n", "most frequent tag", 100 * frequentScores.top1 / n, 100 * frequentScores.top3 / n, "-", "-");
    std::printf("%-28s %9.1f%% %9.1f%% %14lld %14.3f\n", "TF-IDF nearest centroid", 100 * centroidScores.top1 / n,
                100 * centroidScores.top3 / n, qlonglong(centroidTrainMs), centroidMs / n);
    std::printf("\nslowest single evaluation: %.3f ms\n", slowest);
    // The top-3 goal compares plain counts, as both classifiers saw the same texts, and a tie is
    // met. The 5 ms goal is checked against the mean, with the slowest printed above. A missed
    // goal does not change the exit code.
    std::printf("goals: top-3 recall >= TF-IDF %s; training under 30 s %s; one evaluation under 5 ms %s; map file under 50 MB %s\n",
                mapScores.top3 >= centroidScores.top3 ? "met" : "MISSED", trainMs < 30000 ? "met" : "MISSED",
                evaluationMs / n < 5 ? "met" : "MISSED", QFileInfo(path).size() < 50 * 1000 * 1000 ? "met" : "MISSED");
    return loaded ? 0 : 1;
}
