#include "monitor/model/optical/ErrorAnalysisGrid.h"

#include "common/Errors.h"
#include "common/FileFormatMessages.h"
#include "common/FileIo.h"
#include "common/NumberFormat.h"
#include "core/numerics/RandomGenerator.h"
#include "monitor/model/MonitorProcessModel.h"

#include "support/TempFolder.h"
#include "support/ZipMemberText.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Row
{
    std::string material;
    double thickness, crystalTooling, opticalTooling;
};

// A loaded run's error grid: material, crystal thickness and tooling factors per layer.
struct ErrorRun
{
    MonitorProcessModel model = newMonitorProcessModel();
    NumericState random;
    ErrorAnalysisGrid grid{model, random};

    explicit ErrorRun(const std::vector<Row>& rows)
    {
        SeedRandom(random, 4711, 815);
        const int n = static_cast<int>(rows.size());
        setRunSheetRows(model.runSheet, n);
        applyMonitorLayout(model, n);
        model.RunLayerCount = n;
        for (int r = 1; r <= n; ++r) {
            const Row& row = rows[static_cast<std::size_t>(r - 1)];
            model.F1Book9.setText(r, ErrorCol::Material, row.material);
            model.F1Book9.setNumber(r, ErrorCol::CrystalThickness, row.thickness);
            model.F1Book9.setNumber(r, ErrorCol::CrystalTooling, row.crystalTooling);
            model.F1Book9.setNumber(r, ErrorCol::OpticalTooling, row.opticalTooling);
        }
    }
    GridSheet& g() { return model.F1Book9; }
    bool rowEmpty(int r, int from = 4, int to = 8)
    {
        for (int c = from; c <= to; ++c)
            if (!g().isEmpty(r, c))
                return false;
        return true;
    }
};

const std::vector<Row> kThreeLayers{{"H", 100.0, 1.0, 1.2}, {"L", 150.0, 0.8, 1.0}, {"H", 80.0, 1.0, 1.2}};

TEST(ErrorAnalysisGrid, DrawsStayInTheirIntervalToATenThousandthAndDiffer)
{
    struct Case
    {
        double t, e;
    };
    // Positive and negative errors, a fraction that rounds, no error (equal bounds).
    const Case cases[] = {{100.0, 2.0}, {100.0, -2.0}, {123.4567, 0.5}, {80.0, 0.0}, {0.0, 10.0}};
    ErrorRun run({{"H", 100.0, 1.0, 1.0}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        SCOPED_TRACE(c.e);
        const double lo = c.t - std::abs(c.t * c.e / 100.0), hi = c.t + std::abs(c.t * c.e / 100.0);
        std::set<double> seen;
        for (int i = 0; i < 400; ++i) {
            const double d = run.grid.drawThickness(c.t, c.e);
            ASSERT_NEAR(d * 10000.0, std::round(d * 10000.0), 1e-6) << d;
            if (lo == hi) {
                ASSERT_EQ(d, lo);
            } else {
                ASSERT_GE(d, lo - 0.5e-4);
                ASSERT_LT(d, hi);
            }
            seen.insert(d);
        }
        // Drawn from one running generator: many draws, many values.
        if (lo != hi) {
            EXPECT_GT(seen.size(), 300u);
        }
    }
}

TEST(ErrorAnalysisGrid, SetAndRandomizeByTheRowsBoxes)
{
    ErrorRun run(kThreeLayers);
    GridSheet& g = run.g();
    // Clear rows apply the error exactly; column 7 scales by the tooling factors, 5 is the difference.
    run.grid.setError(ErrorAnalysisGrid::Rows::All, -2.0);
    EXPECT_NEAR(g.number(1, 8), 98.0, 1e-12);
    EXPECT_NEAR(g.number(1, 7), 98.0 * 1.2, 1e-12);
    EXPECT_NEAR(g.number(1, 5), -2.0, 1e-12);
    EXPECT_NEAR(g.number(2, 8), 147.0, 1e-12);
    EXPECT_NEAR(g.number(2, 7), 147.0 / 0.8, 1e-12);

    // Set 0 on the odd rows empties their error and recomputes them to the design thickness.
    run.grid.setError(ErrorAnalysisGrid::Rows::Odd, 0.0);
    EXPECT_TRUE(g.isEmpty(1, 4));
    EXPECT_EQ(g.number(1, 8), 100.0);
    EXPECT_EQ(g.number(1, 5), 0.0);
    EXPECT_EQ(g.number(2, 4), -2.0);

    // Checked rows draw within the error; with no error they draw the bound.
    run.grid.setError(ErrorAnalysisGrid::Rows::Even, 5.0);
    ASSERT_TRUE(run.grid.setBox(2, true));
    ASSERT_TRUE(run.grid.setBox(3, true));
    EXPECT_EQ(g.number(3, 8), 80.0);
    EXPECT_EQ(g.number(3, 5), 0.0);
    std::set<double> draws;
    for (int i = 0; i < 20; ++i) {
        run.grid.randomize();
        const double d = g.number(2, 8);
        EXPECT_GE(d, 142.5);
        EXPECT_LT(d, 157.5);
        EXPECT_NEAR(g.number(2, 5), d - 150.0, 1e-9);
        draws.insert(d);
    }
    EXPECT_GT(draws.size(), 15u);
    // Randomize empties the clear rows, the typed error included.
    EXPECT_TRUE(run.rowEmpty(1));
    EXPECT_EQ(g.number(2, 4), 5.0);
}

TEST(ErrorAnalysisGrid, BoxesClearTheirRowsAndKeepTheirStateWhileLocked)
{
    ErrorRun run(kThreeLayers);
    GridSheet& g = run.g();
    run.grid.setError(ErrorAnalysisGrid::Rows::All, 3.0);
    ASSERT_TRUE(run.grid.setBox(1, true));
    EXPECT_EQ(g.number(1, 4), 3.0);
    // Clearing a box empties columns 4 to 8 of its row, the typed error included.
    ASSERT_TRUE(run.grid.setBox(1, false));
    EXPECT_TRUE(run.rowEmpty(1));
    EXPECT_FALSE(run.rowEmpty(2));

    // While a test runs a click changes neither box nor row.
    run.grid.setBox(2, true);
    const double drawn = g.number(2, 8);
    run.grid.locked = true;
    EXPECT_FALSE(run.grid.setBox(2, false));
    EXPECT_FALSE(run.grid.setBox(3, true));
    EXPECT_TRUE(run.grid.checked(2));
    EXPECT_FALSE(run.grid.checked(3));
    EXPECT_EQ(g.number(2, 8), drawn);
    run.grid.locked = false;

    // No box beyond the layers.
    EXPECT_FALSE(run.grid.setBox(4, true));
    EXPECT_FALSE(run.grid.boxShown(4));

    // A changed error confirmed on a clear row is applied exactly; on a checked row it is drawn.
    g.setNumber(3, 4, 10.0);
    run.grid.errorEntered(3);
    EXPECT_NEAR(g.number(3, 8), 88.0, 1e-12);
    g.setNumber(2, 4, 10.0);
    run.grid.errorEntered(2);
    EXPECT_GE(g.number(2, 8), 135.0);
    EXPECT_LT(g.number(2, 8), 165.0);

    // Clear empties every result row; the boxes stay.
    run.grid.clearResults();
    for (int r = 1; r <= 3; ++r)
        EXPECT_TRUE(run.rowEmpty(r)) << r;
    EXPECT_TRUE(run.grid.checked(2));
}

TEST(ErrorAnalysisGrid, CheckButtonsFlipTheirCaptions)
{
    ErrorRun run(kThreeLayers);
    using R = ErrorAnalysisGrid::Rows;
    EXPECT_EQ(run.grid.pressCheckButton(R::Even, "Check Even Layers"), "Uncheck Even Layers");
    EXPECT_FALSE(run.grid.checked(1));
    EXPECT_TRUE(run.grid.checked(2));
    EXPECT_EQ(run.grid.pressCheckButton(R::Odd, "Check Odd Layers"), "Uncheck Odd Layers");
    EXPECT_TRUE(run.grid.checked(1));
    EXPECT_TRUE(run.grid.checked(3));
    EXPECT_EQ(run.grid.pressCheckButton(R::All, "Uncheck All Layers"), "Check All Layers");
    for (int r = 1; r <= 3; ++r)
        EXPECT_FALSE(run.grid.checked(r));
    EXPECT_EQ(run.grid.pressCheckButton(R::All, "Check All Layers"), "Uncheck All Layers");
    EXPECT_TRUE(run.grid.checked(2));

    // Without a run sheet nothing changes; Even and Odd keep their caption.
    ErrorRun none({});
    EXPECT_EQ(none.grid.pressCheckButton(R::Odd, "Check Odd Layers"), "Check Odd Layers");
    none.grid.setError(R::All, 5.0);
    none.grid.randomize();
    EXPECT_TRUE(none.rowEmpty(1));
}

// A .mea laid out by hand: delta, S/N, tally, four reserved bytes per record.
std::vector<std::uint8_t> handMadeMea(const std::vector<std::pair<double, double>>& rows,
                                      const std::vector<std::int32_t>& tallies)
{
    std::vector<std::uint8_t> bytes(rows.size() * 24, 0);
    for (std::size_t k = 0; k < rows.size(); ++k) {
        std::memcpy(bytes.data() + 24 * k, &rows[k].first, 8);
        std::memcpy(bytes.data() + 24 * k + 8, &rows[k].second, 8);
        std::memcpy(bytes.data() + 24 * k + 16, &tallies[k], 4);
    }
    return bytes;
}

TEST(ErrorAnalysisGrid, OpensAHandMadeFileAndSavesTheSameBytes)
{
    TempFolder folder("mea");
    const fs::path path = folder.path() / "run.mea";
    const auto made = handMadeMea({{1.5, 80.0}, {-3.0, 73.98}, {0.25, 61.5}}, {1, 2, 3});
    writeFileAtomically(path, made);

    ErrorRun run(kThreeLayers);
    GridSheet& g = run.g();
    g.setNumber(2, 4, 7.0);
    ASSERT_EQ(run.grid.loadResults(readErrorAnalysisFile(path)), "");
    EXPECT_TRUE(g.isEmpty(2, 4));
    EXPECT_EQ(g.number(1, 5), 1.5);
    EXPECT_EQ(g.number(2, 6), 73.98);
    // Hand-checked: 8 = 2 + 5, 7 = 10 / 9 x 8.
    EXPECT_NEAR(g.number(1, 8), 101.5, 1e-12);
    EXPECT_NEAR(g.number(1, 7), 121.8, 1e-12);
    EXPECT_NEAR(g.number(2, 8), 147.0, 1e-12);
    EXPECT_NEAR(g.number(2, 7), 183.75, 1e-12);
    EXPECT_NEAR(g.number(3, 8), 80.25, 1e-12);
    EXPECT_NEAR(g.number(3, 7), 96.3, 1e-12);

    const fs::path saved = folder.path() / "saved.mea";
    writeErrorAnalysisFile(saved, run.grid.results());
    EXPECT_EQ(readFileBytes(saved), made);
}

TEST(ErrorAnalysisGrid, RefusedFilesChangeNothing)
{
    TempFolder folder("mea");
    ErrorRun run(kThreeLayers);
    GridSheet& g = run.g();
    run.grid.setError(ErrorAnalysisGrid::Rows::All, 2.0);
    const GridSheet before = g;

    // Tallies that do not add up: the system's message.
    const fs::path wrong = folder.path() / "wrong.mea";
    writeFileAtomically(wrong, handMadeMea({{1, 1}, {2, 2}, {3, 3}}, {1, 2, 4}));
    try {
        run.grid.loadResults(readErrorAnalysisFile(wrong));
        ADD_FAILURE() << "a wrong tally was read";
    } catch (const FileFormatError& e) {
        EXPECT_EQ(std::string(e.what()), kIncompatibleFileMessage);
    }

    // More, fewer or no records than layers: refused by name.
    for (const std::size_t count : {4u, 2u, 0u}) {
        const std::string message = run.grid.loadResults(std::vector<TErrorAnalysisRecord>(count));
        EXPECT_EQ(message, errorAnalysisCountMismatchMessage(count, 3));
    }
    for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= ErrorCol::Count; ++c)
            EXPECT_EQ(g.text(r, c), before.text(r, c)) << r << "," << c;

    // A one-layer run saves one record with tally 0, and opens it again.
    ErrorRun one({{"H", 50.0, 1.0, 1.0}});
    one.g().setNumber(1, 5, 0.5);
    const fs::path single = folder.path() / "one.mea";
    writeErrorAnalysisFile(single, one.grid.results());
    const auto bytes = readFileBytes(single);
    ASSERT_EQ(bytes.size(), 24u);
    std::int32_t tally = -1;
    std::memcpy(&tally, bytes.data() + 16, 4);
    EXPECT_EQ(tally, 0);
    EXPECT_EQ(one.grid.loadResults(readErrorAnalysisFile(single)), "");
    EXPECT_EQ(one.g().number(1, 8), 50.5);
}

TEST(ErrorAnalysisGrid, ALayerWithoutResultsStaysEmptyWhenOpenedAndExported)
{
    // Layer 2 was never reached (stored as 0 and 0); layer 3 ended exactly on its thickness.
    ErrorRun run(kThreeLayers);
    GridSheet& g = run.g();
    g.setNumber(2, 4, 5.0);
    ASSERT_EQ(run.grid.loadResults({{1.5, 80.0, 0}, {0.0, 0.0, 0}, {0.0, 61.5, 0}}), "");
    EXPECT_TRUE(run.rowEmpty(2));
    EXPECT_EQ(g.number(3, 8), 80.0);
    EXPECT_EQ(g.number(3, 6), 61.5);
    // Saved again, the row is the same 0 and 0 as before.
    const std::vector<TErrorAnalysisRecord> saved = run.grid.results();
    EXPECT_TRUE(saved[1].holdsNoResult());
    EXPECT_FALSE(saved[2].holdsNoResult());

    // The export leaves its values blank instead of a thickness and a difference of 0.
    const Workbook book = run.grid.exportWorkbook("AR-Coat");
    const auto& cells = book.sheets().at(0).cells();
    const auto text = [&](int row, int col) {
        const auto it = cells.find({row, col});
        return it == cells.end() ? std::string() : it->second.text;
    };
    EXPECT_EQ(text(4, 0), "L");
    for (int col = 1; col <= 3; ++col)
        EXPECT_EQ(text(4, col), "") << col;
    EXPECT_EQ(text(3, 1), "80.000");
    EXPECT_EQ(text(3, 2), "0.000");
}

TEST(ErrorAnalysisGrid, SavedNamesGetTheFilesExtension)
{
    const std::pair<const char*, const char*> cases[] = {
        {"/d/OMERAN/Design1", "/d/OMERAN/Design1.mea"},
        {"/d/OMERAN/Design1.mea", "/d/OMERAN/Design1.mea"},
        {"/d/OMERAN/AR.v2", "/d/OMERAN/AR.v2.mea"},
    };
    for (const auto& [typed, written] : cases)
        EXPECT_EQ(withErrorAnalysisExtension(typed), fs::path(written)) << typed;
}

TEST(ErrorAnalysisGrid, ExportHoldsTheLayersLastFirst)
{
    ErrorRun run(kThreeLayers);
    GridSheet& g = run.g();
    ASSERT_EQ(run.grid.loadResults({{1.5, 80.0, 0}, {-3.0, 73.98, 0}, {0.25, 61.5, 0}}), "");
    const Workbook book = run.grid.exportWorkbook("AR-Coat");
    // Columns 11 and 12 divide by the crystal tooling factor.
    EXPECT_NEAR(g.number(2, 11), 183.75, 1e-12);
    EXPECT_NEAR(g.number(2, 12), -3.75, 1e-12);

    const auto& cells = book.sheets().at(0).cells();
    const auto text = [&](int row, int col) { return cells.at({row, col}).text; };
    EXPECT_EQ(text(0, 0), "AR-Coat");
    EXPECT_TRUE(cells.at({0, 0}).style.bold);
    EXPECT_EQ(text(2, 0), "Material");
    EXPECT_EQ(text(2, 3), "S/N [dB]");
    // Layer 3 on sheet row 4, layer 1 on sheet row 6 (counted from 1).
    EXPECT_EQ(text(3, 1), "80.250");
    EXPECT_EQ(text(3, 3), "61.50");
    EXPECT_EQ(text(4, 0), "L");
    EXPECT_EQ(text(4, 2), "-3.750");
    EXPECT_EQ(text(5, 1), "101.500");
    EXPECT_EQ(text(5, 3), "80.00");
    EXPECT_EQ(cells.at({5, 3}).style.align, CellAlign::Center);

    TempFolder folder("xlsx");
    const fs::path path = folder.path() / "AR-Coat.xlsx";
    writeWorkbook(path, book);
    const std::string strings = zipMemberText(path, "xl/sharedStrings.xml");
    for (const char* s : {"AR-Coat", "Thickness [nm]", "Delta Th [nm]"})
        EXPECT_NE(strings.find(s), std::string::npos) << s;
    // The results are numbers a spreadsheet can sum, shown with the grid's decimals.
    const std::string sheet = zipMemberText(path, "xl/worksheets/sheet1.xml");
    for (const char* v : {"<v>80.25</v>", "<v>-3.75</v>", "<v>73.98</v>"})
        EXPECT_NE(sheet.find(v), std::string::npos) << v;
    EXPECT_LT(sheet.find("<v>80.25</v>"), sheet.find("<v>101.5</v>"));
    EXPECT_TRUE(cells.at({3, 1}).isNumber);
    EXPECT_EQ(cells.at({3, 1}).style.numberFormat, "0.000");
    EXPECT_TRUE(cells.at({3, 1}).style.verticalCenter);
}

} // namespace
