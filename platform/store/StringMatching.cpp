/*
 * Compares and searches strings after reducing both sides to a common folded form, so one rule
 * decides ordering, equality, prefix, suffix and substring tests. With no options the strings are
 * used as they are and nothing is folded. Wildcard patterns run through a small recursive matcher,
 * while regular expressions are compiled once and shared between threads through a locked cache.
 */
#include "platform/store/StringMatching.h"

#include <QCache>
#include <QRegularExpression>

#include <mutex>

namespace platform {

// Marks can be dropped once decomposition has split them from their letters: "é" becomes "e" plus
// a combining acute, and the "e" stays. With case folding alone nothing is normalized, so composed
// and decomposed spellings still differ.
QString StringMatching::fold(const QString& text, int options)
{
    QString result = text;
    if (options & DiacriticInsensitive) {
        const QString decomposed = result.normalized(QString::NormalizationForm_D);
        result.clear();
        result.reserve(decomposed.size());
        for (QChar c : decomposed) {
            const auto category = c.category();
            if (category != QChar::Mark_NonSpacing && category != QChar::Mark_SpacingCombining
                && category != QChar::Mark_Enclosing)
                result.append(c);
        }
        // Recomposing restores letters that decomposition split without marks, such as Hangul
        // syllables, which would otherwise stay as separate jamo.
        result = result.normalized(QString::NormalizationForm_C);
    }
    if (options & CaseInsensitive)
        result = result.toCaseFolded();
    return result;
}

int StringMatching::compare(const QString& a, const QString& b, int options)
{
    if (!options)
        return QString::compare(a, b);
    return QString::compare(fold(a, options), fold(b, options));
}

bool StringMatching::equals(const QString& a, const QString& b, int options)
{
    return options ? fold(a, options) == fold(b, options) : a == b;
}

bool StringMatching::beginsWith(const QString& text, const QString& prefix, int options)
{
    return options ? fold(text, options).startsWith(fold(prefix, options)) : text.startsWith(prefix);
}

bool StringMatching::endsWith(const QString& text, const QString& suffix, int options)
{
    return options ? fold(text, options).endsWith(fold(suffix, options)) : text.endsWith(suffix);
}

bool StringMatching::contains(const QString& text, const QString& part, int options)
{
    return options ? fold(text, options).contains(fold(part, options)) : text.contains(part);
}

namespace {
bool likeFrom(const QString& text, qsizetype t, const QString& pattern, qsizetype p)
{
    while (p < pattern.size()) {
        const QChar c = pattern.at(p);
        if (c == QLatin1Char('*')) {
            while (p < pattern.size() && pattern.at(p) == QLatin1Char('*'))
                ++p;
            if (p == pattern.size())
                return true;
            // Each possible end of the star's run is tried, the empty run included. For "abc"
            // against "a*c" the star starts at index 1, fails on "bc", then matches on "c".
            for (qsizetype i = t; i <= text.size(); ++i) {
                if (likeFrom(text, i, pattern, p))
                    return true;
            }
            return false;
        }
        if (t >= text.size())
            return false;
        if (c == QLatin1Char('?')) {
            ++t;
            ++p;
            continue;
        }
        QChar literal = c;
        // A backslash at the very end has nothing to escape and stands for itself.
        if (c == QLatin1Char('\\') && p + 1 < pattern.size())
            literal = pattern.at(++p);
        if (text.at(t) != literal)
            return false;
        ++t;
        ++p;
    }
    return t == text.size();
}
} // namespace

bool StringMatching::like(const QString& text, const QString& pattern, int options)
{
    if (options)
        return likeFrom(fold(text, options), 0, fold(pattern, options), 0);
    return likeFrom(text, 0, pattern, 0);
}

bool StringMatching::matches(const QString& text, const QString& pattern, int options)
{
    static std::mutex mutex;
    static QCache<QString, QRegularExpression> cache(64);
    const QString key = QString::number(options) + QLatin1Char(':') + pattern;
    QRegularExpression expression;
    {
        std::lock_guard lock(mutex);
        // The expression is copied while the lock is held, since a later insert may evict the
        // cached object and delete it.
        if (QRegularExpression* cached = cache.object(key)) {
            expression = *cached;
        } else {
            QRegularExpression::PatternOptions flags = QRegularExpression::UseUnicodePropertiesOption;
            // Case is left to the regex engine: folding the pattern would turn \D into \d and
            // reverse its meaning.
            if (options & CaseInsensitive)
                flags |= QRegularExpression::CaseInsensitiveOption;
            expression = QRegularExpression(QRegularExpression::anchoredPattern(
                                                (options & DiacriticInsensitive) ? fold(pattern, DiacriticInsensitive) : pattern),
                                            flags);
            cache.insert(key, new QRegularExpression(expression));
        }
    }
    if (!expression.isValid())
        return false;
    return expression.match((options & DiacriticInsensitive) ? fold(text, DiacriticInsensitive) : text).hasMatch();
}

} // namespace platform
