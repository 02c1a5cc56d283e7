#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace platform {

// Translates the program's query syntax into an FTS5 query expression.
//
// The syntax: words (a blank between them means AND), phrases in double quotes, "*" at the end of a word
// (prefix) or at its start (suffix, or infix with "*" at both ends), "|" or "||" for OR, "&" or "&&" for
// AND, "!" before a term or a parenthesised group for NOT, and parentheses. A zero character is a blank. Typing is forgiving: an
// unmatched parenthesis or an operator without an operand is ignored rather than refused.
//
// Every user term reaches FTS5 as a double-quoted string with its quotes doubled, so no word can act as
// an FTS5 operator, column filter or syntax error. Negation is carried as a complement: "!a" alone and
// "a | !b" have no FTS5 form, so the result says which documents to leave out of all documents instead.
//
// A leading "*" expands through the index's own vocabulary, not a trigram table, which would store every text
// again.
//
// A query is refused, matching nothing, when it is longer than MaxQueryLength characters (some 500 words) or nests
// parentheses (or builds an expression) deeper than the limits below: however much text is pasted in, the
// translation takes time linear in the text's length, and its result stays within what FTS5 evaluates.
class QueryTranslator {
public:
    static constexpr qsizetype MaxQueryLength = 4000;
    static constexpr int MaxNestingDepth = 32;
    static constexpr int MaxExpressionDepth = 128;

    enum class Problem {
        None,
        TooLong, // more than MaxQueryLength characters
        TooDeep, // parentheses nested more than MaxNestingDepth deep, or an expression deeper than FTS5 takes
        Failed,  // the index could not evaluate it (never a reason to refuse a query beforehand)
    };

    // Index terms for a word written with a leading "*": `core` is the word folded as the index folds
    // terms (lower case, no diacritics); `anyEnd` is true when the word also ends with "*" (the core may
    // then occur anywhere in a term, otherwise only at its end).
    using TermExpander = std::function<QStringList(const QString& core, bool anyEnd)>;

    enum class Kind {
        Nothing,    // matches no document
        All,        // matches every document
        Expression, // the documents matching `expression`
        Complement, // every document except those matching `expression`
    };
    struct Result {
        Kind kind = Kind::Nothing;
        QString expression;
        Problem problem = Problem::None; // a refused query is Nothing
    };

    static Result translate(const QString& query, const TermExpander& expand);
    // Why the query would be refused, without looking anything up: cheap enough for the main thread at
    // every keystroke.
    static Problem problemWithQuery(const QString& query);

    // Folds a word the way the index's tokenizer folds its terms: canonical composition, lower case,
    // diacritics removed.
    static QString foldedTerm(const QString& word);
    // The text as the index stores and searches it: composed and decomposed forms of a letter are one.
    static QString normalizedText(const QString& text);
};

} // namespace platform
