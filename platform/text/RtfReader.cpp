/*
 * Turns RTF bytes into attributed text and a map of document attributes. The parse loop splits the
 * input into braces, control words, control symbols and text bytes. A stack of GroupState holds
 * the formatting and destination in force; an opening brace copies the top and a closing one drops
 * it, which undoes the group's changes. Text bytes gather in m_bytes until flushBytes decodes
 * them, which has to happen before the state they belong to changes; appendText then routes the
 * result by destination. Character state refers to fonts, colours and links by their number in the
 * parser's tables.
 */
#include "platform/text/RtfReader.h"

#include "platform/data/ParagraphStyle.h"
#include "platform/text/TextAttributes.h"
#include "platform/text/TextDecoder.h"
#include "platform/text/TextFont.h"

#include <QColor>
#include <QSizeF>
#include <QUrl>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace platform {

namespace {

// Nesting beyond this is skipped: real documents stay far below it, and it bounds the state stack.
constexpr int MaximumDepth = 512;
// More tab stops than this in one paragraph are ignored.
constexpr int MaximumTabStops = 256;
// Letters past this many are read but dropped from the word, so an overlong word is consumed whole
// and matches none of the known names.
constexpr int MaximumControlWordLength = 32;
// Indents beyond this (22 inches, in twips) cannot be laid out; clamping keeps their sums in range.
constexpr int MaximumIndent = 31680;
// Text in a font of the symbol character set is read through its font's own table, not a code page.
constexpr int SymbolCodePage = -2;
constexpr int DingbatCodePage = -3;

// What the text of a group means. It is part of the group state, so nested groups inherit it and
// the closing brace brings back the outer one; appendText and popGroup act on it.
enum class Destination {
    Text,
    Skip,
    FontTable,
    ColorTable,
    FieldInstruction,
    Attachment,
    Background,
    ShapeName,
    ShapeValue,
    Picture,
};

// Character formatting as the control words state it, in RTF units. currentAttributes turns it
// into attributes and uses the comparison to see whether its cached result still fits, so whatever
// affects those attributes belongs in here.
struct CharState {
    int font = -1;
    int fontSize = 24; // half points
    bool bold = false;
    bool italic = false;
    int underline = 0;
    int strikethrough = 0;
    int superscript = 0;
    int baselineOffset = 0; // half points
    // Indexes into m_colors; -1 or a number beyond the table gives no colour.
    int foreground = -1;
    int background = -1;
    int link = -1;
    bool hidden = false;
    friend bool operator==(const CharState&, const CharState&) = default;
};

// Paragraph formatting as it arrives. The indents and the line spacing stay raw here because their
// meaning depends on one another and the words may come in any order; paragraphStyle combines them
// once the paragraph ends.
struct ParagraphState {
    // Tab stops start empty so that \tx words build the list; a paragraph that names none gets the
    // default stops.
    ParagraphState() { style.tabStops.clear(); }

    ParagraphStyle style;
    int leftIndent = 0; // twips
    int firstIndent = 0;
    int rightIndent = 0;
    int lineSpacing = 0; // \sl, twips or 240ths
    bool lineMultiple = false;
    int nextTabType = ParagraphStyle::Left;
};

struct GroupState {
    CharState character;
    ParagraphState paragraph;
    Destination destination = Destination::Text;
    int unicodeSkip = 1;
    // Index into m_fields of the innermost field around this group; -1 outside fields. The
    // instruction and result groups inherit it from the \field group, which is how they find each
    // other.
    int field = -1;
};

struct FontEntry {
    QString name;
    int codePage = 0;
    bool symbol = false; // character set 2
};

struct Link {
    QUrl url;
    QString toolTip;
};

struct Field {
    QString instruction;
};

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Gives -1 for a character that is not a hex digit, which callers use to recognise a broken escape
// or white space between digits.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The lead bytes of the double-byte code pages.
bool isLeadByte(int codePage, unsigned char byte)
{
    // Code page 932 has a gap from 0xa0 to 0xdf, where its single-byte katakana lie; the other
    // three use one unbroken range. Single-byte code pages fall to the default.
    switch (codePage) {
    case 932: return (byte >= 0x81 && byte <= 0x9f) || (byte >= 0xe0 && byte <= 0xfc);
    case 936:
    case 949:
    case 950: return byte >= 0x81 && byte <= 0xfe;
    default: return false;
    }
}

// A character of a symbol font, by its byte. Letters of the symbol font are Greek; the dingbat fonts
// are known here for the marks lists use. Bytes without an entry stand for themselves.
QChar symbolCharacter(int codePage, unsigned char byte)
{
    // Indexed by the byte's distance from 'A' and, in the second table, from 'a', so both need 26
    // entries in key order: 'C' is entry 2, U+03A7.
    static const char16_t greek[] = u"\u0391\u0392\u03A7\u0394\u0395\u03A6\u0393\u0397\u0399\u03D1\u039A\u039B\u039C\u039D\u039F\u03A0"
                                    u"\u0398\u03A1\u03A3\u03A4\u03A5\u03C2\u03A9\u039E\u03A8\u0396";
    static const char16_t greekSmall[] = u"\u03B1\u03B2\u03C7\u03B4\u03B5\u03C6\u03B3\u03B7\u03B9\u03D5\u03BA\u03BB\u03BC\u03BD\u03BF"
                                         u"\u03C0\u03B8\u03C1\u03C3\u03C4\u03C5\u03D6\u03C9\u03BE\u03C8\u03B6";
    static const std::map<unsigned char, char16_t> symbols = {
        {0x22, u'\u2200'}, {0x24, u'\u2203'}, {0x27, u'\u220B'}, {0x2a, u'\u2217'}, {0x2d, u'\u2212'},
        {0x40, u'\u2245'}, {0x5c, u'\u2234'}, {0x5e, u'\u22A5'}, {0x7e, u'\u223C'}, {0xa2, u'\u2032'},
        {0xa3, u'\u2264'}, {0xa5, u'\u221E'}, {0xa7, u'\u2663'}, {0xa8, u'\u2666'}, {0xa9, u'\u2665'},
        {0xaa, u'\u2660'}, {0xac, u'\u2190'}, {0xad, u'\u2191'}, {0xae, u'\u2192'}, {0xaf, u'\u2193'},
        {0xb0, u'\u00B0'}, {0xb1, u'\u00B1'}, {0xb2, u'\u2033'}, {0xb3, u'\u2265'}, {0xb4, u'\u00D7'},
        {0xb6, u'\u2202'}, {0xb7, u'\u2022'}, {0xb8, u'\u00F7'}, {0xb9, u'\u2260'}, {0xba, u'\u2261'},
        {0xbb, u'\u2248'}, {0xbc, u'\u2026'}, {0xc6, u'\u2205'}, {0xc7, u'\u2229'}, {0xc8, u'\u222A'},
        {0xce, u'\u2208'}, {0xd1, u'\u2207'}, {0xd5, u'\u220F'}, {0xd6, u'\u221A'}, {0xd8, u'\u00AC'},
        {0xd9, u'\u2227'}, {0xda, u'\u2228'}, {0xe5, u'\u2211'}, {0xf2, u'\u222B'},
    };
    static const std::map<unsigned char, char16_t> dingbats = {
        {0x6c, u'\u25CF'}, {0x6e, u'\u25A0'}, {0x71, u'\u2751'}, {0x76, u'\u2756'},
        {0xa7, u'\u25AA'}, {0xd8, u'\u27A2'}, {0xfc, u'\u2713'},
    };
    // The table is asked before the letter ranges, so in a dingbat font 'l' (0x6c) becomes U+25CF,
    // while a letter without an entry is returned as it is.
    const auto& table = codePage == SymbolCodePage ? symbols : dingbats;
    if (auto it = table.find(byte); it != table.end())
        return QChar(it->second);
    if (codePage == SymbolCodePage && byte >= 'A' && byte <= 'Z')
        return QChar(greek[byte - 'A']);
    if (codePage == SymbolCodePage && byte >= 'a' && byte <= 'z')
        return QChar(greekSmall[byte - 'a']);
    return QChar(byte);
}

// Splits a field instruction into its words, honouring quotes and backslash escapes.
QStringList fieldWords(const QString& instruction)
{
    QStringList words;
    QString current;
    bool quoted = false;
    bool inWord = false;
    for (qsizetype i = 0; i < instruction.size(); ++i) {
        const QChar c = instruction.at(i);
        // Backslashes escape just inside quotes. Outside them they stay in the word, because
        // beginFieldResult recognises options such as \l by their backslash.
        if (c == QLatin1Char('\\') && i + 1 < instruction.size() && quoted) {
            current.append(instruction.at(++i));
            continue;
        }
        if (c == QLatin1Char('"')) {
            // The closing quote ends the word even when it is empty, so "" still counts as an
            // argument and the words after it keep their places.
            if (quoted) {
                words.append(current);
                current.clear();
                inWord = false;
            }
            quoted = !quoted;
            continue;
        }
        if (!quoted && c.isSpace()) {
            if (inWord) {
                words.append(current);
                current.clear();
                inWord = false;
            }
            continue;
        }
        current.append(c);
        inWord = true;
    }
    if (inWord || quoted)
        words.append(current);
    return words;
}

class RtfParser {
public:
    // Keeps a pointer into data and a reference to loader, so both have to outlive the parser.
    RtfParser(const QByteArray& data, const RtfReader::AttachmentLoader& loader)
        : m_data(data.constData())
        , m_size(data.size())
        , m_loader(loader)
    {
    }

    void parse();

    AttributedString text;
    QVariantMap documentAttributes;

private:
    GroupState& state() { return m_stack.back(); }
    void pushGroup();
    void popGroup();
    void controlWord(const char* word, int length, bool hasParameter, int parameter);
    void controlSymbol(char symbol);
    void textByte(char byte);
    void textUnit(char16_t unit);
    void appendText(const QString& text);
    void appendBodyText(const QString& text);
    void flushBytes(bool keepLeadByte = false);
    void finishPicture();
    void endParagraph();
    void applyParagraphStyle();
    void emitPendingAttachment();
    void finishFontEntry();
    void finishColorEntry();
    void beginFieldResult();
    void setDestination(Destination destination);
    int currentCodePage();
    TextDecoder& decoderFor(int codePage);
    const QVariantMap& currentAttributes();
    ParagraphStyle paragraphStyle(const ParagraphState& paragraph) const;

    const char* m_data;
    qsizetype m_size;
    qsizetype m_pos = 0;
    const RtfReader::AttachmentLoader& m_loader;

    std::vector<GroupState> m_stack;
    // Open groups beyond MaximumDepth. They are counted, not stored, so that their closing braces
    // do not pop groups that are on the stack.
    int m_overflowDepth = 0;
    // Set by \* and used up by the next control word: if that word is no known destination, the
    // group is skipped.
    bool m_ignorableDestination = false;
    int m_skipCount = 0;

    // Undecoded text bytes, with the destination and code page in force when the first of them
    // came. m_bytesHigh tells whether one of them is 0x80 or above.
    QByteArray m_bytes;
    bool m_bytesHigh = false;
    Destination m_bytesDestination = Destination::Text;
    int m_bytesCodePage = 1252;

    int m_documentCodePage = 1252;
    int m_defaultFont = -1;
    std::map<int, FontEntry> m_fonts;
    int m_fontEntry = -1;
    QString m_fontName;
    std::vector<QColor> m_colors;
    // -1 marks a part not yet given, which tells an empty colour entry from black.
    int m_red = -1, m_green = -1, m_blue = -1;
    std::vector<Link> m_links;
    std::vector<Field> m_fields;
    QString m_shapeName;
    QString m_shapeValue;

    // A picture embedded in the text, its data written in hex or as binary.
    enum class PictureKind { None, Png, Jpeg, Other };
    PictureKind m_pictureKind = PictureKind::None;
    QByteArray m_pictureSuffix;
    QByteArray m_pictureData;
    // First digit of a half-read byte; -1 when the next digit starts a new byte.
    int m_pictureNibble = -1;
    int m_pictureGoalWidth = 0;
    int m_pictureGoalHeight = 0;
    int m_pictureScaleX = 100;
    int m_pictureScaleY = 100;

    // An attachment reference waits for its placeholder character in the group around it.
    struct PendingAttachment {
        QString name;
        int width = 0;
        int height = 0;
        // Stack size of the group around the reference. Dropping below it means that this group
        // closed without a placeholder.
        size_t depth = 0;
    };
    std::optional<PendingAttachment> m_pendingAttachment;
    QString m_attachmentName;
    bool m_attachmentNameDone = false;
    int m_attachmentWidth = 0;
    int m_attachmentHeight = 0;

    qsizetype m_paragraphStart = 0;
    bool m_cacheValid = false;
    CharState m_cachedState;
    QVariantMap m_cachedAttributes;
    std::map<int, std::unique_ptr<TextDecoder>> m_decoders;
    bool m_done = false;
};

void RtfParser::parse()
{
    // The caller checked the opening "{\rtf"; the first brace opens the document group.
    while (m_pos < m_size && m_data[m_pos] != '{')
        ++m_pos;
    while (m_pos < m_size && !m_done) {
        const char c = m_data[m_pos++];
        switch (c) {
        case '{':
            flushBytes();
            pushGroup();
            break;
        case '}':
            flushBytes();
            popGroup();
            break;
        case '\\': {
            if (m_pos >= m_size)
                break;
            const char next = m_data[m_pos];
            if (isLetter(next)) {
                const qsizetype start = m_pos;
                while (m_pos < m_size && isLetter(m_data[m_pos]))
                    ++m_pos;
                const int length = int(std::min<qsizetype>(m_pos - start, MaximumControlWordLength));
                bool negative = false;
                bool hasParameter = false;
                long long parameter = 0;
                if (m_pos < m_size && m_data[m_pos] == '-' && m_pos + 1 < m_size && isDigit(m_data[m_pos + 1])) {
                    negative = true;
                    ++m_pos;
                }
                while (m_pos < m_size && isDigit(m_data[m_pos])) {
                    hasParameter = true;
                    // Growth stops once the value reaches 100000000000, far outside int but well
                    // inside long long; further digits are still consumed. The clamp below leaves
                    // out the lowest int, so a parameter can be negated without overflow.
                    if (parameter < 100000000000LL)
                        parameter = parameter * 10 + (m_data[m_pos] - '0');
                    ++m_pos;
                }
                // One space after a control word ends it and is no text; a second one is.
                if (m_pos < m_size && m_data[m_pos] == ' ')
                    ++m_pos;
                parameter = std::clamp<long long>(negative ? -parameter : parameter, -2147483647LL, 2147483647LL);
                char word[MaximumControlWordLength + 1];
                std::memcpy(word, m_data + start, size_t(length));
                word[length] = 0;
                controlWord(word, length, hasParameter, int(parameter));
            } else {
                ++m_pos;
                controlSymbol(next);
            }
            break;
        }
        // Line breaks in the source are layout of the RTF itself, not text; \par and a backslash
        // before a line break end paragraphs.
        case '\r':
        case '\n':
            break;
        default:
            textByte(c);
            break;
        }
    }
    // For input that stops before its closing brace: what was gathered still goes in and the open
    // paragraph gets its style. After a normal end the stack is empty and these calls leave the
    // text as it is.
    flushBytes();
    if (m_pendingAttachment)
        emitPendingAttachment();
    applyParagraphStyle();
}

void RtfParser::pushGroup()
{
    if (m_overflowDepth > 0 || m_stack.size() >= size_t(MaximumDepth)) {
        ++m_overflowDepth;
        return;
    }
    m_skipCount = 0;
    if (m_stack.empty())
        m_stack.push_back(GroupState());
    else
        m_stack.push_back(m_stack.back());
}

void RtfParser::popGroup()
{
    m_skipCount = 0;
    m_ignorableDestination = false;
    if (m_overflowDepth > 0) {
        --m_overflowDepth;
        return;
    }
    if (m_stack.empty()) {
        m_done = true;
        return;
    }
    if (m_stack.size() == 1) {
        // The document ends: its last paragraph keeps its style even without a closing \par.
        if (m_pendingAttachment && m_stack.back().destination == Destination::Text)
            emitPendingAttachment();
        applyParagraphStyle();
    }
    // The copy is taken before the pop, because the steps below need the closed group's
    // destination with the outer group already on top.
    const GroupState closing = m_stack.back();
    m_stack.pop_back();

    switch (closing.destination) {
    // Takes in a last entry that lacks its closing semicolon; after a semicolon m_fontEntry is -1
    // and nothing is left to do.
    case Destination::FontTable:
        if (m_fontEntry >= 0 && !m_fontName.trimmed().isEmpty())
            finishFontEntry();
        break;
    case Destination::Attachment:
        // Nested groups inherit the destination, so the reference is complete when the group
        // around it has another one. For {{\NeXTGraphic a.png}x} directly in the document the
        // stack is 2 deep here, so depth is 2; x then serves as the placeholder.
        if (m_stack.empty() || m_stack.back().destination != Destination::Attachment) {
            m_pendingAttachment = PendingAttachment{m_attachmentName.trimmed(), m_attachmentWidth, m_attachmentHeight,
                                                    m_stack.size()};
        }
        break;
    case Destination::Picture:
        // A picture is put in once its outermost group closes, so that its attributes come from
        // the text around it.
        if (m_stack.empty() || m_stack.back().destination != Destination::Picture)
            finishPicture();
        break;
    case Destination::ShapeValue:
        // The name came in an earlier \sn group and is kept by the parser. A value of 16711680
        // (0xff0000) gives red 0, green 0 and blue 255.
        if (m_shapeName.trimmed() == QLatin1String("fillColor")) {
            bool ok = false;
            const qint64 value = m_shapeValue.trimmed().toLongLong(&ok);
            if (ok && value >= 0) {
                // Shape colours are stored blue-green-red.
                documentAttributes.insert(BackgroundColorDocumentAttribute,
                                          QColor(int(value & 0xff), int((value >> 8) & 0xff), int((value >> 16) & 0xff)));
            }
        }
        break;
    default:
        break;
    }

    // The placeholder of an attachment lives in the group that holds the reference; when that group closes
    // without one, the attachment still goes in.
    if (m_pendingAttachment && m_stack.size() < m_pendingAttachment->depth)
        emitPendingAttachment();

    if (m_stack.empty())
        m_done = true;
}

void RtfParser::setDestination(Destination destination)
{
    if (!m_stack.empty())
        state().destination = destination;
}

void RtfParser::controlSymbol(char symbol)
{
    if (m_stack.empty() || m_overflowDepth > 0 || m_stack.back().destination == Destination::Skip)
        return;
    switch (symbol) {
    case '*':
        m_ignorableDestination = true;
        return;
    case '\'': {
        // \'e9 gives 14 * 16 + 9 = 233. The byte goes through textByte like an unescaped one, so
        // it can be one half of a double-byte character or count as a fallback.
        if (m_pos + 1 < m_size) {
            const int high = hexValue(m_data[m_pos]);
            const int low = hexValue(m_data[m_pos + 1]);
            if (high >= 0 && low >= 0) {
                m_pos += 2;
                textByte(char(high * 16 + low));
                return;
            }
        }
        // A broken escape: the digits that follow are ordinary text.
        return;
    }
    case '\\':
    case '{':
    case '}':
        textByte(symbol);
        return;
    case '\r':
    case '\n':
        // A backslash before a line break means the same as \par; in CR LF the LF that follows is
        // then ignored by parse.
        flushBytes();
        if (m_skipCount > 0) {
            --m_skipCount;
            return;
        }
        if (state().destination == Destination::Text)
            endParagraph();
        return;
    default:
        break;
    }
    flushBytes();
    // A control symbol counts as one fallback character, whatever it would give; a control word
    // does too.
    if (m_skipCount > 0) {
        --m_skipCount;
        return;
    }
    switch (symbol) {
    case '~': textUnit(u'\u00A0'); break;
    case '-': textUnit(u'\u00AD'); break;
    case '_': textUnit(u'\u2011'); break;
    case '\t': textUnit(u'\t'); break;
    default: break; // \:, \| and the rest carry no text
    }
}

void RtfParser::controlWord(const char* word, int length, bool hasParameter, int parameter)
{
    // A control word between the two bytes of a double-byte character does not split it.
    flushBytes(true);
    if (m_stack.empty())
        return;
    // Taken and cleared at once, so that \* affects just the word that follows it.
    const bool ignorable = m_ignorableDestination;
    m_ignorableDestination = false;
    GroupState& s = state();
    const std::string_view w(word, size_t(length));
    // Comes before the checks for skipped and overflowing groups, since binary data may hold
    // braces and backslashes that would upset the group count wherever it stands. The length is
    // held to the bytes that remain.
    if (w == "bin") {
        // Binary data, in any destination: skipped byte for byte, never read as RTF; a picture keeps it.
        const qsizetype length = std::clamp<qsizetype>(parameter, 0, m_size - m_pos);
        if (s.destination == Destination::Picture && m_overflowDepth == 0)
            m_pictureData.append(m_data + m_pos, length);
        m_pos += length;
        return;
    }
    if (s.destination == Destination::Skip || m_overflowDepth > 0)
        return;
    if (m_skipCount > 0) {
        --m_skipCount;
        return;
    }
    // A switch without a number means on: \b gives 1, \b0 gives 0. Words that need to tell a
    // missing number from 1 use hasParameter or parameter.
    const int value = hasParameter ? parameter : 1;
    CharState& ch = s.character;
    ParagraphState& para = s.paragraph;

    // Destinations first: they decide what the group's text means.
    if (w == "fonttbl") {
        setDestination(Destination::FontTable);
        m_fontEntry = -1;
        m_fontName.clear();
        return;
    }
    if (w == "colortbl") {
        setDestination(Destination::ColorTable);
        m_red = m_green = m_blue = -1;
        return;
    }
    if (w == "fldinst") {
        setDestination(s.field >= 0 ? Destination::FieldInstruction : Destination::Skip);
        return;
    }
    if (w == "fldrslt") {
        setDestination(Destination::Text);
        beginFieldResult();
        return;
    }
    if (w == "field") {
        // Fields are addressed by index, which stays right when a nested field makes the vector
        // grow.
        m_fields.push_back(Field());
        s.field = int(m_fields.size()) - 1;
        return;
    }
    if (w == "NeXTGraphic") {
        setDestination(Destination::Attachment);
        m_attachmentName.clear();
        m_attachmentNameDone = false;
        m_attachmentWidth = 0;
        m_attachmentHeight = 0;
        return;
    }
    if (w == "shppict") {
        // The picture of a drawing shape: read like a plain picture. Its fallback (\nonshppict) is skipped.
        return;
    }
    if (w == "pict") {
        setDestination(Destination::Picture);
        m_pictureKind = PictureKind::Other;
        m_pictureSuffix = "wmf";
        m_pictureData.clear();
        m_pictureNibble = -1;
        m_pictureGoalWidth = m_pictureGoalHeight = 0;
        m_pictureScaleX = m_pictureScaleY = 100;
        return;
    }
    if (w == "background") {
        setDestination(Destination::Background);
        return;
    }
    // Comes before the list below, because the shape groups of a background begin with \shp or \*,
    // which would skip them along with the fill colour.
    if (s.destination == Destination::Background || s.destination == Destination::ShapeName
        || s.destination == Destination::ShapeValue) {
        if (w == "sn") {
            setDestination(Destination::ShapeName);
            m_shapeName.clear();
        } else if (w == "sv") {
            setDestination(Destination::ShapeValue);
            m_shapeValue.clear();
        }
        return; // everything else of a background shape is layout we do not keep
    }
    static const char* const skipped[] = {
        "info", "stylesheet", "listtable", "listoverridetable", "revtbl", "rsidtbl", "generator",
        "object", "header", "headerl", "headerr", "headerf", "footer", "footerl", "footerr", "footerf",
        "footnote", "xmlnstbl", "themedata", "colorschememapping", "latentstyles", "datastore", "pgdsctbl",
        "mmathPr", "filetbl", "nonshppict", "shp", "userprops", "annotation", "atnid", "atnauthor",
        "bkmkstart", "bkmkend", "pn", "pnseclvl", "xe", "tc", "template", "docvar", "defchp", "defpap",
        "fchars", "lchars", "wgrffmtfilter", "listpicture", "expandedcolortbl", "comment", "subject",
        "author", "operator", "title", "keywords", "doccomm", "company", "passwordhash",
    };
    for (const char* name : skipped) {
        if (w == name) {
            setDestination(Destination::Skip);
            return;
        }
    }
    // Checked after the known destinations, since documents write \* before some of those as well,
    // such as \fldinst.
    if (ignorable) {
        // An optional destination this reader does not know.
        setDestination(Destination::Skip);
        return;
    }

    // Unicode characters count in every destination that keeps text.
    if (w == "u") {
        // Values outside 16 bits name no character; their fallback is still skipped.
        if (parameter >= -32768 && parameter <= 65535) {
            char16_t unit = char16_t(parameter < 0 ? parameter + 65536 : parameter);
            // Symbol fonts are written as private-use characters at F000 plus the font's byte.
            const int codePage = currentCodePage();
            if ((codePage == SymbolCodePage || codePage == DingbatCodePage) && unit >= 0xf020 && unit <= 0xf0ff)
                unit = symbolCharacter(codePage, static_cast<unsigned char>(unit & 0xff)).unicode();
            textUnit(unit);
        }
        m_skipCount = s.unicodeSkip;
        return;
    }
    if (w == "uc") {
        s.unicodeSkip = std::clamp(parameter, 0, 16);
        return;
    }

    // The table, picture and attachment destinations end here with a return, so their words do not
    // reach the formatting below. Body text and field instructions go on.
    switch (s.destination) {
    case Destination::FontTable:
        if (w == "f") {
            if (m_fontEntry >= 0 && !m_fontName.trimmed().isEmpty())
                finishFontEntry();
            m_fontEntry = std::max(0, parameter);
            m_fontName.clear();
            m_fonts[m_fontEntry] = FontEntry();
        } else if (w == "fcharset" && m_fontEntry >= 0) {
            m_fonts[m_fontEntry].codePage = TextDecoder::codePageForCharacterSet(parameter);
            m_fonts[m_fontEntry].symbol = parameter == 2;
        } else if (w == "cpg" && m_fontEntry >= 0) {
            if (!TextDecoder::nameForCodePage(parameter).isEmpty())
                m_fonts[m_fontEntry].codePage = parameter;
        }
        return;
    case Destination::ColorTable:
        if (w == "red")
            m_red = std::clamp(parameter, 0, 255);
        else if (w == "green")
            m_green = std::clamp(parameter, 0, 255);
        else if (w == "blue")
            m_blue = std::clamp(parameter, 0, 255);
        return;
    case Destination::Picture:
        if (w == "pngblip") {
            m_pictureKind = PictureKind::Png;
            m_pictureSuffix = "png";
        } else if (w == "jpegblip") {
            m_pictureKind = PictureKind::Jpeg;
            m_pictureSuffix = "jpg";
        } else if (w == "emfblip") {
            m_pictureSuffix = "emf";
        } else if (w == "macpict") {
            m_pictureSuffix = "pict";
        } else if (w == "dibitmap" || w == "wbitmap") {
            m_pictureSuffix = "bmp";
        } else if (w == "picwgoal") {
            m_pictureGoalWidth = std::clamp(parameter, 0, 31680 * 4);
        } else if (w == "pichgoal") {
            m_pictureGoalHeight = std::clamp(parameter, 0, 31680 * 4);
        } else if (w == "picscalex") {
            m_pictureScaleX = std::clamp(parameter, 1, 1000);
        } else if (w == "picscaley") {
            m_pictureScaleY = std::clamp(parameter, 1, 1000);
        }
        return;
    case Destination::Attachment:
        // The first control word ends the name. Its bytes were already added by the flush at the
        // top of this method.
        m_attachmentNameDone = true;
        if (w == "width")
            m_attachmentWidth = parameter;
        else if (w == "height")
            m_attachmentHeight = parameter;
        return;
    default:
        break;
    }

    // Special characters.
    if (w == "par" || w == "sect") {
        // In a field instruction the paragraph end becomes a line feed, which fieldWords takes as
        // a space between words.
        if (s.destination == Destination::Text)
            endParagraph();
        else
            textUnit(u'\n');
        return;
    }
    // Tables are flattened: cells end in a tab and rows in a paragraph end. \line gives U+2028,
    // which breaks the line without ending the paragraph, so both lines share one style.
    if (w == "row" || w == "nestrow") {
        if (s.destination == Destination::Text)
            endParagraph();
        return;
    }
    static const struct {
        const char* word;
        char16_t unit;
    } characters[] = {
        {"tab", u'\t'},          {"cell", u'\t'},         {"nestcell", u'\t'},      {"line", u'\u2028'},
        {"page", u'\f'},         {"emdash", u'\u2014'},   {"endash", u'\u2013'},    {"emspace", u'\u2003'},
        {"enspace", u'\u2002'},  {"qmspace", u'\u2005'},  {"bullet", u'\u2022'},    {"lquote", u'\u2018'},
        {"rquote", u'\u2019'},   {"ldblquote", u'\u201C'}, {"rdblquote", u'\u201D'}, {"zwj", u'\u200D'},
        {"zwnj", u'\u200C'},     {"ltrmark", u'\u200E'},  {"rtlmark", u'\u200F'},
    };
    for (const auto& entry : characters) {
        if (w == entry.word) {
            textUnit(entry.unit);
            return;
        }
    }

    // Document.
    if (w == "ansicpg") {
        // An unknown code page is ignored and the one in force stays, which is 1252 if none was
        // named.
        if (!TextDecoder::nameForCodePage(parameter).isEmpty()) {
            m_documentCodePage = parameter;
            documentAttributes.insert(CharacterEncodingDocumentAttribute,
                                      QString::fromLatin1(TextDecoder::nameForCodePage(parameter)));
        }
        return;
    }
    if (w == "mac") {
        m_documentCodePage = 10000;
        documentAttributes.insert(CharacterEncodingDocumentAttribute, QString::fromLatin1(TextDecoder::nameForCodePage(10000)));
        return;
    }
    if (w == "pc") {
        m_documentCodePage = 437;
        documentAttributes.insert(CharacterEncodingDocumentAttribute, QString::fromLatin1(TextDecoder::nameForCodePage(437)));
        return;
    }
    if (w == "pca") {
        m_documentCodePage = 850;
        documentAttributes.insert(CharacterEncodingDocumentAttribute, QString::fromLatin1(TextDecoder::nameForCodePage(850)));
        return;
    }
    if (w == "deff") {
        // The font table may not have been read yet, so just the number is kept and looked up when
        // text needs it.
        m_defaultFont = parameter;
        return;
    }
    auto points = [](int twips) { return twips / 20.0; };
    // Width and height come as two words, so the stored size is read back and one side replaced:
    // \paperw12240 sets the width to 612 points and leaves the height alone.
    auto sizeValue = [&](const QString& key, bool width) {
        QSizeF size = documentAttributes.value(key).toSizeF();
        if (width)
            size.setWidth(points(parameter));
        else
            size.setHeight(points(parameter));
        documentAttributes.insert(key, size);
    };
    if (w == "paperw")
        return sizeValue(PaperSizeDocumentAttribute, true);
    if (w == "paperh")
        return sizeValue(PaperSizeDocumentAttribute, false);
    if (w == "vieww")
        return sizeValue(ViewSizeDocumentAttribute, true);
    if (w == "viewh")
        return sizeValue(ViewSizeDocumentAttribute, false);
    if (w == "margl") {
        documentAttributes.insert(LeftMarginDocumentAttribute, points(parameter));
        return;
    }
    if (w == "margr") {
        documentAttributes.insert(RightMarginDocumentAttribute, points(parameter));
        return;
    }
    if (w == "margt") {
        documentAttributes.insert(TopMarginDocumentAttribute, points(parameter));
        return;
    }
    if (w == "margb") {
        documentAttributes.insert(BottomMarginDocumentAttribute, points(parameter));
        return;
    }
    if (w == "viewkind") {
        documentAttributes.insert(ViewModeDocumentAttribute, parameter);
        return;
    }
    if (w == "viewscale") {
        documentAttributes.insert(ViewZoomDocumentAttribute, double(parameter));
        return;
    }
    if (w == "deftab") {
        documentAttributes.insert(DefaultTabIntervalDocumentAttribute, points(parameter));
        return;
    }

    // Character formatting.
    if (w == "plain") {
        // The link comes from the field around the text, not from character formatting, so \plain
        // must not end it.
        const int link = ch.link;
        ch = CharState();
        ch.link = link;
    } else if (w == "f") {
        ch.font = parameter;
    } else if (w == "v") {
        ch.hidden = value != 0;
    } else if (w == "fs") {
        // Half points: \fs24 is 12 points, and the range is 1 to 1638 points. Without a number the
        // size goes back to 12.
        ch.fontSize = hasParameter ? std::clamp(parameter, 2, 3276) : 24;
    } else if (w == "b") {
        ch.bold = value != 0;
    } else if (w == "i") {
        ch.italic = value != 0;
    } else if (w == "ul" || w == "uld" || w == "uldash" || w == "uldashd" || w == "uldashdd" || w == "ulwave"
               || w == "ulw") {
        // Dotted, dashed and wavy lines lose their pattern and keep their weight: single here,
        // double and thick below.
        ch.underline = value != 0 ? UnderlineStyleSingle : UnderlineStyleNone;
    } else if (w == "uldb" || w == "ululdbwave") {
        ch.underline = value != 0 ? UnderlineStyleDouble : UnderlineStyleNone;
    } else if (w == "ulth" || w == "ulthd" || w == "ulthdash" || w == "ulthdashd" || w == "ulthdashdd"
               || w == "ulthldash" || w == "ulhwave") {
        ch.underline = value != 0 ? UnderlineStyleThick : UnderlineStyleNone;
    } else if (w == "ulnone") {
        ch.underline = UnderlineStyleNone;
    } else if (w == "strike") {
        ch.strikethrough = value != 0 ? UnderlineStyleSingle : UnderlineStyleNone;
    } else if (w == "striked") {
        ch.strikethrough = value != 0 ? UnderlineStyleDouble : UnderlineStyleNone;
    } else if (w == "super") {
        ch.superscript = value != 0 ? 1 : 0;
    } else if (w == "sub") {
        ch.superscript = value != 0 ? -1 : 0;
    } else if (w == "nosupersub") {
        ch.superscript = 0;
    } else if (w == "up") {
        // Half points too; without a number it is 6, which is 3 points. \dn stores the same amount
        // as a negative offset.
        ch.baselineOffset = hasParameter ? std::clamp(parameter, -3276, 3276) : 6;
    } else if (w == "dn") {
        ch.baselineOffset = -(hasParameter ? std::clamp(parameter, -3276, 3276) : 6);
    } else if (w == "cf") {
        ch.foreground = parameter;
    } else if (w == "cb" || w == "highlight" || w == "chcbpat") {
        ch.background = parameter;
    }
    // Paragraph formatting.
    else if (w == "pard") {
        para = ParagraphState();
    } else if (w == "ql") {
        para.style.alignment = ParagraphStyle::Left;
    } else if (w == "qr") {
        para.style.alignment = ParagraphStyle::Right;
    } else if (w == "qc") {
        para.style.alignment = ParagraphStyle::Center;
    } else if (w == "qj") {
        para.style.alignment = ParagraphStyle::Justified;
    } else if (w == "qnatural") {
        para.style.alignment = ParagraphStyle::Natural;
    } else if (w == "li") {
        para.leftIndent = std::clamp(parameter, -MaximumIndent, MaximumIndent);
    } else if (w == "fi") {
        // Twice the limit, because the value is relative to the left indent: from 31680 it takes
        // -63360 to reach the lowest position, -31680.
        para.firstIndent = std::clamp(parameter, -2 * MaximumIndent, 2 * MaximumIndent);
    } else if (w == "ri") {
        para.rightIndent = std::clamp(parameter, -MaximumIndent, MaximumIndent);
    } else if (w == "sl") {
        // Kept raw, as \slmult may follow and decides whether 360 means 18 points or one and a
        // half lines.
        para.lineSpacing = parameter;
    } else if (w == "slmult") {
        para.lineMultiple = parameter != 0;
    } else if (w == "slleading") {
        para.style.lineSpacing = points(parameter);
    } else if (w == "sa") {
        para.style.paragraphSpacing = points(parameter);
    } else if (w == "sb") {
        para.style.paragraphSpacingBefore = points(parameter);
    } else if (w == "tqr") {
        para.nextTabType = ParagraphStyle::Right;
    } else if (w == "tqc") {
        para.nextTabType = ParagraphStyle::Center;
    } else if (w == "tqdec") {
        para.nextTabType = DecimalTabAlignment;
    } else if (w == "tx") {
        // \tqr\tx4320 adds a right-aligned stop at 216 points. The type is reset afterwards even
        // if the stop was over the limit.
        if (para.style.tabStops.size() < MaximumTabStops)
            para.style.tabStops.append(ParagraphStyle::TabStop{para.nextTabType, points(parameter)});
        para.nextTabType = ParagraphStyle::Left;
    } else if (w == "tb") {
        para.nextTabType = ParagraphStyle::Left;
    }
}

void RtfParser::beginFieldResult()
{
    GroupState& s = state();
    if (s.field < 0 || size_t(s.field) >= m_fields.size())
        return;
    const QStringList words = fieldWords(m_fields[size_t(s.field)].instruction);
    if (words.isEmpty() || words.first().compare(QLatin1String("HYPERLINK"), Qt::CaseInsensitive) != 0)
        return;
    QString target;
    QString anchor;
    QString toolTip;
    // HYPERLINK "page.html" \l "top" gives the target page.html and the anchor top, joined below
    // to page.html#top. The argument of \t is passed over so that it is not taken for the target.
    for (qsizetype i = 1; i < words.size(); ++i) {
        const QString& word = words.at(i);
        if (word.startsWith(QLatin1Char('\\'))) {
            const QString option = word.mid(1).toLower();
            if ((option == QLatin1String("l") || option == QLatin1String("o")) && i + 1 < words.size()) {
                (option == QLatin1String("l") ? anchor : toolTip) = words.at(++i);
            } else if (option == QLatin1String("t") && i + 1 < words.size()) {
                ++i;
            }
            continue;
        }
        if (target.isEmpty())
            target = word;
    }
    // A link with an anchor and no target becomes "#top", a place in the document itself.
    if (!anchor.isEmpty())
        target += QLatin1Char('#') + anchor;
    const QUrl url(target.trimmed(), QUrl::TolerantMode);
    if (target.trimmed().isEmpty() || !url.isValid())
        return;
    m_links.push_back(Link{url, toolTip});
    // Set on the result's own group, so nested groups inherit the link and it ends with the
    // closing brace.
    s.character.link = int(m_links.size()) - 1;
}

int RtfParser::currentCodePage()
{
    if (m_stack.empty())
        return m_documentCodePage;
    const GroupState& s = m_stack.back();
    if (s.destination == Destination::FontTable) {
        auto it = m_fonts.find(m_fontEntry);
        if (it != m_fonts.end() && it->second.codePage)
            return it->second.codePage;
        return m_documentCodePage;
    }
    const int font = s.character.font >= 0 ? s.character.font : m_defaultFont;
    auto it = m_fonts.find(font);
    // Symbol fonts share one character set number, so the name decides which table applies; one
    // with "ding" in it uses the dingbat table.
    if (it != m_fonts.end() && it->second.symbol)
        return it->second.name.contains(QLatin1String("ding"), Qt::CaseInsensitive) ? DingbatCodePage : SymbolCodePage;
    if (it != m_fonts.end() && it->second.codePage)
        return it->second.codePage;
    return m_documentCodePage;
}

TextDecoder& RtfParser::decoderFor(int codePage)
{
    // Decoders are made on first use and kept. A code page without a valid decoder gets
    // windows-1252 under its own number, so the fallback is found next time. The reference stays
    // good as the map grows, since the map owns the decoder through a pointer.
    auto it = m_decoders.find(codePage);
    if (it == m_decoders.end()) {
        auto decoder = std::make_unique<TextDecoder>(TextDecoder::nameForCodePage(codePage));
        if (!decoder->isValid())
            decoder = std::make_unique<TextDecoder>("windows-1252");
        it = m_decoders.emplace(codePage, std::move(decoder)).first;
    }
    return *it->second;
}

void RtfParser::textByte(char byte)
{
    if (m_stack.empty() || m_overflowDepth > 0)
        return;
    const GroupState& s = m_stack.back();
    if (s.destination == Destination::Skip)
        return;
    // Comes before the handling by destination, so fallback characters are dropped in font names
    // and field instructions too.
    if (m_skipCount > 0) {
        --m_skipCount;
        return;
    }
    if (s.destination == Destination::Picture) {
        // White space between the digits gives no nibble and is passed over. The digits 4 and f
        // make 4 * 16 + 15 = 79.
        const int nibble = hexValue(byte);
        if (nibble < 0)
            return;
        if (m_pictureNibble < 0) {
            m_pictureNibble = nibble;
        } else {
            m_pictureData.append(char(m_pictureNibble * 16 + nibble));
            m_pictureNibble = -1;
        }
        return;
    }
    if (s.destination == Destination::Text && m_pendingAttachment) {
        // The placeholder character of an attachment reference.
        flushBytes();
        emitPendingAttachment();
        return;
    }
    if (s.destination == Destination::FontTable && byte == ';') {
        flushBytes();
        finishFontEntry();
        return;
    }
    if (s.destination == Destination::ColorTable) {
        if (byte == ';')
            finishColorEntry();
        return;
    }
    if (s.destination == Destination::Attachment && m_attachmentNameDone)
        return;
    // Fonts and destinations change only through control words and groups, which flush the pending
    // bytes, so the code page is looked up once per piece of text.
    if (m_bytes.isEmpty()) {
        m_bytesDestination = s.destination;
        m_bytesCodePage = currentCodePage();
    }
    if (byte == '\t' && s.destination == Destination::Text) {
        m_bytes.append(byte);
        return;
    }
    // A tab counts as text in the body; elsewhere it is dropped with the other control bytes.
    if (static_cast<unsigned char>(byte) < 0x20)
        return;
    if (static_cast<unsigned char>(byte) >= 0x80)
        m_bytesHigh = true;
    m_bytes.append(byte);
}

void RtfParser::flushBytes(bool keepLeadByte)
{
    if (m_bytes.isEmpty())
        return;
    QByteArray kept;
    // The bytes are walked from the start, because a second byte can look like a lead byte. In
    // code page 932, 83 83 (hex) is one whole pair and i ends at 2; a lone 83 also takes i to 2,
    // past the size of 1, so it is kept back for its partner.
    if (keepLeadByte && m_bytesHigh) {
        qsizetype i = 0;
        while (i < m_bytes.size())
            i += isLeadByte(m_bytesCodePage, static_cast<unsigned char>(m_bytes.at(i))) ? 2 : 1;
        if (i > m_bytes.size()) {
            kept = m_bytes.right(1);
            m_bytes.chop(1);
        }
    }
    QString decoded;
    if (m_bytesCodePage == SymbolCodePage || m_bytesCodePage == DingbatCodePage) {
        decoded.reserve(m_bytes.size());
        for (char byte : std::as_const(m_bytes))
            decoded.append(symbolCharacter(m_bytesCodePage, static_cast<unsigned char>(byte)));
    } else if (!m_bytesHigh) {
        decoded = QString::fromLatin1(m_bytes);
    } else {
        decoded = decoderFor(m_bytesCodePage).decode(m_bytes);
    }
    // A kept byte leaves m_bytes non-empty, so textByte does not replace its destination and code
    // page, and both halves are decoded together.
    m_bytes = kept;
    m_bytesHigh = !kept.isEmpty();
    if (decoded.isEmpty())
        return;
    const Destination destination = m_bytesDestination;
    if (m_stack.empty())
        return;
    // The text belongs to the destination its first byte was read in, which a kept lead byte can
    // outlast. The group's own destination is put back afterwards.
    const Destination saved = m_stack.back().destination;
    m_stack.back().destination = destination;
    appendText(decoded);
    m_stack.back().destination = saved;
}

void RtfParser::textUnit(char16_t unit)
{
    if (m_stack.empty() || m_overflowDepth > 0)
        return;
    flushBytes();
    const GroupState& s = m_stack.back();
    // Like a byte, a unit can be the placeholder of an attachment; it is then dropped and the
    // attachment character takes its place.
    if (s.destination == Destination::Text && m_pendingAttachment) {
        emitPendingAttachment();
        return;
    }
    appendText(QString(QChar(unit)));
}

void RtfParser::appendText(const QString& text)
{
    switch (m_stack.back().destination) {
    case Destination::Text:
        if (!m_stack.back().character.hidden)
            appendBodyText(text);
        break;
    case Destination::FontTable:
        m_fontName += text;
        break;
    case Destination::FieldInstruction: {
        const int field = m_stack.back().field;
        // The limits here and below are checked before the text is added, so one piece can run
        // past them, after which nothing more is added.
        if (field >= 0 && size_t(field) < m_fields.size() && m_fields[size_t(field)].instruction.size() < 65536)
            m_fields[size_t(field)].instruction += text;
        break;
    }
    case Destination::Attachment:
        if (!m_attachmentNameDone && m_attachmentName.size() < 4096)
            m_attachmentName += text;
        break;
    case Destination::ShapeName:
        if (m_shapeName.size() < 256)
            m_shapeName += text;
        break;
    case Destination::ShapeValue:
        if (m_shapeValue.size() < 256)
            m_shapeValue += text;
        break;
    default:
        break;
    }
}

void RtfParser::appendBodyText(const QString& text)
{
    if (!text.isEmpty())
        this->text.append(text, currentAttributes());
}

const QVariantMap& RtfParser::currentAttributes()
{
    const CharState& ch = m_stack.back().character;
    // The cache spares a rebuild for pieces of text in the same format. finishFontEntry and
    // finishColorEntry drop it, as the same numbers could then mean something else.
    if (m_cacheValid && ch == m_cachedState)
        return m_cachedAttributes;
    QVariantMap attributes;
    const int fontIndex = ch.font >= 0 ? ch.font : m_defaultFont;
    auto font = m_fonts.find(fontIndex);
    // Text without \f whose default font is not in the table takes the entry with the lowest
    // number.
    if (font == m_fonts.end() && ch.font < 0 && !m_fonts.empty())
        font = m_fonts.begin();
    TextFont textFont = font != m_fonts.end() ? TextFont::fromFontName(font->second.name, ch.fontSize / 2.0)
                                              : TextFont{TextFont::DefaultFamily, ch.fontSize / 2.0};
    // Text of a symbol font is read as Unicode characters, which that font's own encoding would garble.
    if (textFont.family.isEmpty() || (font != m_fonts.end() && font->second.symbol))
        textFont.family = TextFont::DefaultFamily;
    // A trait stays on if the font name brought it, even after \b0.
    textFont.bold = textFont.bold || ch.bold;
    textFont.italic = textFont.italic || ch.italic;
    attributes.insert(FontAttributeName, QVariant::fromValue(textFont));
    auto color = [&](int index) -> QColor {
        // An invalid colour leaves the attribute off; it comes from a number outside the table or
        // from an empty entry, the automatic colour.
        if (index < 0 || size_t(index) >= m_colors.size())
            return {};
        return m_colors[size_t(index)];
    };
    const QColor foreground = color(ch.foreground);
    if (foreground.isValid())
        attributes.insert(ForegroundColorAttributeName, foreground);
    const QColor background = color(ch.background);
    if (background.isValid())
        attributes.insert(BackgroundColorAttributeName, background);
    if (ch.underline)
        attributes.insert(UnderlineStyleAttributeName, ch.underline);
    if (ch.strikethrough)
        attributes.insert(StrikethroughStyleAttributeName, ch.strikethrough);
    if (ch.superscript)
        attributes.insert(SuperscriptAttributeName, ch.superscript);
    if (ch.baselineOffset)
        attributes.insert(BaselineOffsetAttributeName, ch.baselineOffset / 2.0);
    if (ch.link >= 0 && size_t(ch.link) < m_links.size()) {
        attributes.insert(LinkAttributeName, m_links[size_t(ch.link)].url);
        if (!m_links[size_t(ch.link)].toolTip.isEmpty())
            attributes.insert(ToolTipAttributeName, m_links[size_t(ch.link)].toolTip);
    }
    m_cachedState = ch;
    m_cachedAttributes = attributes;
    m_cacheValid = true;
    return m_cachedAttributes;
}

void RtfParser::finishFontEntry()
{
    if (m_fontEntry < 0)
        return;
    QString name = m_fontName.trimmed();
    m_fonts[m_fontEntry].name = name;
    m_fontName.clear();
    m_fontEntry = -1;
    m_cacheValid = false;
}

void RtfParser::finishColorEntry()
{
    // An entry with no parts, such as a lone semicolon at the start of the table, is the automatic
    // colour. It still takes a place, so the numbers after it stay right. A part left out of
    // another entry counts as 0.
    if (m_red < 0 && m_green < 0 && m_blue < 0)
        m_colors.push_back(QColor());
    else
        m_colors.push_back(QColor(std::max(m_red, 0), std::max(m_green, 0), std::max(m_blue, 0)));
    m_red = m_green = m_blue = -1;
    m_cacheValid = false;
}

ParagraphStyle RtfParser::paragraphStyle(const ParagraphState& paragraph) const
{
    ParagraphStyle style = paragraph.style;
    // With \li720 and \fi-360 the paragraph starts at 36 points and its first line at (720 - 360)
    // / 20 = 18.
    style.headIndent = paragraph.leftIndent / 20.0;
    style.firstLineHeadIndent = std::clamp(paragraph.leftIndent + paragraph.firstIndent, -MaximumIndent, MaximumIndent) / 20.0;
    // \ri1440 gives -72, measured back from the trailing margin; 0 stands for the margin itself.
    style.tailIndent = paragraph.rightIndent != 0 ? -paragraph.rightIndent / 20.0 : 0.0;
    // \sl360 with \slmult1 gives 360 / 240 = 1.5 lines. Without \slmult1, 240 sets a least height
    // of 12 points and -240 an exact one. A spacing of 0 sets nothing.
    if (paragraph.lineMultiple && paragraph.lineSpacing > 0) {
        style.lineHeightMultiple = paragraph.lineSpacing / 240.0;
    } else if (!paragraph.lineMultiple && paragraph.lineSpacing > 0) {
        style.minimumLineHeight = paragraph.lineSpacing / 20.0; // "at least"
    } else if (!paragraph.lineMultiple && paragraph.lineSpacing < 0) {
        style.minimumLineHeight = style.maximumLineHeight = -paragraph.lineSpacing / 20.0; // "exactly"
    }
    if (style.tabStops.isEmpty())
        style.tabStops = ParagraphStyle::defaultTabStops();
    return style;
}

void RtfParser::applyParagraphStyle()
{
    const qsizetype end = text.length();
    // The paragraph takes the formatting in force at its end, so a \qc in the middle centres the
    // whole of it. The stack must still hold the group, which is why popGroup calls this before
    // the last pop.
    if (end > m_paragraphStart && !m_stack.empty()) {
        const ParagraphStyle style = paragraphStyle(m_stack.back().paragraph);
        if (!(style == ParagraphStyle()))
            text.addAttribute(ParagraphStyleAttributeName, QVariant::fromValue(style),
                              TextRange(m_paragraphStart, end - m_paragraphStart));
    }
    // Moved on even if no style was set, so the next paragraph's style does not cover this one.
    m_paragraphStart = end;
}

void RtfParser::endParagraph()
{
    if (m_pendingAttachment)
        emitPendingAttachment();
    // Added straight to the body, so the paragraph end stays even in hidden text. It comes before
    // the style is applied and so is covered by it.
    appendBodyText(QStringLiteral("\n"));
    applyParagraphStyle();
}

void RtfParser::finishPicture()
{
    // The kind and data are taken and cleared first, so that an early return leaves nothing for
    // the next picture.
    const PictureKind kind = m_pictureKind;
    m_pictureKind = PictureKind::None;
    QByteArray data = std::move(m_pictureData);
    m_pictureData.clear();
    // The picture's group is already closed, so this looks at the group around it; pictures in
    // skipped or hidden parts are dropped.
    if (kind == PictureKind::None || data.isEmpty() || m_stack.empty()
        || m_stack.back().destination != Destination::Text || m_stack.back().character.hidden)
        return;
    flushBytes();
    TextAttachment attachment;
    attachment.fileName = QStringLiteral("Picture.") + QString::fromLatin1(m_pictureSuffix);
    attachment.contents = std::move(data);
    // A goal width of 1440 twips at 50 percent gives 72 * 50 / 100 = 36 points. Without both goal
    // sizes displaySize is left unset.
    if (m_pictureGoalWidth > 0 && m_pictureGoalHeight > 0)
        attachment.displaySize = QSizeF(m_pictureGoalWidth / 20.0 * m_pictureScaleX / 100.0,
                                        m_pictureGoalHeight / 20.0 * m_pictureScaleY / 100.0);
    // Pictures in kinds that cannot be shown are kept as files, so nothing of them is lost and the text
    // shows where they were.
    QVariantMap attributes = currentAttributes();
    attributes.insert(AttachmentAttributeName, QVariant::fromValue(attachment));
    text.append(QString(QChar(TextAttachment::Character)), attributes);
}

void RtfParser::emitPendingAttachment()
{
    // Copied and reset before the loader runs, so a reference is used up even if nothing can be
    // loaded. Callers check first that there is one.
    const PendingAttachment pending = *m_pendingAttachment;
    m_pendingAttachment.reset();
    if (!m_loader || pending.name.isEmpty() || m_stack.empty())
        return;
    std::optional<TextAttachment> attachment = m_loader(pending.name);
    if (!attachment)
        return;
    if (pending.width > 0 && pending.height > 0)
        attachment->displaySize = QSizeF(pending.width / 20.0, pending.height / 20.0);
    const Destination saved = m_stack.back().destination;
    m_stack.back().destination = Destination::Text;
    QVariantMap attributes = currentAttributes();
    attributes.insert(AttachmentAttributeName, QVariant::fromValue(*attachment));
    text.append(QString(QChar(TextAttachment::Character)), attributes);
    m_stack.back().destination = saved;
}

} // namespace

bool RtfReader::looksLikeRtf(const QByteArray& data)
{
    qsizetype i = 0;
    while (i < data.size() && (data[i] == ' ' || data[i] == '\t' || data[i] == '\r' || data[i] == '\n'))
        ++i;
    // Compares the five characters of the opening; a version number may follow. Near the end of
    // short data mid gives fewer, which then do not match.
    return data.mid(i, 5) == "{\\rtf";
}

bool RtfReader::read(const QByteArray& data, AttributedString* text, QVariantMap* documentAttributes, Error* error,
                     const AttachmentLoader& attachmentLoader)
{
    // The one failure reported here; it leaves text and documentAttributes untouched. Damage after
    // the header still ends in true, with what could be read.
    if (!looksLikeRtf(data)) {
        setError(error, Error::make(TextErrorDomain, TextReadCorruptError, QStringLiteral("The text is not RTF."),
                                    QStringLiteral("The data does not begin with an RTF header.")));
        return false;
    }
    RtfParser parser(data, attachmentLoader);
    parser.parse();
    parser.documentAttributes.insert(DocumentTypeDocumentAttribute, RTFTextDocumentType);
    if (text)
        *text = std::move(parser.text);
    if (documentAttributes)
        *documentAttributes = std::move(parser.documentAttributes);
    return true;
}

} // namespace platform
