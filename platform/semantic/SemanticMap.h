#pragma once

#include "platform/core/Error.h"
#include "platform/semantic/SemanticText.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>
#include <mutex>
#include <unordered_map>

namespace platform::semantic {

// A latent semantic map: texts are trained into numbered categories (the first is 1, each new one one
// above the last), the map is compiled, and a text is then evaluated into the categories it is closest to.
//
// Training keeps a term-by-category count table. Compiling weighs it (square roots of the counts times each
// term's entropy weight, so words spread evenly over categories count little), takes a truncated singular value
// decomposition of the weighted table through the categories' Gram matrix, and keeps each category as a
// vector in that latent space. Evaluating folds the text's weighted words into the same space, ranks the
// categories by cosine, and turns the best ones into scores that sum to 1 (best first).
//
// The file keeps the counts, not the compiled space, so a loaded map trains further; a map written
// compiled is compiled again at its first evaluation after loading. Every member may be called from any thread.
class SemanticMap {
public:
    static inline const QString ErrorDomain = QStringLiteral("CVSemanticMapErrorDomain");
    enum ErrorCode : int {
        NotCompiledError = 1,   // evaluation asked of a map in training mode
        NotTrainingError = 2,   // text added to a compiled map
        NoSuchCategoryError = 3,
        NothingToCompileError = 4,
        ReadError = 10,
        NotAMapFileError = 11,   // foreign file: wrong signature
        VersionError = 12,       // written by a later version
        DamagedFileError = 13,   // checksum or contents wrong
        WriteError = 14,
    };

    struct Result {
        quint32 category = 0;
        float score = 0;
    };

    // The format written; files of a later version are refused.
    static constexpr quint32 FileVersion = 1;
    // The most categories one evaluation answers.
    static constexpr int MaxResults = 10;

    SemanticMap();
    ~SemanticMap();
    SemanticMap(const SemanticMap&) = delete;
    SemanticMap& operator=(const SemanticMap&) = delete;

    // Loads a map file; none (with the error) for a missing, foreign, damaged or later-version file.
    static std::unique_ptr<SemanticMap> load(const QString& path, Error* error = nullptr);
    static std::unique_ptr<SemanticMap> fromData(const QByteArray& data, Error* error = nullptr);
    // Writes the map atomically: a crash leaves the previous file whole.
    bool write(const QString& path, Error* error = nullptr) const;
    QByteArray data() const;

    // Training mode: texts may be added; evaluation needs a compile first.
    void startTraining();
    bool isCompiled() const;
    quint32 addCategory();
    quint32 categoryCount() const;
    bool addText(const SemanticText& text, quint32 category, Error* error = nullptr);
    bool compile(Error* error = nullptr);

    // Up to maxResults categories (never more than MaxResults), best first, scores summing to 1; empty when
    // no word of the text is known to the map.
    QVector<Result> evaluate(const SemanticText& text, int maxResults = MaxResults, Error* error = nullptr) const;

    // Words ignored in training and evaluation (as the text holds them, after folding).
    void setStopWords(const SemanticText& words);
    QStringList stopWords() const;

    // The most latent dimensions a compile keeps (at least 1).
    void setMaxDimensions(int dimensions);
    int maxDimensions() const;
    int dimensions() const;
    int termCount() const;

private:
    struct Compiled;

    quint32 termIndexLocked(const QString& term, bool add);
    bool compileLocked(Error* error) const;
    QByteArray dataLocked() const;

    mutable std::mutex m_mutex;
    quint32 m_categoryCount = 0;
    int m_maxDimensions = 200;
    QSet<QString> m_stopWords;
    QHash<QString, quint32> m_termIndex;
    QStringList m_terms;
    // (term << 32 | category) -> count
    std::unordered_map<quint64, quint32> m_counts;
    mutable std::unique_ptr<Compiled> m_compiled;
    // A map loaded from a compiled file is compiled at its first evaluation, so loading stays quick.
    mutable bool m_compilePending = false;
};

} // namespace platform::semantic
