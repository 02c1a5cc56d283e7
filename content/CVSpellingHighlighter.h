#pragma once

#include <QSyntaxHighlighter>

namespace platform {
class SpellChecker;
}

// Underlines the misspelled words of a text view's document in red as they are typed (continuous
// spell checking). It only draws: the text and its attributes are never changed.
class CVSpellingHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    CVSpellingHighlighter(QTextDocument* document, platform::SpellChecker& checker);

protected:
    void highlightBlock(const QString& text) override;

private:
    platform::SpellChecker& m_checker;
};
