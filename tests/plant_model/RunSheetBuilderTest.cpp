/*
 * Builds run sheets from small design, machine and monitor material files and checks the cells
 * that come out. A test writes its files first, then built reads them and returns the finished
 * model, while build gives the outcome, kind and message of a refusal. The model spreads one layer
 * over several grids that share the row number; F1Book1 also holds the parameter list, the sources
 * and chips of the machine, and saved copies of row settings. Further tests cover the designs
 * offered for a machine and the text dump of the grids.
 */
#include "plant/model/RunSheetBuilder.h"

#include "common/FileIo.h"
#include "plant/model/RunSheetModel.h"

#include "support/RunSheetFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

using RunSheetBuilderTest = RunSheetFixture;

// Column 1 of every page grid in rows 1 to n.
std::vector<std::string> materialsOf(const RunSheetModel& model, int rows)
{
    std::vector<std::string> out;
    for (int r = 1; r <= rows; ++r) {
        // The basic grid gives the reference. A page that differs is reported without ending the
        // test, so the list still reaches the caller's comparison.
        const std::string m = model.F1Book1.text(r, BasicCol::Material);
        for (const GridSheet* page : model.pages())
            EXPECT_EQ(page->text(r, 1), m) << "row " << r;
        out.push_back(m);
    }
    return out;
}

} // namespace

TEST_F(RunSheetBuilderTest, LayersRunInDepositionOrderOnTwentyFiveRowGrids)
{
    // The design lists its layers from A to C and the run sheet turns them round: the last design
    // layer, C, is deposited first and stands in row 1. The row numbers in the checks below follow
    // from this.
    writeDesign("ABC", {{"A", 100.0}, {"B", 200.0}, {"C", 50.0}});
    const RunSheetModel m = built("ABC");

    EXPECT_EQ(materialsOf(m, 3), (std::vector<std::string>{"C", "B", "A"}));
    // Three layers are filled, yet the grids keep 25 rows, so code that walks the layers must go
    // by layerCount and not by maxRow.
    EXPECT_EQ(m.layerCount(), 3);
    for (const GridSheet* page : m.pages())
        EXPECT_EQ(page->maxRow(), 25);
    EXPECT_EQ(m.F1Book2.maxRow(), 25);
    EXPECT_EQ(m.F1Book1.colHeading(18), "Layer\r\nMatarial");
    EXPECT_EQ(m.F1Book1.maxCol(), 45);

    // Thicknesses follow their layers; the chip table numbers the rows.
    EXPECT_EQ(m.F1Book1.number(1, BasicCol::DesignThickness), 50.0);
    EXPECT_EQ(m.F1Book1.number(3, BasicCol::DesignThickness), 100.0);
    EXPECT_EQ(m.F1Book2.number(2, ChipCol::Layer), 2.0);

    // Parameter list from the machine and the medium's range.
    const auto param = [&](int row) { return m.F1Book1.text(row, BasicCol::ParameterValue); };
    // The parameter list has its own rows in F1Book1, unrelated to the layer in the same row. Its
    // values are compared as text, also where they are numbers.
    EXPECT_EQ(m.F1Book1.text(ParamRow::LayerCount, BasicCol::ParameterName), "Counter[1]");
    EXPECT_EQ(param(ParamRow::OpticalMon), "Yes");
    EXPECT_EQ(param(ParamRow::Medium), "AIR");
    EXPECT_EQ(param(ParamRow::SourceRows), "5");
    EXPECT_EQ(param(ParamRow::ChipRows), "2");
    EXPECT_EQ(param(ParamRow::MediumLambdaMin), "200");
    EXPECT_EQ(param(ParamRow::MediumLambdaMax), "2000");
    EXPECT_EQ(param(ParamRow::MonoMax), "900");
    EXPECT_EQ(param(ParamRow::ListParkingCell), "W1");

    // Row defaults and their saved copies.
    EXPECT_EQ(m.F1Book3.text(2, TermCol::Cutoff), "Crystal");
    EXPECT_EQ(m.F1Book1.text(2, BasicCol::SavedCutoff), "Crystal");
    EXPECT_EQ(m.F1Book6.text(2, SourceCol::IADPower), "1");
    EXPECT_EQ(m.F1Book5.text(2, CrystalCol::XtalChange), "No");

    // Source of the layer: line colour sample, crystal and optical thicknesses (C: tooling 0.8/1.0).
    EXPECT_EQ(m.F1Book6.text(1, SourceCol::Source), "Gun C");
    // C is 50 thick in the design and its source has crystal tooling 0.8: 50 x 0.8 = 40. The
    // signal page must show the same value.
    EXPECT_EQ(m.F1Book1.number(1, BasicCol::CrystalThickness), 40.0);
    EXPECT_EQ(m.F1Book4.number(1, SignalCol::CrystalThickness), 40.0);
    EXPECT_EQ(m.F1Book1.number(3, BasicCol::ScaledOMThickness), 90.0); // A: 100 x 0.9
    // Each layer takes the optical factor of its own source, in row order C, B, A: 50 + 220 + 90 =
    // 360. Factors such as 1.1 have no exact binary form, hence the comparison with a rounding
    // allowance.
    EXPECT_DOUBLE_EQ(m.RunSheetTotalOMThickness, 50.0 * 1.0 + 200.0 * 1.1 + 100.0 * 0.9);
    // Running sum of the crystal thicknesses down to this row: C 40, B 200 and A 100 x 1.2 = 120.
    EXPECT_EQ(m.F1Book5.number(3, CrystalCol::Cumulative), 40.0 + 200.0 + 120.0);
    for (const GridSheet* page : m.pages()) {
        // Column 2 carries a dash in 48 point type as a sample of the line colour. Stored colours
        // have red in the lowest byte, cell styles in the highest, so the stored 0xFF0000 must
        // appear as 0x0000FF.
        EXPECT_EQ(page->text(1, 2), "-");
        EXPECT_EQ(page->cellStyle(1, 2), (GridSheet::CellStyle{true, 0x0000FF, true, 48})); // $FF0000 is blue
    }
    EXPECT_EQ(m.F1Book1.number(1, BasicCol::LayerLineColor), 0xFF0000);
    EXPECT_EQ(m.F1Book1.text(1, BasicCol::MaterialLambdaMax), "850");

    // Source and chip rows, range marks.
    EXPECT_EQ(m.F1Book1.text(4, BasicCol::SourceMaterial), "CO");
    EXPECT_EQ(m.F1Book1.text(2, BasicCol::ChipMeasurement), "Transmission");
    // The stars stand in the first and last layer rows and agree with rangeStart and rangeEnd: a
    // new sheet selects the whole run.
    EXPECT_EQ(m.F1Book1.text(1, BasicCol::RangeMarker), "*");
    EXPECT_EQ(m.F1Book1.text(2, BasicCol::RangeMarker), "");
    EXPECT_EQ(m.F1Book1.text(3, BasicCol::RangeMarker), "*");
    EXPECT_EQ(m.rangeStart, 1);
    EXPECT_EQ(m.rangeEnd, 3);
    // Left for the user: chips and wavelengths.
    EXPECT_TRUE(m.F1Book1.isEmpty(1, BasicCol::MonitorChip));
    EXPECT_TRUE(m.F1Book1.isEmpty(1, BasicCol::MonitorWavelength));
    EXPECT_TRUE(m.F1Book2.isEmpty(1, ChipCol::Chip));
}

TEST_F(RunSheetBuilderTest, MonitorMaterialGivesRateSensorsGasAndSource)
{
    writeDesign("AB", {{"B", 80.0}, {"A", 100.0}});
    const RunSheetModel m = built("AB");
    // Row 1 = A: sensors 1 and 2 (single and dual heads), source 1 with 8 pockets.
    EXPECT_EQ(m.F1Book4.text(1, SignalCol::Rate), "2.5");
    EXPECT_EQ(m.F1Book5.text(1, CrystalCol::Rate), "2.5");
    // Not the number twelve but a list of digits: sensors 1 and 2. Columns 12 to 15 give the
    // crystals per head for sensors 1 to 4 and stay empty for a sensor the material does not use,
    // as column 14 does for sensor 3.
    EXPECT_EQ(m.F1Book5.text(1, CrystalCol::Sensors), "12");
    EXPECT_EQ(m.F1Book5.text(1, 12), "1");
    EXPECT_EQ(m.F1Book5.text(1, 13), "2");
    EXPECT_EQ(m.F1Book5.text(1, 14), "");
    EXPECT_EQ(m.F1Book6.text(1, SourceCol::Pockets), "8");
    EXPECT_EQ(m.F1Book6.text(1, SourceCol::SourceNumber), "1");
    // Gas 1 is given either as a flow or as a pressure. The column of the other unit must stay
    // empty, as the opposite pair in row 2 shows too.
    EXPECT_EQ(m.F1Book6.text(1, SourceCol::Gas1Sccm), "12.3");
    EXPECT_EQ(m.F1Book6.text(1, SourceCol::Gas1Mbar), "");
    EXPECT_EQ(m.F1Book6.text(1, SourceCol::Gas2Sccm), "4");
    // Row 2 = B: gas 1 in mbar.
    EXPECT_EQ(m.F1Book6.text(2, SourceCol::Gas1Sccm), "");
    EXPECT_EQ(m.F1Book6.text(2, SourceCol::Gas1Mbar), "0.0002");
    EXPECT_EQ(m.F1Book6.text(2, SourceCol::Pockets), "4");
    // Pattern counts of the source/sensor file.
    EXPECT_EQ(m.SweepPatternCount, (std::array<int, 6>{4, 1, 1, 1, 1, 1}));
    EXPECT_EQ(m.IADPatternCount, 2);
    EXPECT_FALSE(m.CoDep2Used);
}

TEST_F(RunSheetBuilderTest, CoDepositionRolesGiveSensorDigitsAndMaterials)
{
    // The roles hold one entry per sensor, sensor 1 first. The expected digits start with the
    // sensor marked Th Xtal, go on with that of the layer's own material, and end with the others
    // in sensor order: B, C, Th Xtal, CO gives 3412. With sensor 1 empty, C moves up to second
    // material, there is no third, and the digits become 342.
    struct Case
    {
        const char* what;
        std::array<std::string, 4> roles;
        std::string digits, second, third, secondSensor, thirdSensor;
        bool coDep3;
    };
    const Case cases[] = {
        {"sensor 1 B, sensor 2 C", {"B", "C", "Th Xtal", "CO"}, "3412", "B", "C", "1", "2", true},
        {"sensor 1 empty", {"", "C", "Th Xtal", "CO"}, "342", "C", "", "2", "", false},
    };
    writeDesign("CoDep", {{"CO", 100.0}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The file of CO is rewritten before each build, since building takes the roles from it.
        writeMonitorMaterial("CO", c.roles, {0, 0, 0, 0}, 4, 1.0f, 0.0f, 0.0f, 0.0f);
        const RunSheetModel m = built("CoDep");
        EXPECT_EQ(m.F1Book5.text(1, CrystalCol::Sensors), c.digits);
        EXPECT_EQ(m.F1Book5.cellStyle(1, CrystalCol::Sensors),
                  (GridSheet::CellStyle{true, 0xFF0000, true, 9}));
        EXPECT_TRUE(m.CoDep2Used);
        EXPECT_EQ(m.CoDep3Used, c.coDep3);
        EXPECT_EQ(m.F1Book7.text(1, CoDepCol::Material), c.second);
        EXPECT_EQ(m.F1Book8.text(1, CoDepCol::Material), c.third);
        EXPECT_EQ(m.F1Book7.text(1, CoDepCol::Sensor), c.secondSensor);
        EXPECT_EQ(m.F1Book8.text(1, CoDepCol::Sensor), c.thirdSensor);
        // Heads of sensors 3 (multi-crystal) and 4 (single), and of the second material's sensor.
        EXPECT_EQ(m.F1Book5.text(1, 14), "6");
        EXPECT_EQ(m.F1Book5.text(1, 15), "1");
        // Sensor 1 has a single head, setting 0, and sensor 2 a dual one, setting 1, so the sensor
        // number less one serves both as column offset and as setting. That holds for these two
        // sensors; sensor 4 has a single head again, so a case with the second material there
        // would need its own value.
        EXPECT_EQ(m.F1Book7.text(1, CoDepCol::FirstSensorHead + std::stoi(c.secondSensor) - 1),
                  crystalCountText(std::stoi(c.secondSensor) - 1));
        EXPECT_EQ(m.F1Book7.text(1, CoDepCol::XtalChange), "No");
        // The second material's own file, source row and defaults.
        const bool secondIsB = c.second == "B";
        EXPECT_EQ(m.F1Book7.text(1, CoDepCol::Rate), secondIsB ? "1.2" : "3.0");
        EXPECT_EQ(m.F1Book7.text(1, CoDepCol::Source), secondIsB ? "Gun B" : "Gun C");
        EXPECT_EQ(m.F1Book7.text(1, CoDepCol::SourceNumber), secondIsB ? "2" : "3");
        EXPECT_EQ(m.F1Book1.text(1, BasicCol::SavedCrucible2), "1");
        EXPECT_EQ(m.F1Book1.text(1, BasicCol::SavedSweep2), "1");
        // Without a third material its saved settings stay empty instead of taking the default 1.
        EXPECT_EQ(m.F1Book1.text(1, BasicCol::SavedCrucible3), c.coDep3 ? "1" : "");
    }
}

TEST_F(RunSheetBuilderTest, MissingSourceSensorFileLeavesSensorPocketAndSourceEmpty)
{
    // Removed before the build, which must carry on without it. The pattern counts then fall to 1,
    // so pattern 1 remains a valid choice, while heads, pockets and source numbers have no default
    // and stay empty.
    fs::remove(m_folders.DMMC_FilesFolder + "M1.ssf");
    writeDesign("AB", {{"B", 80.0}, {"A", 100.0}});
    const RunSheetModel m = built("AB");
    EXPECT_EQ(m.SweepPatternCount, (std::array<int, 6>{1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(m.IADPatternCount, 1);
    for (int r = 1; r <= 2; ++r) {
        for (int col = CrystalCol::FirstSensorHead; col < CrystalCol::FirstSensorHead + 4; ++col)
            EXPECT_TRUE(m.F1Book5.isEmpty(r, col)) << r << "," << col;
        EXPECT_TRUE(m.F1Book6.isEmpty(r, SourceCol::Pockets));
        EXPECT_TRUE(m.F1Book6.isEmpty(r, SourceCol::SourceNumber));
    }
    // The monitor material still gives the rate and the thickness sensors.
    EXPECT_EQ(m.F1Book4.text(1, SignalCol::Rate), "2.5");
    EXPECT_EQ(m.F1Book5.text(1, CrystalCol::Sensors), "12");
}

TEST_F(RunSheetBuilderTest, LayersOfOneMaterialShareTheFirstRowsCells)
{
    writeMonitorMaterial("CO", {"B", "C", "Th Xtal", "CO"}, {0, 0, 0, 0}, 4, 1.0f, 0.0f, 7.0f, 0.0f);
    // The materials read the same from both ends, so reversing the layers does not change their
    // order. A and CO return with other thicknesses and with other layers in between, so a copy
    // from the row directly above would show.
    writeDesign("Repeat", {{"A", 10.0}, {"CO", 20.0}, {"B", 30.0}, {"CO", 40.0}, {"A", 50.0}});
    const RunSheetModel m = built("Repeat");
    ASSERT_EQ(materialsOf(m, 5), (std::vector<std::string>{"A", "CO", "B", "CO", "A"}));
    // Compares text and style, with toCol included. Thickness columns are left out of the calls
    // below, as they differ between layers of one material.
    const auto sameCells = [&](const GridSheet& sheet, int first, int later, int fromCol, int toCol) {
        for (int col = fromCol; col <= toCol; ++col) {
            EXPECT_EQ(sheet.text(later, col), sheet.text(first, col)) << "col " << col;
            EXPECT_EQ(sheet.cellStyle(later, col), sheet.cellStyle(first, col)) << "col " << col;
        }
    };
    for (const auto& [first, later] : {std::pair{1, 5}, std::pair{2, 4}}) {
        SCOPED_TRACE(later);
        sameCells(m.F1Book4, first, later, SignalCol::Rate, SignalCol::Rate);
        sameCells(m.F1Book5, first, later, CrystalCol::Rate, CrystalCol::Sensors);
        sameCells(m.F1Book5, first, later, CrystalCol::FirstSensorHead, CrystalCol::FirstSensorHead + 3);
        sameCells(m.F1Book6, first, later, SourceCol::Pockets, SourceCol::Pockets);
        sameCells(m.F1Book6, first, later, SourceCol::Gas1Sccm, SourceCol::Gas2Sccm);
        sameCells(m.F1Book6, first, later, SourceCol::SourceNumber, SourceCol::SourceNumber);
        sameCells(m.F1Book7, first, later, CoDepCol::Material, CoDepCol::Count);
        sameCells(m.F1Book8, first, later, CoDepCol::Material, CoDepCol::Count);
        sameCells(m.F1Book1, first, later, BasicCol::SavedCrucible2, BasicCol::SavedSweep3);
    }
    // Two empty rows would also count as equal, so known values are checked in a later row.
    EXPECT_EQ(m.F1Book5.text(4, CrystalCol::Sensors), "3412");
    EXPECT_EQ(m.F1Book1.text(4, BasicCol::SavedSweep2), "1");
}

TEST_F(RunSheetBuilderTest, MaterialWithoutMonitorFileTakesNothingFromTheMaterialBefore)
{
    // D has no monitor material file; C's failing file (wrong tally) counts as none either.
    std::vector<TDMMaterialRecord> bad = readMonitorMaterialRecords(monitorMaterialPath(m_folders, "C"));
    // One altered tally is enough to make the whole file count as missing. The records are then
    // encoded one by one and joined into the file's bytes.
    bad[36].RecordTally = 1;
    std::vector<std::uint8_t> bytes;
    for (const TDMMaterialRecord& r : bad)
        for (std::uint8_t b : encodeMonitorMaterialRecord(r))
            bytes.push_back(b);
    writeFileAtomically(monitorMaterialPath(m_folders, "C"), bytes);
    // A has to land in row 1, above D and C, so that a sensor, pocket or gas value carried over
    // from it would show in rows 2 and 3. The design therefore lists A last.
    writeDesign("AfterA", {{"C", 30.0}, {"D", 20.0}, {"A", 10.0}});
    const RunSheetModel m = built("AfterA");
    ASSERT_EQ(m.F1Book5.text(1, CrystalCol::Sensors), "12");
    for (int r : {2, 3}) {
        SCOPED_TRACE(r);
        EXPECT_EQ(m.F1Book5.text(r, CrystalCol::Sensors), "");
        for (int col = CrystalCol::FirstSensorHead; col < CrystalCol::FirstSensorHead + 4; ++col)
            EXPECT_TRUE(m.F1Book5.isEmpty(r, col));
        EXPECT_TRUE(m.F1Book6.isEmpty(r, SourceCol::Pockets));
        EXPECT_TRUE(m.F1Book6.isEmpty(r, SourceCol::SourceNumber));
        EXPECT_TRUE(m.F1Book4.isEmpty(r, SignalCol::Rate));
        EXPECT_TRUE(m.F1Book6.isEmpty(r, SourceCol::Gas1Sccm));
    }
}

TEST_F(RunSheetBuilderTest, CrystalTotalsStandInTheLastRowOnly)
{
    // Rows: 1 = B (sensor 4), 2 = A (sensors 1, 2), 3 = B; crystal thicknesses 30, 120, 50.
    writeDesign("Totals", {{"B", 50.0}, {"A", 100.0}, {"B", 30.0}});
    const RunSheetModel m = built("Totals");
    for (int r = 1; r < 3; ++r)
        for (int col = CrystalCol::FirstXtalThickness; col < CrystalCol::FirstXtalThickness + 4; ++col)
            EXPECT_TRUE(m.F1Book5.isEmpty(r, col)) << r << "," << col;
    // Columns 7 to 10 stand for sensors 1 to 4. A adds its 120 to both of its sensors, the two
    // layers of B give 30 + 50 = 80 on sensor 4, and the unused sensor 3 stays empty instead of
    // showing 0.
    EXPECT_EQ(m.F1Book5.text(3, 7), "120");
    EXPECT_EQ(m.F1Book5.text(3, 8), "120");
    EXPECT_EQ(m.F1Book5.text(3, 9), "");
    EXPECT_EQ(m.F1Book5.text(3, 10), "80");
}

TEST_F(RunSheetBuilderTest, CrystalOnlyMachineFillsTheCrystalPagesOnly)
{
    writeDesign("AB", {{"B", 80.0}, {"A", 100.0}});
    const RunSheetModel m = built("AB", "M2");
    EXPECT_FALSE(m.opticalMonitoring());
    for (int col : {BasicCol::CrystalThickness, BasicCol::MaterialLambdaMin, BasicCol::MaterialLambdaMax,
                    BasicCol::LayerOpticalTooling, BasicCol::ScaledOMThickness, BasicCol::RangeMarker,
                    BasicCol::LineColorSample, BasicCol::ChipName})
        EXPECT_TRUE(m.F1Book1.isEmpty(1, col)) << col;
    EXPECT_TRUE(m.F1Book1.isEmpty(ParamRow::ListParkingCell, BasicCol::ParameterValue));
    // F1Book3 and F1Book4 have no colour sample for this machine, while F1Book5 to F1Book8 still
    // do. The colour number in F1Book1 is therefore kept even though its own sample column is
    // empty.
    EXPECT_TRUE(m.F1Book3.isEmpty(1, 2));
    EXPECT_TRUE(m.F1Book4.isEmpty(1, 2));
    EXPECT_TRUE(m.F1Book4.isEmpty(1, SignalCol::CrystalThickness));
    for (const GridSheet* page : {&m.F1Book5, &m.F1Book6, &m.F1Book7, &m.F1Book8})
        EXPECT_EQ(page->text(1, 2), "-");
    EXPECT_EQ(m.F1Book6.number(1, SourceCol::CrystalThickness), 120.0);
    EXPECT_EQ(m.F1Book1.number(1, BasicCol::LayerLineColor), 0x0000FF);
    EXPECT_EQ(m.rangeEnd, 0);
}

TEST_F(RunSheetBuilderTest, RefusalsNameTheFileAndSayWhatFollows)
{
    // The first side is empty and the layers sit on the second one. A run sheet is built from the
    // first side, so this design counts as having no layers.
    writeDesign("SecondOnly", {}, {"A", "B"});
    // X and Y are both unknown to M1. The message names X, the earlier one in the design, though Y
    // would stand higher in the run sheet.
    writeDesign("Foreign", {{"A", 10.0}, {"X", 10.0}, {"Y", 10.0}});
    DesignRecords broken = designRecords({{"A", 10.0}});
    broken.back().recordTally += 1;
    writeDesignFile(designPath("Tally"), broken);
    DesignRecords overCount = designRecords({{"A", 10.0}});
    overCount[6].designInt = 26; // more layers than its 25 records
    // The tallies are set afresh to match the changed record, so the refusal has to come from the
    // layer count and not from a wrong tally.
    setDesignRecordTallies(overCount);
    writeDesignFile(designPath("OverCount"), overCount);
    DesignRecords tooMany = designRecords({{"A", 10.0}});
    tooMany[6].designInt = 1001;
    // Filled up to 1001 records so that the count does not exceed what the file holds, as it does
    // in OverCount; here the count itself is too high.
    tooMany.resize(1001, tooMany[1]);
    setDesignRecordTallies(tooMany);
    writeDesignFile(designPath("TooMany"), tooMany);
    writeDesign("Huge", {{"A", 10.0}});
    fs::resize_file(designPath("Huge"), (kMaxDesignRecords + 1) * TDesignRecord::kSize); // refused unread
    std::vector<TMachineConfigRecord> machine = readMachineConfigRecords(m_folders.MC_FilesFolder + "M1");
    machine.back().RecordTally += 1;
    writeMachineConfigRecords(m_folders.MC_FilesFolder + "BadTally", machine);
    writeDesign("Good", {{"A", 10.0}});

    using enum NewRunSheetOutcome;
    using Kind = RunSheetMessageKind;
    struct Case
    {
        const char* design;
        const char* machine;
        NewRunSheetOutcome outcome;
        Kind kind;
        std::string message;
    };
    // A damaged file ends the attempt with Stop. A readable design that is empty or uses a foreign
    // material gives DialogAgain instead.
    const Case cases[] = {
        {"Tally", "M1", Stop, Kind::Error,
         "The Design file ' Tally ' that the Stratavue program attempts to open is not compatible with "
         "required "
         "format. Operation Canceled."},
        {"OverCount", "M1", Stop, Kind::Error, designIncompatibleMessage("OverCount")},
        {"TooMany", "M1", Stop, Kind::Error, designIncompatibleMessage("TooMany")},
        {"Huge", "M1", Stop, Kind::Error, designIncompatibleMessage("Huge")},
        {"SecondOnly", "M1", DialogAgain, Kind::Error,
         "The Design file ' SecondOnly ' has no layers specified in the recipe. The Run Sheet can not be "
         "created "
         "with an empty design. Operation Canceled."},
        {"Good", "BadTally", Stop, Kind::Error,
         "The Machine configuration file ' BadTally ' that the Stratavue program attempts to open is not "
         "compatible with required format. Operation Canceled."},
        {"Foreign", "M1", DialogAgain, Kind::Information,
         "The Design Layer Material ' X ' is not defined in the ' M1 ' Machine Configuration file. Operation "
         "Canceled."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.design);
        const NewRunSheetResult result = build(c.design, c.machine);
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(result.kind, c.kind);
        EXPECT_EQ(result.message, c.message);
    }
}

TEST_F(RunSheetBuilderTest, BuildingLeavesTheDesignFilesPermissions)
{
    writeDesign("Locked", {{"A", 10.0}});
    writeDesign("Open", {{"A", 10.0}});
    // One design is locked and the other is not, so a build that cleared the read-only flag and
    // one that set it would both be noticed.
    setReadOnly(designPath("Locked"), true);
    EXPECT_EQ(build("Locked").outcome, NewRunSheetOutcome::Built);
    EXPECT_EQ(build("Open").outcome, NewRunSheetOutcome::Built);
    EXPECT_TRUE(isReadOnly(designPath("Locked")));
    EXPECT_FALSE(isReadOnly(designPath("Open")));
}

TEST_F(RunSheetBuilderTest, DesignListFollowsTheDefaultMachineExactly)
{
    writeDesign("Good", {{"A", 10.0}, {"C", 10.0}}, {"X"}); // second side is not looked at
    writeDesign("Lower", {{"a", 10.0}});
    writeDesign("SecondOnly", {}, {"A"});
    writeDesign("Foreign", {{"A", 10.0}, {"X", 10.0}});
    // Defines A alone, so Good, which also needs C, drops out for this machine.
    writeMachine("Narrow", "Yes", {{"Gun A", "A", 0xFF, 1.0, 1.0}});
    // What saves killed before their rename leave: never a machine or a design.
    std::ofstream(m_folders.MC_FilesFolder + ".M1.q8Rt2a.sv-save") << "x";
    std::ofstream(m_folders.AppFilesFolder + ".Good.svu.Zk29aQ.sv-save") << "x";

    // A damaged design is listed with its fault whatever the machine.
    writeDesign("Broken", {{"A", 10.0}});
    {
        std::vector<std::uint8_t> bytes = readFileBytes(designPath("Broken"));
        bytes[TDesignRecord::kRecordTally] ^= 1;
        writeFileAtomically(designPath("Broken"), bytes);
    }
    const OfferedDesign broken{"Broken", designIncompatibleMessage("Broken")};
    const auto sound = [](const char* name) { return OfferedDesign{name, {}}; };

    EXPECT_EQ(newRunSheetDesigns(m_folders, "M1"), (std::vector<OfferedDesign>{broken, sound("Good")}));
    EXPECT_EQ(newRunSheetDesigns(m_folders, "Narrow"), (std::vector<OfferedDesign>{broken}));
    // An unknown machine offers nothing, not even the damaged design. The empty name below
    // switches the comparison with a machine off, so designs with foreign materials or an empty
    // first side are listed as well.
    EXPECT_EQ(newRunSheetDesigns(m_folders, "NoSuchMachine"), (std::vector<OfferedDesign>{}));
    EXPECT_EQ(newRunSheetDesigns(m_folders, ""),
              (std::vector<OfferedDesign>{broken, sound("Foreign"), sound("Good"), sound("Lower"),
                                          sound("SecondOnly")}));
    EXPECT_EQ(runSheetMachineNames(m_folders), (std::vector<std::string>{"M1", "M2", "Narrow"}));
}

TEST_F(RunSheetBuilderTest, DumpListsEveryGridByColumn)
{
    writeDesign("ABC", {{"A", 100.0}, {"B", 200.0}, {"C", 50.0}});
    const std::string dump = dumpRunSheet(built("ABC"));
    // The dump writes control characters as backslash and letter, so the heading with its line
    // break stays on one line. Colours appear in red, green, blue order, like the cell style.
    for (const char* expected :
         {"== Basic Setup (F1Book1) (25 rows)", "col 18 \"Layer\\r\\nMatarial\"", "  (1,1) = C\n",
          "  (1,2) = - [#0000FF bold 48pt]", "== Co-Dep 3rd Material (F1Book8)",
          "SweepPatternCount 4 1 1 1 1 1", "CoDep2Used false"})
        EXPECT_NE(dump.find(expected), std::string::npos) << expected;
}
