#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

namespace platform::semantic {

// A bag of words to train a map with or to evaluate against it: each distinct word with how often it
// was added. Words are folded to lower case unless the options keep them.
class SemanticText {
public:
    enum WordOption : unsigned {
        NoOptions = 0,
        KeepCase = 1,     // every word as written
        KeepAcronyms = 2, // words written all in capitals (two letters or more) stay as they are
    };

    // Adds one word as given (no breaking, no folding); empty words are ignored.
    void addWord(const QString& word, int count = 1);
    // Breaks text into words by the Unicode word rules of locale (empty: the root rules, which still
    // segment Chinese, Japanese and Thai by dictionary) and adds the words, letters and numbers only.
    void addWords(const QString& text, const QString& locale = QString(), unsigned options = NoOptions);

    const QHash<QString, int>& counts() const { return m_counts; }
    int wordCount() const { return m_total; }
    bool isEmpty() const { return m_counts.isEmpty(); }

    // The words text breaks into, in order, before folding: exposed for the tests and the benchmark.
    static QStringList breakWords(const QString& text, const QString& locale = QString());
    static QString foldWord(const QString& word, unsigned options);

private:
    QHash<QString, int> m_counts;
    int m_total = 0;
};

} // namespace platform::semantic
