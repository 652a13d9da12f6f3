/*
 * Checks that imported CSV spectra are placed side by side in the plot window. Import n writes its
 * pairs to columns 19 + 2n and 20 + 2n of F1Book1, its point count to row 40 + n of F1Book3, and
 * adds one chart series. The header line "x,y" is not counted as a point.
 */
#include "performance/DesignSpectrumImport.h"

#include "performance/TFrmPLOT.h"
#include "ui/MessageHelper.h"

#include <QLineSeries>

#include <gtest/gtest.h>

TEST(DesignSpectrumImportTest, EachImportTakesTheNextColumnsAndCounterUpToTen)
{
    RecordingMessageResponder messages;
    TFrmPLOT plot;
    const CsvDataLines first = parseCsvDataLines({"x,y", "400,90", "500,80.5", "600,70"}, 2);
    EXPECT_FALSE(addImportedSpectrum(plot, "first", first));
    EXPECT_EQ(plot.F1Book1.text(1, 21), "400");
    EXPECT_EQ(plot.F1Book1.text(2, 22), "80.5");
    EXPECT_EQ(plot.F1Book3.number(41, 1), 3.0);
    // Row 39 holds the number of the next import, so it reads 11 once ten are in.
    EXPECT_EQ(plot.F1Book3.number(39, 1), 2.0);

    EXPECT_FALSE(addImportedSpectrum(plot, "second", parseCsvDataLines({"1,2", "3,4"}, 2)));
    EXPECT_EQ(plot.F1Book1.text(1, 23), "1");
    EXPECT_EQ(plot.F1Book1.text(2, 24), "4");
    EXPECT_EQ(plot.F1Book3.number(42, 1), 2.0);
    ASSERT_EQ(plot.ImportedSpectrumSeries.size(), 2u);
    EXPECT_EQ(plot.ImportedSpectrumSeries[0]->name(), "first");
    EXPECT_EQ(plot.ImportedSpectrumSeries[0]->count(), 3);
    EXPECT_EQ(plot.ImportedSpectrumSeries[1]->chart(), plot.chart());

    for (int k = 3; k <= 10; ++k)
        EXPECT_FALSE(addImportedSpectrum(plot, "more", parseCsvDataLines({"1,2"}, 2)));
    EXPECT_EQ(plot.F1Book1.text(1, 39), "1");
    const auto refused = addImportedSpectrum(plot, "eleventh", parseCsvDataLines({"5,6"}, 2));
    EXPECT_TRUE(refused);
    EXPECT_EQ(plot.ImportedSpectrumSeries.size(), 10u);
    EXPECT_EQ(plot.F1Book3.number(39, 1), 11.0);
    // Column 41 and row 51 are where an eleventh import would have gone.
    EXPECT_TRUE(plot.F1Book1.isEmpty(1, 41));
    EXPECT_TRUE(plot.F1Book3.isEmpty(51, 1));
    EXPECT_EQ(importedSpectrumTitle("/data/my spectrum.csv"), "my spectrum");
}
