/*
 * Moves documents between files and a QTextDocument. Reading has two stages: readDocumentFile
 * turns a path into a ReadDocumentFile without touching a document, and fillDocument then puts
 * that result into one; loadDocumentFile runs both in a row. Text files pass through decodeText,
 * which picks the encoding and reduces line ends to \n, while saveDocumentFile turns them back
 * into \r\n. Read errors come back inside the result, whereas errors on saving leave as
 * exceptions.
 */
#include "ui/DocumentFiles.h"

#include "common/Cp1252.h"
#include "common/Errors.h"
#include "common/FileIo.h"
#include "ui/RtfReader.h"
#include "ui/RtfWriter.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>
#include <QUrl>
#include <QTextBlock>
#include <map>
#include <memory>
#include <vector>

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
    // Too short or odd-sized input cannot be whole UTF-16 units; bigEndian then keeps the caller's
    // value.
    if (b.size() < 2 || b.size() % 2 != 0)
        return false;
    qsizetype zeroOdd = 0, zeroEven = 0;
    for (qsizetype i = 0; i + 1 < b.size(); i += 2) {
        zeroEven += b[i] == 0;
        zeroOdd += b[i + 1] == 0;
    }
    const qsizetype units = b.size() / 2;
    bigEndian = zeroEven > zeroOdd;
    // More than half of the units must have their zero on the same side. "AB" as 41 00 42 00 gives
    // zeroOdd 2, zeroEven 0 and units 2, so 4 > 2 accepts it as little-endian; exactly half is not
    // enough.
    return std::max(zeroOdd, zeroEven) * 2 > units;
}

// Joins byte pairs into UTF-16 units, independent of the host's byte order; an odd last byte is
// dropped.
QString utf16(const QByteArray& b, bool bigEndian)
{
    QString text;
    text.reserve(b.size() / 2);
    for (qsizetype i = 0; i + 1 < b.size(); i += 2) {
        // The cast to unsigned char keeps bytes from 0x80 up from being sign-extended and spoiling
        // the other half of the unit.
        const auto lo = static_cast<unsigned char>(b[bigEndian ? i + 1 : i]);
        const auto hi = static_cast<unsigned char>(b[bigEndian ? i : i + 1]);
        text.append(QChar(static_cast<char16_t>(hi << 8 | lo)));
    }
    return text;
}

// A byte-order mark decides first and is cut off, so it does not end up in the text. Without one
// the input is taken as UTF-16, and only the byte order is still open.
QString unicode(const QByteArray& b)
{
    if (hasUtf8Bom(b))
        return QString::fromUtf8(b.mid(3));
    if (b.startsWith("\xFF\xFE"))
        return utf16(b.mid(2), false);
    if (b.startsWith("\xFE\xFF"))
        return utf16(b.mid(2), true);
    bool bigEndian = false;
    // Only bigEndian matters here. It stays false for odd-sized input, which is therefore read as
    // little-endian.
    looksLikeUtf16(b, bigEndian);
    return utf16(b, bigEndian);
}

} // namespace

QString decodeText(const QByteArray& bytes, DocumentImportFilter filter)
{
    QString text;
    bool bigEndian = false;
    // The byte order found here is not passed on; unicode() works it out again from the same
    // bytes.
    const bool isUnicode = filter == DocumentImportFilter::UnicodeText ||
                           (filter == DocumentImportFilter::AutoText &&
                            (hasUtf16Bom(bytes) || hasUtf8Bom(bytes) || looksLikeUtf16(bytes, bigEndian)));
    if (isUnicode)
        text = unicode(bytes);
    else
        text = QString::fromStdString(
            cp1252ToUtf8(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))));
    // The pairs must go first: replacing single \r before them would turn each \r\n into two line
    // ends. "a\r\nb\rc" becomes "a\nb\nc".
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

ReadDocumentFile readDocumentFile(const QString& path, DocumentImportFilter filter, Progress* progress)
{
    ReadDocumentFile file;
    try {
        const std::vector<std::uint8_t> raw = readFileBytes(path.toStdString());
        if (filter == DocumentImportFilter::Rtf) {
            file.rtf = parseRtf(raw, RtfPictures::Decoded, progress);
        } else {
            const QByteArray bytes(reinterpret_cast<const char*>(raw.data()), static_cast<qsizetype>(raw.size()));
            file.text = decodeText(bytes, filter);
        }
        // Set last, so an exception from reading, parsing or decoding leaves ok false and its
        // message in error.
        file.ok = true;
    } catch (const std::exception& e) {
        file.error = QString::fromUtf8(e.what());
    }
    return file;
}

bool fillDocument(const ReadDocumentFile& file, QTextDocument& document, QString* error,
                  const QTextCharFormat& textFormat, const QTextBlockFormat& paragraphFormat)
{
    // Cleared before the check of ok, so a failed read leaves an empty document and not the former
    // one.
    document.clear();
    if (!file.ok) {
        if (error)
            *error = file.error;
        return false;
    }
    // An RTF file brings its own formatting; the two format arguments apply to plain text only.
    if (file.rtf) {
        toDocument(*file.rtf, document);
        return true;
    }
    QTextCursor cursor(&document);
    // Set on the empty first paragraph before the text goes in, because the paragraphs that
    // insertText makes at each \n take over the current one's format.
    cursor.setBlockFormat(paragraphFormat);
    cursor.setBlockCharFormat(textFormat);
    cursor.insertText(file.text, textFormat);
    return true;
}

bool loadDocumentFile(const QString& path, DocumentImportFilter filter, QTextDocument& document,
                      QString* error, const QTextCharFormat& textFormat,
                      const QTextBlockFormat& paragraphFormat)
{
    return fillDocument(readDocumentFile(path, filter), document, error, textFormat, paragraphFormat);
}

namespace {

void writeBytes(const QString& path, const QByteArray& bytes)
{
    writeFileAtomically(path.toStdString(), std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                                      static_cast<std::size_t>(bytes.size())));
}

// The picture a document holds under a name, as an image; null when it holds none.
QImage documentPicture(const QTextDocument& document, const QString& name)
{
    // A resource may have been added as an image, a pixmap or the bytes of an image file, so each
    // kind is converted in its own way. Bytes that cannot be decoded give a null image too.
    const QVariant resource = document.resource(QTextDocument::ImageResource, QUrl(name));
    if (resource.typeId() == QMetaType::QImage)
        return resource.value<QImage>();
    if (resource.typeId() == QMetaType::QPixmap)
        return resource.value<QPixmap>().toImage();
    if (resource.typeId() == QMetaType::QByteArray)
        return QImage::fromData(resource.toByteArray());
    return {};
}

} // namespace

// Works on a clone, so the caller's document keeps its picture names. The first pass finds the
// pictures and chooses their files, the second renames them in the clone; after that the picture
// files are written, and the page last.
void saveDocumentHtml(const QString& path, const QTextDocument& document)
{
    const QFileInfo page(path);
    // Only the last suffix is dropped: "report.v2.html" gets the folder "report.v2_files".
    const QString folderName = page.completeBaseName() + QStringLiteral("_files");
    std::unique_ptr<QTextDocument> copy(document.clone());
    // Each picture once, under a file name of its own; the page's copy refers to the files.
    std::map<QString, QString> files;
    std::map<QString, QImage> pictures;
    struct Renamed
    {
        int position;
        int length;
        QTextImageFormat format;
    };
    // Format changes are collected and applied after the walk, since changing the clone during it
    // could upset the iterators. The positions stay valid because a new format moves no text.
    std::vector<Renamed> renamed;
    for (QTextBlock block = copy->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid() || !fragment.charFormat().isImageFormat())
                continue;
            QTextImageFormat format = fragment.charFormat().toImageFormat();
            const QString name = format.name();
            if (files.count(name) == 0) {
                const QImage picture = documentPicture(document, name);
                // A picture the document does not hold keeps its original name in the page and
                // gets no file.
                if (picture.isNull())
                    continue;
                QString file = QFileInfo(QUrl(name).path()).completeBaseName();
                if (file.isEmpty())
                    file = QStringLiteral("Picture");
                // The running number keeps equal base names apart: "a/logo.png" and "b/logo.png"
                // become "logo-1.png" and "logo-2.png" when they are the first two pictures.
                file = QStringLiteral("%1-%2.png").arg(file).arg(files.size() + 1);
                files[name] = folderName + QLatin1Char('/') + file;
                pictures[name] = picture;
            }
            format.setName(files[name]);
            // Equal pictures side by side can share one fragment, so its length is kept as well as
            // its position.
            renamed.push_back({fragment.position(), fragment.length(), format});
        }
    }
    for (const Renamed& r : renamed) {
        QTextCursor cursor(copy.get());
        cursor.setPosition(r.position);
        cursor.setPosition(r.position + r.length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(r.format);
    }
    // The folder is made only when there are pictures to put in it; mkpath also succeeds when it
    // already exists.
    if (!pictures.empty() && !QDir(page.absolutePath()).mkpath(folderName))
        throw FileIoError("Cannot write the file " + path.toStdString(), path.toStdString());
    for (const auto& [name, picture] : pictures) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        writeBytes(page.absolutePath() + QLatin1Char('/') + files[name], bytes);
    }
    // Written last, so when a picture file cannot be written the exception leaves an existing page
    // as it was.
    writeBytes(path, copy->toHtml().toUtf8());
}

void saveDocumentFile(const QString& path, DocumentSaveFormat format, const QTextDocument& document)
{
    if (format == DocumentSaveFormat::Rtf) {
        saveRtf(path, document);
        return;
    }
    QString text = document.toPlainText();
    // Line breaks inside a paragraph become \n first, so the last replacement gives them \r\n like
    // the paragraph ends.
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    // This character holds the place of a picture in the text, and a text file has nothing to show
    // for it.
    text.replace(QChar::ObjectReplacementCharacter, QString());
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    QByteArray bytes;
    if (format == DocumentSaveFormat::AnsiText) {
        bytes = QByteArray::fromStdString(utf8ToCp1252(text.toStdString()));
    } else {
        // The length is given explicitly, and the low byte goes first whatever the host's order:
        // U+20AC is written as AC 20. Characters beyond U+FFFF are two QChars and so come out as a
        // surrogate pair.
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
