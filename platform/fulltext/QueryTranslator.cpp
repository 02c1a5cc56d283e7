#include "platform/fulltext/QueryTranslator.h"

#include <memory>
#include <optional>
#include <vector>

namespace platform {

namespace {

enum class TokenType { Open, Close, Or, And, Not, Term };

struct Token {
    TokenType type;
    QString text;
    bool phrase = false;
    bool leadingStar = false;
    bool trailingStar = false;
};

bool isOperatorChar(QChar c)
{
    return c == u'(' || c == u')' || c == u'|' || c == u'&' || c == u'"';
}

std::vector<Token> tokenize(const QString& query)
{
    std::vector<Token> tokens;
    const qsizetype n = query.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = query.at(i);
        if (c.isSpace()) {
            ++i;
        } else if (c == u'(') {
            tokens.push_back({TokenType::Open, {}});
            ++i;
        } else if (c == u')') {
            tokens.push_back({TokenType::Close, {}});
            ++i;
        } else if (c == u'|' || c == u'&') {
            tokens.push_back({c == u'|' ? TokenType::Or : TokenType::And, {}});
            while (i < n && query.at(i) == c)
                ++i;
        } else if (c == u'!') {
            tokens.push_back({TokenType::Not, {}});
            ++i;
        } else if (c == u'"') {
            const qsizetype end = query.indexOf(u'"', i + 1);
            const qsizetype stop = end < 0 ? n : end;
            Token token{TokenType::Term, query.mid(i + 1, stop - i - 1)};
            token.phrase = true;
            i = end < 0 ? n : end + 1;
            if (token.text.endsWith(u'*')) {
                token.trailingStar = true;
                while (token.text.endsWith(u'*'))
                    token.text.chop(1);
            }
            if (i < n && query.at(i) == u'*') {
                token.trailingStar = true;
                while (i < n && query.at(i) == u'*')
                    ++i;
            }
            if (!token.text.trimmed().isEmpty())
                tokens.push_back(token);
        } else {
            qsizetype end = i;
            while (end < n && !query.at(end).isSpace() && !isOperatorChar(query.at(end)))
                ++end;
            Token token{TokenType::Term, query.mid(i, end - i)};
            i = end;
            while (token.text.startsWith(u'*')) {
                token.leadingStar = true;
                token.text.remove(0, 1);
            }
            while (token.text.endsWith(u'*')) {
                token.trailingStar = true;
                token.text.chop(1);
            }
            if (!token.text.isEmpty())
                tokens.push_back(token);
        }
    }
    return tokens;
}

// A set of documents: nothing, everything, an FTS5 expression, or everything but an expression.
using Kind = QueryTranslator::Kind;
using Fragment = QueryTranslator::Result;

QString quoted(const QString& text)
{
    QString escaped = text;
    escaped.replace(u'"', QStringLiteral("\"\""));
    return u'"' + escaped + u'"';
}

Fragment negated(const Fragment& f)
{
    switch (f.kind) {
    case Kind::Nothing:
        return {Kind::All, {}};
    case Kind::All:
        return {Kind::Nothing, {}};
    case Kind::Expression:
        return {Kind::Complement, f.expression};
    case Kind::Complement:
        return {Kind::Expression, f.expression};
    }
    return f;
}

QString join(const QString& a, const char* op, const QString& b)
{
    return u'(' + a + QLatin1String(") ") + QLatin1String(op) + QLatin1String(" (") + b + u')';
}

Fragment both(const Fragment& a, const Fragment& b)
{
    if (a.kind == Kind::Nothing || b.kind == Kind::Nothing)
        return {Kind::Nothing, {}};
    if (a.kind == Kind::All)
        return b;
    if (b.kind == Kind::All)
        return a;
    const bool ca = a.kind == Kind::Complement;
    const bool cb = b.kind == Kind::Complement;
    if (!ca && !cb)
        return {Kind::Expression, join(a.expression, "AND", b.expression)};
    if (!ca)
        return {Kind::Expression, join(a.expression, "NOT", b.expression)};
    if (!cb)
        return {Kind::Expression, join(b.expression, "NOT", a.expression)};
    // Neither A nor B is neither of them.
    return {Kind::Complement, join(a.expression, "OR", b.expression)};
}

Fragment either(const Fragment& a, const Fragment& b)
{
    // a | b is the complement of !a & !b.
    return negated(both(negated(a), negated(b)));
}

class Parser {
public:
    Parser(std::vector<Token> tokens, const QueryTranslator::TermExpander& expand)
        : m_tokens(std::move(tokens))
        , m_expand(expand)
    {
    }

    Fragment parse()
    {
        std::optional<Fragment> result;
        while (m_pos < m_tokens.size()) {
            if (std::optional<Fragment> f = parseOr())
                result = result ? both(*result, *f) : *f;
            else
                ++m_pos; // a stray ")" or operator
        }
        return result.value_or(Fragment{Kind::Nothing, {}});
    }

private:
    bool at(TokenType type) const { return m_pos < m_tokens.size() && m_tokens[m_pos].type == type; }

    std::optional<Fragment> parseOr()
    {
        std::optional<Fragment> left = parseAnd();
        while (at(TokenType::Or)) {
            ++m_pos;
            std::optional<Fragment> right = parseAnd();
            if (!right)
                continue;
            left = left ? either(*left, *right) : *right;
        }
        return left;
    }

    std::optional<Fragment> parseAnd()
    {
        std::optional<Fragment> left = parseUnary();
        for (;;) {
            if (at(TokenType::And)) {
                ++m_pos;
            } else if (!(at(TokenType::Term) || at(TokenType::Not) || at(TokenType::Open))) {
                break;
            }
            std::optional<Fragment> right = parseUnary();
            if (!right)
                continue;
            left = left ? both(*left, *right) : *right;
        }
        return left;
    }

    std::optional<Fragment> parseUnary()
    {
        if (at(TokenType::Not)) {
            ++m_pos;
            std::optional<Fragment> operand = parseUnary();
            if (!operand)
                return std::nullopt;
            return negated(*operand);
        }
        if (at(TokenType::Open)) {
            ++m_pos;
            std::optional<Fragment> inner = parseOr();
            if (at(TokenType::Close))
                ++m_pos;
            return inner;
        }
        if (at(TokenType::Term))
            return term(m_tokens[m_pos++]);
        return std::nullopt;
    }

    Fragment term(const Token& token)
    {
        if (token.leadingStar && !token.phrase) {
            const QString core = QueryTranslator::foldedTerm(token.text);
            // Only a single index term can be expanded; a word the tokenizer splits is searched as
            // written.
            bool single = !core.isEmpty();
            for (QChar c : core) {
                if (!c.isLetterOrNumber()) {
                    single = false;
                    break;
                }
            }
            if (single) {
                const QStringList terms = m_expand ? m_expand(core, token.trailingStar) : QStringList();
                if (terms.isEmpty())
                    return {Kind::Nothing, {}};
                QStringList parts;
                parts.reserve(terms.size());
                for (const QString& t : terms)
                    parts << quoted(t);
                return {Kind::Expression, u'(' + parts.join(QLatin1String(" OR ")) + u')'};
            }
        }
        QString expression = quoted(QueryTranslator::normalizedText(token.text));
        if (token.trailingStar)
            expression += QLatin1String(" *");
        return {Kind::Expression, expression};
    }

    std::vector<Token> m_tokens;
    const QueryTranslator::TermExpander& m_expand;
    size_t m_pos = 0;
};

} // namespace

QString QueryTranslator::normalizedText(const QString& text)
{
    return text.normalized(QString::NormalizationForm_C);
}

QString QueryTranslator::foldedTerm(const QString& word)
{
    const QString decomposed = word.normalized(QString::NormalizationForm_D);
    QString folded;
    folded.reserve(decomposed.size());
    for (QChar c : decomposed) {
        const QChar::Category category = c.category();
        if (category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining
            || category == QChar::Mark_Enclosing)
            continue;
        folded += c;
    }
    return folded.toLower().normalized(QString::NormalizationForm_C);
}

QueryTranslator::Result QueryTranslator::translate(const QString& query, const TermExpander& expand)
{
    Parser parser(tokenize(query), expand);
    return parser.parse();
}

} // namespace platform
