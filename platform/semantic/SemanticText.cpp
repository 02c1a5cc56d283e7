/*
 * Turns running text into a bag of counted words. addWords drives the work: breakWords cuts the
 * text at Unicode word boundaries, foldWord settles the case of each piece, and addWord books it
 * in m_counts and m_total together. The two helpers are static and touch no members, so they also
 * work without a bag.
 */
#include "platform/semantic/SemanticText.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <memory>

namespace platform::semantic {

void SemanticText::addWord(const QString& word, int count)
{
    // Refusing counts of zero or less means no entry can shrink or stand at zero.
    if (word.isEmpty() || count <= 0)
        return;
    m_counts[word] += count;
    m_total += count;
}

QStringList SemanticText::breakWords(const QString& text, const QString& locale)
{
    QStringList words;
    if (text.isEmpty())
        return words;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale where = locale.isEmpty() ? icu::Locale::getRoot() : icu::Locale(locale.toUtf8().constData());
    std::unique_ptr<icu::BreakIterator> breaker(icu::BreakIterator::createWordInstance(where, status));
    if (U_FAILURE(status) || !breaker)
        return words;
    // The iterator reads from this string during the loop, so it must outlive the walk. ICU and
    // QString both count UTF-16 units, so the offsets can slice text directly.
    const icu::UnicodeString source(reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
    breaker->setText(source);
    int32_t start = breaker->first();
    for (int32_t end = breaker->next(); end != icu::BreakIterator::DONE; start = end, end = breaker->next()) {
        // Spaces and punctuation have the "none" status; letters, numbers, kana and ideographs do not.
        if (breaker->getRuleStatus() == UBRK_WORD_NONE)
            continue;
        words.append(QString(reinterpret_cast<const QChar*>(text.utf16() + start), end - start));
    }
    return words;
}

QString SemanticText::foldWord(const QString& word, unsigned options)
{
    // KeepCase wins when both options are set.
    if (options & KeepCase)
        return word;
    if (options & KeepAcronyms) {
        int letters = 0;
        bool allCapitals = true;
        // A possessive ending does not make an acronym a word: "NASA's" stays.
        for (const QChar c : word) {
            if (c == u'\'' || c == u'\u2019')
                break;
            if (!c.isLetter())
                continue;
            ++letters;
            if (!c.isUpper()) {
                allCapitals = false;
                break;
            }
        }
        // A single capital such as "I" still folds. Digits are skipped above, so "MP3" counts two
        // letters and stays.
        if (allCapitals && letters >= 2)
            return word;
    }
    return word.toLower();
}

void SemanticText::addWords(const QString& text, const QString& locale, unsigned options)
{
    for (const QString& word : breakWords(text, locale))
        addWord(foldWord(word, options));
}

} // namespace platform::semantic
