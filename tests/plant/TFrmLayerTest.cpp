/*
 * Checks the details gathered for one layer of a run sheet and the shared window that shows them.
 * The fixture builds a four-layer model on two monitor chips; layerPointInfo turns a row of it
 * into ready-made texts, and TFrmLayer displays those texts with a curve. The window is a single
 * instance used for each opening, so the last test opens it twice and checks that the first curve
 * and zoom are gone.
 */
#include "plant/TFrmLayer.h"

#include "plant/model/LayerPointInfo.h"
#include "plant/model/RunSheetRules.h"
#include "ui/ModalDialog.h"

#include "support/RunSheetFixture.h"

#include <QChart>
#include <QLabel>
#include <QLineSeries>
#include <QValueAxis>

#include <gtest/gtest.h>

namespace {

// Four layers on M1: rows 1 = A, 2 = B on chip W1 (BK7, Polish/Ground, reflection), rows
// 3 = C, 4 = A on chip W2 (NARROW, Polish/Polish, transmission).
class LayerPointInfoTest : public RunSheetFixture
{
protected:
    LayerPointInfoTest() : m_materials(m_folders)
    {
        // The run is built in the reverse order of the design: the last layer, A at 10, becomes
        // row 1, and the first, A at 40, becomes row 4, which is why row 4 reports a design
        // thickness of 40.00.
        writeDesign("Four", {{"A", 40.0}, {"C", 30.0}, {"B", 20.0}, {"A", 10.0}});
        m = built("Four");
        for (int row = 1; row <= 4; ++row) {
            const std::string nm = row <= 2 ? "550" : "650";
            // The cell is written before the rule runs, as when a user has typed it; the rule then
            // checks the entry, with 0.0 passed as the old wavelength.
            m.F1Book1.setEntry(row, BasicCol::MonitorWavelength, nm);
            EXPECT_FALSE(enterMonitorWavelength(m, row, nm, 0.0, m_materials).refused);
        }
        // Rows 1 and 3 are set by hand; rows 2 and 4 get their chips through changeMonitorChip, as
        // the positions "1 of 2" and "2 of 2" in the tests show.
        chip(1, "W1");
        chip(3, "W2");
    }
    void chip(int row, const std::string& name)
    {
        // The old name has to be read before the cell is overwritten, because changeMonitorChip
        // takes both names.
        const std::string old = m.F1Book1.text(row, BasicCol::MonitorChip);
        m.F1Book1.setText(row, BasicCol::MonitorChip, name);
        EXPECT_FALSE(changeMonitorChip(m, row, name, old, m_materials).refused);
    }

    // Built from the base class's folders before the constructor body runs, which needs it for the
    // wavelength and chip rules.
    FolderMaterials m_materials;
    RunSheetModel m;
};

} // namespace

TEST_F(LayerPointInfoTest, GathersTheLayerItsChipAndTheSubstrateAtTheMonitorWavelength)
{
    // A quarter-wave count of 0 is shown as an empty text, while 1.234567 in row 4 is rounded to
    // "1.2346".
    m.F1Book1.setNumber(1, BasicCol::Qwot, 0.0);
    m.F1Book1.setText(1, BasicCol::SignalStart, "R=4.26");
    m.F1Book3.setText(1, TermCol::Cutoff, "T&P");
    // Column 6 is read back as the last minimum, "3.50". The last maximum is left unset and so
    // comes back empty.
    m.F1Book3.setNumber(1, 6, 3.5);
    m.F1Book1.setNumber(4, BasicCol::Qwot, 1.234567);
    m.F1Book3.setNumber(4, 3, 2);
    m.F1Book3.setNumber(4, 8, 12.345);

    const LayerPointInfo first = layerPointInfo(m, 1, m_materials);
    EXPECT_EQ(first.caption, "Layer 1 on Chip 1");
    EXPECT_EQ(first.material, "A");
    EXPECT_EQ(first.positionInRun, "1 of 4");
    EXPECT_EQ(first.chipPositionLabel, "Position on Monitor Chip 1");
    EXPECT_EQ(first.positionOnChipText, "1 of 2");
    EXPECT_EQ(first.source, "Gun A");
    EXPECT_EQ(first.wavelength, "550.0");
    EXPECT_EQ(first.quarterWaves, "");
    EXPECT_EQ(first.signalStart, "R=4.26");
    EXPECT_EQ(first.termination, "Time & Power");
    EXPECT_EQ(first.lastMinimum, "3.50");
    EXPECT_EQ(first.lastMaximum, "");
    EXPECT_EQ(first.chipName, "W1");
    EXPECT_EQ(first.chipPositionInStack, "1 of 2");
    EXPECT_EQ(first.chipSubstrate, "BK7");
    EXPECT_EQ(first.fabrication, "Polish/Ground");
    EXPECT_EQ(first.measurement, "Reflection");
    EXPECT_EQ(first.refractiveIndex, "1.52000");
    EXPECT_EQ(first.extinction, "0.00000");

    const LayerPointInfo last = layerPointInfo(m, 4, m_materials);
    EXPECT_EQ(last.caption, "Layer 2 on Chip 2");
    EXPECT_EQ(last.positionOnChipText, "2 of 2");
    EXPECT_EQ(last.chipPositionInStack, "2 of 2");
    EXPECT_EQ(last.quarterWaves, "1.2346");
    EXPECT_EQ(last.cycles, "2");
    EXPECT_EQ(last.relative, "12.35");
    EXPECT_EQ(last.fabrication, "Polish/Polish");
    EXPECT_EQ(last.measurement, "Transmission");
    EXPECT_EQ(last.designThickness, "40.00");
}

TEST_F(LayerPointInfoTest, FabricationFollowsTheChipsFacesAndMeasurement)
{
    struct Case
    {
        const char* faces;
        const char* mode;
        const char* fabrication;
        const char* measurement;
    };
    for (const Case& c :
         {Case{"1", "R", "Polish/Ground", "Reflection"}, Case{"1", "T", "Polish/Polish/AR", "Transmission"},
          Case{"2", "R", "Polish/Polish", "Reflection"}}) {
        // Only the chip's row is changed; layerPointInfo reads the model afresh on each call, and
        // row 2 lies on chip 1. One polished face gives a ground back in reflection but a
        // polished, coated back in transmission.
        m.F1Book2.setText(1, ChipCol::Faces, c.faces);
        m.F1Book2.setText(1, ChipCol::ReflOrTrans, c.mode);
        const LayerPointInfo info = layerPointInfo(m, 2, m_materials);
        EXPECT_EQ(info.fabrication, c.fabrication) << c.faces << c.mode;
        EXPECT_EQ(info.measurement, c.measurement) << c.faces << c.mode;
    }
    // A substrate the lookup cannot load leaves n and k empty instead of showing stale values.
    m.F1Book2.setText(1, ChipCol::Substrate, "MISSING");
    const LayerPointInfo missing = layerPointInfo(m, 1, m_materials);
    EXPECT_EQ(missing.refractiveIndex, "");
    EXPECT_EQ(missing.extinction, "");
}

TEST_F(LayerPointInfoTest, TheWindowShowsTheLayerAndStartsEachOpeningWithAnEmptyUnzoomedCurve)
{
    TFrmLayer& window = FrmLayer();
    EXPECT_EQ(&window, &FrmLayer());
    EXPECT_EQ(window.size(), QSize(620, 580));
    EXPECT_TRUE(window.isModal());
    EXPECT_FALSE(window.JvEdit1L->isVisible());
    // The field shows four decimals, so 0.12345 reads "0.1235".
    window.JvEdit4L->setValue(0.12345);
    EXPECT_EQ(window.JvEdit4L->text(), "0.1235");

    m.F1Book3.setText(1, TermCol::Cutoff, "T&P");
    int shown = 0;
    // Takes the place of the modal loop: the dialog is shown, accepted at once and its result
    // returned, so runModalCentred comes back without a user.
    ModalRunnerScope scope([&](QDialog& d) {
        ++shown;
        d.show();
        // The user zooms into the curve before closing.
        if (shown == 1) {
            window.Chart1->zoomIn(QRectF(60, 40, 80, 60));
            EXPECT_TRUE(window.Chart1->isZoomed());
        }
        d.accept();
        return d.result();
    });
    window.showLayerInfo(layerPointInfo(m, 1, m_materials));
    window.setCurve({{0.0, 4.0}, {10.0, 8.0}, {20.0, 5.0}}, Qt::red);
    EXPECT_EQ(window.windowTitle(), "Layer 1 on Chip 1");
    EXPECT_EQ(window.Panel57->text(), "Time & Power");
    EXPECT_EQ(window.Panel41->text(), "1.52000");
    EXPECT_EQ(window.Series1->count(), 3);
    runModalCentred(window);
    // The curve is emptied by the time the run returns, so the next layer does not start with
    // these three points.
    EXPECT_EQ(window.Series1->count(), 0);

    window.showLayerInfo(layerPointInfo(m, 4, m_materials));
    window.setCurve({{100.0, 30.0}, {150.0, 60.0}}, Qt::blue);
    EXPECT_EQ(window.windowTitle(), "Layer 2 on Chip 2");
    EXPECT_EQ(window.Series1->count(), 2);
    // The axis follows the new curve, 100 to 150, and not the 0 to 20 of the first opening or the
    // zoomed part of it.
    EXPECT_DOUBLE_EQ(window.BottomAxis->min(), 100.0);
    EXPECT_DOUBLE_EQ(window.BottomAxis->max(), 150.0);
    EXPECT_FALSE(window.Chart1->isZoomed());
    EXPECT_EQ(window.Series1->pen().color(), QColor(Qt::blue));
    runModalCentred(window);
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(&window, &FrmLayer());
}
