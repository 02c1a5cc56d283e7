/*
 * Gives each misspelling the checker reports in a block a red spell-check underline;
 * QSyntaxHighlighter calls highlightBlock again for a block whose text has changed.
 */
#include "content/CVSpellingHighlighter.h"

#include "platform/text/SpellChecker.h"

CVSpellingHighlighter::CVSpellingHighlighter(QTextDocument* document, platform::SpellChecker& checker)
    : QSyntaxHighlighter(document), m_checker(checker)
{
}

void CVSpellingHighlighter::highlightBlock(const QString& text)
{
    QTextCharFormat misspelled;
    misspelled.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
    misspelled.setUnderlineColor(Qt::red);
    for (const platform::SpellChecker::Misspelling& word : m_checker.misspellingsInString(text))
        setFormat(word.position, word.length, misspelled);
}
