// Mirrors QSettings' IniFormat as Qt 6.4 (Debian 12's 6.4.2, qsettings.cpp)
// reads and writes it, function by function:
//   NextLine           QConfFileSettingsPrivate::readIniLine
//   TIniFile::Parse    QConfFileSettingsPrivate::readIniFile (and readIniSection)
//   TIniFile::Text     QConfFileSettingsPrivate::writeIniFile
//   UnescapedKey       QSettingsPrivate::iniUnescapedKey
//   EscapedKey         QSettingsPrivate::iniEscapedKey
//   UnescapedValue     QSettingsPrivate::iniUnescapedStringList
//   IniStoredString    QSettingsPrivate::iniEscapedString (with variantToString's
//                      "@String(...)" and "@@" for a QString)
//   StringOfVariant    QSettingsPrivate::stringToVariant, as far as it tells a
//                      QString from the other types; ArgumentCount its splitArgs
// A later Qt that changes one of them changes the bytes of the file; the
// tests compare both ways with the QSettings they are built against.

#include "settings/IniFile.h"

#include <QDataStream>
#include <QIODevice>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QVariant>

namespace prismara {

namespace {

bool IsLineSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// As QByteArray::trimmed: ASCII white space at both ends.
QByteArrayView Trimmed(QByteArrayView text)
{
    auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && space(text[begin]))
        ++begin;
    while (end > begin && space(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

int HexValue(char16_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

int OctalValue(char c)
{
    return c >= '0' && c <= '7' ? c - '0' : -1;
}

struct Line {
    qsizetype start = 0;
    qsizetype length = 0;
    qsizetype equals = -1; // within the data, -1 for none
};

// One logical line from pos on. Blank lines and comment lines (';' first)
// are passed over; a backslash takes the next byte along, line ends
// included; quotes run over line ends; an unquoted ';' ends the line.
bool NextLine(QByteArrayView data, qsizetype& pos, Line& line)
{
    const qsizetype size = data.size();
    bool inQuotes = false;
    line.equals = -1;
    line.start = pos;
    while (line.start < size && IsLineSpace(data[line.start]))
        ++line.start;
    qsizetype i = line.start;
    while (i < size) {
        const char c = data[i];
        ++i;
        if (c == '=') {
            if (!inQuotes && line.equals == -1)
                line.equals = i - 1;
        } else if (c == '\n' || c == '\r') {
            if (i == line.start + 1) {
                ++line.start;
            } else if (!inQuotes) {
                --i;
                break;
            }
        } else if (c == '\\') {
            if (i < size) {
                const char escaped = data[i++];
                // "\n\r" and "\r\n" after a backslash are one line end.
                if (i < size) {
                    const char next = data[i];
                    if ((escaped == '\n' && next == '\r') || (escaped == '\r' && next == '\n'))
                        ++i;
                }
            }
        } else if (c == '"') {
            inQuotes = !inQuotes;
        } else if (c == ';') {
            if (i == line.start + 1) {
                while (i < size && data[i] != '\n' && data[i] != '\r')
                    ++i;
                while (i < size && IsLineSpace(data[i]))
                    ++i;
                line.start = i;
            } else if (!inQuotes) {
                --i;
                break;
            }
        }
    }
    pos = i;
    line.length = i - line.start;
    return line.length > 0;
}

// A key or group name of the file: UTF-8, '\' for '/', %XX and %UXXXX for
// other characters.
QString UnescapedKey(QByteArrayView key)
{
    const QString decoded = QString::fromUtf8(key);
    QString result;
    result.reserve(decoded.size());
    qsizetype i = 0;
    while (i < decoded.size()) {
        const char16_t c = decoded[i].unicode();
        if (c == '\\') {
            result += u'/';
            ++i;
            continue;
        }
        if (c != '%' || i == decoded.size() - 1) {
            result += QChar(c);
            ++i;
            continue;
        }
        qsizetype first = i + 1;
        int digits = 2;
        if (decoded[first] == u'U') {
            ++first;
            digits = 4;
        }
        if (first + digits > decoded.size()) {
            result += u'%';
            ++i;
            continue;
        }
        unsigned value = 0;
        bool ok = true;
        for (int d = 0; d < digits; ++d) {
            const int h = HexValue(decoded[first + d].unicode());
            ok = ok && h >= 0;
            value = value * 16 + static_cast<unsigned>(h < 0 ? 0 : h);
        }
        if (!ok) {
            result += u'%';
            ++i;
            continue;
        }
        result += QChar(static_cast<char16_t>(value));
        i = first + digits;
    }
    return result;
}

QByteArray EscapedKey(const QString& key)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray result;
    for (const QChar qc : key) {
        unsigned c = qc.unicode();
        if (c == '/') {
            result += '\\';
        } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                   c == '-' || c == '.') {
            result += static_cast<char>(c);
        } else if (c <= 0xFF) {
            result += '%';
            result += hex[c / 16];
            result += hex[c % 16];
        } else {
            result += "%U";
            char code[4];
            for (int d = 3; d >= 0; --d) {
                code[d] = hex[c % 16];
                c /= 16;
            }
            result.append(code, 4);
        }
    }
    return result;
}

// A stored value taken apart as QSettingsPrivate::iniUnescapedStringList
// does, step by step: true when it is a list (an unquoted comma), with the
// last item in text; otherwise text is the whole value, escapes resolved and
// unquoted blanks at the ends removed.
class TValueUnescaper {
public:
    TValueUnescaper(QByteArrayView stored, QString& text) : s_(stored), text_(text) {}

    bool Run()
    {
        SkipBlanks();
        while (!AtEnd()) {
            const char c = s_[i_];
            if (c == '\\') {
                if (!Escape())
                    return isList_; // the value ends inside the escape: nothing is dropped
            } else if (c == '"') {
                Quote();
            } else if (c == ',' && !inQuotes_) {
                Comma();
            } else {
                PlainRun();
            }
        }
        if (!quoted_)
            ChopBlanks();
        return isList_;
    }

private:
    bool AtEnd() const { return i_ >= s_.size(); }

    void SkipBlanks()
    {
        while (!AtEnd() && IsBlank(s_[i_]))
            ++i_;
        chopLimit_ = text_.size();
    }

    // Blanks at the end are dropped, but never those an escape produced.
    void ChopBlanks()
    {
        while (text_.size() > chopLimit_ && (text_.back() == u' ' || text_.back() == u'\t'))
            text_.chop(1);
    }

    // A backslash and what follows it; false when the value ends there.
    bool Escape()
    {
        ++i_;
        if (AtEnd())
            return false;
        const char e = s_[i_++];
        if (SimpleEscape(e)) {
        } else if (e == 'x' || OctalValue(e) >= 0) {
            if (!NumericEscape(e))
                return false;
        } else if (e == '\n' || e == '\r') {
            // An escaped line end takes its partner along.
            if (!AtEnd() && (s_[i_] == '\n' || s_[i_] == '\r') && s_[i_] != e)
                ++i_;
        }
        // Any other escaped character is dropped.
        chopLimit_ = text_.size();
        return true;
    }

    bool SimpleEscape(char e)
    {
        static constexpr char simple[][2] = {{'a', '\a'}, {'b', '\b'}, {'f', '\f'}, {'n', '\n'},
                                             {'r', '\r'}, {'t', '\t'}, {'v', '\v'}, {'"', '"'},
                                             {'?', '?'},  {'\'', '\''}, {'\\', '\\'}};
        for (const auto& pair : simple) {
            if (e == pair[0]) {
                text_ += QLatin1Char(pair[1]);
                return true;
            }
        }
        return false;
    }

    // \xHH... or \OOO...: as many digits as follow, into one UTF-16 unit;
    // false when the value ends with them.
    bool NumericEscape(char e)
    {
        const int base = e == 'x' ? 16 : 8;
        char16_t value = 0;
        bool any = base == 8;
        if (base == 8)
            value = static_cast<char16_t>(OctalValue(e));
        if (base == 16 && AtEnd())
            return false;
        if (base == 16 && HexValue(static_cast<unsigned char>(s_[i_])) < 0)
            return true; // "\x" without a digit gives nothing
        while (!AtEnd()) {
            const int d = base == 16 ? HexValue(static_cast<unsigned char>(s_[i_])) : OctalValue(s_[i_]);
            if (d < 0)
                break;
            value = static_cast<char16_t>(value * base + d);
            any = true;
            ++i_;
        }
        if (any)
            text_ += QChar(value);
        return !AtEnd();
    }

    void Quote()
    {
        ++i_;
        quoted_ = true;
        inQuotes_ = !inQuotes_;
        if (!inQuotes_)
            SkipBlanks();
    }

    // An unquoted comma: the value is a list, and the next item begins.
    void Comma()
    {
        if (!quoted_)
            ChopBlanks();
        isList_ = true;
        text_.clear();
        quoted_ = false;
        ++i_;
        SkipBlanks();
    }

    // Everything up to the next backslash, quote or comma, as UTF-8.
    void PlainRun()
    {
        qsizetype j = i_ + 1;
        while (j < s_.size() && s_[j] != '\\' && s_[j] != '"' && s_[j] != ',')
            ++j;
        text_ += utf8_(s_.sliced(i_, j - i_));
        i_ = j;
    }

    QByteArrayView s_;
    QString& text_;
    QStringDecoder utf8_{QStringDecoder::Utf8};
    qsizetype i_ = 0;
    qsizetype chopLimit_ = 0;
    bool isList_ = false;
    bool inQuotes_ = false;
    bool quoted_ = false;
};

bool UnescapedValue(QByteArrayView s, QString& text)
{
    return TValueUnescaper(s, text).Run();
}

// The number of arguments QSettings finds in "@Rect(1 2 3 4)" and its kin.
int ArgumentCount(const QString& s, qsizetype open)
{
    int count = 0;
    for (qsizetype i = open + 1; i < s.size(); ++i) {
        if (s[i] == u')' || s[i] == u' ')
            ++count;
    }
    return count;
}

std::optional<QString> StringOfVariant(const QString& s)
{
    if (!s.startsWith(u'@'))
        return s;
    if (s.endsWith(u')')) {
        if (s.startsWith(QLatin1StringView("@ByteArray(")))
            return std::nullopt;
        if (s.startsWith(QLatin1StringView("@String(")))
            return s.mid(8, s.size() - 9);
        const bool dateTime = s.startsWith(QLatin1StringView("@DateTime("));
        if (dateTime || s.startsWith(QLatin1StringView("@Variant("))) {
            // A streamed value: a string only when the stream holds one.
            QByteArray bytes = s.mid(dateTime ? 10 : 9).toLatin1();
            QDataStream stream(&bytes, QIODevice::ReadOnly);
            stream.setVersion(dateTime ? QDataStream::Qt_5_6 : QDataStream::Qt_4_0);
            QVariant value;
            stream >> value;
            if (value.typeId() == QMetaType::QString)
                return value.toString();
            return std::nullopt;
        }
        if ((s.startsWith(QLatin1StringView("@Rect(")) && ArgumentCount(s, 5) == 4) ||
            (s.startsWith(QLatin1StringView("@Size(")) && ArgumentCount(s, 5) == 2) ||
            (s.startsWith(QLatin1StringView("@Point(")) && ArgumentCount(s, 6) == 2) ||
            s == QLatin1StringView("@Invalid()"))
            return std::nullopt;
    }
    if (s.startsWith(QLatin1StringView("@@")))
        return s.mid(1);
    return s;
}

// The stored value without blanks at its ends, which QSettings does not
// write; a blank that a backslash protects stays.
QByteArrayView StoredPart(QByteArrayView value)
{
    qsizetype begin = 0;
    qsizetype end = value.size();
    while (begin < end && IsBlank(value[begin]))
        ++begin;
    while (end > begin && IsBlank(value[end - 1]) && (end - 1 == begin || value[end - 2] != '\\'))
        --end;
    return value.sliced(begin, end - begin);
}

} // namespace

std::optional<TIniFile> TIniFile::Parse(QByteArrayView data)
{
    if (data.startsWith("\xef\xbb\xbf"))
        data = data.sliced(3);
    TIniFile file;
    bool damaged = false;
    QString group; // "" or "Name/"
    qsizetype pos = 0;
    Line line;
    while (NextLine(data, pos, line)) {
        const QByteArrayView text = data.sliced(line.start, line.length);
        if (text.startsWith('[')) {
            qsizetype close = text.indexOf(']');
            if (close < 0) {
                damaged = true;
                close = text.size();
            }
            const QByteArrayView name = Trimmed(text.first(close).sliced(1));
            if (name.compare("general", Qt::CaseInsensitive) == 0) {
                group.clear();
            } else {
                group = name.compare("%general", Qt::CaseInsensitive) == 0
                            ? QString::fromLatin1(name.sliced(1))
                            : UnescapedKey(name);
                group += u'/';
            }
            continue;
        }
        // A line without '=' is passed over, as QSettings does.
        if (line.equals < 0)
            continue;
        const qsizetype equals = line.equals - line.start;
        const QString key = group + UnescapedKey(Trimmed(text.first(equals)));
        file.SetStored(key, StoredPart(text.sliced(equals + 1)).toByteArray());
    }
    if (damaged)
        return std::nullopt;
    return file;
}

std::optional<QByteArray> TIniFile::Find(const QString& key) const
{
    const qsizetype slash = key.indexOf(u'/');
    const QString group = slash < 0 ? QString() : key.left(slash);
    const QString name = slash < 0 ? key : key.mid(slash + 1);
    const auto g = groups_.constFind(group);
    if (g == groups_.constEnd())
        return std::nullopt;
    const auto v = g->constFind(name);
    if (v == g->constEnd())
        return std::nullopt;
    return *v;
}

void TIniFile::SetStored(const QString& key, const QByteArray& stored)
{
    const qsizetype slash = key.indexOf(u'/');
    if (slash < 0)
        groups_[QString()][key] = stored;
    else
        groups_[key.left(slash)][key.mid(slash + 1)] = stored;
}

QByteArray TIniFile::Text() const
{
    QByteArray out;
    bool first = true;
    for (auto g = groups_.constBegin(); g != groups_.constEnd(); ++g) {
        if (g->isEmpty())
            continue;
        QByteArray header = EscapedKey(g.key());
        if (header.isEmpty())
            header = "[General]";
        else if (header.compare("general", Qt::CaseInsensitive) == 0)
            header = "[%General]";
        else
            header = '[' + header + ']';
        if (!first)
            out += '\n';
        first = false;
        out += header;
        out += '\n';
        for (auto v = g->constBegin(); v != g->constEnd(); ++v) {
            out += EscapedKey(v.key());
            out += '=';
            out += *v;
            out += '\n';
        }
    }
    return out;
}

QByteArray IniStoredString(const QString& value)
{
    // A text with a NUL is stored as @String(...), one that starts with '@'
    // gets a second one, so that neither reads as a value of another type.
    QString text = value;
    if (text.contains(QChar(u'\0')))
        text = QStringLiteral("@String(") + text + u')';
    else if (text.startsWith(u'@'))
        text.prepend(u'@');

    QStringEncoder utf8(QStringEncoder::Utf8);
    QByteArray result;
    bool needsQuotes = false;
    bool escapeNextIfHex = false;
    for (const QChar qc : text) {
        const char16_t c = qc.unicode();
        if (c == ';' || c == ',' || c == '=')
            needsQuotes = true;
        // After a numeric escape a hex digit would continue the number.
        if (escapeNextIfHex && HexValue(c) >= 0) {
            result += "\\x" + QByteArray::number(c, 16);
            continue;
        }
        escapeNextIfHex = false;
        switch (c) {
        case '\0':
            result += "\\0";
            escapeNextIfHex = true;
            break;
        case '\a': result += "\\a"; break;
        case '\b': result += "\\b"; break;
        case '\f': result += "\\f"; break;
        case '\n': result += "\\n"; break;
        case '\r': result += "\\r"; break;
        case '\t': result += "\\t"; break;
        case '\v': result += "\\v"; break;
        case '"':
        case '\\':
            result += '\\';
            result += static_cast<char>(c);
            break;
        default:
            if (c <= 0x1F) {
                result += "\\x" + QByteArray::number(c, 16);
                escapeNextIfHex = true;
            } else {
                result += utf8(QStringView(&qc, 1));
            }
        }
    }
    if (needsQuotes || (!result.isEmpty() && (result.front() == ' ' || result.back() == ' '))) {
        result.prepend('"');
        result += '"';
    }
    return result;
}

std::optional<QString> IniStringValue(QByteArrayView stored)
{
    QString text;
    if (UnescapedValue(stored, text))
        return std::nullopt;
    return StringOfVariant(text);
}

TIniLines InspectIniLines(QByteArrayView data)
{
    if (data.startsWith("\xef\xbb\xbf"))
        data = data.sliced(3);
    TIniLines found;
    qsizetype pos = 0;
    qsizetype counted = 0;
    qsizetype lineNumber = 1;
    Line line;
    while (NextLine(data, pos, line) && (found.unclosedGroup == 0 || found.foreign == 0)) {
        for (; counted < line.start; ++counted) {
            if (data[counted] == '\n' || (data[counted] == '\r' && (counted + 1 == data.size() || data[counted + 1] != '\n')))
                ++lineNumber;
        }
        const QByteArrayView text = data.sliced(line.start, line.length);
        if (text.startsWith('[')) {
            if (found.unclosedGroup == 0 && text.indexOf(']') < 0)
                found.unclosedGroup = lineNumber;
            continue;
        }
        // QSettings writes a '#' that begins a name as %23, so a line that
        // begins with one is somebody's comment.
        if (found.foreign == 0 && (line.equals < 0 || text.startsWith('#')))
            found.foreign = lineNumber;
    }
    return found;
}

} // namespace prismara
