/*
 * Turns a format string and its argument list into a predicate or expression tree. The whole
 * string is split into tokens first, with arguments pulled in at that stage, and the parsing
 * methods then walk the token list through peek() and take(). Each precedence level is a method
 * that calls the next tighter one: OR, AND, NOT, comparison, set operators, sums, products,
 * powers, unary minus, key path suffix, value. Failure travels upwards as a null pointer, while
 * fail() stores the message that the two entry points put into the error. Tokens, argument index
 * and position are not reset between calls, so one object serves one parse.
 */
#include "platform/store/PredicateParser.h"

#include "platform/store/StoreError.h"

namespace platform {

namespace {
// The marks @, # and $ may open an identifier but not continue one, which lets "@count", "#in" and
// "$x" each arrive as a single token. Later steps look at that first character to tell a variable
// or an escaped key from a plain name.
bool identifierStart(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_') || c == QLatin1Char('@') || c == QLatin1Char('#') || c == QLatin1Char('$');
}
// A colon is accepted inside a name so that a function such as "count:" keeps it in its token.
// Digits are accepted here but not in identifierStart(), so "a1" is one name while "1a" starts as
// a number.
bool identifierPart(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char(':');
}
} // namespace

PredicateParser::PredicateParser(const QString& format, const QVariantList& arguments)
    : m_format(format)
    , m_arguments(arguments)
{
}

// Keeps the first message only. Callers may report again while they unwind, as parseValue() does
// with its closing parenthesis after a failed inner expression, and the earliest report is the one
// nearest the cause. The constant false lets tokenize() report and return in one statement; the
// parsing methods ignore it and return null.
bool PredicateParser::fail(const QString& message)
{
    if (m_error.isEmpty())
        m_error = message;
    return false;
}

// Scans left to right; each branch consumes one token and continues, so the order of the branches
// decides what a character means. A false return leaves m_tokens without its End token, so peek()
// and take() must not be used then. Both entry points test the result first.
bool PredicateParser::tokenize()
{
    const QString& s = m_format;
    qsizetype i = 0;
    while (i < s.size()) {
        const QChar c = s.at(i);
        if (c.isSpace()) {
            ++i;
            continue;
        }
        Token token;
        token.position = i;
        if (c == QLatin1Char('%')) {
            if (i + 1 < s.size() && s.at(i + 1) == QLatin1Char('%')) {
                return fail(QStringLiteral("Unexpected \"%%\" at %1.").arg(i));
            }
            // Length modifiers have no effect because the values arrive as QVariant: "%lld" skips
            // the two l's and is handled like "%d".
            qsizetype j = i + 1;
            while (j < s.size() && (s.at(j) == QLatin1Char('l') || s.at(j) == QLatin1Char('h') || s.at(j) == QLatin1Char('q')))
                ++j;
            if (j >= s.size())
                return fail(QStringLiteral("Incomplete format specifier at %1.").arg(i));
            const QChar spec = s.at(j);
            // Arguments are consumed strictly in the order of the specifiers, and running out of
            // them is an error. A specifier inside quotes is not seen here, since the string
            // branch swallows the quoted text whole, so a quoted %@ is plain text and uses up no
            // argument.
            if (m_nextArgument >= m_arguments.size())
                return fail(QStringLiteral("Missing argument for the specifier at %1.").arg(i));
            const QVariant argument = m_arguments.at(m_nextArgument++);
            if (spec == QLatin1Char('K')) {
                // The key argument gets a token type of its own, so a key that happens to spell a
                // keyword such as "IN" cannot be taken for one: isKeyword() accepts Identifier
                // tokens only.
                token.type = Token::KeyArgument;
                token.text = argument.toString();
                if (token.text.isEmpty())
                    return fail(QStringLiteral("Empty key path argument at %1.").arg(i));
            } else if (spec == QLatin1Char('@')) {
                token.type = Token::Argument;
                token.value = argument;
            } else if (QStringLiteral("diuxX").contains(spec)) {
                // The constant's type follows the specifier and not the argument: integer
                // specifiers give a qint64 and real ones a double, so 3.0 passed for %d becomes
                // the integer 3.
                token.type = Token::Argument;
                token.value = QVariant::fromValue<qint64>(argument.toLongLong());
            } else if (QStringLiteral("feg").contains(spec)) {
                token.type = Token::Argument;
                token.value = argument.toDouble();
            } else {
                return fail(QStringLiteral("Unknown format specifier at %1.").arg(i));
            }
            i = j + 1;
            m_tokens << token;
            continue;
        }
        // The closing quote has to be the same character as the opening one, so an apostrophe
        // needs no escape inside double quotes.
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            QString text;
            qsizetype j = i + 1;
            bool closed = false;
            while (j < s.size()) {
                const QChar d = s.at(j);
                if (d == c) {
                    closed = true;
                    break;
                }
                // After a backslash, n and t become newline and tab, and other characters stand
                // for themselves, which is how a quote or a backslash gets into a string. Both
                // characters are skipped together, so an escaped quote is not seen as the end.
                if (d == QLatin1Char('\\') && j + 1 < s.size()) {
                    const QChar e = s.at(j + 1);
                    text += e == QLatin1Char('n') ? QChar(QLatin1Char('\n')) : e == QLatin1Char('t') ? QChar(QLatin1Char('\t')) : e;
                    j += 2;
                    continue;
                }
                text += d;
                ++j;
            }
            if (!closed)
                return fail(QStringLiteral("Unterminated string at %1.").arg(i));
            token.type = Token::String;
            token.value = text;
            m_tokens << token;
            i = j + 1;
            continue;
        }
        // A dot opens a number only when a digit follows, so ".5" is a number while the dot in
        // "a.b" falls through to the symbols. No sign is read here: "a-1" has to become three
        // tokens, and parseValue() joins a minus to a number where a value is expected.
        if (c.isDigit() || (c == QLatin1Char('.') && i + 1 < s.size() && s.at(i + 1).isDigit())) {
            qsizetype j = i;
            if (c == QLatin1Char('0') && i + 1 < s.size() && (s.at(i + 1) == QLatin1Char('x') || s.at(i + 1) == QLatin1Char('X'))) {
                j = i + 2;
                // Letters beyond F are gathered too, so that "0x1G" fails as one bad number and is
                // not split into a number and a name. For "0x1F" at position 0, j ends at 4 and
                // mid(2, 2) gives "1F", which is 31. A bare "0x" fails on the empty text.
                while (j < s.size() && s.at(j).isLetterOrNumber())
                    ++j;
                bool ok = false;
                const qint64 value = s.mid(i + 2, j - i - 2).toLongLong(&ok, 16);
                if (!ok)
                    return fail(QStringLiteral("Bad number at %1.").arg(i));
                token.type = Token::Number;
                token.value = QVariant::fromValue<qint64>(value);
            } else {
                bool real = false;
                while (j < s.size() && (s.at(j).isDigit() || s.at(j) == QLatin1Char('.') || s.at(j) == QLatin1Char('e')
                                        || s.at(j) == QLatin1Char('E')
                                        || ((s.at(j) == QLatin1Char('-') || s.at(j) == QLatin1Char('+')) && j > i
                                            && (s.at(j - 1) == QLatin1Char('e') || s.at(j - 1) == QLatin1Char('E'))))) {
                    if (!s.at(j).isDigit())
                        real = true;
                    ++j;
                }
                const QString text = s.mid(i, j - i);
                bool ok = false;
                token.type = Token::Number;
                // A dot or an exponent makes the value a double. Plain digits become a qint64, and
                // digits beyond its range are reported as a bad number. The stored type matters
                // later, because parseValue() negates according to it.
                if (real) {
                    token.value = text.toDouble(&ok);
                } else {
                    token.value = QVariant::fromValue<qint64>(text.toLongLong(&ok));
                }
                if (!ok)
                    return fail(QStringLiteral("Bad number at %1.").arg(i));
            }
            m_tokens << token;
            i = j;
            continue;
        }
        if (identifierStart(c)) {
            qsizetype j = i + 1;
            while (j < s.size() && identifierPart(s.at(j)))
                ++j;
            token.type = Token::Identifier;
            token.text = s.mid(i, j - i);
            m_tokens << token;
            i = j;
            continue;
        }
        // The first match wins, so a symbol must stand before any shorter one that it starts with:
        // "<=" before "<", "**" before "*", "==" before "=". Otherwise "a <= 1" would yield "<"
        // followed by "=".
        static const char* const symbols[] = {"==", "!=", "<>", "<=", "=<", ">=", "=>", "&&", "||", "=", "<", ">", "!",
                                               "(", ")", "{", "}", ",", ".", "[", "]", "-", "+", "**", "*", "/"};
        bool matched = false;
        for (const char* symbol : symbols) {
            const QLatin1String text(symbol);
            if (QStringView(s).mid(i).startsWith(text)) {
                token.type = Token::Symbol;
                token.text = text;
                m_tokens << token;
                i += text.size();
                matched = true;
                break;
            }
        }
        if (!matched)
            return fail(QStringLiteral("Unexpected character \"%1\" at %2.").arg(c).arg(i));
    }
    // The End token gives peek() something to return when the input is used up, and its position
    // lets messages point just past the text. An empty format yields this token alone.
    Token end;
    end.position = s.size();
    m_tokens << end;
    return true;
}

// Clamps to the last token, so looking past the end gives End and not an index error. The
// reference points into m_tokens, which no longer changes once tokenize() has returned.
const PredicateParser::Token& PredicateParser::peek(int ahead) const
{
    const int index = qMin(m_position + ahead, int(m_tokens.size()) - 1);
    return m_tokens.at(index);
}

// Returns a copy and stays put on the End token, so a caller may take first and inspect afterwards
// even at the end of the input, as parseComparison() does for its operator.
PredicateParser::Token PredicateParser::take()
{
    Token token = peek();
    if (m_position < m_tokens.size() - 1)
        ++m_position;
    return token;
}

// Keywords match in upper or lower case, but only as Identifier tokens; a quoted 'AND' or a %K
// argument does not match.
bool PredicateParser::isKeyword(const Token& token, const char* keyword) const
{
    return token.type == Token::Identifier && token.text.compare(QLatin1String(keyword), Qt::CaseInsensitive) == 0;
}

bool PredicateParser::isSymbol(const Token& token, const char* symbol) const
{
    return token.type == Token::Symbol && token.text == QLatin1String(symbol);
}

// The token after the finished tree must be End; without that check "a == 1 b" would be accepted
// as "a == 1". Whatever made the tree null, the general message is paired with the detail kept in
// m_error.
PredicatePtr PredicateParser::parse(Error* error)
{
    PredicatePtr predicate;
    if (tokenize()) {
        predicate = parseOr();
        if (predicate && peek().type != Token::End) {
            fail(QStringLiteral("Unexpected text at %1.").arg(peek().position));
            predicate.reset();
        }
        if (predicate && m_nextArgument < m_arguments.size()) {
            // Extra arguments are harmless; the format simply did not use them.
        }
    }
    if (!predicate) {
        setError(error, StoreError::make(StoreError::PredicateParse,
                                         QStringLiteral("Unable to parse the format string \"%1\".").arg(m_format), m_error));
        return nullptr;
    }
    return predicate;
}

// Enters the grammar at parseExpression(), so comparison and logical operators are left over as
// unexpected text: "a + 1" is accepted, while "a + 1 > 2" stops at ">".
ExpressionPtr PredicateParser::parseExpressionOnly(Error* error)
{
    ExpressionPtr expression;
    if (tokenize()) {
        expression = parseExpression();
        if (expression && peek().type != Token::End) {
            fail(QStringLiteral("Unexpected text at %1.").arg(peek().position));
            expression.reset();
        }
    }
    if (!expression) {
        setError(error, StoreError::make(StoreError::PredicateParse,
                                         QStringLiteral("Unable to parse the expression \"%1\".").arg(m_format), m_error));
        return nullptr;
    }
    return expression;
}

// AND binds tighter because each operand comes from parseAnd(): "a == 1 OR b == 2 AND c == 3"
// gives two parts, the second being an AND. The parts are gathered in one flat list, and a single
// part is returned as it is, with no OR around it.
PredicatePtr PredicateParser::parseOr()
{
    PredicatePtr first = parseAnd();
    if (!first)
        return nullptr;
    QList<PredicatePtr> parts{first};
    while (isKeyword(peek(), "OR") || isSymbol(peek(), "||")) {
        take();
        PredicatePtr next = parseAnd();
        if (!next)
            return nullptr;
        parts << next;
    }
    return parts.size() == 1 ? first : Predicate::orPredicate(parts);
}

// Has the same shape as parseOr(). A long chain gives one flat AND, which helps
// PredicateSqlTranslator: it tries each member of a top-level AND separately, so one that SQL
// cannot express does not hold back its neighbours.
PredicatePtr PredicateParser::parseAnd()
{
    PredicatePtr first = parseNot();
    if (!first)
        return nullptr;
    QList<PredicatePtr> parts{first};
    while (isKeyword(peek(), "AND") || isSymbol(peek(), "&&")) {
        take();
        PredicatePtr next = parseNot();
        if (!next)
            return nullptr;
        parts << next;
    }
    return parts.size() == 1 ? first : Predicate::andPredicate(parts);
}

// Recurses on itself so that "NOT NOT a == 1" nests, and otherwise takes just the next primary: in
// "NOT a == 1 AND b == 2" only the first comparison is negated.
PredicatePtr PredicateParser::parseNot()
{
    if (isKeyword(peek(), "NOT") || isSymbol(peek(), "!")) {
        take();
        PredicatePtr inner = parseNot();
        return inner ? Predicate::notPredicate(inner) : nullptr;
    }
    return parsePrimary();
}

// An opening parenthesis is ambiguous: "(a == 1)" groups a predicate, while "(a + b) > 2" begins a
// comparison. The predicate reading is tried first. In the second case it meets ")" where it wants
// an operator, and parseComparison() then reads again from the parenthesis.
PredicatePtr PredicateParser::parsePrimary()
{
    if (isSymbol(peek(), "(")) {
        // A parenthesised predicate, unless it turns out to be an expression.
        const int saved = m_position;
        const QString savedError = m_error;
        take();
        PredicatePtr inner = parseOr();
        if (inner && isSymbol(peek(), ")")) {
            take();
            return inner;
        }
        // The message goes back together with the position. As fail() keeps the first message, one
        // left by the abandoned attempt would hide the real error of the second.
        m_position = saved;
        m_error = savedError;
    }
    if (isKeyword(peek(), "TRUEPREDICATE")) {
        take();
        return Predicate::truePredicate();
    }
    if (isKeyword(peek(), "FALSEPREDICATE")) {
        take();
        return Predicate::falsePredicate();
    }
    return parseComparison();
}

// Reads modifier, left expression, operator, options and right expression in that order. NONE has
// no modifier of its own: it is parsed as ANY and the finished comparison is wrapped in NOT, so
// "NONE a == 1" equals "NOT ANY a == 1".
PredicatePtr PredicateParser::parseComparison()
{
    Predicate::Modifier modifier = Predicate::Modifier::Direct;
    bool none = false;
    if (isKeyword(peek(), "ANY") || isKeyword(peek(), "SOME")) {
        take();
        modifier = Predicate::Modifier::Any;
    } else if (isKeyword(peek(), "ALL")) {
        take();
        modifier = Predicate::Modifier::All;
    } else if (isKeyword(peek(), "NONE")) {
        take();
        modifier = Predicate::Modifier::Any;
        none = true;
    }
    ExpressionPtr left = parseExpression();
    if (!left)
        return nullptr;
    // Taken before it is checked, so that the error can name its position; at the end of the input
    // it is the End token and reaches the last branch. Every branch that does not set op returns,
    // so op has a value further down.
    const Token opToken = take();
    Predicate::Operator op;
    bool negate = false;
    if (opToken.type == Token::Symbol) {
        const QString& t = opToken.text;
        if (t == QLatin1String("==") || t == QLatin1String("="))
            op = Predicate::Operator::EqualTo;
        else if (t == QLatin1String("!=") || t == QLatin1String("<>"))
            op = Predicate::Operator::NotEqualTo;
        else if (t == QLatin1String("<"))
            op = Predicate::Operator::LessThan;
        else if (t == QLatin1String("<=") || t == QLatin1String("=<"))
            op = Predicate::Operator::LessThanOrEqualTo;
        else if (t == QLatin1String(">"))
            op = Predicate::Operator::GreaterThan;
        else if (t == QLatin1String(">=") || t == QLatin1String("=>"))
            op = Predicate::Operator::GreaterThanOrEqualTo;
        else {
            fail(QStringLiteral("Expected an operator at %1.").arg(opToken.position));
            return nullptr;
        }
    } else if (opToken.type == Token::Identifier) {
        const QString t = opToken.text.toUpper();
        if (t == QLatin1String("MATCHES"))
            op = Predicate::Operator::Matches;
        else if (t == QLatin1String("LIKE"))
            op = Predicate::Operator::Like;
        else if (t == QLatin1String("BEGINSWITH"))
            op = Predicate::Operator::BeginsWith;
        else if (t == QLatin1String("ENDSWITH"))
            op = Predicate::Operator::EndsWith;
        else if (t == QLatin1String("IN"))
            op = Predicate::Operator::In;
        else if (t == QLatin1String("CONTAINS"))
            op = Predicate::Operator::Contains;
        else if (t == QLatin1String("BETWEEN"))
            op = Predicate::Operator::Between;
        else {
            fail(QStringLiteral("Expected an operator at %1.").arg(opToken.position));
            return nullptr;
        }
    } else {
        fail(QStringLiteral("Expected an operator at %1.").arg(opToken.position));
        return nullptr;
    }
    Q_UNUSED(negate);
    int options = 0;
    // Options follow the operator directly, as in "BEGINSWITH[cd]", and arrive as one Identifier
    // whose letters are the flags. Empty brackets fail because "]" is not an Identifier.
    if (isSymbol(peek(), "[")) {
        take();
        const Token flags = take();
        if (flags.type != Token::Identifier || !isSymbol(peek(), "]")) {
            fail(QStringLiteral("Bad comparison options at %1.").arg(flags.position));
            return nullptr;
        }
        take();
        // The letters n and l are accepted without setting a flag, and letters besides c, d, n and
        // l stop the parse. Repeating a letter changes nothing, since the flags are combined by
        // OR.
        for (QChar f : flags.text.toLower()) {
            if (f == QLatin1Char('c'))
                options |= Predicate::CaseInsensitive;
            else if (f == QLatin1Char('d'))
                options |= Predicate::DiacriticInsensitive;
            else if (f != QLatin1Char('n') && f != QLatin1Char('l')) {
                fail(QStringLiteral("Unknown comparison option \"%1\".").arg(f));
                return nullptr;
            }
        }
    }
    ExpressionPtr right = parseExpression();
    if (!right)
        return nullptr;
    PredicatePtr predicate = Predicate::comparison(left, right, op, modifier, options);
    return none ? Predicate::notPredicate(predicate) : predicate;
}

// The set operators bind loosest within an expression and share one level, applied left to right:
// "a UNION b MINUS c" is (a UNION b) MINUS c. A null left value skips the loop and is returned as
// the failure.
ExpressionPtr PredicateParser::parseExpression()
{
    ExpressionPtr left = parseAdditive();
    while (left) {
        if (isKeyword(peek(), "UNION")) {
            take();
            ExpressionPtr right = parseAdditive();
            if (!right)
                return nullptr;
            left = Expression::unionSet(left, right);
        } else if (isKeyword(peek(), "INTERSECT")) {
            take();
            ExpressionPtr right = parseAdditive();
            if (!right)
                return nullptr;
            left = Expression::intersectSet(left, right);
        } else if (isKeyword(peek(), "MINUS")) {
            take();
            ExpressionPtr right = parseAdditive();
            if (!right)
                return nullptr;
            left = Expression::minusSet(left, right);
        } else {
            break;
        }
    }
    return left;
}

// Folds to the left, so 7 - 2 - 1 is (7 - 2) - 1 = 4. Recursing for the right operand would give 7
// - (2 - 1) = 6.
ExpressionPtr PredicateParser::parseAdditive()
{
    ExpressionPtr left = parseMultiplicative();
    while (left && (isSymbol(peek(), "+") || isSymbol(peek(), "-"))) {
        const QString symbol = take().text;
        ExpressionPtr right = parseMultiplicative();
        if (!right)
            return nullptr;
        left = Expression::arithmetic(symbol, left, right);
    }
    return left;
}

// Folds to the left like parseAdditive(), which matters for division: 12 / 3 / 2 is (12 / 3) / 2 =
// 2. Being one level tighter, it makes 1 + 2 * 3 mean 1 + (2 * 3).
ExpressionPtr PredicateParser::parseMultiplicative()
{
    ExpressionPtr left = parsePower();
    while (left && (isSymbol(peek(), "*") || isSymbol(peek(), "/"))) {
        const QString symbol = take().text;
        ExpressionPtr right = parsePower();
        if (!right)
            return nullptr;
        left = Expression::arithmetic(symbol, left, right);
    }
    return left;
}

// Recurses for the exponent where sums and products loop, so 2 ** 3 ** 2 is 2 ** 9. The base comes
// from parseUnary(), so a minus sign binds tighter than the power: -2 ** 2 is (-2) ** 2.
ExpressionPtr PredicateParser::parsePower()
{
    ExpressionPtr base = parseUnary();
    if (!base || !isSymbol(peek(), "**"))
        return base;
    take();
    ExpressionPtr exponent = parsePower(); // a ** b ** c is a ** (b ** c)
    if (!exponent)
        return nullptr;
    return Expression::arithmetic(QStringLiteral("**"), base, exponent);
}

// Negation is built as the subtraction 0 - operand. In "- -3" the token after the first minus is
// another minus, so the outer one becomes 0 - (-3), while the inner one is left to parseValue().
ExpressionPtr PredicateParser::parseUnary()
{
    // A minus before a number is part of the number (parseValue); before anything else it negates.
    if (isSymbol(peek(), "-") && peek(1).type != Token::Number) {
        take();
        ExpressionPtr operand = parseUnary();
        if (!operand)
            return nullptr;
        return Expression::arithmetic(QStringLiteral("-"), Expression::constant(QVariant::fromValue<qint64>(0)), operand);
    }
    return parsePostfix();
}

// parseKeyPath() has already consumed the dots of plain key paths, so a dot still waiting here
// follows some other kind of value. The names are joined into one path that hangs on that value:
// "(a).b.c" gives the operand a and the path "b.c".
ExpressionPtr PredicateParser::parsePostfix()
{
    ExpressionPtr value = parseValue();
    if (!value || !isSymbol(peek(), "."))
        return value;
    // A key path of a function's, subquery's or parenthesised expression's value: "SUBQUERY(...).@count".
    QStringList components;
    while (isSymbol(peek(), ".")) {
        take();
        const Token next = take();
        // A leading # marks a word as a key and is not part of the name, so it is removed.
        if (next.type == Token::Identifier)
            components << (next.text.startsWith(QLatin1Char('#')) ? next.text.mid(1) : next.text);
        else if (next.type == Token::KeyArgument)
            components << next.text;
        else {
            fail(QStringLiteral("Expected a key after \".\" at %1.").arg(next.position));
            return nullptr;
        }
    }
    return Expression::keyPath(value, components.join(QLatin1Char('.')));
}

// The condition is read by parseOr(), so it may hold logical operators and further subqueries. The
// variable's text is passed on with its dollar sign, and a lone "$" is refused as too short to
// name anything.
ExpressionPtr PredicateParser::parseSubquery()
{
    // SUBQUERY(collection, $variable, predicate); "SUBQUERY" and "(" are taken.
    ExpressionPtr collection = parseExpression();
    if (!collection)
        return nullptr;
    if (!isSymbol(peek(), ",")) {
        fail(QStringLiteral("Expected \",\" at %1.").arg(peek().position));
        return nullptr;
    }
    take();
    const Token variable = take();
    if (variable.type != Token::Identifier || !variable.text.startsWith(QLatin1Char('$')) || variable.text.size() < 2) {
        fail(QStringLiteral("SUBQUERY needs a variable at %1.").arg(variable.position));
        return nullptr;
    }
    if (!isSymbol(peek(), ",")) {
        fail(QStringLiteral("Expected \",\" at %1.").arg(peek().position));
        return nullptr;
    }
    take();
    PredicatePtr predicate = parseOr();
    if (!predicate)
        return nullptr;
    if (!isSymbol(peek(), ")")) {
        fail(QStringLiteral("Expected \")\" at %1.").arg(peek().position));
        return nullptr;
    }
    take();
    return Expression::subquery(collection, variable.text, predicate);
}

// Takes one token and lets its type decide what else to read. Words are tested in a fixed order:
// constants, SELF, variables, reserved words, calls. A key path comes last, since a name that
// nothing earlier claims is a key.
ExpressionPtr PredicateParser::parseValue()
{
    const Token token = take();
    switch (token.type) {
    case Token::End:
        fail(QStringLiteral("Unexpected end of the format string."));
        return nullptr;
    case Token::String:
    case Token::Number:
    case Token::Argument:
        return Expression::constant(token.value);
    case Token::KeyArgument:
        return parseKeyPath(token.text);
    case Token::Symbol:
        // This is the only place where a sign is joined to a number. The type is kept, so -3 stays
        // an integer and -3.0 a double.
        if (token.text == QLatin1String("-") && peek().type == Token::Number) {
            const Token number = take();
            if (number.value.metaType().id() == QMetaType::Double)
                return Expression::constant(-number.value.toDouble());
            return Expression::constant(QVariant::fromValue<qint64>(-number.value.toLongLong()));
        }
        if (token.text == QLatin1String("{")) {
            QList<ExpressionPtr> elements;
            // The empty list is handled up front because the loop expects an element after "{" and
            // after each comma. For the same reason "{1,}" fails.
            if (isSymbol(peek(), "}")) {
                take();
                return Expression::aggregate(elements);
            }
            while (true) {
                ExpressionPtr element = parseExpression();
                if (!element)
                    return nullptr;
                elements << element;
                if (isSymbol(peek(), ",")) {
                    take();
                    continue;
                }
                if (isSymbol(peek(), "}")) {
                    take();
                    break;
                }
                fail(QStringLiteral("Expected \",\" or \"}\" at %1.").arg(peek().position));
                return nullptr;
            }
            return Expression::aggregate(elements);
        }
        if (token.text == QLatin1String("(")) {
            ExpressionPtr inner = parseExpression();
            // If the inner expression has already failed, fail() leaves its earlier message in
            // place, so this one text can serve both cases.
            if (!inner || !isSymbol(peek(), ")")) {
                fail(QStringLiteral("Expected \")\" at %1.").arg(peek().position));
                return nullptr;
            }
            take();
            return inner;
        }
        fail(QStringLiteral("Unexpected \"%1\" at %2.").arg(token.text).arg(token.position));
        return nullptr;
    case Token::Identifier:
        break;
    }
    const QString upper = token.text.toUpper();
    if (upper == QLatin1String("NIL") || upper == QLatin1String("NULL"))
        return Expression::constant(QVariant());
    if (upper == QLatin1String("YES") || upper == QLatin1String("TRUE"))
        return Expression::constant(true);
    if (upper == QLatin1String("NO") || upper == QLatin1String("FALSE"))
        return Expression::constant(false);
    // A bare SELF is the object itself. With a dot after it, it is the head of a key path, and
    // parseKeyPath() drops it there.
    if (upper == QLatin1String("SELF") && !isSymbol(peek(), "."))
        return Expression::evaluatedObject();
    // A lone variable loses its dollar sign, while one that heads a path keeps it: "$x" gives the
    // name "x", "$x.name" the path "$x.name". scopedKeyPath() in PredicateSqlTranslator relies on
    // that sign to recognise the second form.
    if (token.text.startsWith(QLatin1Char('$'))) {
        if (isSymbol(peek(), "."))
            return parseKeyPath(token.text); // "$source.name": a key path of a variable's value
        return Expression::variable(token.text.mid(1));
    }
    static const QStringList reserved = {QStringLiteral("AND"), QStringLiteral("OR"), QStringLiteral("NOT"),
                                         QStringLiteral("IN"), QStringLiteral("LIKE"), QStringLiteral("MATCHES"),
                                         QStringLiteral("CONTAINS"), QStringLiteral("BEGINSWITH"),
                                         QStringLiteral("ENDSWITH"), QStringLiteral("BETWEEN"), QStringLiteral("ANY"),
                                         QStringLiteral("ALL"), QStringLiteral("NONE"), QStringLiteral("SOME")};
    // Without this test "a == AND" would compare a with a key named AND. A key that really has
    // such a name can be written "#in", where the # makes it a different word, or be passed
    // through %K.
    if (reserved.contains(upper)) {
        fail(QStringLiteral("Unexpected keyword \"%1\" at %2.").arg(token.text).arg(token.position));
        return nullptr;
    }
    if (upper == QLatin1String("SUBQUERY") && isSymbol(peek(), "(")) {
        take();
        return parseSubquery();
    }
    if (isSymbol(peek(), "(")) {
        take();
        QList<ExpressionPtr> arguments;
        // Empty parentheses are a call without arguments. Once there is one argument, a comma
        // demands another, so "f(a,)" fails in parseExpression().
        if (!isSymbol(peek(), ")")) {
            while (true) {
                ExpressionPtr argument = parseExpression();
                if (!argument)
                    return nullptr;
                arguments << argument;
                if (isSymbol(peek(), ",")) {
                    take();
                    continue;
                }
                break;
            }
        }
        if (!isSymbol(peek(), ")")) {
            fail(QStringLiteral("Expected \")\" at %1.").arg(peek().position));
            return nullptr;
        }
        take();
        // The receiver becomes the first argument and the selector the function's name:
        // FUNCTION(a, 'f:', 3) yields the function "f:" with the arguments a and 3. The selector
        // must be a constant because the name is fixed while parsing. The size is tested first, or
        // arguments[1] could be out of range.
        if (upper == QLatin1String("FUNCTION")) {
            if (arguments.size() < 2 || arguments[1]->expressionType() != Expression::Type::ConstantValue) {
                fail(QStringLiteral("FUNCTION needs a receiver and a selector."));
                return nullptr;
            }
            const QString selector = arguments[1]->constantValue().toString();
            QList<ExpressionPtr> rest{arguments[0]};
            rest += arguments.mid(2);
            return Expression::function(selector, rest);
        }
        // A call with arguments gets a trailing colon if it lacks one, so "count(a)" and
        // "count:(a)" both become "count:", the spelling that PredicateSqlTranslator looks for. A
        // call without arguments keeps its name as written.
        QString name = token.text;
        if (!name.endsWith(QLatin1Char(':')) && !arguments.isEmpty())
            name += QLatin1Char(':');
        return Expression::function(name, arguments);
    }
    return parseKeyPath(token.text);
}

// Glues names and dots back into one string. Reserved words are not checked after a dot, so "a.in"
// is a valid path. A trailing dot fails, because what follows it is neither an Identifier nor a
// key argument.
ExpressionPtr PredicateParser::parseKeyPath(const QString& first)
{
    QString path = first.startsWith(QLatin1Char('#')) ? first.mid(1) : first;
    while (isSymbol(peek(), ".")) {
        take();
        const Token next = take();
        if (next.type == Token::Identifier)
            path += QLatin1Char('.') + (next.text.startsWith(QLatin1Char('#')) ? next.text.mid(1) : next.text);
        else if (next.type == Token::KeyArgument)
            path += QLatin1Char('.') + next.text;
        else {
            fail(QStringLiteral("Expected a key after \".\" at %1.").arg(next.position));
            return nullptr;
        }
    }
    // "SELF." has five characters, so "SELF.name" is cut to "name"; the match ignores case.
    if (path.startsWith(QLatin1String("SELF."), Qt::CaseInsensitive))
        path = path.mid(5);
    return Expression::keyPath(path);
}

} // namespace platform
