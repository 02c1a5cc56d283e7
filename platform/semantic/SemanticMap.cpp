/*
 * Counts words per category, turns the counts into a low-dimensional vector space, scores new
 * texts in that space, and saves or restores the counts as a checksummed byte block. Training
 * fills the count table; compileLocked reads that table and builds term and category vectors;
 * evaluate sums the vectors of a text's words and compares the sum with each category. One mutex
 * guards all this state: the members ending in Locked expect the caller to hold it already. While
 * a compiled space exists or is pending, addText refuses, so the term indices and the space stay
 * in step until startTraining drops it.
 */
#include "platform/semantic/SemanticMap.h"

#include "platform/data/FileManager.h"

#include <QCryptographicHash>
#include <QFile>
#include <QtEndian>

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace platform::semantic {

namespace {

// Eight bytes of signature, the format version, the payload's length, the payload, then the SHA-256 of
// everything before it.
constexpr char Signature[8] = {'C', 'V', 'S', 'E', 'M', 'M', 'A', 'P'};
constexpr int HeaderSize = 8 + 4 + 8;
constexpr int DigestSize = 32;
constexpr quint32 CompiledFlag = 1;
// How sharply scores favour the closest categories: cosines are divided by this before the softmax.
constexpr double ScoreTemperature = 0.05;

// The weight of a term's count in one category: the square root keeps a category's frequent words ahead
// of its rare ones without letting the most frequent drown the rest (a logarithm flattens them too much,
// the plain count lets a few words decide).
double localWeight(double count) { return std::sqrt(count); }

// The weight of a word's count in a text being evaluated.
double queryWeight(double count) { return std::log1p(count); }

Error mapError(int code, const QString& description, const QString& path = QString())
{
    Error error = Error::make(SemanticMap::ErrorDomain, code, description);
    if (!path.isEmpty())
        error.setFilePath(path);
    return error;
}

// Packs both numbers into one table key, term in the high half: term 3 in category 2 gives
// 0x0000000300000002. The cast comes before the shift because shifting a 32-bit value by 32 is
// undefined. Sorting by key therefore orders by term, then by category.
quint64 key(quint32 term, quint32 category) { return (quint64(term) << 32) | category; }

// Appends numbers in big-endian order, so the bytes are the same on every machine.
class Writer {
public:
    void u32(quint32 v)
    {
        const quint32 be = qToBigEndian(v);
        m_bytes.append(reinterpret_cast<const char*>(&be), 4);
    }
    void u64(quint64 v)
    {
        const quint64 be = qToBigEndian(v);
        m_bytes.append(reinterpret_cast<const char*>(&be), 8);
    }
    // Writes the byte length of the UTF-8 form, not the character count, then the bytes without a
    // terminator: "é" becomes 00 00 00 02 C3 A9.
    void string(const QString& s)
    {
        const QByteArray utf8 = s.toUtf8();
        u32(quint32(utf8.size()));
        m_bytes.append(utf8);
    }
    QByteArray& bytes() { return m_bytes; }

private:
    QByteArray m_bytes;
};

// Reads what Writer wrote, never past the end: every length is checked against what is left before
// anything is allocated for it.
class Reader {
public:
    Reader(const char* data, qsizetype size) : m_data(data), m_size(size) {}
    bool ok() const { return m_ok; }
    qsizetype remaining() const { return m_size - m_pos; }
    quint32 u32()
    {
        if (!take(4))
            return 0;
        return qFromBigEndian<quint32>(m_data + m_pos - 4);
    }
    quint64 u64()
    {
        if (!take(8))
            return 0;
        return qFromBigEndian<quint64>(m_data + m_pos - 8);
    }
    // A failed length read gives 0, and take then refuses because the failure is remembered, so
    // the result is a null string. An empty string that was stored is told apart from a failure
    // only by ok().
    QString string()
    {
        const quint32 length = u32();
        if (!take(length))
            return QString();
        return QString::fromUtf8(m_data + m_pos - length, length);
    }
    void fail() { m_ok = false; }

private:
    // Moves past n bytes if that many are left; the callers then step back from m_pos to read
    // them. A failure is sticky: each later read fails too and yields 0 or a null string, so
    // fromData can read several fields and test ok() once.
    bool take(qsizetype n)
    {
        if (!m_ok || n < 0 || n > remaining()) {
            m_ok = false;
            return false;
        }
        m_pos += n;
        return true;
    }
    // Borrowed, not copied: the buffer must outlive the Reader.
    const char* m_data;
    qsizetype m_size;
    qsizetype m_pos = 0;
    bool m_ok = true;
};

} // namespace

// Row t of the term data belongs to m_terms[t], and row c of the category vectors to category c +
// 1. The struct is replaced as a whole by compileLocked and is not changed afterwards.
struct SemanticMap::Compiled {
    int dimensions = 0;
    Eigen::VectorXf termWeights;     // the entropy weight of each term
    Eigen::MatrixXf termVectors;     // terms x dimensions: the left singular vectors
    Eigen::MatrixXf categoryVectors; // categories x dimensions, each of unit length (zero for an empty category)
};

// Defined here, where Compiled is a complete type, because the unique_ptr member needs that to
// delete it.
SemanticMap::SemanticMap() = default;
SemanticMap::~SemanticMap() = default;

// Drops only the compiled space. The counts, terms and categories stay, so training goes on from
// where it stopped.
void SemanticMap::startTraining()
{
    std::lock_guard lock(m_mutex);
    m_compiled.reset();
    m_compilePending = false;
}

bool SemanticMap::isCompiled() const
{
    std::lock_guard lock(m_mutex);
    // A pending compile counts as compiled, so a freshly loaded map reports the mode it was saved
    // in, and addText refuses it in the same way.
    return m_compiled != nullptr || m_compilePending;
}

quint32 SemanticMap::addCategory()
{
    std::lock_guard lock(m_mutex);
    // Increments first, so the first category is 1 and 0 remains invalid. A category added to an
    // already compiled map has no vector until the next compile.
    return ++m_categoryCount;
}

quint32 SemanticMap::categoryCount() const
{
    std::lock_guard lock(m_mutex);
    return m_categoryCount;
}

int SemanticMap::termCount() const
{
    std::lock_guard lock(m_mutex);
    return int(m_terms.size());
}

void SemanticMap::setMaxDimensions(int dimensions)
{
    std::lock_guard lock(m_mutex);
    // Takes effect at the next compile; an existing compiled space keeps its size.
    m_maxDimensions = std::max(1, dimensions);
}

int SemanticMap::maxDimensions() const
{
    std::lock_guard lock(m_mutex);
    return m_maxDimensions;
}

int SemanticMap::dimensions() const
{
    std::lock_guard lock(m_mutex);
    // The number kept is known only after the decomposition, so this getter may run a whole
    // deferred compile. If that fails, the answer is 0.
    if (m_compilePending)
        compileLocked(nullptr);
    return m_compiled ? m_compiled->dimensions : 0;
}

// Replaces the whole set. Counts already trained for these words are not removed, but evaluate
// skips the words from now on.
void SemanticMap::setStopWords(const SemanticText& words)
{
    std::lock_guard lock(m_mutex);
    m_stopWords.clear();
    for (auto it = words.counts().cbegin(); it != words.counts().cend(); ++it)
        m_stopWords.insert(it.key());
}

QStringList SemanticMap::stopWords() const
{
    std::lock_guard lock(m_mutex);
    QStringList words(m_stopWords.cbegin(), m_stopWords.cend());
    words.sort();
    return words;
}

// The index is the term's position in m_terms. Terms are only appended, never removed or
// reordered, because the keys of m_counts and the saved file refer to them by that position.
quint32 SemanticMap::termIndexLocked(const QString& term, bool add)
{
    const auto found = m_termIndex.constFind(term);
    if (found != m_termIndex.cend())
        return found.value();
    if (!add)
        return quint32(-1);
    const quint32 index = quint32(m_terms.size());
    m_terms.append(term);
    m_termIndex.insert(term, index);
    return index;
}

bool SemanticMap::addText(const SemanticText& text, quint32 category, Error* error)
{
    std::lock_guard lock(m_mutex);
    if (m_compiled || m_compilePending) {
        setError(error, mapError(NotTrainingError, QStringLiteral("The map is not in training mode.")));
        return false;
    }
    if (category == 0 || category > m_categoryCount) {
        setError(error, mapError(NoSuchCategoryError, QStringLiteral("The map has no category %1.").arg(category)));
        return false;
    }
    // Both refusals come before this loop, so a rejected text leaves no terms or counts behind.
    // Stop words are skipped before they can get an index.
    for (auto it = text.counts().cbegin(); it != text.counts().cend(); ++it) {
        if (m_stopWords.contains(it.key()))
            continue;
        const quint32 term = termIndexLocked(it.key(), true);
        m_counts[key(term, category)] += quint32(it.value());
    }
    return true;
}

bool SemanticMap::compile(Error* error)
{
    std::lock_guard lock(m_mutex);
    return compileLocked(error);
}

// Builds the space from the counts into a local object and installs it in m_compiled only at the
// end, so a failure leaves an earlier space untouched. It is const, working on mutable members, so
// that evaluate and dimensions can run a deferred compile.
bool SemanticMap::compileLocked(Error* error) const
{
    // Cleared before anything can fail, so a deferred compile is tried once. If it fails on a
    // loaded map, the map is then in training mode.
    m_compilePending = false;
    const int categories = int(m_categoryCount);
    const int terms = int(m_terms.size());
    if (categories == 0 || m_counts.empty()) {
        setError(error, mapError(NothingToCompileError, QStringLiteral("The map holds no trained text.")));
        return false;
    }
    // Rows of the weighted term-by-category table, categories from 0.
    std::vector<std::vector<std::pair<int, double>>> rows(terms);
    // Splits each key back into term and category and shifts the category from 1-based to a
    // 0-based column. A term without counts keeps an empty row.
    for (const auto& [k, count] : m_counts)
        rows[size_t(k >> 32)].emplace_back(int(k & 0xffffffffu) - 1, double(count));

    auto compiled = std::make_unique<Compiled>();
    compiled->termWeights.resize(terms);
    // With a single category the logarithm would be 0 and the division below impossible; the
    // entropy step is then skipped and each term weighs 1.
    const double logCategories = categories > 1 ? std::log(double(categories)) : 1.0;
    Eigen::MatrixXd gram = Eigen::MatrixXd::Zero(categories, categories);
    for (int t = 0; t < terms; ++t) {
        auto& row = rows[size_t(t)];
        double total = 0;
        for (const auto& entry : row)
            total += entry.second;
        double weight = 1.0;
        if (categories > 1 && total > 0) {
            // This sum is zero or negative. With two categories, a word found in only one has p =
            // 1, sum 0 and weight 1; counts of 3 and 1 give about -0.562, divided by 0.693 that is
            // -0.811, so weight 0.189; an even split gives weight 0. The max absorbs rounding that
            // would dip below zero.
            double entropy = 0;
            for (const auto& entry : row) {
                const double p = entry.second / total;
                entropy += p * std::log(p);
            }
            weight = std::max(0.0, 1.0 + entropy / logCategories);
        }
        compiled->termWeights[t] = float(weight);
        for (auto& entry : row)
            entry.second = weight * localWeight(entry.second);
        // Adds the row's products with itself, which summed over all terms is the transposed table
        // times the table. The matrix is categories by categories, so its size does not grow with
        // the vocabulary, and a term costs only the square of the number of categories it occurs
        // in.
        for (const auto& a : row)
            for (const auto& b : row)
                gram(a.first, b.first) += a.second * b.second;
    }

    // The Gram matrix's eigenvectors are the right singular vectors, its eigenvalues the squared singular values.
    Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> solver(gram);
    if (solver.info() != Eigen::Success) {
        setError(error, mapError(NothingToCompileError, QStringLiteral("The map could not be decomposed.")));
        return false;
    }
    const Eigen::VectorXd& values = solver.eigenvalues(); // ascending
    const double largest = values.size() ? values[values.size() - 1] : 0.0;
    std::vector<int> kept;
    // Eigenvalues come in ascending order, so walking backwards takes the strongest dimensions
    // first and can stop at the first weak one. The relative limit drops values that are only
    // rounding noise, and the test against 0 keeps sigma positive for the division below.
    for (int i = int(values.size()) - 1; i >= 0 && int(kept.size()) < m_maxDimensions; --i) {
        if (values[i] <= largest * 1e-10 || values[i] <= 0)
            break;
        kept.push_back(i);
    }
    // Reached when each term has weight 0, for example two categories trained on the same single
    // word once each: the table is then all zeros and has no direction to keep.
    if (kept.empty()) {
        setError(error, mapError(NothingToCompileError, QStringLiteral("The map holds no weighted text.")));
        return false;
    }
    const int dimensions = int(kept.size());
    Eigen::MatrixXd right(categories, dimensions);
    Eigen::VectorXd sigma(dimensions);
    for (int d = 0; d < dimensions; ++d) {
        right.col(d) = solver.eigenvectors().col(kept[size_t(d)]);
        sigma[d] = std::sqrt(values[kept[size_t(d)]]);
    }
    compiled->dimensions = dimensions;
    compiled->termVectors.resize(terms, dimensions);
    Eigen::VectorXd scaledRow(dimensions);
    for (int t = 0; t < terms; ++t) {
        scaledRow.setZero();
        for (const auto& entry : rows[size_t(t)])
            scaledRow += entry.second * right.row(entry.first).transpose();
        // Recovers the left singular vectors without a second decomposition: a table row times the
        // right vectors, divided by the singular values. Dividing the finished sum once per term
        // is enough, as sigma is the same for each entry.
        compiled->termVectors.row(t) = scaledRow.cwiseQuotient(sigma).transpose().cast<float>();
    }
    compiled->categoryVectors.resize(categories, dimensions);
    for (int c = 0; c < categories; ++c) {
        // The right vector's row scaled by the singular values is the category's own column
        // expressed in the latent space, the same space evaluate sums term vectors in. A category
        // without weighted words has norm 0 and stays a zero vector, which evaluate leaves out.
        Eigen::VectorXd v = right.row(c).transpose().cwiseProduct(sigma);
        const double norm = v.norm();
        if (norm > 0)
            v /= norm;
        compiled->categoryVectors.row(c) = v.transpose().cast<float>();
    }
    m_compiled = std::move(compiled);
    return true;
}

QVector<SemanticMap::Result> SemanticMap::evaluate(const SemanticText& text, int maxResults, Error* error) const
{
    std::lock_guard lock(m_mutex);
    QVector<Result> results;
    // The first evaluation after loading a map saved as compiled pays for the compile here, with
    // the mutex held, so other callers wait for it.
    if (m_compilePending && !compileLocked(error))
        return results;
    if (!m_compiled) {
        setError(error, mapError(NotCompiledError, QStringLiteral("The map is not compiled.")));
        return results;
    }
    const Compiled& compiled = *m_compiled;
    Eigen::VectorXf query = Eigen::VectorXf::Zero(compiled.dimensions);
    for (auto it = text.counts().cbegin(); it != text.counts().cend(); ++it) {
        if (m_stopWords.contains(it.key()))
            continue;
        const auto found = m_termIndex.constFind(it.key());
        if (found == m_termIndex.cend())
            continue;
        // The index is within the compiled rows because no term can be added while a compiled
        // space exists.
        const float weight = compiled.termWeights[found.value()] * float(queryWeight(double(it.value())));
        if (weight != 0)
            query += weight * compiled.termVectors.row(found.value()).transpose();
    }
    const float norm = query.norm();
    // Happens when no word is known or the known ones weigh nothing. The result is empty but no
    // error is set, so callers must not take an empty answer for a failure.
    if (!(norm > 0))
        return results;
    query /= norm;
    const Eigen::VectorXf cosines = compiled.categoryVectors * query;

    std::vector<int> order;
    order.reserve(size_t(cosines.size()));
    for (int c = 0; c < cosines.size(); ++c)
        if (compiled.categoryVectors.row(c).squaredNorm() > 0)
            order.push_back(c);
    // A negative maxResults becomes 0, and the count never exceeds the usable categories, which
    // partial_sort needs: asking for 50 with 4 trained categories gives 4.
    const int count = std::min<int>({std::max(0, maxResults), MaxResults, int(order.size())});
    std::partial_sort(order.begin(), order.begin() + count, order.end(), [&](int a, int b) {
        // Equal cosines are ordered by the lower category number, so the ranking does not vary
        // between runs.
        return cosines[a] != cosines[b] ? cosines[a] > cosines[b] : a < b;
    });
    if (count == 0)
        return results;
    // Subtracting the best cosine makes each exponent zero or negative, so nothing overflows and
    // the sum is at least 1. Cosines 0.9 and 0.8 give weights 1 and exp(-2) = 0.135, hence scores
    // of about 0.88 and 0.12. The sum covers only the returned categories, so a single result
    // scores 1 however weak its match is.
    const double best = cosines[order[0]];
    double sum = 0;
    std::vector<double> weights(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        weights[size_t(i)] = std::exp((double(cosines[order[size_t(i)]]) - best) / ScoreTemperature);
        sum += weights[size_t(i)];
    }
    results.reserve(count);
    for (int i = 0; i < count; ++i)
        results.append({quint32(order[size_t(i)] + 1), float(weights[size_t(i)] / sum)});
    return results;
}

QByteArray SemanticMap::data() const
{
    std::lock_guard lock(m_mutex);
    return dataLocked();
}

QByteArray SemanticMap::dataLocked() const
{
    Writer payload;
    // Only the mode is saved, not the vectors; a pending compile is saved as compiled too, so
    // loading and saving again does not change the mode.
    payload.u32(m_compiled || m_compilePending ? CompiledFlag : 0);
    payload.u32(m_categoryCount);
    payload.u32(quint32(m_maxDimensions));
    QStringList stops(m_stopWords.cbegin(), m_stopWords.cend());
    // The set and the count table have no fixed iteration order; sorting both makes equal contents
    // give equal bytes. The terms are written in index order instead, since the counts name them
    // by position.
    stops.sort();
    payload.u32(quint32(stops.size()));
    for (const QString& word : stops)
        payload.string(word);
    payload.u32(quint32(m_terms.size()));
    for (const QString& term : m_terms)
        payload.string(term);
    std::vector<std::pair<quint64, quint32>> entries(m_counts.cbegin(), m_counts.cend());
    std::sort(entries.begin(), entries.end());
    payload.u64(entries.size());
    for (const auto& [k, count] : entries) {
        payload.u32(quint32(k >> 32));
        payload.u32(quint32(k & 0xffffffffu));
        payload.u32(count);
    }

    Writer file;
    file.bytes().append(Signature, sizeof Signature);
    file.u32(FileVersion);
    file.u64(quint64(payload.bytes().size()));
    file.bytes().append(payload.bytes());
    file.bytes().append(QCryptographicHash::hash(file.bytes(), QCryptographicHash::Sha256));
    return file.bytes();
}

bool SemanticMap::write(const QString& path, Error* error) const
{
    // data() takes and releases the mutex itself, so the file is written from a snapshot without
    // blocking other threads. Locking here as well would deadlock, as the mutex is not recursive.
    const QByteArray bytes = data();
    Error writeError;
    if (!FileManager::defaultManager().createFile(path, bytes, &writeError)) {
        Error failure = mapError(WriteError, QStringLiteral("The map could not be written."), path);
        failure.setUnderlyingError(writeError);
        setError(error, failure);
        return false;
    }
    return true;
}

std::unique_ptr<SemanticMap> SemanticMap::load(const QString& path, Error* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, mapError(ReadError, QStringLiteral("The map file could not be read."), path));
        return nullptr;
    }
    const QByteArray bytes = file.readAll();
    Error readError;
    // The error is collected locally first so that the path, which fromData does not know, can be
    // added before it is passed on.
    std::unique_ptr<SemanticMap> map = fromData(bytes, &readError);
    if (!map) {
        readError.setFilePath(path);
        setError(error, readError);
    }
    return map;
}

// Checks from the outside in: signature, size, version, length, checksum, then each field. The
// version comes before the length and checksum, so a file from a later format is reported as such
// and not as damaged. The map is returned only if everything passes.
std::unique_ptr<SemanticMap> SemanticMap::fromData(const QByteArray& bytes, Error* error)
{
    const auto damaged = [&](const QString& why) {
        setError(error, mapError(DamagedFileError, QStringLiteral("The map file is damaged: %1.").arg(why)));
        return nullptr;
    };
    if (bytes.size() < qsizetype(sizeof Signature) || memcmp(bytes.constData(), Signature, sizeof Signature) != 0) {
        setError(error, mapError(NotAMapFileError, QStringLiteral("The file is not a map file.")));
        return nullptr;
    }
    // Header and digest take 20 + 32 = 52 bytes. This must precede the payload length test, whose
    // subtraction would otherwise go negative and wrap. A map with nothing in it has a 28-byte
    // payload and so 80 bytes in all.
    if (bytes.size() < HeaderSize + DigestSize)
        return damaged(QStringLiteral("it is too short"));
    Reader header(bytes.constData() + sizeof Signature, HeaderSize - qsizetype(sizeof Signature));
    const quint32 version = header.u32();
    const quint64 payloadSize = header.u64();
    if (version == 0 || version > FileVersion) {
        setError(error, mapError(VersionError, QStringLiteral("The map file was written by a later version (%1).").arg(version)));
        return nullptr;
    }
    if (payloadSize != quint64(bytes.size() - HeaderSize - DigestSize))
        return damaged(QStringLiteral("its length is wrong"));
    const QByteArray digest = QCryptographicHash::hash(QByteArrayView(bytes.constData(), bytes.size() - DigestSize),
                                                       QCryptographicHash::Sha256);
    if (digest != QByteArrayView(bytes.constData() + bytes.size() - DigestSize, DigestSize))
        return damaged(QStringLiteral("its checksum does not match"));

    // The checksum only shows the file is whole; its contents are still checked as outside input.
    Reader in(bytes.constData() + HeaderSize, qsizetype(payloadSize));
    auto map = std::make_unique<SemanticMap>();
    const quint32 flags = in.u32();
    map->m_categoryCount = in.u32();
    const quint32 dimensions = in.u32();
    if (!in.ok() || dimensions == 0 || dimensions > 100000)
        return damaged(QStringLiteral("its settings are out of range"));
    map->m_maxDimensions = int(dimensions);
    const quint32 stopCount = in.u32();
    // Each string takes at least its 4-byte length, so a larger count cannot be true. The term
    // count gets the same test before memory is reserved for it, and a stop word cut short in the
    // loop is caught by the ok() test there.
    if (!in.ok() || stopCount > quint64(in.remaining()) / 4)
        return damaged(QStringLiteral("its stop words are cut short"));
    for (quint32 i = 0; i < stopCount && in.ok(); ++i)
        map->m_stopWords.insert(in.string());
    const quint32 termCount = in.u32();
    if (!in.ok() || termCount > quint64(in.remaining()) / 4)
        return damaged(QStringLiteral("its words are cut short"));
    map->m_terms.reserve(termCount);
    map->m_termIndex.reserve(termCount);
    for (quint32 i = 0; i < termCount && in.ok(); ++i) {
        const QString term = in.string();
        // A repeated word would leave two positions in m_terms for one index entry, and the counts
        // of one of them could never be reached by evaluate.
        if (!in.ok() || term.isEmpty() || map->m_termIndex.contains(term))
            return damaged(QStringLiteral("a word is empty or repeated"));
        map->m_termIndex.insert(term, i);
        map->m_terms.append(term);
    }
    const quint64 entryCount = in.u64();
    // An entry is three 32-bit numbers, 12 bytes, so this bounds the reserve below by the real
    // size of the data.
    if (!in.ok() || entryCount > quint64(in.remaining()) / 12)
        return damaged(QStringLiteral("its counts are cut short"));
    map->m_counts.reserve(size_t(entryCount));
    for (quint64 i = 0; i < entryCount; ++i) {
        const quint32 term = in.u32();
        const quint32 category = in.u32();
        const quint32 count = in.u32();
        // compileLocked uses both numbers as indices without checking: a term past the end would
        // leave its rows, and category 0 would become column -1. The emplace runs last, only for
        // values that passed, and fails on a repeated pair.
        if (!in.ok() || term >= termCount || category == 0 || category > map->m_categoryCount || count == 0
            || !map->m_counts.emplace(key(term, category), count).second)
            return damaged(QStringLiteral("a count is out of range"));
    }
    if (in.remaining() != 0)
        return damaged(QStringLiteral("it has bytes after its counts"));
    // Only the flag is set here; the compile waits for evaluate or dimensions. A map saved as
    // compiled but holding no counts therefore loads, and reports its error at that point.
    map->m_compilePending = (flags & CompiledFlag) != 0;
    return map;
}

} // namespace platform::semantic
