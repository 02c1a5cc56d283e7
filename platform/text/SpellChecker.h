#pragma once

#include <QList>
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

    bool isCorrect(const QString& word) const;
    QStringList guessesForWord(const QString& word) const;
    // Words not in the dictionary, in text order; numbers and single letters are not checked.
    QList<Misspelling> misspellingsInString(const QString& text) const;
    // Accepts the word from now on (for this session).
    void learnWord(const QString& word);

    // Where a dictionary for language lies, or empty.
    static QString dictionaryPath(const QString& language);

private:
    QString m_language;
    void* m_handle = nullptr;
    QStringList m_learned;
};

} // namespace platform
