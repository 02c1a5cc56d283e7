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

// An FTS5 expression as a tree: a quoted term, AND or OR of any number of operands, or "a NOT b". Joins of
// the same operator are flattened into one node, so a query of many words builds in linear time and stays
// shallow; the text is written once, at the end.
struct Node;
using NodePtr = std::shared_ptr<Node>;
struct Node {
    enum class Op { Leaf, And, Or, Not };
    Op op = Op::Leaf;
    QString text;
    std::vector<NodePtr> operands;
};

NodePtr leaf(QString text)
{
    auto node = std::make_shared<Node>();
    node->text = std::move(text);
    return node;
}

// a op b, adding to a's own node when it is already one of op (and no other fragment shares it).
NodePtr joined(Node::Op op, NodePtr a, NodePtr b)
{
    NodePtr node;
    if (a->op == op && a.use_count() == 1) {
        node = std::move(a);
    } else {
        node = std::make_shared<Node>();
        node->op = op;
        node->operands.push_back(std::move(a));
    }
    if (b->op == op && b.use_count() == 1) {
        for (NodePtr& operand : b->operands)
            node->operands.push_back(std::move(operand));
    } else {
        node->operands.push_back(std::move(b));
    }
    return node;
}

// a NOT b; (x NOT y) NOT b is x NOT (y OR b).
NodePtr without(NodePtr a, NodePtr b)
{
    if (a->op == Node::Op::Not && a.use_count() == 1) {
        a->operands[1] = joined(Node::Op::Or, std::move(a->operands[1]), std::move(b));
        return a;
    }
    auto node = std::make_shared<Node>();
    node->op = Node::Op::Not;
    node->operands.push_back(std::move(a));
    node->operands.push_back(std::move(b));
    return node;
}

// a AND b, keeping every exclusion at the top: (x NOT y) AND b is (x AND b) NOT y, and (x1 NOT y1) AND
// (x2 NOT y2) is (x1 AND x2) NOT (y1 OR y2). Words and exclusions taking turns ("a !b c !d ...") so stay
// two levels deep, however many there are, instead of one level deeper per word.
NodePtr conjoined(NodePtr a, NodePtr b)
{
    const bool aExcludes = a->op == Node::Op::Not && a.use_count() == 1;
    const bool bExcludes = b->op == Node::Op::Not && b.use_count() == 1;
    if (aExcludes && bExcludes) {
        a->operands[0] = conjoined(std::move(a->operands[0]), std::move(b->operands[0]));
        a->operands[1] = joined(Node::Op::Or, std::move(a->operands[1]), std::move(b->operands[1]));
        return a;
    }
    if (aExcludes) {
        a->operands[0] = joined(Node::Op::And, std::move(a->operands[0]), std::move(b));
        return a;
    }
    if (bExcludes) {
        b->operands[0] = joined(Node::Op::And, std::move(a), std::move(b->operands[0]));
        return b;
    }
    return joined(Node::Op::And, std::move(a), std::move(b));
}

// Writes the node; false when it is deeper than FTS5 takes.
bool write(const Node& node, int depth, QString* out)
{
    if (depth > QueryTranslator::MaxExpressionDepth)
        return false;
    if (node.op == Node::Op::Leaf) {
        *out += node.text;
        return true;
    }
    const QLatin1String separator = node.op == Node::Op::And  ? QLatin1String(") AND (")
                                    : node.op == Node::Op::Or ? QLatin1String(") OR (")
                                                              : QLatin1String(") NOT (");
    for (size_t i = 0; i < node.operands.size(); ++i) {
        *out += i == 0 ? QLatin1String("(") : separator;
        if (!write(*node.operands[i], depth + 1, out))
            return false;
    }
    *out += u')';
    return true;
}

// A set of documents: nothing, everything, an FTS5 expression, or everything but an expression.
enum class SetKind { Nothing, All, Expression, Complement };
struct Fragment {
    SetKind kind = SetKind::Nothing;
    NodePtr node;
};

QString quoted(const QString& text)
{
    QString escaped = text;
    escaped.replace(u'"', QStringLiteral("\"\""));
    return u'"' + escaped + u'"';
}

Fragment negated(Fragment f)
{
    switch (f.kind) {
    case SetKind::Nothing:
        return {SetKind::All, {}};
    case SetKind::All:
        return {SetKind::Nothing, {}};
    case SetKind::Expression:
        f.kind = SetKind::Complement;
        return f;
    case SetKind::Complement:
        f.kind = SetKind::Expression;
        return f;
    }
    return f;
}

Fragment both(Fragment a, Fragment b)
{
    if (a.kind == SetKind::Nothing || b.kind == SetKind::Nothing)
        return {SetKind::Nothing, {}};
    if (a.kind == SetKind::All)
        return b;
    if (b.kind == SetKind::All)
        return a;
    const bool ca = a.kind == SetKind::Complement;
    const bool cb = b.kind == SetKind::Complement;
    if (!ca && !cb)
        return {SetKind::Expression, conjoined(std::move(a.node), std::move(b.node))};
    if (!ca)
        return {SetKind::Expression, without(std::move(a.node), std::move(b.node))};
    if (!cb)
        return {SetKind::Expression, without(std::move(b.node), std::move(a.node))};
    // Neither A nor B is neither of them.
    return {SetKind::Complement, joined(Node::Op::Or, std::move(a.node), std::move(b.node))};
}

Fragment either(Fragment a, Fragment b)
{
    // a | b is the complement of !a & !b.
    return negated(both(negated(std::move(a)), negated(std::move(b))));
}

// Recursive descent whose depth is bounded by the nesting of parentheses (refused beyond
// MaxNestingDepth); runs of "!" are counted, not descended into.
class Parser {
public:
    Parser(std::vector<Token> tokens, const QueryTranslator::TermExpander& expand)
        : m_tokens(std::move(tokens))
        , m_expand(expand)
    {
    }

    QueryTranslator::Problem problem() const { return m_problem; }

    Fragment parse()
    {
        std::optional<Fragment> result;
        while (m_pos < m_tokens.size() && !failed()) {
            if (std::optional<Fragment> f = parseOr())
                result = result ? both(std::move(*result), std::move(*f)) : std::move(*f);
            else
                ++m_pos; // a stray ")" or operator
        }
        if (failed())
            return {};
        return result ? std::move(*result) : Fragment{};
    }

private:
    bool at(TokenType type) const { return m_pos < m_tokens.size() && m_tokens[m_pos].type == type; }
    bool failed() const { return m_problem != QueryTranslator::Problem::None; }

    std::optional<Fragment> parseOr()
    {
        std::optional<Fragment> left = parseAnd();
        while (at(TokenType::Or) && !failed()) {
            ++m_pos;
            std::optional<Fragment> right = parseAnd();
            if (!right)
                continue;
            left = left ? either(std::move(*left), std::move(*right)) : std::move(*right);
        }
        return left;
    }

    std::optional<Fragment> parseAnd()
    {
        std::optional<Fragment> left = parseUnary();
        while (!failed()) {
            if (at(TokenType::And)) {
                ++m_pos;
            } else if (!(at(TokenType::Term) || at(TokenType::Not) || at(TokenType::Open))) {
                break;
            }
            std::optional<Fragment> right = parseUnary();
            if (!right)
                continue;
            left = left ? both(std::move(*left), std::move(*right)) : std::move(*right);
        }
        return left;
    }

    std::optional<Fragment> parseUnary()
    {
        bool negate = false;
        while (at(TokenType::Not)) {
            negate = !negate;
            ++m_pos;
        }
        std::optional<Fragment> operand;
        if (at(TokenType::Open)) {
            if (m_depth >= QueryTranslator::MaxNestingDepth) {
                m_problem = QueryTranslator::Problem::TooDeep;
                return std::nullopt;
            }
            ++m_pos;
            ++m_depth;
            operand = parseOr();
            --m_depth;
            if (at(TokenType::Close))
                ++m_pos;
        } else if (at(TokenType::Term)) {
            operand = term(m_tokens[m_pos++]);
        }
        if (!operand || failed())
            return std::nullopt;
        return negate ? negated(std::move(*operand)) : std::move(*operand);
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
                    return {SetKind::Nothing, {}};
                if (terms.size() == 1)
                    return {SetKind::Expression, leaf(quoted(terms.first()))};
                auto node = std::make_shared<Node>();
                node->op = Node::Op::Or;
                node->operands.reserve(terms.size());
                for (const QString& t : terms)
                    node->operands.push_back(leaf(quoted(t)));
                return {SetKind::Expression, node};
            }
        }
        QString expression = quoted(QueryTranslator::normalizedText(token.text));
        if (token.trailingStar)
            expression += QLatin1String(" *");
        return {SetKind::Expression, leaf(std::move(expression))};
    }

    std::vector<Token> m_tokens;
    const QueryTranslator::TermExpander& m_expand;
    size_t m_pos = 0;
    int m_depth = 0;
    QueryTranslator::Problem m_problem = QueryTranslator::Problem::None;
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
    if (query.size() > MaxQueryLength)
        return {Kind::Nothing, {}, Problem::TooLong};
    // A zero character separates words, as the index's tokenizer reads it; left in a term it would end
    // the FTS5 expression in the middle of a string.
    QString blanked = query;
    blanked.replace(QChar(0), u' ');
    Parser parser(tokenize(blanked), expand);
    const Fragment fragment = parser.parse();
    if (parser.problem() != Problem::None)
        return {Kind::Nothing, {}, parser.problem()};
    Result result;
    switch (fragment.kind) {
    case SetKind::Nothing:
        return result;
    case SetKind::All:
        result.kind = Kind::All;
        return result;
    case SetKind::Expression:
        result.kind = Kind::Expression;
        break;
    case SetKind::Complement:
        result.kind = Kind::Complement;
        break;
    }
    if (!write(*fragment.node, 0, &result.expression))
        return {Kind::Nothing, {}, Problem::TooDeep};
    return result;
}

QueryTranslator::Problem QueryTranslator::problemWithQuery(const QString& query)
{
    // Every word with a leading "*" stands for one term, as if the index held it.
    return translate(query, [](const QString& core, bool) { return QStringList{core}; }).problem;
}

} // namespace platform
