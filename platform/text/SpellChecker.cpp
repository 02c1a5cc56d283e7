#include "platform/text/SpellChecker.h"

#include <hunspell/hunspell.h>

#include <QDir>
#include <QFileInfo>
#include <QLocale>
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
    for (QRegularExpressionMatchIterator it = words.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QString word = match.captured();
        if (word.size() < 2 || word.contains(QRegularExpression(QStringLiteral("\\p{N}"))))
            continue;
        QString plain = word;
        plain.replace(QChar(0x2019), QLatin1Char('\''));
        if (!isCorrect(plain))
            found.append(Misspelling{int(match.capturedStart()), int(match.capturedLength())});
    }
    return found;
}

void SpellChecker::learnWord(const QString& word)
{
    if (!word.isEmpty() && !m_learned.contains(word, Qt::CaseInsensitive))
        m_learned.append(word);
}

} // namespace platform
