/*
 * Compares the complete output of the monitor simulation with stored text files, so that a change
 * in the last bit of a number is enough to fail. A built run sheet is filled with wavelengths,
 * thicknesses and chips, simulated, and dumped as grids, traces and state. Each design goes
 * through this three times, with a newly prepared model each time so that one run cannot influence
 * the next. With SV_WRITE_GOLDEN set, the results are stored and nothing is compared.
 */
#include "plant/model/MonitorSimulation.h"

#include "plant/model/RunSheetBuilder.h"
#include "plant/model/RunSheetRules.h"

#include "support/RunSheetFixture.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// A number with every bit shown, so that a changed last digit changes the text.
std::string exact(double v)
{
    // Without a precision the hexadecimal form is exact: 1.5 becomes 1.8p+0. A finite double needs
    // at most 22 characters, so the buffer is ample.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::hex);
    return std::string(buffer, result.ptr);
}

void dumpSheet(std::ostream& out, const char* name, const GridSheet& sheet)
{
    out << "[" << name << "] " << sheet.maxRow() << "x" << sheet.maxCol() << "\n";
    for (int row = 0; row <= sheet.maxRow(); ++row)
        for (int col = 0; col <= sheet.maxCol(); ++col) {
            // Empty cells are left out to keep the files short; the heading still records the size
            // of the sheet.
            if (sheet.isEmpty(row, col))
                continue;
            out << row << "," << col << " ";
            // A number is written both as its exact value and as its shown text, so a change of
            // format is noticed as well as a change of value.
            if (sheet.isNumber(row, col))
                out << "#" << exact(sheet.number(row, col)) << " ";
            out << "'" << sheet.text(row, col) << "'";
            const GridSheet::CellStyle style = sheet.cellStyle(row, col);
            if (style.hasTextColor)
                out << " color=" << style.textColor;
            if (style.bold)
                out << " bold";
            out << "\n";
        }
}

std::string dump(const RunSheetModel& model, const MonitorSimulation& sim)
{
    std::ostringstream out;
    const GridSheet* sheets[] = {&model.F1Book1, &model.F1Book2, &model.F1Book3, &model.F1Book4,
                                 &model.F1Book5, &model.F1Book6, &model.F1Book7, &model.F1Book8};
    for (int s = 0; s < 8; ++s)
        dumpSheet(out, ("F1Book" + std::to_string(s + 1)).c_str(), *sheets[s]);
    for (std::size_t row = 0; row < sim.traces().size(); ++row) {
        const MonitorSimulation::LayerTrace& t = sim.traces()[row];
        out << "trace " << row << " computed=" << t.computed << " samples=" << t.samples.size() << "\n";
        for (const MonitorChartSink::Point& p : t.samples)
            out << "  s " << exact(p.x) << " " << exact(p.y) << "\n";
        for (const MonitorChartSink::Point& p : t.turning)
            out << "  t " << exact(p.x) << " " << exact(p.y) << "\n";
    }
    const MonitorSimulationState& st = sim.state;
    out << "state " << exact(st.JvEdit5) << " " << exact(st.JvEdit6) << " " << exact(st.JvEdit7) << " "
        << st.CycleVal << " " << st.RelVal << " " << st.RelValColor << "\n";
    return out.str();
}

// Compares with the stored file; SV_WRITE_GOLDEN=1 writes it instead.
void expectGolden(const std::string& name, const std::string& text)
{
    const std::string path = std::string(SV_TEST_DATA_DIR) + "/plant/" + name;
    // Only the presence of the variable counts, so a value of 0 also writes.
    if (std::getenv("SV_WRITE_GOLDEN")) {
        // Binary mode here and in the reading below keeps line ends the same on every platform.
        std::ofstream(path, std::ios::binary) << text;
        return;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << path;
    std::ostringstream stored;
    stored << in.rdbuf();
    // Comparing inside EXPECT_TRUE makes a failure print the file name instead of two very long
    // texts.
    EXPECT_TRUE(stored.str() == text) << name << " differs from its golden file";
}

} // namespace

// Plot, Calculate and a single layer's recalculation of built run sheets give exactly the grids,
// curves and turning points stored in the golden files.
class RunSheetGoldenTest : public RunSheetFixture
{
protected:
    // The built run sheet with monitor wavelengths, quarter waves and chips set: layers on chip
    // W1 (reflection) from row 1, a second chip in transmission from the middle on.
    RunSheetModel prepared(const std::string& design, const std::vector<double>& wavelengths)
    {
        RunSheetModel m = built(design);
        const int layers = m.layerCount();
        const double index[] = {2.0, 1.5, 1.8, 2.2, 1.6};
        for (int row = 1; row <= layers; ++row) {
            // The list starts over when there are more layers than wavelengths. A 0 leaves its
            // layer without monitor values, as in row 2 of the Mixed design.
            const double lambda = wavelengths[static_cast<std::size_t>(row - 1) % wavelengths.size()];
            if (lambda <= 0.0)
                continue;
            m.F1Book1.setNumber(row, BasicCol::MonitorWavelength, lambda);
            // The index goes by row, not by material: row 1 takes 1.5, so 550 nm gives 550 / 6 =
            // 91.67.
            m.F1Book1.setNumber(row, BasicCol::QuarterWaveThickness, lambda / (4.0 * index[row % 5]));
            m.F1Book4.setNumber(row, SignalCol::Rate, 2.0 + row);
        }
        // With 5 layers half is 2: W1 takes rows 1 and 2, W2 starts on row 3 with 3 layers. The
        // minimum of 1 gives a single layer to W1, and W2 is then left out.
        const int half = std::max(1, layers / 2);
        // All substrates are cleared first, so that only the rows where a chip starts name one.
        for (int row = 1; row <= layers; ++row)
            m.F1Book2.clearCell(row, ChipCol::Substrate);
        m.F1Book2.setText(1, ChipCol::Chip, "W1");
        m.F1Book2.setText(1, ChipCol::Substrate, "BK7");
        m.F1Book2.setText(1, ChipCol::Faces, "1");
        m.F1Book2.setNumber(1, ChipCol::LayersOnChip, half);
        m.F1Book2.setText(1, ChipCol::ReflOrTrans, "R");
        if (layers > half) {
            m.F1Book2.setText(half + 1, ChipCol::Chip, "W2");
            m.F1Book2.setText(half + 1, ChipCol::Substrate, "BK7");
            m.F1Book2.setText(half + 1, ChipCol::Faces, "2");
            m.F1Book2.setNumber(half + 1, ChipCol::LayersOnChip, layers - half);
            m.F1Book2.setText(half + 1, ChipCol::ReflOrTrans, "T");
        }
        m.rangeStart = 1;
        m.rangeEnd = layers;
        return m;
    }

    void check(const std::string& name, const std::string& design, const std::vector<double>& wavelengths)
    {
        FolderMaterials materials(m_folders);
        {
            RunSheetModel m = prepared(design, wavelengths);
            MonitorSimulation sim(m, materials);
            sim.plot();
            expectGolden(name + "-plot.txt", dump(m, sim));
        }
        {
            RunSheetModel m = prepared(design, wavelengths);
            MonitorSimulation sim(m, materials);
            sim.state.FullPlotMode = false;
            sim.plot();
            expectGolden(name + "-calculate.txt", dump(m, sim));
        }
        {
            RunSheetModel m = prepared(design, wavelengths);
            MonitorSimulation sim(m, materials);
            // Start and end on one row limit the run to that layer. Row 3 is the last layer on W1
            // in the Thick design and the first on W2 in the Mixed one.
            m.rangeStart = m.rangeEnd = std::min(3, m.layerCount());
            sim.plot();
            expectGolden(name + "-layer.txt", dump(m, sim));
        }
    }
};

TEST_F(RunSheetGoldenTest, PlotAndCalculateMatchTheStoredResults)
{
    writeDesign("Thick", {{"A", 250.0}, {"B", 410.0}, {"A", 95.0}, {"B", 180.0}, {"A", 620.0}, {"B", 30.0}});
    check("golden-thick", "Thick", {550.0, 550.0, 600.0, 600.0, 700.0, 700.0});
    writeDesign("Mixed", {{"A", 120.0}, {"C", 60.0}, {"B", 140.0}, {"A", 80.0}, {"C", 900.0}});
    check("golden-mixed", "Mixed", {500.0, 0.0, 650.0, 520.0, 480.0});
}
