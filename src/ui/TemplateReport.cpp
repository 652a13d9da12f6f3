/*
 * Fills an RTF report template with database records and writes the result as a new RTF file. The
 * template is read into a document model, Merger walks its paragraphs and tables, repeats bands
 * and table rows once per record and replaces {{table.field}} tokens, and the merged model is
 * saved. Table data comes from a snapshot taken beforehand or straight from the alias, and is
 * cached for the length of one merge. The public execute functions hold one shared lock over the
 * merge and over any reading back of its output, and report failures of the merge through
 * TemplateMergeResult.
 */
#include "ui/TemplateReport.h"

#include "common/Errors.h"
#include "common/FileIo.h"
#include "common/Progress.h"
#include "common/ReportTable.h"
#include "ui/MessageHelper.h"
#include "ui/RtfReader.h"
#include "ui/RtfWriter.h"

#include <QTextDocument>

#include <filesystem>
#include <map>
#include <mutex>

namespace {

// Loads each report table on first use and keeps it for the rest of the merge, so a band's record
// count and the field values inside it come from the same read.
struct TableCache
{
    std::string alias;
    const TableSnapshot* snapshot = nullptr; // read in place of the alias when set
    std::map<QString, ReportTableData> tables;

    // The returned reference stays valid while further tables are loaded, because std::map does
    // not move its nodes on insertion. An unknown table throws and nothing is cached for it.
    const ReportTableData& table(const QString& name)
    {
        const auto it = tables.find(name);
        if (it != tables.end())
            return it->second;
        std::optional<ReportTableData> data = snapshot != nullptr
                                                  ? readReportTable(*snapshot, name.toStdString())
                                                  : readReportTable(alias, name.toStdString());
        if (!data)
            throw StratavueError("The report template names the unknown table '" + name.toStdString() + "'.");
        return tables.emplace(name, std::move(*data)).first->second;
    }
};

// Current record of each table inside bands; tables not listed use their first record.
using Context = std::map<QString, int>;

// Accepts text that is a single marker and nothing else apart from outer blanks. "{{#Runs}}" has 9
// characters, so mid(3, 4) gives "Runs". "{{#}}" has an empty name and "{{#A}} {{/A}}" has braces
// inside the name, so both are refused. *table is written only on success.
bool isMarker(const QString& text, QChar kind, QString* table)
{
    const QString t = text.trimmed();
    if (!t.startsWith(QLatin1String("{{")) || t.size() < 5 || t.at(2) != kind ||
        !t.endsWith(QLatin1String("}}")))
        return false;
    const QString name = t.mid(3, t.size() - 5);
    if (name.isEmpty() || name.contains(QLatin1Char('{')) || name.contains(QLatin1Char('}')))
        return false;
    *table = name;
    return true;
}

class Merger
{
public:
    Merger(const std::string& alias, const TableSnapshot* snapshot)
    {
        m_cache.alias = alias;
        m_cache.snapshot = snapshot;
    }

    // Merges one level of the document and calls itself for the content of a band. `context` says
    // which record each enclosing band is at, and it is passed on to paragraphs, tables and cells.
    std::vector<RtItem> items(const std::vector<RtItem>& in, const Context& context)
    {
        std::vector<RtItem> out;
        for (std::size_t i = 0; i < in.size(); ++i) {
            if (const auto* p = std::get_if<RtParagraph>(&in[i])) {
                QString table;
                if (isMarker(p->text(), QLatin1Char('#'), &table)) {
                    std::size_t end = i + 1;
                    QString closing;
                    // Look for the first closing paragraph with the same name on this level. Bands
                    // of other tables may lie in between; they are part of the copied band and are
                    // resolved by the recursive call.
                    while (end < in.size()) {
                        const auto* q = std::get_if<RtParagraph>(&in[end]);
                        if (q && isMarker(q->text(), QLatin1Char('/'), &closing) && closing == table)
                            break;
                        ++end;
                    }
                    if (end == in.size())
                        throw StratavueError("The band {{#" + table.toStdString() +
                                             "}} of the report template has no {{/" + table.toStdString() +
                                             "}}.");
                    const std::vector<RtItem> band(in.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                                   in.begin() + static_cast<std::ptrdiff_t>(end));
                    const std::size_t count = m_cache.table(table).records.size();
                    // With no records the loop does not run and the whole band vanishes from the
                    // report.
                    for (std::size_t r = 0; r < count; ++r) {
                        // Each pass works on its own copy of the context, so the record chosen
                        // here does not leak into the text after the band.
                        Context inner = context;
                        inner[table] = static_cast<int>(r);
                        for (RtItem& item : items(band, inner))
                            out.push_back(std::move(item));
                    }
                    // Continue at the closing marker; the loop's own increment then steps past it,
                    // so neither marker paragraph reaches the output.
                    i = end;
                    continue;
                }
                for (RtParagraph& q : paragraph(*p, context))
                    out.emplace_back(std::move(q));
            } else {
                out.emplace_back(tableItem(std::get<RtTable>(in[i]), context));
            }
        }
        return out;
    }

private:
    // Keeps the cell's other properties and rebuilds its paragraphs and nested tables. Because one
    // paragraph can become several, the position of a nested table has to be counted anew in
    // merged paragraphs.
    RtCell cell(const RtCell& in, const Context& context)
    {
        RtCell out = in;
        out.paragraphs.clear();
        out.tables.clear();
        std::size_t next = 0;
        // The extra pass at i == paragraphs.size() picks up tables that follow the last paragraph.
        // The tables are taken in sequence, so they must be ordered by `before`. Example: a table
        // with before = 1 whose preceding paragraph grows to three is stored with before = 3.
        for (std::size_t i = 0; i <= in.paragraphs.size(); ++i) {
            // Tables inside the cell keep their place among the merged paragraphs.
            for (; next < in.tables.size() && in.tables[next].before <= i; ++next)
                out.tables.push_back(
                    RtNestedTable{out.paragraphs.size(), tableItem(in.tables[next].table, context)});
            if (i < in.paragraphs.size())
                for (RtParagraph& q : paragraph(in.paragraphs[i], context))
                    out.paragraphs.push_back(std::move(q));
        }
        return out;
    }

    // Rows need no closing marker: one whose first cell begins with {{#table}} is repeated once
    // per record, and with no records it is left out. Other rows are copied once. `rows` is
    // counted up together with the cells, keeping cells.size() equal to rows times columns.
    RtTable tableItem(const RtTable& in, const Context& context)
    {
        RtTable out = in;
        out.cells.clear();
        out.rows = 0;
        for (int r = 0; r < in.rows; ++r) {
            const RtCell& first = in.at(r, 0);
            QString text;
            for (const RtParagraph& p : first.paragraphs)
                text += p.text();
            text = text.trimmed();
            QString table;
            if (!first.covered && text.startsWith(QLatin1String("{{#"))) {
                const qsizetype close = text.indexOf(QLatin1String("}}"));
                // The marker may be followed by more text in the same cell. For
                // "{{#Runs}}{{Runs.No}}" close is 7 and left(9) isolates "{{#Runs}}"; an empty
                // name has close at 3 and is treated as ordinary text. The marker itself is
                // dropped later by paragraph().
                if (close > 3 && isMarker(text.left(close + 2), QLatin1Char('#'), &table)) {
                    const std::size_t count = m_cache.table(table).records.size();
                    for (std::size_t k = 0; k < count; ++k) {
                        Context inner = context;
                        inner[table] = static_cast<int>(k);
                        for (int c = 0; c < in.columns; ++c)
                            out.cells.push_back(cell(in.at(r, c), inner));
                        ++out.rows;
                    }
                    continue;
                }
            }
            for (int c = 0; c < in.columns; ++c)
                out.cells.push_back(cell(in.at(r, c), context));
            ++out.rows;
        }
        return out;
    }

    // Resolves "table.field" at the first dot, so "A.b.c" means field "b.c" of table A. A
    // malformed token, an unknown table or an unknown field throws and ends the merge, while a
    // table without records gives an empty text.
    QString value(const QString& token, const Context& context)
    {
        const qsizetype dot = token.indexOf(QLatin1Char('.'));
        if (dot <= 0 || dot == token.size() - 1)
            throw StratavueError("The report template holds the unknown field '" + token.toStdString() +
                                 "'.");
        const QString tableName = token.left(dot);
        const std::string fieldName = token.mid(dot + 1).toStdString();
        const ReportTableData& table = m_cache.table(tableName);
        std::size_t column = table.fields.size();
        for (std::size_t i = 0; i < table.fields.size(); ++i)
            if (table.fields[i].name == fieldName)
                column = i;
        if (column == table.fields.size())
            throw StratavueError("The report template holds the unknown field '" + token.toStdString() +
                                 "'.");
        const auto it = context.find(tableName);
        // Outside a band of this table the first record is used, which lets header fields stand
        // anywhere in the template.
        const std::size_t record = it == context.end() ? 0 : static_cast<std::size_t>(it->second);
        if (record >= table.records.size())
            return {};
        QString text =
            QString::fromStdString(formatReportValue(table.fields[column], table.records[record][column]));
        // Replace the pairs first. Turning a lone CR into LF beforehand would make "\r\n" two
        // breaks and add an empty paragraph between the lines.
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        return text;
    }

    // A paragraph with its fields replaced; a value with line breaks splits it into several.
    std::vector<RtParagraph> paragraph(const RtParagraph& in, const Context& context)
    {
        bool any = false;
        for (const RtRun& run : in.runs)
            any = any || run.text.contains(QLatin1String("{{"));
        // When no single run contains "{{", the paragraph is returned as it is, with its runs
        // untouched.
        if (!any)
            return {in};
        // The runs are joined because a formatting change can split a token. With runs "{{Ru" and
        // "ns.No}}" the joined text holds the whole token, and starts = {0, 4} leads back to the
        // run of any position.
        QString all;
        std::vector<qsizetype> starts;
        for (const RtRun& run : in.runs) {
            starts.push_back(all.size());
            all += run.text;
        }
        // Finds the last run that starts at or before pos. With starts {0, 4}, position 3 gives
        // run 0 and position 5 gives run 1. Empty runs share their start with the next one and are
        // passed over, which copy() needs in order to move forward.
        auto runAt = [&](qsizetype pos) {
            std::size_t k = static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), pos) -
                                                     starts.begin());
            return k == 0 ? 0 : k - 1;
        };
        std::vector<RtParagraph> out(1);
        out.back().format = in.format;
        out.back().charFormat = in.charFormat;
        out.back().list = in.list;
        // Joins text to the previous run when the formats are equal, so replaced fields do not
        // break the text into needless pieces. Image runs are kept apart, since merging them would
        // change the run that stands for one picture.
        auto append = [&out](const QString& text, const QTextCharFormat& format) {
            if (text.isEmpty())
                return;
            auto& runs = out.back().runs;
            if (!runs.empty() && runs.back().format == format && !format.isImageFormat())
                runs.back().text += text;
            else
                runs.push_back(RtRun{text, format});
        };
        // Copies the range [from, to) of the joined text piece by piece, cutting at run borders so
        // that each piece keeps its own format.
        auto copy = [&](qsizetype from, qsizetype to) {
            while (from < to) {
                const std::size_t k = runAt(from);
                const qsizetype runEnd = starts[k] + in.runs[k].text.size();
                const qsizetype stop = std::min(to, runEnd);
                append(all.mid(from, stop - from), in.runs[k].format);
                from = stop;
            }
        };
        // For "No {{Runs.No}} of", open is 3 and close is 12: "No " is copied, the token is mid(5,
        // 7) = "Runs.No", and pos moves to 14, where " of" follows.
        qsizetype pos = 0;
        while (true) {
            const qsizetype open = all.indexOf(QLatin1String("{{"), pos);
            const qsizetype close = open < 0 ? -1 : all.indexOf(QLatin1String("}}"), open + 2);
            // No further complete token: the rest is copied literally, including a "{{" that is
            // never closed.
            if (close < 0) {
                copy(pos, all.size());
                break;
            }
            copy(pos, open);
            const QString token = all.mid(open + 2, close - open - 2).trimmed();
            pos = close + 2;
            if (token.startsWith(QLatin1Char('#')) || token.startsWith(QLatin1Char('/')))
                continue; // band markers leave nothing
            // The value takes the format of the run holding the opening braces, even if the token
            // continues in a run with another format.
            const QTextCharFormat format = in.runs[runAt(open)].format;
            // An empty value splits into one empty line, which append() ignores. For "a\nb" the
            // "a" ends the current paragraph and "b" starts a new one, where the text after the
            // token then continues.
            const QStringList lines = value(token, context).split(QLatin1Char('\n'));
            for (qsizetype l = 0; l < lines.size(); ++l) {
                if (l > 0) {
                    RtParagraph next;
                    next.format = in.format;
                    next.charFormat = format;
                    next.list = in.list;
                    out.push_back(std::move(next));
                }
                append(lines[l], format);
            }
        }
        return out;
    }

    TableCache m_cache;
};

} // namespace

TemplateReport::TemplateReport(QString templatePath, QString outputPath, std::string alias)
    : m_template(std::move(templatePath)), m_output(std::move(outputPath)), m_alias(std::move(alias))
{
}

// Builds a new Merger for each call, so cached tables do not outlive the merge. The template's
// images and pictures are taken over unchanged; only the items are merged.
RtDocument TemplateReport::merge(const RtDocument& templateModel) const
{
    RtDocument out;
    out.images = templateModel.images;
    out.pictures = templateModel.pictures;
    out.items = Merger(m_alias, m_tables.get()).items(templateModel.items, {});
    return out;
}

// Call this before a merge that should use the data as it is now, whatever is written to the
// tables afterwards. A failed copy is not an error at this point and also discards an earlier
// snapshot.
TemplateReport& TemplateReport::takeTablesNow()
{
    try {
        m_tables = std::make_shared<const TableSnapshot>(m_alias);
    } catch (const std::exception&) {
        // No copy: the merge reads the alias and names what fails there.
        m_tables.reset();
    }
    return *this;
}

namespace {

// One lock for all TemplateReport objects of the process. It is not recursive, so mergeToOutput()
// takes no lock itself, and the public execute functions must not call one another.
std::mutex& mergeLock()
{
    static std::mutex lock;
    return lock;
}

} // namespace

TemplateMergeResult TemplateReport::execute(const QString& errorCode) const
{
    const std::lock_guard lock(mergeLock());
    return mergeToOutput(errorCode);
}

// Keeps the lock until the output has been read, so that another merge in this process cannot
// replace the file in between. `merged` tells whether the merge worked; when it did not, the
// returned document is empty.
ReadDocumentFile TemplateReport::executeAndRead(const QString& errorCode, TemplateMergeResult& merged,
                                                Progress* progress) const
{
    const std::lock_guard lock(mergeLock());
    merged = mergeToOutput(errorCode);
    // A merge that raised no error still counts as failed if no regular file is there afterwards.
    if (merged.ok() && !std::filesystem::is_regular_file(m_output.toStdString())) {
        merged.status = TemplateMergeResult::Status::Failed;
        merged.message = QStringLiteral("The report could not be written.");
    }
    if (!merged.ok())
        return {};
    return readDocumentFile(m_output, DocumentImportFilter::Rtf, progress);
}

// Like executeAndRead, but leaves the report under copyPath and reads that copy, so the kept file
// is independent of the output that the next merge removes. Cancelling is checked before the copy
// is made and again after it has been read.
ReadDocumentFile TemplateReport::executeCopyAndRead(const QString& errorCode, const QString& copyPath,
                                                    TemplateMergeResult& merged, Progress* progress) const
{
    const std::lock_guard lock(mergeLock());
    merged = mergeToOutput(errorCode);
    if (merged.ok() && !std::filesystem::is_regular_file(m_output.toStdString())) {
        merged.status = TemplateMergeResult::Status::Failed;
        merged.message = QStringLiteral("The report could not be written.");
    }
    const auto cancelled = [progress] { return progress != nullptr && progress->cancelRequested(); };
    const std::filesystem::path copy = copyPath.toStdString();
    // No copy is left for a merge that failed or was dropped, nor the file that held its name.
    const auto removeCopy = [&copy] {
        // The error_code form keeps a copy that is missing or cannot be removed from raising an
        // exception here.
        std::error_code ignored;
        std::filesystem::remove(copy, ignored);
    };
    if (!merged.ok() || cancelled()) {
        removeCopy();
        return {};
    }
    writeFileAtomically(copy, readFileBytes(m_output.toStdString()));
    ReadDocumentFile read = readDocumentFile(copyPath, DocumentImportFilter::Rtf, progress);
    // A cancel during reading leaves a complete copy on disk that nobody asked to keep, so it is
    // removed too.
    if (cancelled())
        removeCopy();
    return read;
}

// The caller must hold mergeLock(). Exceptions from reading, merging or saving are turned into a
// Failed result, so an unknown field in the template reaches the user as a message.
TemplateMergeResult TemplateReport::mergeToOutput(const QString& errorCode) const
{
    TemplateMergeResult result;
    std::error_code ec;
    const std::filesystem::path output = m_output.toStdString();
    // The old report goes first, so that after a failure it cannot be taken for the new one.
    // Removing a file that does not exist sets no error and passes this check.
    std::filesystem::remove(output, ec);
    if (ec || std::filesystem::exists(output, ec)) {
        result.status = TemplateMergeResult::Status::Failed;
        result.message = QStringLiteral("The earlier report '%1' cannot be removed.").arg(m_output);
        return result;
    }
    if (!std::filesystem::is_regular_file(m_template.toStdString(), ec)) {
        // Here `message` holds the template's path, while the text shown to the user is built from
        // `code`.
        result.status = TemplateMergeResult::Status::MissingTemplate;
        result.code = errorCode;
        result.message = m_template;
        return result;
    }
    try {
        // The template goes through the reader into a document, as any loaded report does; its
        // pictures are not shown, so none is decoded.
        const std::vector<std::uint8_t> bytes = readFileBytes(m_template.toStdString());
        QTextDocument document;
        QString error;
        if (!readRtf(bytes, document, &error, RtfPictures::KeptEncoded))
            throw StratavueError("The report template '" + m_template.toStdString() +
                                 "' cannot be read: " + error.toStdString());
        saveRtf(m_output, merge(fromDocument(document)));
    } catch (const std::exception& e) {
        // Saving may have stopped halfway, so what was written is removed before the failure is
        // reported.
        std::filesystem::remove(output, ec);
        result.status = TemplateMergeResult::Status::Failed;
        result.message = QString::fromUtf8(e.what());
    }
    return result;
}

// The ending is joined directly to the code, so it has to bring its own leading space or
// punctuation.
QString missingTemplateMessage(const QString& code, const QString& ending)
{
    return QStringLiteral("Some of the Input files are not found!. ERROR CODE = ") + code + ending;
}

void showMissingTemplate(const QString& code, const QString& ending, QWidget* parent)
{
    showError(missingTemplateMessage(code, ending), parent);
}

// Meant for a result whose ok() is false. `ending` affects only the missing-template text; other
// failures show their own message unchanged.
void showMergeFailure(const TemplateMergeResult& merged, const QString& ending, QWidget* parent)
{
    if (merged.status == TemplateMergeResult::Status::MissingTemplate)
        showMissingTemplate(merged.code, ending, parent);
    else
        showError(merged.message, parent);
}
