// The formula dialog driven through the design window's formula buttons: the apply into the layer
// grid, its refusals, the input filter and the stored formula.
#include "design/TFrmFormula.h"

#include "common/DataFolders.h"
#include "core/vurazo/DesignState.h"
#include "design/DesignFile.h"
#include "design/LayerGrid.h"
#include "design/TFrmDES.h"
#include "design/ValidatedEdit.h"
#include "ui/GridSheetModel.h"
#include "ui/GridSheetView.h"
#include "ui/MessageHelper.h"
#include "ui/PublishedDesign.h"

#include "DesignWindowFixture.h"
#include "support/TestLibrary.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace {

class FormulaWindowTest : public DesignWindowFixture
{
protected:
    // Presses a formula button; `acts` work the dialog each time it is shown, one after the other.
    // The dialog is closed by its close box after an act that left it open, and at once when it is
    // shown again after the last act. Returns how often the dialog was shown.
    int formula(int side, std::vector<std::function<void(TFrmFormula&)>> acts)
    {
        DialogActs hook(std::move(acts));
        TFrmFormula::instance().installEventFilter(&hook);
        side == 1 ? window->BitBtn3Click() : window->BitBtn4Click();
        TFrmFormula::instance().removeEventFilter(&hook);
        return hook.shown;
    }
    int formula(int side, const std::function<void(TFrmFormula&)>& act)
    {
        return formula(side, std::vector<std::function<void(TFrmFormula&)>>{act});
    }

    // Runs the next act once the dialog is shown and its modal loop runs.
    struct DialogActs : QObject
    {
        explicit DialogActs(std::vector<std::function<void(TFrmFormula&)>> a) : acts(std::move(a)) {}
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Show) {
                ++shown;
                QTimer::singleShot(0, this, [this] {
                    TFrmFormula& d = TFrmFormula::instance();
                    if (next < acts.size())
                        acts[next++](d);
                    if (d.isVisible())
                        d.close();
                });
            }
            return false;
        }
        std::vector<std::function<void(TFrmFormula&)>> acts;
        std::size_t next = 0;
        int shown = 0;
    };

    // Assigns a symbol and a material to a pair, as a user picks them.
    static void pair(TFrmFormula& d, int k, const QString& symbol, const QString& material)
    {
        d.symbolList(k)->setCurrentIndex(d.symbolList(k)->findText(symbol));
        d.SymbolListChange(k);
        d.materialList(k)->setCurrentIndex(d.materialList(k)->findText(material));
    }

    // A formula with L and H assigned, confirmed by OK.
    void apply(int side, const QString& text, const QString& materialL = "N15",
               const QString& materialH = "N20")
    {
        formula(side, [&](TFrmFormula& d) {
            pair(d, 1, "L", materialL);
            pair(d, 4, "H", materialH);
            d.JvMemo1->setPlainText(text);
            d.BitBtn1Click();
        });
    }

    void setUnit(int unit)
    {
        window->ComboBox10->setCurrentIndex(unit);
        window->ComboBox10Change();
    }

    std::string row(int r) const { return window->F1Book3.text(r, 1); }
};

TEST_F(FormulaWindowTest, PhaseUnitsGiveQuarterWavesAtTheDesignAngle)
{
    type(1, "45");
    type(2, "10");
    ASSERT_DOUBLE_EQ(window->F1Book3.value(DesignRows::AOR), 10.0);
    RecordingMessageResponder messages;
    apply(1, "L2H");
    EXPECT_TRUE(messages.texts().empty());

    const double s2 = 0.5; // sin^2 45 deg, input medium n0 = 1
    const double f15 = std::sqrt(1.5 * 1.5 - s2);
    const double f20 = std::sqrt(2.0 * 2.0 - s2);
    EXPECT_EQ(window->F1Book1.text(1, LayerColumns::Material), "N15");
    EXPECT_DOUBLE_EQ(cell(1, 1, LayerColumns::Layer), 1);
    EXPECT_DOUBLE_EQ(cell(1, 1, LayerColumns::N), 1.5);
    EXPECT_DOUBLE_EQ(cell(1, 1, LayerColumns::Phase), 90);
    EXPECT_NEAR(cell(1, 1, LayerColumns::Physical), 520.0 / (4 * f15), 1e-9);
    EXPECT_NEAR(cell(1, 1, LayerColumns::FWOT), 520.0 / (4 * f15) / (520.0 / 1.5), 1e-12);
    EXPECT_EQ(window->F1Book1.text(1, LayerColumns::Optim), "No");
    EXPECT_EQ(window->F1Book1.text(2, LayerColumns::Material), "N20");
    EXPECT_DOUBLE_EQ(cell(1, 2, LayerColumns::Phase), 180);
    EXPECT_NEAR(cell(1, 2, LayerColumns::Physical), 2 * 520.0 / (4 * f20), 1e-9);
    EXPECT_TRUE(window->F1Book1.isEmpty(3, LayerColumns::Layer));
    EXPECT_EQ(window->Panel8->text(), "2");

    // The off-axis angle is 0 afterwards; the formula and its pairs are in the data rows.
    EXPECT_DOUBLE_EQ(window->JvEdit[2]->value(), 0.0);
    EXPECT_DOUBLE_EQ(window->F1Book3.value(DesignRows::AOR), 0.0);
    EXPECT_EQ(row(DesignRows::Formula_FS), "L2H");
    EXPECT_EQ(row(DesignRows::FormulaFsMaterial1), "N15");
    EXPECT_EQ(row(DesignRows::FormulaFsChar1), "L");
    EXPECT_EQ(row(DesignRows::FormulaFsMaterial1 + 3), "N20");
    EXPECT_EQ(row(DesignRows::FormulaFsChar1 + 3), "H");
    EXPECT_EQ(row(DesignRows::FormulaFsChar1 + 1), "");
}

// A formula that changes the number of layers resets the field's layer range to the new count,
// so that the substrate part can be ticked for the new last layer.
TEST_F(FormulaWindowTest, NewLayerCountResetsTheFieldRange)
{
    window->F1Book1View->model()->enterText(1, LayerColumns::Material, "N15");
    window->F1Book1View->model()->enterText(2, LayerColumns::Material, "N20");
    ASSERT_EQ(window->JvSELL->maximum(), 2);
    formula(1, [&](TFrmFormula& d) {
        pair(d, 1, "L", "N15");
        pair(d, 4, "H", "N20");
        d.JvMemo1->clear();
        QTest::keyClicks(d.JvMemo1, "(HL)^5 1.1H");
        QTest::mouseClick(d.BitBtn1, Qt::LeftButton);
    });
    ASSERT_EQ(window->Panel8->text(), "11");

    EXPECT_EQ(window->JvSEFL->maximum(), 11);
    EXPECT_EQ(window->JvSELL->maximum(), 11);
    EXPECT_EQ(window->JvSELL->value(), 11);
    EXPECT_EQ(window->F1Book3.integer(DesignRows::JvSELL), 11);

    window->ComboBox7->setCurrentIndex(5); // the electric field shows the field panel
    window->PageControl1->setCurrentIndex(0);
    window->show();
    ASSERT_TRUE(window->CB2->isVisible());
    QStyleOptionButton box;
    box.initFrom(window->CB2);
    const QPoint tick =
        window->CB2->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &box, window->CB2).center();
    QTest::mouseClick(window->CB2, Qt::LeftButton, {}, tick);
    EXPECT_TRUE(window->CB2->isChecked());
    EXPECT_EQ(window->JvSELL->value(), 11);
    EXPECT_EQ(window->F1Book3.integer(DesignRows::CB2), 1);
}

TEST_F(FormulaWindowTest, FullWaveUnitsIgnoreTheAngleAndPhysicalSwitchesToPhase)
{
    type(1, "45");
    setUnit(kFwotUnit);
    apply(1, "(L)^3");
    EXPECT_DOUBLE_EQ(cell(1, 1, LayerColumns::FWOT), 0.75);
    EXPECT_NEAR(cell(1, 1, LayerColumns::Physical), 3 * 520.0 / (4 * 1.5), 1e-9);
    EXPECT_EQ(window->F1Book3.integer(DesignRows::TH), kFwotUnit);

    setUnit(kPhysicalUnit);
    apply(1, "L");
    EXPECT_EQ(window->ComboBox10->currentIndex(), kPhaseUnit);
    EXPECT_EQ(window->F1Book3.integer(DesignRows::TH), kPhaseUnit);
    EXPECT_DOUBLE_EQ(cell(1, 1, LayerColumns::Phase), 90);
}

// A material that does not cover the range is refused: the design is unchanged, and the dialog
// comes back with the typed formula and its assignments, where another material can be chosen.
TEST_F(FormulaWindowTest, MaterialOutsideTheRangeChangesNothingAndKeepsTheFormula)
{
    apply(1, "H");
    type(2, "5");
    setUnit(kPhysicalUnit);
    const std::string refusal =
        "Material  ' NARROW '  is not defined within the wavelength or frequency range "
        "specified in the Design Data. Try a different material or change the design "
        "parameters. Operation Canceled.";
    auto unchanged = [&] {
        EXPECT_EQ(window->F1Book1.text(1, LayerColumns::Material), "N20");
        EXPECT_TRUE(window->F1Book1.isEmpty(2, LayerColumns::Layer));
        EXPECT_EQ(row(DesignRows::Formula_FS), "H");
        EXPECT_EQ(row(DesignRows::FormulaFsChar1), "");
        EXPECT_DOUBLE_EQ(window->F1Book3.value(DesignRows::AOR), 5.0);
        EXPECT_EQ(window->ComboBox10->currentIndex(), kPhysicalUnit);
    };
    {
        RecordingMessageResponder messages;
        QString shownAgain, materialAgain;
        const int shown = formula(1, {[&](TFrmFormula& d) {
                                          pair(d, 1, "L", "NARROW");
                                          d.JvMemo1->setPlainText("L2L");
                                          d.BitBtn1Click();
                                      },
                                      [&](TFrmFormula& d) {
                                          shownAgain = d.JvMemo1->toPlainText();
                                          materialAgain = d.materialList(1)->currentText();
                                          unchanged();
                                          d.close(); // the close box: nothing is applied
                                      }});
        EXPECT_EQ(shown, 2);
        ASSERT_EQ(messages.texts().size(), 1u);
        EXPECT_EQ(messages.texts()[0].toStdString(), refusal);
        EXPECT_EQ(messages.messages()[0].icon, MessageIcon::Warning);
        EXPECT_EQ(shownAgain, "L2L");
        EXPECT_EQ(materialAgain, "NARROW");
    }
    unchanged();
    // The refused result is not applied when the next dialog is closed by its close box.
    RecordingMessageResponder messages;
    formula(1, [](TFrmFormula& d) { d.close(); });
    EXPECT_TRUE(messages.texts().empty());
    unchanged();

    // Another material in the dialog that came back is applied.
    formula(1, {[&](TFrmFormula& d) {
                    pair(d, 1, "L", "NARROW");
                    d.JvMemo1->setPlainText("L2L");
                    d.BitBtn1Click();
                },
                [&](TFrmFormula& d) {
                    pair(d, 1, "L", "N15");
                    d.BitBtn1Click();
                }});
    EXPECT_EQ(row(DesignRows::Formula_FS), "L2L");
    EXPECT_EQ(row(DesignRows::FormulaFsMaterial1), "N15");
    EXPECT_EQ(window->F1Book1.text(1, LayerColumns::Material), "N15");
}

TEST_F(FormulaWindowTest, UnreadableMaterialStopsTheApply)
{
    apply(1, "H");
    // The default machine offers a material whose file is gone.
    window->DesignMachineSet = true;
    window->LB1 = QStringList{"GONE", "N15", "N20"};
    RecordingMessageResponder messages;
    apply(1, "LH", "GONE");
    ASSERT_EQ(messages.texts().size(), 1u);
    EXPECT_TRUE(messages.texts()[0].contains("GONE")) << messages.texts()[0].toStdString();
    EXPECT_EQ(window->F1Book1.text(1, LayerColumns::Material), "N20");
    EXPECT_TRUE(window->F1Book1.isEmpty(2, LayerColumns::Layer));
    EXPECT_EQ(row(DesignRows::Formula_FS), "H");
}

TEST_F(FormulaWindowTest, EmptyFormulaClearsTheSide)
{
    apply(1, "(LH)^3");
    ASSERT_EQ(window->Panel8->text(), "6");
    apply(1, "");
    EXPECT_TRUE(window->F1Book1.isEmpty(1, LayerColumns::Layer));
    EXPECT_TRUE(window->F1Book1.isEmpty(1, LayerColumns::Material));
    EXPECT_EQ(window->Panel8->text(), "0");
}

TEST_F(FormulaWindowTest, InputFilterAndRefusals)
{
    RecordingMessageResponder messages;
    formula(1, [&](TFrmFormula& d) {
        pair(d, 1, "L", "N15");
        d.JvMemo1->setFocus();
        // Typed small letters become capitals; other letters and keys are dropped.
        QTest::keyClicks(d.JvMemo1, "2l x(l)^2");
        EXPECT_EQ(d.JvMemo1->toPlainText(), "2L (L)^2");
        // A letter left out is named below the memo, with what a formula holds.
        EXPECT_TRUE(d.LettersWithoutMaterial->text().startsWith(
            "Not taken: X. A formula holds the film symbols A, B, C, H, L and M, digits, blanks"))
            << d.LettersWithoutMaterial->text().toStdString();
        // A pasted small letter stays small and is refused by the check, caret before the symbol.
        d.JvMemo1->setPlainText("l2L");
        EXPECT_EQ(d.JvMemo1->toPlainText(), "l2L");
        d.BitBtn1Click();
        EXPECT_TRUE(d.isVisible());
        // A refused formula keeps the dialog open with the caret at the fault.
        d.JvMemo1->setPlainText("L2(L)");
        d.BitBtn1Click();
        EXPECT_EQ(d.JvMemo1->textCursor().position(), 2);
        d.BitBtn2Click();
    });
    ASSERT_EQ(messages.texts().size(), 2u);
    EXPECT_EQ(messages.texts()[0].toStdString(), FormulaMessages::kFactor);
    EXPECT_EQ(messages.messages()[0].icon, MessageIcon::Error);
    EXPECT_EQ(messages.texts()[1].toStdString(), FormulaMessages::kSymbolFollower);
    EXPECT_TRUE(window->F1Book1.isEmpty(1, LayerColumns::Layer));
    EXPECT_EQ(row(DesignRows::Formula_FS), "");
}

// Letters typed before they have a material stay, named below the memo; OK refuses until each
// has one, then applies the formula as typed.
TEST_F(FormulaWindowTest, LettersTypedBeforeTheirMaterialsAreKept)
{
    RecordingMessageResponder messages;
    formula(1, [&](TFrmFormula& d) {
        d.BitBtn3Click();
        QTest::keyClicks(d.JvMemo1, "(hl)^6");
        EXPECT_EQ(d.JvMemo1->toPlainText(), "(HL)^6");
        EXPECT_TRUE(d.LettersWithoutMaterial->text().contains("H, L")) << d.LettersWithoutMaterial->text().toStdString();
        d.BitBtn1Click();
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(d.JvMemo1->toPlainText(), "(HL)^6");
        pair(d, 1, "L", "N15");
        EXPECT_TRUE(d.LettersWithoutMaterial->text().contains("H:")) << d.LettersWithoutMaterial->text().toStdString();
        pair(d, 4, "H", "N20");
        EXPECT_TRUE(d.LettersWithoutMaterial->text().isEmpty());
        d.BitBtn1Click();
    });
    ASSERT_EQ(messages.texts().size(), 1u);
    EXPECT_EQ(messages.texts()[0].toStdString(), formulaLettersWithoutMaterialMessage("HL"));
    EXPECT_EQ(window->Panel8->text(), "12");
    EXPECT_EQ(row(DesignRows::Formula_FS), "(HL)^6");
}

TEST_F(FormulaWindowTest, PresetsAndSymbolLists)
{
    formula(1, [](TFrmFormula& d) {
        d.CB_DesignsChange(1);
        EXPECT_EQ(d.JvMemo1->toPlainText(), "L(LH)^17");
        EXPECT_EQ(d.symbolList(1)->currentText(), "L");
        EXPECT_EQ(d.symbolList(4)->currentText(), "H");
        EXPECT_EQ(d.materialList(1)->currentText(), "N15"); // first material of the list
        EXPECT_EQ(d.symbolList(2)->currentIndex(), -1);
        // A symbol shown by another list is refused, and its pair's material is cleared.
        d.symbolList(2)->setCurrentIndex(d.symbolList(2)->findText("L"));
        d.SymbolListChange(2);
        EXPECT_EQ(d.symbolList(2)->currentIndex(), -1);
        EXPECT_EQ(d.materialList(2)->currentIndex(), -1);
        d.BitBtn1Click();
    });
    EXPECT_EQ(window->Panel8->text(), "34");
    EXPECT_DOUBLE_EQ(cell(1, 1, LayerColumns::Phase), 180);
    EXPECT_EQ(window->F1Book1.text(2, LayerColumns::Material), "N15"); // H took the first material too
}

TEST_F(FormulaWindowTest, StoredMaterialOutsideTheMachineListDropsTheFormula)
{
    window->F1Book3.setText(DesignRows::Formula_FS, 1, "L");
    window->F1Book3.setText(DesignRows::FormulaFsMaterial1, 1, "N15");
    window->F1Book3.setText(DesignRows::FormulaFsChar1, 1, "L");
    window->DesignMachineSet = true;
    window->LB1 = QStringList{"N20"};
    formula(1, [](TFrmFormula& d) {
        EXPECT_EQ(d.materialList(1)->count(), 1);
        EXPECT_EQ(d.JvMemo1->toPlainText(), "");
        for (int k = 1; k <= 12; ++k)
            EXPECT_EQ(d.ComboBox[k]->currentIndex(), -1) << k;
        d.BitBtn2Click();
    });
    for (int r = DesignRows::Formula_FS; r < DesignRows::Formula_SS; ++r)
        EXPECT_EQ(row(r), "") << r;
}

TEST_F(FormulaWindowTest, FormulaSurvivesSaveAndReopen)
{
    window->ToolButton30Click(); // two coated sides
    apply(2, "(HL)^2 H");
    EXPECT_EQ(window->F1Book2.text(5, LayerColumns::Material), "N20");
    window->OrganizeDataClick();
    const std::string path = m_folders.AppFilesFolder + "Formula.svu";
    writeDesignFile(path, window->WriteDES_Variable());
    std::unique_ptr<TFrmDES> opened;
    Open_Stratavue_Design(path, [&](const QString& name) {
        opened = std::make_unique<TFrmDES>(name);
        return opened.get();
    });
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->F1Book3.text(DesignRows::Formula_SS, 1), "(HL)^2 H");
    EXPECT_EQ(opened->F1Book3.text(DesignRows::FormulaSsMaterial1, 1), "N15");
    EXPECT_EQ(opened->F1Book3.text(DesignRows::FormulaSsChar1 + 3, 1), "H");
    // The reopened design's formula button offers the stored formula and pairs.
    window = std::move(opened);
    formula(2, [](TFrmFormula& d) {
        EXPECT_EQ(d.windowTitle(), "Stratavue - Design Formula: SECOND SIDE");
        EXPECT_EQ(d.Panel1->text(), "Substrate");
        EXPECT_EQ(d.JvMemo1->toPlainText(), "(HL)^2 H");
        EXPECT_EQ(d.materialList(4)->currentText(), "N20");
        EXPECT_EQ(d.symbolList(1)->currentText(), "L");
        d.BitBtn2Click();
    });
}

} // namespace

TEST_F(FormulaWindowTest, PresetChosenFromTheOpenListAndClosedListsLeaveTheFocus)
{
    bool boldWhileOpen = true;
    formula(1, [&](TFrmFormula& d) {
        QComboBox* presets = d.CB_Designs;
        presets->setFocus();
        QTest::keyClick(presets, Qt::Key_F4);
        ASSERT_TRUE(presets->view()->isVisible());
        boldWhileOpen = presets->font().bold();
        // The list ignores the release of the click that opened it for a moment.
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        QAbstractItemView* view = presets->view();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->visualRect(view->model()->index(1, 0)).center());
        EXPECT_FALSE(view->isVisible());
        EXPECT_EQ(presets->currentIndex(), 1);
        EXPECT_TRUE(presets->font().bold());
        EXPECT_EQ(d.focusWidget(), d.Panel5);
        EXPECT_EQ(d.JvMemo1->toPlainText(), "L(LH)^17");
        EXPECT_EQ(d.materialList(1)->currentText(), "N15");

        // A symbol list closed with Escape also hands the focus to the panel.
        QComboBox* symbols = d.symbolList(2);
        symbols->setFocus();
        QTest::keyClick(symbols, Qt::Key_F4);
        ASSERT_TRUE(symbols->view()->isVisible());
        QTest::keyClick(symbols->view(), Qt::Key_Escape);
        EXPECT_FALSE(symbols->view()->isVisible());
        EXPECT_EQ(d.focusWidget(), d.Panel5);
        EXPECT_EQ(symbols->currentIndex(), -1);
        QTest::mouseClick(d.BitBtn1, Qt::LeftButton);
    });
    EXPECT_FALSE(boldWhileOpen);
    EXPECT_EQ(window->Panel8->text(), "34");
}
