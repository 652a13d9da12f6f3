/*
 * Drives the measured-curve form through its widgets and click handlers, from opening a file to
 * finding extrema, extracting the film, exporting rows, scaling the curve and zooming the chart.
 * Two curves feed the tests: five points sent through a file, and a computed film whose index and
 * thickness are known, so that the extraction can be compared with what went in. The fixture sets
 * up the folders, the table alias and the message recorder before the form exists. Results are
 * read back from the series, grids, edits and recorded message texts.
 */
#include "materials/TFrmMASU.h"

#include "common/NumberFormat.h"
#include "core/vurazo/FilmOnSubstrateModel.h"
#include "materials/EnvelopeExtraction.h"
#include "ui/MessageHelper.h"
#include "vurazo/EngineTestSupport.h"

#include "MaterialTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QTabWidget>
#include <QTableWidget>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QRegularExpression>
#include <QTest>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QValueAxis>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>

namespace {

// T of a film (n 2.1, k 1e-3, 600 nm) on glass 1.52, 400 to 900 nm in 0.1 nm steps.
std::vector<CurvePoint> filmCurve()
{
    // The model and the computation work on this state and these materials, so all of them stay
    // alive until the last chunk is done.
    auto st = std::make_unique<EngineState>();
    FakeMaterials mats;
    mats.add("AIR", 1.0);
    mats.add("Glass", 1.52);
    FilmOnSubstrateModel model(*st, mats);
    model.SubstrateEntryName = "Glass";
    model.PolarizationIndex = 2;
    FilmOnSubstrateComputation computation(model);
    std::vector<CurvePoint> out;
    // The curve is computed in chunks of at most 1000 wavelengths. Both ends belong to it, which
    // gives 5001 points: five full chunks, then a sixth holding only i = 5000, which is 400 + 0.1
    // * 5000 = 900 nm.
    for (int chunk = 0; chunk < 6; ++chunk) {
        std::vector<double> l;
        for (int i = chunk * 1000; i < std::min(5001, (chunk + 1) * 1000); ++i)
            l.push_back(400.0 + 0.1 * i);
        if (l.empty())
            break;
        // n and k are passed as one value per wavelength, so both vectors must be as long as l;
        // the film has no dispersion because all the values are equal.
        const auto t = computation.coatedSample(l, std::vector<double>(l.size(), 2.1),
                                                std::vector<double>(l.size(), 1e-3), 600.0);
        for (std::size_t i = 0; i < l.size(); ++i)
            out.push_back({l[i], t[i]});
    }
    return out;
}

MeasuredCurve fivePointCurve()
{
    MeasuredCurve c;
    // The values go down and up in turn, so 450, 500 and 550 nm are all local extrema, but just
    // the first two are stored as turning points. A form that searched for them itself would show
    // more than two.
    c.curve = {{400, 80}, {450, 75}, {500, 85}, {550, 74}, {600, 86}};
    c.turningPoints = {{450, 75}, {500, 85}};
    c.quantity = MeasuredQuantity::Transmittance;
    c.substrateName = "Glass";
    c.matchExtrema = true;
    c.highIndexOnLowIndex = true;
    c.angleText = "30";
    // The leading space belongs to the text: the polarization box has its entry spelled the same
    // way.
    c.polarizationText = " Mean";
    c.fileName = "five.msd";
    return c;
}

class MeasuredCurvePageTest : public testing::Test
{
protected:
    // The substrate box is filled before a test opens a curve, because the substrate named in the
    // file is looked up among its entries.
    MeasuredCurvePageTest()
    {
        form.FormActivate();
        form.Update_ComboBox1();
    }
    // Sends the curve through a real file in the temporary tree, so a test sees just what the
    // format keeps. A second call with the same fileName writes to the same path.
    MeasuredCurve roundTrip(const MeasuredCurve& c)
    {
        const std::filesystem::path path = library.root.path() / c.fileName;
        writeMeasuredCurveFile(path, c);
        return readMeasuredCurveFile(path);
    }

    // The order matters: the table alias, the data folders and the recorder are set up before the
    // form is constructed and are torn down after it is destroyed.
    MaterialTablesFolder folder;
    LibraryTree library;
    RecordingMessageResponder messages;
    TFrmMASU form{MaterialManagerHost{}};
};

} // namespace

TEST_F(MeasuredCurvePageTest, OpensAFileAndSavesItBackEqual)
{
    const MeasuredCurve written = fivePointCurve();
    const MeasuredCurve read = roundTrip(written);
    form.openMeasuredCurve(read);
    EXPECT_TRUE(messages.texts().empty());
    EXPECT_EQ(form.Series5->count(), 5);
    EXPECT_EQ(form.Series6->count(), 2);
    EXPECT_EQ(form.Series7->count(), 251); // the bare-substrate curve
    EXPECT_TRUE(form.CheckBox2->isChecked());
    EXPECT_EQ(form.Label1->text(), "High Index Material on Low Index Substrate");
    EXPECT_EQ(form.JvEdit9->value(), 30.0);
    EXPECT_EQ(form.ComboBox4->currentText(), " Mean");
    EXPECT_EQ(form.ComboBox1->currentText(), "Glass");
    // With turning points present the edit starts at the first of them, 450 nm; without any it
    // takes the middle of the curve, as the next test shows.
    EXPECT_EQ(form.JvEdit7->text(), "450.00");
    EXPECT_EQ(form.Panel60->text(), "5");
    EXPECT_EQ(form.Panel66->text(), "2");
    EXPECT_EQ(form.SG2->item(1, 0)->text(), "500.00");
    EXPECT_TRUE(form.PageControl1->isTabVisible(TFrmMASU::TPage));
    EXPECT_TRUE(form.PageControl1->isTabVisible(TFrmMASU::DataPage));
    EXPECT_FALSE(form.PageControl1->isTabVisible(TFrmMASU::RPage));
    EXPECT_EQ(form.pageCaption(), "five.msd");
    // The bare substrate, both faces: 2 ns / (ns^2 + 1) at AOI 0 is 91.83 %; at 30 deg a bit less.
    EXPECT_NEAR(form.Series7->at(100).y(), 91.8, 0.5);

    // The curve is collected from the form again rather than copied from what was read, so the
    // comparisons below cover both opening and saving.
    MeasuredCurve saved = form.measuredCurve();
    saved.fileName = "again.msd";
    const MeasuredCurve back = roundTrip(saved);
    EXPECT_EQ(back.curve, written.curve);
    EXPECT_EQ(back.turningPoints, written.turningPoints);
    EXPECT_EQ(back.substrateName, "Glass");
    EXPECT_TRUE(back.matchExtrema);
    EXPECT_TRUE(back.highIndexOnLowIndex);
    EXPECT_EQ(back.angleText, "30");
    EXPECT_EQ(back.polarizationText, " Mean");
    EXPECT_EQ(back.quantity, MeasuredQuantity::Transmittance);
}

TEST_F(MeasuredCurvePageTest, ReflectanceMissingSubstrateAndNoTurningPoints)
{
    // A missing substrate matters for transmittance only. The reflectance curve opens without a
    // message and without a bare-substrate curve, while the transmittance curve further down
    // reports it.
    MeasuredCurve r = fivePointCurve();
    r.quantity = MeasuredQuantity::Reflectance;
    r.substrateName = "Gone";
    form.openMeasuredCurve(roundTrip(r));
    EXPECT_TRUE(messages.texts().empty()); // the substrate steps are skipped
    EXPECT_TRUE(form.PageControl1->isTabVisible(TFrmMASU::RPage));
    EXPECT_FALSE(form.PageControl1->isTabVisible(TFrmMASU::TPage));
    EXPECT_EQ(form.SG1->rowCount(), 5);
    EXPECT_EQ(form.Series7->count(), 0);

    // Opened in the same form, so it also shows that the pages and series of the reflectance curve
    // are replaced.
    MeasuredCurve t = fivePointCurve();
    t.substrateName = "Gone";
    t.turningPoints.clear();
    form.openMeasuredCurve(roundTrip(t));
    // The recorder was not cleared in between, so this one message comes from the second opening.
    ASSERT_EQ(messages.texts().size(), 1u);
    EXPECT_EQ(messages.texts()[0],
              "SUBSTRATE  ' Gone '  that was used when the file was originally saved does not "
              "exist in the substrate database. Choose a different substrate from the "
              "dropdown menu. ");
    EXPECT_EQ(form.Series5->count(), 5);
    EXPECT_EQ(form.Series6->count(), 0);
    EXPECT_EQ(form.JvEdit7->text(), "500.00"); // the middle of the curve
}

// At normal incidence s and p polarization give the same result, so there is nothing to choose. At
// the file's 30 degrees the box still accepts another entry, and setting the angle to 0 overrides
// that entry.
TEST_F(MeasuredCurvePageTest, AoiZeroForcesMeanAndDisablesThePolarizationBox)
{
    form.openMeasuredCurve(roundTrip(fivePointCurve()));
    form.ComboBox4->setCurrentIndex(0);
    EXPECT_TRUE(form.ComboBox4->isEnabled());
    form.JvEdit9->setValue(0);
    EXPECT_EQ(form.ComboBox4->currentText(), " Mean");
    EXPECT_FALSE(form.ComboBox4->isEnabled());
}

TEST_F(MeasuredCurvePageTest, FindExtractAndExportInTheWindow)
{
    // Chosen before the curve is shown, so that the bare-substrate curve can be drawn along with
    // it.
    form.ComboBox1->setCurrentText(QStringLiteral("Glass"));
    form.showMeasuredCurve(filmCurve(), QStringLiteral("film.csv"));
    EXPECT_EQ(form.pageCaption(), "film.csv");
    EXPECT_EQ(form.Series7->count(), 251);
    // Zoom onto each extremum of order m = 6..12 and find it.
    for (int m = 12; m >= 6; --m) {
        // An extremum of order m lies where 4 n d = m * wavelength. Here 4 * 2.1 * 600 = 5040, so
        // m = 12 is at 420 nm and m = 6 at 840 nm; orders 13 (388 nm) and 5 (1008 nm) fall outside
        // the curve.
        const double centre = 4 * 2.1 * 600 / m;
        // Shows 0.15 of an order on either side, so that one extremum is in view. For m = 12 that
        // is 5040 / 12.15 = 414.8 to 5040 / 11.85 = 425.3 nm.
        form.Chart2Bottom->setRange(centre * m / (m + 0.15), centre * m / (m - 0.15));
        // The film's index is above that of the glass, so odd orders, where the film is an odd
        // number of quarter waves thick, reflect most and transmit least.
        const bool minimum = m % 2 == 1;
        ASSERT_EQ(form.Find_T_Minimum->isEnabled(), minimum) << m;
        ASSERT_EQ(form.Find_T_Maximum->isEnabled(), !minimum) << m;
        minimum ? form.Find_T_MinimumClick() : form.Find_T_MaximumClick();
        // Once the extremum in view has been stored, the button for finding it is switched off
        // again.
        EXPECT_FALSE(form.Find_T_Minimum->isEnabled());
    }
    // The same extremum again is not added twice.
    form.Find_T_MaximumClick();
    // Calls the search directly as well, past the button. The chart still shows order 6, which is
    // already stored, so the count stays at one point for each of the seven orders.
    form.FindExtremumMode = 2;
    form.Find_Maximum_Minimum();
    ASSERT_EQ(form.Series6->count(), 7);
    EXPECT_EQ(form.Panel66->text(), "7");

    form.BitBtn1Click();
    // The streamed text is evaluated only when the check fails, which is when there is a first
    // message to read.
    EXPECT_TRUE(messages.texts().empty()) << messages.texts()[0].toStdString();
    EXPECT_EQ(form.Series8->count(), 7);
    // Column 4 holds the extracted film index. It may differ from the 2.1 put into filmCurve by
    // 0.5 %, about 0.01, and the thickness below by 0.3 % of 600 nm, which is 1.8 nm.
    for (int r = 0; r < 7; ++r)
        EXPECT_NEAR(form.SG2->item(r, 4)->text().toDouble(), 2.1, 2.1 * 0.005) << r;
    EXPECT_NEAR(form.JvEdit8->value(), 600.0, 600 * 0.003);
    EXPECT_EQ(form.Panel73->text(), "Glass");
    EXPECT_TRUE(form.BitBtn1->isEnabled());
    // Screenshots are saved only when this variable is set, and its value is used as the target
    // folder. An ordinary run skips the block.
    if (const char* shot = std::getenv("SV_MASU_SHOTS")) {
        form.resize(984, 660);
        form.ComboBox2Change(); // the whole curve again
        form.PageControl1->setCurrentIndex(TFrmMASU::TPage);
        form.grab().save(QString::fromLatin1(shot) + "/t-page.png");
        form.PageControl1->setCurrentIndex(TFrmMASU::DataPage);
        form.grab().save(QString::fromLatin1(shot) + "/data-page.png");
    }

    form.BitBtn4Click();
    EXPECT_EQ(form.table().rowCount(), 7);
    ASSERT_EQ(messages.texts().size(), 1u);
    EXPECT_EQ(messages.texts()[0],
              "7 new wavelength data points from the transmittance curve have been inserted in "
              "the database table.");
    messages.clear();
    // Exporting the same points again changes nothing: there is no new wavelength, hence no
    // message and still seven rows.
    form.BitBtn4Click();
    EXPECT_TRUE(messages.texts().empty());
    EXPECT_EQ(form.table().rowCount(), 7);
    // Deleting a middle turning point keeps the film entries aligned.
    const double n3 = form.turningPoints.filmN[3];
    // The point to delete is picked by the wavelength in this edit, so the grid's own text for row
    // 2 is copied into it.
    form.JvEdit7->setText(form.SG2->item(2, 0)->text());
    form.DeletePointClick();
    EXPECT_EQ(form.Series6->count(), 6);
    EXPECT_EQ(form.Series8->count(), 6);
    EXPECT_EQ(form.turningPoints.filmN[2], n3);
    // The result grid still shows what is left, and exporting it replaces those points in place.
    EXPECT_EQ(form.SG2->item(2, 4)->text(), QString::fromStdString(formatFixed(n3, 5)));
    // Six rows of results remain, 0 to 5. QTableWidget returns a null item for a cell that has
    // none, so the old seventh result must have been removed and not merely blanked.
    EXPECT_EQ(form.SG2->item(6, 4), nullptr);
    // Emptied so that the six remaining points count as new again and the export reports them.
    form.table().replaceAll({});
    form.BitBtn4Click();
    EXPECT_EQ(form.table().rowCount(), 6);
    ASSERT_EQ(messages.texts().size(), 1u);
    EXPECT_EQ(messages.texts()[0],
              "6 new wavelength data points from the transmittance curve have been inserted in "
              "the database table.");
}

TEST_F(MeasuredCurvePageTest, HiddenMultiplyAndShiftRewriteTheCurve)
{
    form.openMeasuredCurve(roundTrip(fivePointCurve()));
    // The form is not shown in this test, so isVisible() would be false for every widget.
    // isVisibleTo() asks whether the widget would appear if the form did.
    EXPECT_FALSE(form.BitBtn2->isVisibleTo(&form));
    EXPECT_FALSE(form.BitBtn3->isVisibleTo(&form));
    EXPECT_FALSE(form.JvEdit24->isVisibleTo(&form));
    EXPECT_EQ(form.JvEdit24->value(), 1.0);
    // One edit serves both buttons, as the factor for BitBtn2 and as the amount added by BitBtn3.
    // The order counts: 80 * 0.5 - 2.25 = 37.75, whereas shifting first would give 38.875.
    form.JvEdit24->setValue(0.5);
    form.BitBtn2Click(); // 80 75 85 74 86 halved
    form.JvEdit24->setValue(-2.25);
    form.BitBtn3Click(); // then 2.25 taken off
    const double lambdas[] = {400, 450, 500, 550, 600};
    // Multiples of 0.25 have exact binary values, so the doubles can be compared for equality.
    const double expected[] = {37.75, 35.25, 40.25, 34.75, 40.75};
    for (int r = 0; r < 5; ++r) {
        // The grid, the plotted series and the curve handed out for saving must all carry the new
        // value.
        EXPECT_EQ(form.SG1->item(r, 1)->text().toStdString(), formatFixed(expected[r], 3)) << r;
        EXPECT_EQ(form.Series5->at(r), QPointF(lambdas[r], expected[r])) << r;
        EXPECT_EQ(form.measuredCurve().curve[static_cast<std::size_t>(r)].valuePercent, expected[r]) << r;
    }
    EXPECT_EQ(form.Series5->count(), 5);
}

TEST_F(MeasuredCurvePageTest, EnterAndTabMoveTheFocusAndALimitEditKeepsItsRange)
{
    form.openMeasuredCurve(roundTrip(fivePointCurve())); // X limits 400..600
    form.resize(984, 660);
    form.show();
    // Widgets receive keyboard focus only in an active window, so the form is shown and activated
    // before the first key.
    QApplication::setActiveWindow(&form);
    // The key goes to whichever widget has the focus at that moment, so each press starts where
    // the last one ended. Pending events are then handled, so that a focus change that was queued
    // has happened before it is checked.
    const auto press = [](int key) {
        QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key));
        QCoreApplication::processEvents();
    };

    // A widget on a hidden tab page cannot take the focus, so the page is selected first.
    form.PageControl1->setCurrentIndex(TFrmMASU::DataPage);
    form.JvEdit11->setFocus();
    // Each pair is the key to press and the widget expected next. Tab, Return and the keypad's
    // Enter are mixed because all three must move on, and the last step wraps round to the start.
    const std::pair<int, QWidget*> cycle[] = {{Qt::Key_Tab, form.JvEdit12},
                                              {Qt::Key_Return, form.JvEdit13},
                                              {Qt::Key_Enter, form.JvEdit14},
                                              {Qt::Key_Tab, form.JvEdit11}};
    for (const auto& [key, next] : cycle) {
        press(key);
        EXPECT_TRUE(next->hasFocus()) << key;
    }
    // The X minimum remembers its value when it gets the focus; a minimum above the maximum
    // puts that value back.
    form.JvEdit12->setValue(450);
    // The value is set before the focus arrives, because 450 has to be there when the edit
    // remembers it.
    form.JvEdit12->setFocus();
    // Selects the old text so that the typed digits replace it. 950 is above the X maximum of 600,
    // so leaving the edit must bring 450 back, while the focus still moves on to JvEdit13.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("950"));
    press(Qt::Key_Tab);
    EXPECT_TRUE(form.JvEdit13->hasFocus());
    EXPECT_EQ(form.JvEdit12->value(), 450.0);

    form.PageControl1->setCurrentIndex(TFrmMASU::TPage);
    form.JvEdit9->setFocus();
    press(Qt::Key_Return);
    EXPECT_TRUE(form.SB3->hasFocus());
    form.JvEdit7->setFocus();
    press(Qt::Key_Return);
    EXPECT_TRUE(form.SB1->hasFocus());
    // Closing the substrate list moves the focus off the box, so its next entry remembers the
    // substrate shown then.
    form.ComboBox1->setFocus();
    EXPECT_EQ(form.PreviousSubstrateName, "Glass");
    // Called without opening the list first; closing alone is what has to move the focus away.
    form.ComboBox1->hidePopup();
    EXPECT_FALSE(form.ComboBox1->hasFocus());
}

TEST_F(MeasuredCurvePageTest, ASubstrateOutsideTheRangeIsRefusedAndTheBoxRestored)
{
    // Defined from 500 to 550 nm only, while the curve runs from 400 to 600. The box is filled
    // again afterwards so that the new entry can be selected.
    writeConstantEntry(library.folders.SubstrateFilesFolder, "Narrow", 1.6, 0.0, 500, 550);
    form.Update_ComboBox1();
    form.openMeasuredCurve(roundTrip(fivePointCurve()));
    ASSERT_EQ(form.Series7->count(), 251);
    const struct
    {
        QString previous;
        // With no substrate remembered the box ends up with no selection, which QComboBox reports
        // as -1; otherwise it returns to Glass.
        int index; // the box afterwards
    } cases[] = {{QString(), -1},
                 {QStringLiteral("Glass"), form.ComboBox1->findText(QStringLiteral("Glass"))}};
    for (const auto& c : cases) {
        messages.clear();
        // Set by hand in place of the focus event that normally records the substrate shown.
        form.PreviousSubstrateName = c.previous;
        form.ComboBox1->setCurrentIndex(form.ComboBox1->findText(QStringLiteral("Narrow")));
        form.ComboBox1Change();
        // Exactly one message is expected, so neither selecting "Narrow" from code nor restoring
        // the box may raise another.
        ASSERT_EQ(messages.texts().size(), 1u);
        EXPECT_EQ(messages.texts()[0],
                  "SUBSTRATE  ' Narrow '  is not defined within the wavelength range specified in the "
                  "chart layout. Try a different medium or change the wavelength range. Operation "
                  "Canceled.");
        EXPECT_EQ(form.ComboBox1->currentIndex(), c.index) << c.previous.toStdString();
        EXPECT_EQ(form.Series7->count(), 251); // the curve shown stays
    }
}

TEST_F(MeasuredCurvePageTest, XAxisLimitsAndDraggingToZoomAndUndo)
{
    form.openMeasuredCurve(roundTrip(fivePointCurve())); // 400..600, turning points 450 and 500
    // Auto OFF takes the edits' limits, also when they lie wholly beyond the range shown.
    const std::pair<double, double> limits[] = {{700, 900}, {100, 300}};
    for (const auto& [min, max] : limits) {
        form.JvEdit11->setValue(max);
        form.JvEdit12->setValue(min);
        form.ComboBox2->setCurrentIndex(0);
        form.ComboBox2Change();
        EXPECT_EQ(form.Chart2Bottom->min(), min);
        EXPECT_EQ(form.Chart2Bottom->max(), max);
    }
    // Entry 1 turns the automatic limits back on, which returns the axis to the range of the curve
    // whatever the edits hold.
    form.ComboBox2->setCurrentIndex(1);
    form.ComboBox2Change();
    EXPECT_EQ(form.Chart2Bottom->min(), 400.0);
    EXPECT_EQ(form.Chart2Bottom->max(), 600.0);

    // A rubber band dragged to the right zooms in; dragged to the left it undoes the zoom, which
    // leaves only "Delete All Points" on offer.
    form.resize(984, 660);
    form.PageControl1->setCurrentIndex(TFrmMASU::TPage);
    form.show();
    // A chart view is a scroll area, so mouse events have to be sent to its viewport to reach the
    // rubber band.
    QWidget* viewport = form.Chart2View->viewport();
    const QPoint a(viewport->width() / 3, viewport->height() / 3);
    const QPoint b(viewport->width() / 2, viewport->height() / 2);
    // The move is made in two steps with the button held down, so the band is stretched as in a
    // real drag instead of jumping from press to release.
    const auto drag = [viewport](QPoint from, QPoint to) {
        QTest::mousePress(viewport, Qt::LeftButton, {}, from);
        QTest::mouseMove(viewport, (from + to) / 2);
        QTest::mouseMove(viewport, to);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
    };
    drag(a, b);
    // The exact limits depend on the layout in pixels, so the test asks only that both ends moved
    // inwards.
    EXPECT_GT(form.Chart2Bottom->min(), 400.0);
    EXPECT_LT(form.Chart2Bottom->max(), 600.0);
    drag(b, a);
    EXPECT_EQ(form.Chart2Bottom->min(), 400.0);
    EXPECT_EQ(form.Chart2Bottom->max(), 600.0);
    EXPECT_FALSE(form.Find_T_Minimum->isEnabled());
    EXPECT_FALSE(form.Find_T_Maximum->isEnabled());
    EXPECT_FALSE(form.Delete_T_Point->isEnabled());
    EXPECT_TRUE(form.DeleteAll_T_Points->isEnabled());
}

TEST_F(MeasuredCurvePageTest, ZoomedCurveTicksAtRoundStepsWithGroupedLabels)
{
    form.ComboBox1->setCurrentText(QStringLiteral("Glass"));
    form.showMeasuredCurve(filmCurve(), QStringLiteral("film.csv"));
    // "#,##0.00" on the wavelength axis and "#,##0.000" on the transmittance axis.
    EXPECT_EQ(form.Chart2Bottom->labelFormat(), "%'.2f");
    EXPECT_EQ(form.Chart2Left->labelFormat(), "%'.3f");
    const struct
    {
        // Each case sets a range and gives the expected tick step and first tick. For 503.2 to
        // 541.7 the step is 5, and the first multiple of 5 inside is 505; 70 is itself a multiple
        // of 2, so the last case starts at the edge.
        QValueAxis* axis;
        double lo, hi, step, anchor;
    } cases[] = {
        {form.Chart2Bottom, 503.2, 541.7, 5.0, 505.0},
        {form.Chart2Bottom, 600.0, 600.004, 0.001, 600.0},    // no finer than 0.001 nm
        {form.Chart2Left, 74.0001, 74.0003, 0.0001, 74.0001}, // no finer than 0.0001 %
        {form.Chart2Left, 70.0, 83.0, 2.0, 70.0},
    };
    for (const auto& c : cases) {
        // Changing the range has to be enough to renew the ticks, as no other call is made.
        c.axis->setRange(c.lo, c.hi);
        // With dynamic ticks Qt places them at the anchor plus whole multiples of the interval, so
        // the anchor decides whether the labels fall on round values.
        EXPECT_EQ(c.axis->tickType(), QValueAxis::TicksDynamic);
        EXPECT_NEAR(c.axis->tickInterval(), c.step, c.step * 1e-9) << c.lo;
        EXPECT_NEAR(c.axis->tickAnchor(), c.anchor, c.step * 1e-6) << c.lo;
    }
}

// The wavelength labels under the transmittance chart keep their two decimals and are shown whole,
// at the default size and in a window a third of a 1280-pixel desktop wide (three windows tiled
// side by side): a 400 to 900 nm curve at 50 nm steps had its eleven labels cut to "40...", "45...".
TEST_F(MeasuredCurvePageTest, WavelengthLabelsAreShownWholeInANarrowWindow)
{
    form.ComboBox1->setCurrentText(QStringLiteral("Glass"));
    form.showMeasuredCurve(filmCurve(), QStringLiteral("film.csv")); // 400 to 900 nm
    form.PageControl1->setCurrentIndex(TFrmMASU::TPage);
    form.show();
    for (const int width : {984, 426}) {
        SCOPED_TRACE(width);
        form.resize(width, 660);
        // The resize has to be processed before the plot area and the label positions are read.
        QApplication::processEvents();
        QChart* chart = form.Chart2;
        const QRectF area = chart->plotArea();
        QStringList labels;
        // The axis offers no access to the texts it draws, so the labels are picked out of the
        // chart's scene by type and position.
        for (QGraphicsItem* item : chart->scene()->items()) {
            auto* text = dynamic_cast<QGraphicsTextItem*>(item);
            if (text == nullptr || !text->isVisible() || text->toPlainText().isEmpty() ||
                text->toPlainText() == form.Chart2Bottom->titleText())
                continue;
            // Scene coordinates are mapped to the chart's own, in which plotArea() is given.
            const QRectF box = chart->mapFromScene(text->sceneBoundingRect()).boundingRect();
            // Keeps texts below the plot whose centre lies between its left and right edges, with
            // one pixel to spare. This leaves out the labels of the vertical axis.
            if (box.top() >= area.bottom() - 1 && box.center().x() >= area.left() - 1 &&
                box.center().x() <= area.right() + 1)
                labels << text->toPlainText();
        }
        // Guards the loop at the end, which would pass without checking anything if no label had
        // been found.
        EXPECT_GE(labels.size(), 2) << labels.join(' ').toStdString();
        // Eleven labels at 50 nm steps fit neither width: fewer are shown.
        EXPECT_GT(form.Chart2Bottom->tickInterval(), 50.0);
        // Three digits, a point and two decimals, so 450.00 matches and a shortened "45..." does
        // not.
        for (const QString& label : labels)
            EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{3}\\.\\d\\d$")).match(label).hasMatch())
                << label.toStdString();
    }
    form.hide();
}
