#pragma once

#include <QChar>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

namespace platform {

// Checks spelling with Hunspell and a dictionary the system installs (/usr/share/hunspell, or the
// folders in $DICPATH): words that are not in the dictionary, guesses for them, and words the user
// taught it this session. One checker per language, shared by every view. Main thread only.
class SpellChecker {
public:
    struct Misspelling {
        int position = 0;
        int length = 0;
    };

    // The checker of the user's language (en_US when the system has no dictionary for it); one whose
    // dictionary is missing knows no words and reports nothing.
    static SpellChecker& sharedSpellChecker();

    // A checker for a language ("en_US") or a dictionary path without its extension.
    explicit SpellChecker(const QString& language);
    ~SpellChecker();
    SpellChecker(const SpellChecker&) = delete;
    SpellChecker& operator=(const SpellChecker&) = delete;

    bool hasDictionary() const { return m_handle != nullptr; }
    QString language() const { return m_language; }

    // A word holding letters of a script the dictionary does not cover (Japanese to an English one) is
    // not judged: it counts as correct.
    bool isCorrect(const QString& word) const;
    // Whether the dictionary holds words of script; with no dictionary, none.
    bool coversScript(QChar::Script script) const;
    QStringList guessesForWord(const QString& word) const;
    // Words not in the dictionary, in text order; numbers and single letters are not checked, nor are
    // words of scripts the dictionary does not cover. A word that runs from one script into another
    // ("これはtestです") is checked one script at a time.
    QList<Misspelling> misspellingsInString(const QString& text) const;
    // Accepts the word from now on (for this session).
    void learnWord(const QString& word);

    // Where a dictionary for language lies, or empty.
    static QString dictionaryPath(const QString& language);

private:
    QString m_language;
    void* m_handle = nullptr;
    QStringList m_learned;
    // The scripts (QChar::Script) of the dictionary's letters; empty when they cannot be told, and then
    // every word is checked.
    QSet<int> m_scripts;
};

} // namespace platform
