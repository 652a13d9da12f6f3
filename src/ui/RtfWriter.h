#pragma once

#include "ui/RichTextModel.h"

#include <QString>

#include <string>

class QTextDocument;

// Writes the document model as RTF that word processors read: font and colour tables, paragraph
// and character formats, bullets, tables with widths, padding, borders, fill and merged cells,
// PNG and JPEG pictures (other images are written as PNG) and hyperlinks as HYPERLINK fields.
std::string writeRtf(const RtDocument& model);
std::string writeRtf(const QTextDocument& document);

// Saves RTF through the atomic save; throws FileIoError.
void saveRtf(const QString& path, const QTextDocument& document);
void saveRtf(const QString& path, const RtDocument& model);
