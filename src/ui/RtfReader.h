#pragma once

#include "ui/RichTextModel.h"

#include <QString>

#include <cstdint>
#include <span>

class QTextDocument;

// Reads RTF into the document model: paragraphs (alignment, indents, spacing, page breaks),
// character formats, bullets, tables (column widths, padding, borders, fill, merged cells), PNG
// and JPEG pictures (other picture kinds become an empty placeholder of their size) and
// HYPERLINK fields. Unknown destinations are skipped. Throws RtfFormatError on broken input.
RtDocument parseRtf(std::span<const std::uint8_t> bytes);

// Reads RTF into a document; false with the reason in error when the bytes cannot be read (the
// document is then left empty).
bool readRtf(std::span<const std::uint8_t> bytes, QTextDocument& document, QString* error = nullptr);
