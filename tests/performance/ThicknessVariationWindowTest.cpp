// The plot window's live layer thickness variation and its angle scan, driven through a design
// window as a user drives them.
#include "performance/TFrmPLOT.h"

#include "common/DataFolders.h"
#include "common/NumberFormat.h"
#include "core/vurazo/DesignState.h"
#include "core/vurazo/ThicknessVariation.h"
#include "design/DesignDataSheet.h"
#include "design/LayerGrid.h"
#include "design/TFrmDES.h"
#include "design/ValidatedEdit.h"
#include "performance/SpectralSweepPlot.h"
#include "performance/TFrm_INC.h"
#include "ui/ChildRegistry.h"
#include "ui/GridSheetModel.h"
#include "ui/GridSheetView.h"
#include "ui/MessageHelper.h"
#include "ui/PlotLayoutSettings.h"
#include "ui/PublishedDesign.h"

#include "RecordingSink.h"
#include "PlotWindowFixture.h"
#include "support/TestLibrary.h"
#include "vurazo/EngineTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QLineSeries>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <numbers>

namespace {

constexpr double kN1 = PlotWindowFixture::kN138, kN2 = PlotWindowFixture::kN230, kGlass = PlotWindowFixture::kGlass;

class VariationTest : public PlotWindowFixture
{
protected:
    TFrmDES* newDesign(std::initializer_list<const char*> materials)
    {
        auto* design = static_cast<TFrmDES*>(registry->NewDesignClick());
        int row = 1;
        for (const char* m : materials)
            design->F1Book1View->model()->enterText(row++, LayerColumns::Material, m);
        return design;
    }
    // Plots the design and returns its plot window.
    TFrmPLOT* plot(TFrmDES* design)
    {
        design->ToolButton34Click();
        TFrmPLOT* p = plotOf(design);
        EXPECT_NE(p, nullptr);
        return p;
    }
    // Answers the analysis dialog with start, end and count once it shows.
    static void answerScan(double start, double end, int count)
    {
        QTimer::singleShot(0, [=] {
            TFrm_INC& d = TFrm_INC::instance();
            d.JvEdit1->setValue(start);
            d.JvEdit2->setValue(end);
            d.JvEdit3->setValue(count);
            d.BitBtn1->click();
        });
    }
};

// Normal-incidence reflectance of one layer (index n, thickness d) on glass in air.
double singleLayerR(double n, double dNm, double lambdaNm)
{
    const double r01 = (1.0 - n) / (1.0 + n), r12 = (n - kGlass) / (n + kGlass);
    const double c = std::cos(4.0 * std::numbers::pi * n * dNm / lambdaNm);
    return (r01 * r01 + r12 * r12 + 2 * r01 * r12 * c) / (1 + r01 * r01 * r12 * r12 + 2 * r01 * r12 * c);
}

} // namespace

TEST_F(VariationTest, ScrollBarPlacesTheThicknessAndTheCurvesFollowIt)
{
    RecordingMessageResponder messages;
    TFrmDES* design = newDesign({"N138"});
    TFrmPLOT* p = plot(design);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->ToolBar3->isHidden());
    EXPECT_EQ(p->LayerThicknessVariation_->text(), "Layer Thickness Variation - Activate");
    EXPECT_FALSE(p->ToolButton23->isEnabled());
    const double d0 = p->F1Book3.number(1, 5);
    ASSERT_GT(d0, 0.0);

    p->LayerThicknessVariation_Click();
    EXPECT_TRUE(messages.texts().empty());
    EXPECT_TRUE(p->variationActive());
    EXPECT_FALSE(p->ToolBar3->isHidden());
    EXPECT_EQ(p->LayerThicknessVariation_->text(), "Layer Thickness Variation - Deactivate");
    EXPECT_EQ(p->ComboBox1->count(), 1);
    EXPECT_EQ(p->ComboBox1->itemText(0), "1 - N138");
    EXPECT_DOUBLE_EQ(p->F1Book3.number(1, 13), d0);
    EXPECT_EQ(p->ScrollBar1->value(), 50); // -10 % .. +10 %, unchanged layer
    EXPECT_EQ(p->variationSweeps(), 1);
    EXPECT_FALSE(p->firstSweepDone());

    // Position 75: 1.05 d0, and the curve is that of the thicker layer.
    p->scrollStep(75);
    EXPECT_NEAR(p->F1Book3.number(1, 13), 1.05 * d0, 1e-9);
    EXPECT_EQ(p->JvEdit7->text(), "5.0%");
    EXPECT_TRUE(p->firstSweepDone());
    EXPECT_EQ(p->variationFirstSweeps(), 2);
    ASSERT_EQ(p->pointCount(), 251);
    for (int row : {1, 101, 251}) {
        const double lambda = p->F1Book1.number(row, 1);
        EXPECT_NEAR(p->F1Book1.number(row, 2) / 100.0, singleLayerR(kN1, 1.05 * d0, lambda), 1e-9) << row;
    }
    EXPECT_EQ(p->series(20)->count(), 251);
    // The next step reuses the cache.
    p->scrollStep(60);
    EXPECT_EQ(p->variationFirstSweeps(), 2);
    EXPECT_EQ(p->variationSweeps(), 3);
    EXPECT_NEAR(p->F1Book1.number(101, 2) / 100.0, singleLayerR(kN1, 1.02 * d0, p->F1Book1.number(101, 1)),
                1e-9);

    // The ends, reached with the keyboard, show their thickness and the curves of that thickness.
    p->ScrollBar1->setFocus();
    int sweeps = p->variationSweeps();
    for (const auto& [key, factor] : {std::pair{Qt::Key_Home, 0.9}, std::pair{Qt::Key_End, 1.1}}) {
        QTest::keyClick(p->ScrollBar1, key);
        QApplication::processEvents();
        EXPECT_EQ(p->ScrollBar1->value(), key == Qt::Key_Home ? 0 : 100);
        EXPECT_NEAR(p->F1Book3.number(1, 13), factor * d0, 1e-9);
        EXPECT_EQ(p->JvEdit6->text().toStdString(), formatFixed(factor * d0, 1));
        EXPECT_EQ(p->variationSweeps(), ++sweeps);
        for (int row : {1, 101, 251}) {
            const double lambda = p->F1Book1.number(row, 1);
            const double expected = singleLayerR(kN1, factor * d0, lambda);
            EXPECT_NEAR(p->F1Book1.number(row, 2) / 100.0, expected, 1e-9) << row;
            EXPECT_NEAR(p->series(20)->at(row - 1).y() / 100.0, expected, 1e-9) << row;
        }
    }

    // A new maximum only moves the scroll bar of the unchanged thickness.
    p->scrollStep(50);
    sweeps = p->variationSweeps();
    p->JvEdit5->setValue(20.0);
    EXPECT_EQ(p->ScrollBar1->value(), 33);
    EXPECT_EQ(p->variationSweeps(), sweeps);
    EXPECT_FALSE(p->firstSweepDone());

    // Notifications of a dragged bar collapse into one step to the latest position.
    p->ScrollBar1->setValue(40);
    p->ScrollBar1->setValue(45);
    p->ScrollBar1->setValue(70);
    QApplication::processEvents();
    EXPECT_EQ(p->variationSweeps(), sweeps + 1);
    EXPECT_NEAR(p->F1Book3.number(1, 13), d0 * (0.9 + 0.3 * 0.7), 1e-9);

    // Equal limits: position 0, and scrolling keeps the thickness at the minimum.
    p->JvEdit4->setValue(0.0);
    p->JvEdit5->setValue(0.0);
    EXPECT_EQ(p->ScrollBar1->value(), 0);
    p->scrollStep(30);
    EXPECT_NEAR(p->F1Book3.number(1, 13), d0, 1e-9);
    EXPECT_TRUE(messages.texts().empty());

    // The design window and its file are never touched.
    EXPECT_DOUBLE_EQ(design->F1Book1.number(1, LayerColumns::Physical), d0);

    if (const char* shot = std::getenv("SV_VARIATION_SCREENSHOT")) {
        p->JvEdit4->setValue(-10.0);
        p->JvEdit5->setValue(10.0);
        p->scrollStep(80);
        p->subWindow()->resize(900, 600);
        p->grab().save(QString::fromLocal8Bit(shot));
    }
}

TEST_F(VariationTest, ScrollBarTakesTheBandsFreeWidth)
{
    TFrmPLOT* p = plot(newDesign({"N138"}));
    ASSERT_NE(p, nullptr);
    p->subWindow()->resize(1000, 600);
    p->LayerThicknessVariation_Click();
    QApplication::processEvents();
    ASSERT_TRUE(p->ScrollBar1->isVisible());
    // Everything else of the band is about 500 px wide: the bar gets most of the rest.
    EXPECT_GT(p->ScrollBar1->width(), 300);
    const QRect bar = p->ScrollBar1->geometry();
    EXPECT_LE(bar.right(), p->JvEdit7->geometry().left());
    EXPECT_GE(bar.left(), p->JvEdit6->geometry().right());
}

TEST_F(VariationTest, SamplingPresetsResetsAndModes)
{
    RecordingMessageResponder messages;
    TFrmDES* design = newDesign({"N138", "N230", "N138"});
    TFrmPLOT* p = plot(design);
    ASSERT_NE(p, nullptr);
    p->LayerThicknessVariation_Click();
    ASSERT_EQ(p->ComboBox1->count(), 3);

    // Change two layers, then Reset All Layers: every layer back, selection kept.
    p->ComboBox1->setCurrentIndex(1);
    p->scrollStep(80);
    p->ComboBox1->setCurrentIndex(2);
    p->scrollStep(20);
    EXPECT_NE(p->F1Book3.number(2, 13), p->F1Book3.number(2, 5));
    p->ResetAllLayersClick();
    for (int row = 1; row <= 3; ++row)
        EXPECT_DOUBLE_EQ(p->F1Book3.number(row, 13), p->F1Book3.number(row, 5)) << row;
    EXPECT_EQ(p->ComboBox1->currentIndex(), 2);
    EXPECT_EQ(p->ScrollBar1->value(), 50);

    // Reset Current Layer restores the selected layer only.
    p->scrollStep(90);
    p->ComboBox1->setCurrentIndex(0);
    p->scrollStep(10);
    p->ResetCurrentLayerClick();
    EXPECT_DOUBLE_EQ(p->F1Book3.number(1, 13), p->F1Book3.number(1, 5));
    EXPECT_NE(p->F1Book3.number(3, 13), p->F1Book3.number(3, 5));

    // High sampling: all layers reset, the next step computes 1001 points in a first sweep.
    const int firstSweeps = p->variationFirstSweeps();
    p->ToolButton42Click();
    EXPECT_DOUBLE_EQ(p->F1Book3.number(3, 13), p->F1Book3.number(3, 5));
    EXPECT_EQ(p->ToolButton42->toolTip(), "High Sampling Rate");
    p->scrollStep(70);
    EXPECT_EQ(p->pointCount(), 1001);
    EXPECT_EQ(p->series(20)->count(), 1001);
    EXPECT_EQ(p->variationFirstSweeps(), firstSweeps + 2); // the reset's and the step's

    // Presets copy their caption into the field; small changes take effect at the next activation.
    p->presetClick(false, 4);
    EXPECT_DOUBLE_EQ(p->JvEdit4->value(), -20.0);
    p->presetClick(true, 24);
    EXPECT_DOUBLE_EQ(p->JvEdit5->value(), 500.0);
    p->LayerThicknessVariation_Click(); // deactivate
    EXPECT_FALSE(p->variationActive());
    EXPECT_TRUE(p->ToolBar3->isHidden());
    p->ToolButton36Click();
    EXPECT_EQ(p->ToolButton36->toolTip(), "Layer Thickness Variation - Small Changes [%]");
    p->LayerThicknessVariation_Click();
    EXPECT_DOUBLE_EQ(p->JvEdit4->value(), -0.1);
    EXPECT_EQ(p->JvEdit4->decimals(), 2);
    EXPECT_EQ(p->PopupMenu4->actions()[0]->text(), "-0.05");
    EXPECT_EQ(p->PopupMenu4->actions()[1]->text(), "-0.10");
    EXPECT_EQ(p->PopupMenu5->actions()[23]->text(), "5.00");
    p->presetClick(true, 3);
    EXPECT_DOUBLE_EQ(p->JvEdit5->value(), 0.15);

    // A two-sided snapshot refuses the command.
    p->LayerThicknessVariation_Click();
    p->F1Book3.setNumber(13, 1, 2);
    p->LayerThicknessVariation_Click();
    EXPECT_FALSE(p->variationActive());
    EXPECT_TRUE(messages.texts().empty());
}

TEST_F(VariationTest, DesignPlotAndDesignButtonEndTheVariation)
{
    RecordingMessageResponder messages;
    TFrmDES* design = newDesign({"N138", "N230"});
    TFrmPLOT* p = plot(design);
    ASSERT_NE(p, nullptr);
    p->LayerThicknessVariation_Click();
    p->scrollStep(80);

    // A design activated while its plot window shows the band has Plot Over disabled.
    design->ToolButton36->setEnabled(true);
    activate(design);
    EXPECT_FALSE(design->ToolButton36->isEnabled());

    // Plot in the design: band hidden, variation ended, no reset.
    design->ToolButton34Click();
    EXPECT_FALSE(p->variationActive());
    EXPECT_TRUE(p->ToolBar3->isHidden());
    EXPECT_EQ(p->LayerThicknessVariation_->text(), "Layer Thickness Variation - Activate");
    EXPECT_FALSE(p->ToolButton23->isEnabled());

    // The Design button: reset, end, and the design's Plot Over disabled.
    activate(p);
    p->LayerThicknessVariation_Click();
    p->scrollStep(10);
    EXPECT_NE(p->F1Book3.number(1, 13), p->F1Book3.number(1, 5));
    design->ToolButton36->setEnabled(true);
    p->ToolButton33Click();
    EXPECT_DOUBLE_EQ(p->F1Book3.number(1, 13), p->F1Book3.number(1, 5));
    EXPECT_FALSE(p->variationActive());
    EXPECT_EQ(registry->topChild(), design);
    EXPECT_FALSE(design->ToolButton36->isEnabled());
    EXPECT_TRUE(messages.texts().empty());
}

TEST_F(VariationTest, AngleScanOverlaysOnePlotPerAngle)
{
    RecordingMessageResponder messages;
    TFrmDES* design = newDesign({"N230", "N138"});
    TFrmPLOT* p = plot(design);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->F1Book3.number(16, 1), 0.0); // phase thickness
    const double phase = p->F1Book3.number(1, 4);

    design->ToolButton36->setEnabled(true);
    activate(p);
    answerScan(0.0, 60.0, 4);
    p->DesignParameterAnalysis_Click();
    EXPECT_TRUE(messages.texts().empty());
    EXPECT_EQ(p->StatusBar1->currentMessage(),
              "Phase Thickness - Plot(1): AOI [deg] = 0.00   Plot(4): AOI [deg] = 60.00");
    EXPECT_EQ(designState().PlotOverSlot, 5);
    for (int slot = 1; slot <= 4; ++slot)
        EXPECT_EQ(p->series(19 + slot)->count(), 251) << slot;
    EXPECT_EQ(p->series(24)->count(), 0);
    EXPECT_FALSE(design->ToolButton36->isEnabled());
    // In phase units the physical thickness follows the angle: at 60 degrees
    // d = phase lambda / (360 sqrt(n^2 - sin^2 60)).
    const double lambda = p->F1Book3.number(3, 1);
    const double s = std::sin(60.0 * std::numbers::pi / 180.0);
    EXPECT_NEAR(p->F1Book3.number(1, 13), phase * lambda / (360.0 * std::sqrt(kN2 * kN2 - s * s)), 1e-9);
    EXPECT_DOUBLE_EQ(p->F1Book3.number(1, 4), phase); // the design's columns stay

    // The overlay at 40 degrees is the design plotted at 40 degrees.
    const QPointF at40 = p->series(22)->at(120);
    activate(design);
    type(design, 1, "40");
    design->ToolButton34Click();
    EXPECT_NEAR(p->series(20)->at(120).y(), at40.y(), 1e-9);
    EXPECT_DOUBLE_EQ(p->series(20)->at(120).x(), at40.x());
}

TEST_F(VariationTest, ScanDialogCountsAndOffAxisAngle)
{
    TFrm_INC& d = TFrm_INC::instance();
    d.FormActivate(1, 0.0);
    d.Button1Click();
    d.Button2Click();
    EXPECT_EQ(d.JvEdit3->value(), 1);
    d.JvEdit2->setValue(30.0);
    EXPECT_EQ(d.JvEdit3->value(), 2); // different angles: at least two plots
    d.JvEdit3->setValue(1);
    EXPECT_EQ(d.JvEdit3->value(), 2);
    EXPECT_EQ(d.JvScrollBar3->value(), 2);
    d.JvEdit1->setValue(12.4);
    EXPECT_EQ(d.JvScrollBar1->value(), 12);
    EXPECT_DOUBLE_EQ(d.JvEdit1->value(), 12.0); // the bar moved and wrote its whole degree
    d.JvEdit2->setValue(12.0);
    EXPECT_EQ(d.JvEdit3->value(), 1); // start = end: one plot
    EXPECT_EQ(d.Panel6->text(), "PHYSICAL Thickness");

    // A design at 5 degrees off-axis scans at each angle plus 5, even after another design plotted.
    RecordingMessageResponder messages;
    TFrmDES* tilted = newDesign({"N230"});
    type(tilted, 2, "5");
    TFrmPLOT* p = plot(tilted);
    ASSERT_NE(p, nullptr);
    const double before = p->series(20)->at(50).y();
    TFrmDES* other = newDesign({"N138"});
    plot(other);
    activate(p);
    answerScan(0.0, 0.0, 1);
    p->DesignParameterAnalysis_Click();
    EXPECT_EQ(p->StatusBar1->currentMessage(), "Phase Thickness - Plot(1): AOI [deg] = 0.00");
    EXPECT_NEAR(p->series(20)->at(50).y(), before, 1e-9);
    EXPECT_DOUBLE_EQ(designState().DesignAOR, 5.0);
    EXPECT_TRUE(messages.texts().empty());

    // Cancel restores what the dialog showed at its activation and requests nothing.
    QTimer::singleShot(0, [] {
        TFrm_INC& dialog = TFrm_INC::instance();
        dialog.JvEdit2->setValue(45.0);
        dialog.BitBtn2->click();
    });
    p->DesignParameterAnalysis_Click();
    EXPECT_FALSE(d.AOIScanRequested);
    EXPECT_DOUBLE_EQ(d.JvEdit2->value(), 0.0);
}

TEST(VariationPoints, LosslessAbsorptanceShowsTheDecibelCap)
{
    FakeMaterials mats;
    mats.add("AIR", 1.0);
    mats.add("SUB", 1.52);
    mats.add("H", 2.3);
    EngineState st;
    st.IncidentMediumName = "AIR";
    st.SubstrateName = "SUB";
    st.SideCount = 1;
    st.ThicknessUnit = 1;
    st.DesignWavelengthUm = 0.55;
    st.PointCount = 5;
    st.LambdaMinUm = 0.4;
    st.LambdaMaxUm = 0.8;
    st.PlotQuantity = 2;
    st.YAxisMode = 1;
    st.DesignAOI = 20.0;
    st.PolarizationText = "SPA";
    st.LayerCount[1] = 1;
    st.LayerMaterial[1][1] = "H";
    st.LayerPhysicalThickness[1][1] = 70.0;
    VariationCache cache;
    const SpectrumResult r = computeVariationSpectrum(st, mats, cache, 1, false);
    RecordingSink sink;
    writeSpectrumPoints(st, sink, r, true);
    for (int row = 1; row <= 5; ++row)
        for (int col = 2; col <= 4; ++col)
            EXPECT_DOUBLE_EQ(sink.dataSheet().number(row, col), 139.9) << row << "," << col;
}
