// Report merge and RTF reading at the sizes monitor and run-sheet summaries reach.
#include "common/NumberFormat.h"
#include "common/ReportTable.h"
#include "common/TableDatabase.h"
#include "ui/RtfReader.h"
#include "ui/RtfWriter.h"
#include "ui/TemplateReport.h"

#include "support/TempFolder.h"

#include <QApplication>
#include <QTextDocument>

#include <benchmark/benchmark.h>

#include <fstream>

namespace {

// Both the merged records and the rows of the RTF table use this count. The benchmark names spell
// out 5000, so change them together.
constexpr int kRecords = 5000;

// RTF uses bare braces for groups, so the placeholder braces are written \{ and \}. Head.Name sits
// in a bold group and Data.N in an italic one, so the merge meets fields inside formatted groups.
// Field names must match those fillTables writes.
const char* const kTemplate =
    "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red200\\green220\\blue240;}\n"
    "\\pard{\\b Run \\{\\{Head.Name\\}\\}}\\par\n"
    "\\trowd\\trgaph80\\trpaddl80\\trpaddfl3\\clcbpat1\\cellx1500\\clcbpat1\\cellx3000\\clcbpat1\\cellx4500\\"
    "clcbpat1\\cellx6000\n"
    "\\pard\\intbl Point\\cell Lambda\\cell N\\cell K\\cell\\row\n"
    "\\trowd\\trgaph80\\trpaddl80\\trpaddfl3\\cellx1500\\cellx3000\\cellx4500\\cellx6000\n"
    "\\pard\\intbl\\{\\{#Data\\}\\}\\{\\{Data.Points\\}\\}\\cell\\{\\{Data.Lambda\\}\\}\\cell{\\i "
    "\\{\\{Data.N\\}\\}}\\cell"
    "\\{\\{Data.K\\}\\}\\cell\\row\n\\pard End\\par}";

void fillTables(const TempFolder& folder)
{
    // Aliases outlive a single call, so old ones go before the print-tables alias is pointed at
    // this folder.
    clearTableAliases();
    registerTableAlias(kPrintTablesAlias, folder.path().string());
    std::vector<ReportRecord> records;
    // The last record, i = 4999, holds point 5000, Lambda 899.9, N 1.54999 and K 0.004999.
    for (int i = 0; i < kRecords; ++i)
        records.push_back({double(i + 1), 400.0 + i * 0.1, 1.5 + i * 1e-5, i * 1e-6});
    writeReportTable(kPrintTablesAlias, "Head", {ReportField::string("Name")}, {{std::string("Bench")}});
    // The fields stand in the same order as the values in each record.
    writeReportTable(kPrintTablesAlias, "Data",
                     {ReportField::smallInt("Points"), ReportField::bcd("Lambda", 10, 2),
                      ReportField::bcd("N", 9, 5), ReportField::bcd("K", 9, 5)},
                     records);
}

void BM_MergeAndWrite5000Records(benchmark::State& state)
{
    TempFolder folder("rtfbench");
    fillTables(folder);
    // The temporary stream closes at the end of this statement, so the template is fully on disk
    // before the report runs.
    std::ofstream(folder / "template.rtf") << kTemplate;
    const TemplateReport report(QString::fromStdString((folder / "template.rtf").string()),
                                QString::fromStdString((folder / "out.rtf").string()));
    for (auto _ : state) {
        const TemplateMergeResult result = report.execute("E");
        if (!result.ok())
            state.SkipWithError(result.message.toStdString().c_str());
    }
    state.counters["output_bytes"] = double(std::filesystem::file_size(folder / "out.rtf"));
    // The alias names a path in folder, which goes out of scope on return.
    clearTableAliases();
}
BENCHMARK(BM_MergeAndWrite5000Records)->Unit(benchmark::kMillisecond);

// A 5,000-row table of four cells, padded with paragraphs of text to 2 MB.
const std::string& twoMegabyteRtf()
{
    // Built once, on the first call, and then shared, so the read and parse cases time the same
    // bytes.
    static const std::string rtf = [] {
        RtDocument model;
        RtTable table;
        table.rows = kRecords;
        table.columns = 4;
        table.format.setBorder(0);
        table.format.setCellPadding(4);
        table.format.setColumnWidthConstraints(
            QList<QTextLength>(4, QTextLength(QTextLength::FixedLength, 100)));
        for (int r = 0; r < kRecords; ++r)
            for (int c = 0; c < 4; ++c) {
                RtCell cell;
                cell.paragraphs.push_back(
                    RtParagraph{{}, {}, {RtRun{QString::fromStdString(formatFixed(r * 4 + c + 0.12345, 5)), {}}}});
                // Cells are appended row by row: row 2, column 3 is cell 11, with the text
                // 11.12345.
                table.cells.push_back(cell);
            }
        model.items.emplace_back(table);
        std::string rtf = writeRtf(model);
        const std::size_t target = std::size_t{2} << 20;
        if (rtf.size() < target) {
            // \pard resets the paragraph properties, so the filler does not inherit the table's.
            std::string filler = "\\pard ";
            // Whole lines are added, so the result passes 2,097,152 bytes by less than one line.
            while (filler.size() + rtf.size() < target)
                filler += "Filler text of the summary report, paragraph after paragraph.\\par\n";
            // The filler goes before the last two characters. The brace closing the RTF group must
            // be among them, or the filler would land outside the document.
            rtf.insert(rtf.size() - 2, filler);
        }
        return rtf;
    }();
    return rtf;
}

void BM_Read2MbRtfWith5000Rows(benchmark::State& state)
{
    const std::string& rtf = twoMegabyteRtf();
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(rtf.data()), rtf.size());
    for (auto _ : state) {
        // A new document for each iteration keeps earlier content out of the read; creating and
        // destroying it is part of the time.
        QTextDocument document;
        if (!readRtf(bytes, document))
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(document.blockCount());
    }
    state.counters["input_bytes"] = double(rtf.size());
}
BENCHMARK(BM_Read2MbRtfWith5000Rows)->Unit(benchmark::kMillisecond);

// The parsing part of the read alone (RTF to the document model, no QTextDocument).
void BM_Parse2MbRtfWith5000Rows(benchmark::State& state)
{
    const std::string& rtf = twoMegabyteRtf();
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(rtf.data()), rtf.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(parseRtf(bytes).items.size());
}
BENCHMARK(BM_Parse2MbRtfWith5000Rows)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform when QApplication is constructed, so this comes first. A platform
    // already set in the environment is kept.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
