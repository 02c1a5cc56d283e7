#include "platform/text/SpellChecker.h"

#include <hunspell/hunspell.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStringDecoder>
#include <QRegularExpression>

namespace platform {

namespace {

QStringList dictionaryFolders()
{
    QStringList folders;
    const QString fromEnvironment = qEnvironmentVariable("DICPATH");
    if (!fromEnvironment.isEmpty())
        folders += fromEnvironment.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    folders << QStringLiteral("/usr/share/hunspell") << QStringLiteral("/usr/share/myspell/dicts");
    return folders;
}

Hunhandle* handle(void* pointer)
{
    return static_cast<Hunhandle*>(pointer);
}

// Words sampled from the start of a dictionary to learn its scripts, beside the letters its affix
// file tries in suggestions.
constexpr int SampledWords = 2000;

bool isNeutral(QChar::Script script)
{
    return script == QChar::Script_Common || script == QChar::Script_Inherited || script == QChar::Script_Unknown;
}

// Calls visit(start, length, script) for each run of text in one script; marks, digits and punctuation
// belong to the run they stand in (a run of nothing else has the script Common).
template <class Visit>
void forEachScriptRun(const QString& text, Visit visit)
{
    int start = 0;
    QChar::Script current = QChar::Script_Common;
    for (int i = 0; i < text.size();) {
        char32_t code = text.at(i).unicode();
        int units = 1;
        if (QChar::isHighSurrogate(code) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            code = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            units = 2;
        }
        const QChar::Script script = QChar::script(code);
        if (!isNeutral(script) && script != current) {
            if (!isNeutral(current)) {
                visit(start, i - start, current);
                start = i;
            }
            current = script;
        }
        i += units;
    }
    if (start < text.size())
        visit(start, int(text.size()) - start, current);
}

void addScripts(const QString& text, QSet<int>& scripts)
{
    forEachScriptRun(text, [&](int, int, QChar::Script script) {
        if (!isNeutral(script))
            scripts.insert(int(script));
    });
}

// The text of a dictionary file in the encoding its affix file names ("SET"); UTF-8 unless it names
// another one the system can decode, Latin-1 for one it cannot.
QString decoded(const QByteArray& line, const QByteArray& encoding)
{
    if (encoding.isEmpty() || encoding.compare("UTF-8", Qt::CaseInsensitive) == 0)
        return QString::fromUtf8(line);
    QStringDecoder decoder(encoding.constData());
    return decoder.isValid() ? decoder.decode(line) : QString::fromLatin1(line);
}

// The scripts of a dictionary: those of the letters its affix file tries in suggestions ("TRY") and of
// the first words of its word list.
QSet<int> dictionaryScripts(const QString& base)
{
    QSet<int> scripts;
    QByteArray encoding;
    QFile affix(base + QStringLiteral(".aff"));
    if (affix.open(QIODevice::ReadOnly)) {
        while (!affix.atEnd()) {
            const QByteArray line = affix.readLine().trimmed();
            if (line.startsWith("SET "))
                encoding = line.mid(4).trimmed();
            else if (line.startsWith("TRY "))
                addScripts(decoded(line.mid(4), encoding), scripts);
        }
    }
    QFile words(base + QStringLiteral(".dic"));
    if (words.open(QIODevice::ReadOnly)) {
        words.readLine(); // the word count
        for (int i = 0; i < SampledWords && !words.atEnd(); ++i) {
            const QByteArray line = words.readLine();
            const qsizetype flags = line.indexOf('/');
            addScripts(decoded((flags < 0 ? line : line.left(flags)).trimmed(), encoding), scripts);
        }
    }
    return scripts;
}

} // namespace

QString SpellChecker::dictionaryPath(const QString& language)
{
    if (language.contains(QLatin1Char('/')))
        return QFileInfo::exists(language + QStringLiteral(".dic")) ? language : QString();
    for (const QString& folder : dictionaryFolders()) {
        const QString base = folder + QLatin1Char('/') + language;
        if (QFileInfo::exists(base + QStringLiteral(".dic")) && QFileInfo::exists(base + QStringLiteral(".aff")))
            return base;
    }
    return QString();
}

SpellChecker& SpellChecker::sharedSpellChecker()
{
    static SpellChecker* shared = [] {
        const QString user = QLocale().name();
        return new SpellChecker(dictionaryPath(user).isEmpty() ? QStringLiteral("en_US") : user);
    }();
    return *shared;
}

SpellChecker::SpellChecker(const QString& language)
    : m_language(language)
{
    const QString base = dictionaryPath(language);
    if (base.isEmpty())
        return;
    const QByteArray affix = QFile::encodeName(base + QStringLiteral(".aff"));
    const QByteArray dictionary = QFile::encodeName(base + QStringLiteral(".dic"));
    m_handle = Hunspell_create(affix.constData(), dictionary.constData());
    if (m_handle)
        m_scripts = dictionaryScripts(base);
}

bool SpellChecker::coversScript(QChar::Script script) const
{
    return m_handle && (m_scripts.isEmpty() || m_scripts.contains(int(script)));
}

SpellChecker::~SpellChecker()
{
    if (m_handle)
        Hunspell_destroy(handle(m_handle));
}

bool SpellChecker::isCorrect(const QString& word) const
{
    if (!m_handle || word.isEmpty() || m_learned.contains(word, Qt::CaseInsensitive))
        return true;
    bool judged = true;
    forEachScriptRun(word, [&](int, int, QChar::Script script) {
        if (!isNeutral(script) && !coversScript(script))
            judged = false;
    });
    if (!judged)
        return true;
    // The dictionaries of the system are in UTF-8.
    return Hunspell_spell(handle(m_handle), word.toUtf8().constData()) != 0;
}

QStringList SpellChecker::guessesForWord(const QString& word) const
{
    QStringList guesses;
    if (!m_handle || word.isEmpty())
        return guesses;
    char** list = nullptr;
    const int count = Hunspell_suggest(handle(m_handle), &list, word.toUtf8().constData());
    for (int i = 0; i < count; ++i)
        guesses.append(QString::fromUtf8(list[i]));
    if (list)
        Hunspell_free_list(handle(m_handle), &list, count);
    return guesses;
}

QList<SpellChecker::Misspelling> SpellChecker::misspellingsInString(const QString& text) const
{
    QList<Misspelling> found;
    if (!m_handle)
        return found;
    // Words of letters with inner apostrophes ("don't"); anything holding a digit is not a word.
    static const QRegularExpression words(QStringLiteral("[\\p{L}\\p{N}]+(?:['\\x{2019}][\\p{L}]+)*"));
    static const QRegularExpression digit(QStringLiteral("\\p{N}"));
    for (QRegularExpressionMatchIterator it = words.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QString letters = match.captured();
        forEachScriptRun(letters, [&](int start, int length, QChar::Script script) {
            // Words of a script the dictionary has no words of are not judged.
            if (isNeutral(script) || !coversScript(script))
                return;
            const QString word = letters.mid(start, length);
            if (word.size() < 2 || word.contains(digit))
                return;
            QString plain = word;
            plain.replace(QChar(0x2019), QLatin1Char('\''));
            if (!isCorrect(plain))
                found.append(Misspelling{int(match.capturedStart()) + start, length});
        });
    }
    return found;
}

void SpellChecker::learnWord(const QString& word)
{
    if (!word.isEmpty() && !m_learned.contains(word, Qt::CaseInsensitive))
        m_learned.append(word);
}

} // namespace platform
