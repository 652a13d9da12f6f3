#include "plant/MonitorSimulationCsv.h"

#include "support/RunSheetFixture.h"
#include "common/FileIo.h"
#include "common/NumberFormat.h"
#include "common/RunSheetFile.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

class MonitorSimulationCsvTest : public RunSheetFixture
{
};

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

} // namespace

// A saved run sheet on chip W1 (BK7, reflection) at 550 nm: A 100 nm and B 120 nm. Layer 1 (the
// design's last layer, B 120 nm) is sampled 101 times, layer 2 (A 100 nm) 77 times; the figures'
// table has one line per layer with its cut-off type; a refused wavelength is reported.
TEST_F(MonitorSimulationCsvTest, SimulatesASavedRunSheet)
{
    writeDesign("D1", {{"A", 100.0}, {"B", 120.0}});
    RunSheetData data;
    data.designName = "D1";
    data.machineName = "M1";
    RunSheetLayer l1, l2;
    l1.opticalChip = "W1";
    l1.monitorWavelengthNm = 550.0;
    l1.cutoff = "Auto";
    l2.monitorWavelengthNm = 950.0; // beyond the monochromator: refused, the layer is not computed
    l2.cutoff = "Manual";
    data.layers = {l1, l2};
    const std::filesystem::path file = m_dir.path() / "run.rst";
    writeRunSheetFile(file, data);

    FolderMaterials materials(m_folders);
    const RunSheetSimulationCsv result = simulateRunSheetFile(file, m_folders, materials);
    ASSERT_TRUE(result.refusal.empty()) << result.refusal;
    EXPECT_FALSE(result.messages.empty()); // the refused wavelength
    int samples1 = 0, samples2 = 0;
    std::vector<std::string> figures;
    bool inFigures = false;
    for (const std::string& line : lines(result.csv)) {
        if (line.rfind("sample,1,", 0) == 0)
            ++samples1;
        if (line.rfind("sample,2,", 0) == 0)
            ++samples2;
        if (line.rfind("layer,material", 0) == 0)
            inFigures = true;
        else if (inFigures && !line.empty())
            figures.push_back(line);
    }
    EXPECT_EQ(samples1, 101);
    EXPECT_EQ(samples2, 0);
    ASSERT_GE(figures.size(), 2u);
    EXPECT_EQ(figures[0].rfind("1,B,", 0), 0u) << figures[0];
    EXPECT_NE(figures[0].find(",R="), std::string::npos) << figures[0];
    EXPECT_NE(figures[0].find(",Auto,"), std::string::npos) << figures[0];
    EXPECT_EQ(figures[1].rfind("2,A,,,,", 0), 0u) << figures[1];

    // The stored scaling factors scale the thickness axis as the window's opening does: an offset
    // of 10 % leaves 90 % of the monitored thickness.
    const auto lastX = [](const std::string& csv) {
        std::string last;
        for (const std::string& line : lines(csv))
            if (line.rfind("sample,1,", 0) == 0)
                last = line;
        const std::string rest = last.substr(last.find(',', 9) + 1);
        double x = 0.0;
        EXPECT_TRUE(parseNumber(rest.substr(0, rest.find(',')), x)) << last;
        return x;
    };
    data.offsetPercentText = "10";
    writeRunSheetFile(file, data);
    const RunSheetSimulationCsv scaled = simulateRunSheetFile(file, m_folders, materials);
    ASSERT_TRUE(scaled.refusal.empty()) << scaled.refusal;
    EXPECT_NEAR(lastX(scaled.csv), 0.9 * lastX(result.csv), 1e-9 * lastX(result.csv));

    // A file that is no run sheet is refused with the opening's message.
    writeFileAtomically(file, std::vector<std::uint8_t>(100, 0));
    EXPECT_FALSE(simulateRunSheetFile(file, m_folders, materials).refusal.empty());
}
