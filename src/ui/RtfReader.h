#pragma once

#include "ui/RichTextModel.h"

#include <QString>

#include <cstdint>
#include <span>

class Progress;
class QTextDocument;

// What the reader does with a document's pictures: decodes each through the bounded picture path
// at the size it shows at (on the reading thread, which should not be the window's), or keeps only
// their bytes, reading no more than their headers (for a document that is not shown).
enum class RtfPictures
{
    Decoded,
    KeptEncoded
};

// Reads RTF into the document model: paragraphs (alignment, indents, spacing, page breaks),
// character formats, bullets, tables (column widths, padding, borders, fill, merged cells), PNG
// and JPEG pictures (other picture kinds, and pictures that cannot be read, become an empty
// placeholder of their size) and HYPERLINK fields. Unknown destinations are skipped. Throws
// RtfFormatError on broken input. `progress` (optional) sees each picture's decoding and may cancel
// it: a cancelled read leaves the pictures not yet decoded as placeholders.
RtDocument parseRtf(std::span<const std::uint8_t> bytes, RtfPictures pictures = RtfPictures::Decoded,
                    Progress* progress = nullptr);

// Reads RTF into a document; false with the reason in error when the bytes cannot be read (the
// document is then left empty).
bool readRtf(std::span<const std::uint8_t> bytes, QTextDocument& document, QString* error = nullptr,
             RtfPictures pictures = RtfPictures::Decoded);
