/*
 * Checks which edits make a design count as changed, and so worth a question before it is lost. A
 * design is built together with a matching saved copy, one edit is applied, and
 * designDiffersFromSaved is compared with the expected answer. The last test pins the text of the
 * question.
 */
#include "design/DesignChanges.h"

#include "design/DesignDataSheet.h"
#include "design/LayerGrid.h"
#include "design/SavedStateSheet.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

struct Design
{
    DesignDataSheet data;
    GridSheet first;
    GridSheet second;
    SavedStateSheet saved;

    Design()
    {
        data.applyCreationDefaults("D");
        data.setInteger(DesignRows::Counter1, 1);
        data.setInteger(DesignRows::Counter2, 1);
        for (GridSheet* g : {&first, &second}) {
            g->setNumber(1, LayerColumns::Layer, 1);
            g->setText(1, LayerColumns::Material, "H");
            g->setNumber(1, LayerColumns::N, 2.123456);
            g->setNumber(1, LayerColumns::K, 0);
            g->setNumber(1, LayerColumns::Phase, 90);
            g->setNumber(1, LayerColumns::Physical, 61.234567);
            g->setNumber(1, LayerColumns::FWOT, 0.25);
            g->setText(1, LayerColumns::Optim, "No");
        }
        // The data rows are copied first, then the layer cells are added below, because the saved
        // sheet keeps both kinds in one grid.
        saved.fillFromCreation(data);
        for (int col : {SavedStateSheet::kFirstSideColumn, SavedStateSheet::kSecondSideColumn})
            for (int c = LayerColumns::Layer; c <= LayerColumns::Optim; ++c) {
                const GridSheet& g = col == SavedStateSheet::kFirstSideColumn ? first : second;
                if (g.isNumber(1, c))
                    saved.setNumber(1, col + c - 1, g.number(1, c));
                else
                    saved.setText(1, col + c - 1, g.text(1, c));
            }
    }
    bool changed() const { return designDiffersFromSaved(data, first, second, saved); }
};

struct Edit
{
    const char* name;
    std::function<void(Design&)> apply;
    // True if the edit must make the design differ from its saved copy.
    bool counts;
};

class DesignChangesTest : public testing::TestWithParam<Edit>
{
};

TEST_P(DesignChangesTest, DetectsTheEditsThatMatter)
{
    Design d;
    // The untouched design has to compare equal first, or a later difference would prove nothing
    // about the edit.
    EXPECT_FALSE(d.changed());
    GetParam().apply(d);
    EXPECT_EQ(d.changed(), GetParam().counts);
}

INSTANTIATE_TEST_SUITE_P(
    SavePrompt, DesignChangesTest,
    testing::Values(
        Edit{"Angle", [](Design& d) { d.data.setValue(DesignRows::AOI, 1e-12); }, true},
        Edit{"Unit", [](Design& d) { d.data.setInteger(DesignRows::TH, 1); }, true},
        Edit{"Formula", [](Design& d) { d.data.setTextValue(DesignRows::Formula_SS, "HL"); }, true},
        Edit{"Symbol", [](Design& d) { d.data.setTextValue(DesignRows::FormulaSsChar1 + 5, "Z"); }, true},
        Edit{"Medium", [](Design& d) { d.data.setTextValue(DesignRows::RIOMS, "Water"); }, true},
        Edit{"Material", [](Design& d) { d.first.setText(1, LayerColumns::Material, "L"); }, true},
        Edit{"FifthDecimal", [](Design& d) { d.second.setNumber(1, LayerColumns::Physical, 61.23458); },
             true},
        Edit{"BeyondFifthDecimal",
             [](Design& d) { d.first.setNumber(1, LayerColumns::Physical, 61.2345671); }, false},
        Edit{"Flag", [](Design& d) { d.second.setText(1, LayerColumns::Optim, "Yes"); }, true},
        Edit{"CoatedSides", [](Design& d) { d.data.setInteger(DesignRows::NSU, 2); }, true},
        Edit{"Step", [](Design& d) { d.data.setValue(DesignRows::CalcTblStep, 5); }, false},
        Edit{"Targets",
             [](Design& d) {
                 // Targets, like the table step above, can be edited without the design counting
                 // as changed.
                 d.data.setTargets({{1, 1, "R [%]", "S", 1, 1, 1}});
             },
             false},
        Edit{"LayerCount", [](Design& d) { d.data.setInteger(DesignRows::Counter2, 0); }, true}),
    [](const testing::TestParamInfo<Edit>& info) { return std::string(info.param.name); });

TEST(SaveQuestionTest, NamesTheDesign)
{
    EXPECT_EQ(saveChangesQuestion("Blue AR"),
              "Do you want to save the changes you made to the Design ' Blue AR ' ?");
}

} // namespace
