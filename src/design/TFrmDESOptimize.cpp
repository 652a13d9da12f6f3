// What the design window gives its linked optimization window and takes back from it.
#include "design/LayerGrid.h"
#include "design/TFrmDES.h"
#include "design/ValidatedEdit.h"

#include "core/vurazo/DesignState.h"
#include "core/vurazo/MaterialModel.h"
#include "ui/PublishedDesign.h"

#include <QAction>
#include <QComboBox>

#include <numbers>

// The numbers come from the edits themselves and not from the design state, so the run gets what
// the window shows at the time of the call.
DesignWindowInterface::OptimizationInputs TFrmDES::optimizationInputs() const
{
    OptimizationInputs in;
    in.lambdaMax = JvEdit[5]->value();
    in.lambdaMin = JvEdit[6]->value();
    in.magnitudeMax = JvEdit[9]->value();
    in.magnitudeMin = JvEdit[10]->value();
    in.aoiDeg = JvEdit[1]->value();
    in.designWavelengthNm = JvEdit[3]->value();
    // The match is on the displayed text, so rewording that selector item would turn this flag
    // false.
    in.transmittance = ComboBox7->currentText() == QStringLiteral("Transmittance");
    in.targets = F1Book3.targets();
    return in;
}

void TFrmDES::prepareOptimizationRun()
{
    OrganizingDataClick();
    // The run fits physical thicknesses.
    ComboBox10->setCurrentIndex(1);
    // The connected handler runs only when the index really changes and selectors are not being
    // loaded. The direct call stores the unit even if it was already 1.
    ComboBox10Change();
    DesignState& state = designState();
    state.IncidentMediumName = materialEntryName(ComboBox2->currentText().toStdString());
    state.SubstrateName = materialEntryName(ComboBox3->currentText().toStdString());
    state.DesignWavelength = JvEdit[3]->value();
    // The edit holds degrees and the state radians: 45 becomes about 0.7854.
    state.DesignAOIRad = JvEdit[1]->value() * std::numbers::pi / 180.0;
}

void TFrmDES::retainOptimizedThicknesses(const std::vector<double>& variableThicknessNm,
                                         const std::vector<TargetFunction>& targets)
{
    // k advances only on rows that take a value. With flags Yes, No, Yes, values 0 and 1 land in
    // rows 1 and 3. The loop ends when either rows or values run out.
    std::size_t k = 0;
    const int rows = designState().LayerCount[1];
    for (int row = 1; row <= rows && k < variableThicknessNm.size(); ++row) {
        if (F1Book1.text(row, LayerColumns::Optim) == "No")
            continue;
        F1Book1.setNumber(row, LayerColumns::Physical, variableThicknessNm[k++]);
    }
    // Conversion waits until the whole loop is done, so it starts from a complete set of new
    // physical thicknesses.
    Thickness_Conversion_FS_SS();
    ToolButton36->setEnabled(false);
    // Rows beyond the count keep what they hold; the count decides which rows are read.
    F1Book3.setInteger(DesignRows::NoOfOP, static_cast<int>(targets.size()));
    for (std::size_t i = 0; i < targets.size(); ++i)
        F1Book3.setTarget(static_cast<int>(i) + 1, targets[i]);
    refreshLayerGrids();
}
