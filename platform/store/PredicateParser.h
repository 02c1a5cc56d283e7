#pragma once

#include "platform/core/Error.h"
#include "platform/store/Predicate.h"

#include <QString>
#include <QVariantList>

namespace platform {

// Recursive-descent parser of predicate format strings. Arguments replace %@, %K and the numeric
// specifiers in order; they are always taken as values (or, for %K, as a key path), never as syntax.
class PredicateParser {
public:
    PredicateParser(const QString& format, const QVariantList& arguments);
    PredicatePtr parse(Error* error);
    // A single expression (value expressions of mapping models).
    ExpressionPtr parseExpressionOnly(Error* error);

private:
    struct Token {
        enum Type { End, Identifier, String, Number, Argument, KeyArgument, Symbol } type = End;
        QString text;
        QVariant value;
        qsizetype position = 0;
    };

    bool tokenize();
    const Token& peek(int ahead = 0) const;
    Token take();
    bool isKeyword(const Token& token, const char* keyword) const;
    bool isSymbol(const Token& token, const char* symbol) const;
    bool fail(const QString& message);

    PredicatePtr parseOr();
    PredicatePtr parseAnd();
    PredicatePtr parseNot();
    PredicatePtr parsePrimary();
    PredicatePtr parseComparison();
    ExpressionPtr parseExpression();
    ExpressionPtr parseAdditive();
    ExpressionPtr parseMultiplicative();
    ExpressionPtr parsePower();
    ExpressionPtr parseUnary();
    ExpressionPtr parsePostfix();
    ExpressionPtr parseValue();
    ExpressionPtr parseSubquery();
    ExpressionPtr parseKeyPath(const QString& first);

    QString m_format;
    QVariantList m_arguments;
    int m_nextArgument = 0;
    QList<Token> m_tokens;
    int m_position = 0;
    QString m_error;
};

} // namespace platform
