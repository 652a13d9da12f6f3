#include "ui/DocumentFiles.h"

#include "common/Cp1252.h"
#include "common/FileIo.h"
#include "ui/RtfReader.h"
#include "ui/RtfWriter.h"

#include <QTextCursor>
#include <QTextDocument>

namespace {

bool hasUtf16Bom(const QByteArray& b)
{
    return b.startsWith("\xFF\xFE") || b.startsWith("\xFE\xFF");
}

bool hasUtf8Bom(const QByteArray& b)
{
    return b.startsWith("\xEF\xBB\xBF");
}

// Text without a byte-order mark looks like UTF-16 when most of its odd (or even) bytes are zero.
bool looksLikeUtf16(const QByteArray& b, bool& bigEndian)
{
    if (b.size() < 2 || b.size() % 2 != 0)
        return false;
    qsizetype zeroOdd = 0, zeroEven = 0;
    for (qsizetype i = 0; i + 1 < b.size(); i += 2) {
        zeroEven += b[i] == 0;
        zeroOdd += b[i + 1] == 0;
    }
    const qsizetype units = b.size() / 2;
    bigEndian = zeroEven > zeroOdd;
    return std::max(zeroOdd, zeroEven) * 2 > units;
}

QString utf16(const QByteArray& b, bool bigEndian)
{
    QString text;
    text.reserve(b.size() / 2);
    for (qsizetype i = 0; i + 1 < b.size(); i += 2) {
        const auto lo = static_cast<unsigned char>(b[bigEndian ? i + 1 : i]);
        const auto hi = static_cast<unsigned char>(b[bigEndian ? i : i + 1]);
        text.append(QChar(static_cast<char16_t>(hi << 8 | lo)));
    }
    return text;
}

QString unicode(const QByteArray& b)
{
    if (hasUtf8Bom(b))
        return QString::fromUtf8(b.mid(3));
    if (b.startsWith("\xFF\xFE"))
        return utf16(b.mid(2), false);
    if (b.startsWith("\xFE\xFF"))
        return utf16(b.mid(2), true);
    bool bigEndian = false;
    looksLikeUtf16(b, bigEndian);
    return utf16(b, bigEndian);
}

} // namespace

QString decodeText(const QByteArray& bytes, DocumentImportFilter filter)
{
    QString text;
    bool bigEndian = false;
    const bool isUnicode = filter == DocumentImportFilter::UnicodeText ||
                           (filter == DocumentImportFilter::AutoText &&
                            (hasUtf16Bom(bytes) || hasUtf8Bom(bytes) || looksLikeUtf16(bytes, bigEndian)));
    if (isUnicode)
        text = unicode(bytes);
    else
        text = QString::fromStdString(
            cp1252ToUtf8(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))));
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

bool loadDocumentFile(const QString& path, DocumentImportFilter filter, QTextDocument& document,
                      QString* error, const QTextCharFormat& textFormat,
                      const QTextBlockFormat& paragraphFormat)
{
    document.clear();
    std::vector<std::uint8_t> raw;
    try {
        raw = readFileBytes(path.toStdString());
    } catch (const std::exception& e) {
        if (error)
            *error = QString::fromUtf8(e.what());
        return false;
    }
    if (filter == DocumentImportFilter::Rtf)
        return readRtf(raw, document, error);
    const QByteArray bytes(reinterpret_cast<const char*>(raw.data()), static_cast<qsizetype>(raw.size()));
    QTextCursor cursor(&document);
    cursor.setBlockFormat(paragraphFormat);
    cursor.setBlockCharFormat(textFormat);
    cursor.insertText(decodeText(bytes, filter), textFormat);
    return true;
}

void saveDocumentFile(const QString& path, DocumentSaveFormat format, const QTextDocument& document)
{
    if (format == DocumentSaveFormat::Rtf) {
        saveRtf(path, document);
        return;
    }
    QString text = document.toPlainText();
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    text.replace(QChar::ObjectReplacementCharacter, QString());
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    QByteArray bytes;
    if (format == DocumentSaveFormat::AnsiText) {
        bytes = QByteArray::fromStdString(utf8ToCp1252(text.toStdString()));
    } else {
        bytes = QByteArray("\xFF\xFE", 2);
        for (const QChar c : text) {
            bytes.append(static_cast<char>(c.unicode() & 0xFF));
            bytes.append(static_cast<char>(c.unicode() >> 8));
        }
    }
    writeFileAtomically(path.toStdString(),
                        std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                  static_cast<std::size_t>(bytes.size())));
}
