/*
 * Carries out the plot commands of the design window and keeps the overlay series and polarization
 * choice in step with them. A Plot ends open editing, picks an overlay slot, publishes the design,
 * tests the media for absorption and then raises a recalculation request that the linked plot
 * window serves. The slot lives both in the design data rows and in the shared DesignState, so the
 * functions that change it write both. Plot Over is a Plot whose requested slot has been advanced
 * beforehand. Changing the polarization or the number of coated sides restarts the series.
 */
#include "design/DesignPlotCommands.h"

#include "design/DesignDataSheet.h"
#include "design/TFrmDES.h"
#include "design/ValidatedEdit.h"

#include "core/vurazo/DesignState.h"
#include "core/vurazo/MaterialErrors.h"
#include "core/vurazo/MaterialLookup.h"
#include "core/vurazo/MaterialModel.h"
#include "ui/ProgramMaterials.h"
#include "core/vurazo/SpectralSweep.h"
#include "ui/ChildRegistry.h"
#include "ui/MessageHelper.h"
#include "ui/PublishedDesign.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include <algorithm>
#include <memory>

namespace {

// A design data row as an integer; a cell that does not hold one counts as 0.
int rowInteger(const DesignDataSheet& data, int row)
{
    try {
        return data.integer(row);
    } catch (const DesignValueError&) {
        return 0;
    }
}

} // namespace

void endDesignEditing(TFrmDES& window)
{
    // Typed text is usually taken over when a Qt edit loses focus, so this has to happen before a
    // command reads the design data. The ancestor test leaves the focus of other windows alone.
    if (QWidget* focused = QApplication::focusWidget(); focused != nullptr && window.isAncestorOf(focused))
        focused->clearFocus();
    const int page = rowInteger(window.F1Book3, DesignRows::LastSheet);
    if (page == 2)
        window.F1Book1Exit();
    else if (page == 3)
        window.F1Book2Exit();
    window.update();
}

namespace {

// The entry is loaded once and then evaluated along the grid that the caller has already filled.
// EntryMediumN and EntryMediumK are shared by both media, so a second call overwrites the values
// of the first.
bool mediumAbsorbs(EngineState& st, const std::string& name, MaterialLookup& materials)
{
    materials.load(MaterialLookup::Library::Substrates, name);
    for (int i = 1; i <= st.PointCount; ++i) {
        materials.nkAt(st.GridWavelengthUm[i], st.EntryMediumN[i], st.EntryMediumK[i]);
        if (st.EntryMediumK[i] != 0.0)
            return true;
    }
    return false;
}

// Rows the publication reads as strict integers; false when one of them does not hold one (the
// publication has then shown its message and published nothing).
bool publicationAccepted(const DesignDataSheet& data)
{
    try {
        // The values are discarded; the conversion is run for the exception it throws on a bad
        // cell.
        for (int row : {DesignRows::NSU, DesignRows::Counter1, DesignRows::Counter2, DesignRows::TH,
                        DesignRows::RTA, DesignRows::WF, DesignRows::IA})
            (void)data.integer(row);
    } catch (const DesignValueError&) {
        return false;
    }
    return true;
}

} // namespace

const char* const kPlotOverLimitMessage =
    "The number of Plot Over operations is limitted to 10. Operation Canceled.";

// Equal rows mean a plain Plot, different rows an overlay. With rows 19 and 20 both at 3 the slot
// becomes 1 and both rows are set to 1. After plotOverDesign has raised row 20 to 4 while row 19
// is still 3, the slot is 4 and both rows become 4. The rows thus end equal, which is what lets
// the next plain Plot be recognised.
PlotSlotDecision choosePlotSlot(DesignDataSheet& data, DesignState& state)
{
    const int choice = rowInteger(data, DesignRows::Plott);
    static const char* texts[] = {"A", "S", "P", "SP", "SPA"};
    state.PolarizationChoice = choice;
    // A code outside the table leaves the previous text in place, although PolarizationChoice has
    // already taken the code.
    if (choice >= 0 && choice <= 4)
        state.PolarizationText = texts[choice];
    state.PlotOver = rowInteger(data, DesignRows::PlotOver);
    state.PlotOverSlot = rowInteger(data, DesignRows::POC);

    PlotSlotDecision decision;
    if (state.PlotOverSlot == state.PlotOver)
        state.PlotOverSlot = 1;
    state.PlotOver = state.PlotOverSlot;
    data.setInteger(DesignRows::PlotOver, state.PlotOver);
    data.setInteger(DesignRows::POC, state.PlotOverSlot);
    // Ten overlays leave both rows at 10; the next Plot Over asks for 11 and lands here. With both
    // rows back at 0, a following plain Plot starts at slot 1.
    if (state.PlotOverSlot > 10) {
        decision.overLimit = true;
        state.PlotOverSlot = 0;
        state.PlotOver = 0;
        data.setInteger(DesignRows::POC, 0);
        data.setInteger(DesignRows::PlotOver, 0);
    }
    decision.slot = state.PlotOverSlot;
    decision.plotOverEnabled = state.PlotOverSlot >= 1 && state.PlotOverSlot <= 10;
    return decision;
}

AbsorptionTestResult testMediaAbsorption(EngineState& st, const std::string& inputMedium,
                                         const std::string& substrate, int sideCount,
                                         MaterialLookup& materials)
{
    // At least two points keep the divisor of the step from being zero, and the upper bound leaves
    // room for indices that start at 1.
    const int count = std::clamp(st.PointCount, 2, kMaxPoints - 1);
    st.PointStep = (st.LambdaMaxUm - st.LambdaMinUm) / (count - 1);
    // Four points from 0.4 to 0.7 um give a step of 0.1 and the wavelengths 0.4, 0.5, 0.6 and 0.7.
    for (int i = 1; i <= count; ++i)
        st.GridWavelengthUm[i] = st.LambdaMinUm + (i - 1) * st.PointStep;

    AbsorptionTestResult result;
    // Pass 1 is the input medium and pass 2 the substrate, so a one-sided design never has its
    // substrate tested here. The input medium comes first and is the one reported when both
    // absorb.
    for (int pass = 1; pass <= sideCount && pass <= 2; ++pass) {
        if (pass == 2 && st.SkipSubstrateAbsorptionTest)
            break;
        // Names are cut by characters: a cut inside a multi-byte letter names no file.
        const std::string name = materialEntryName(pass == 1 ? inputMedium : substrate);
        if (mediumAbsorbs(st, name, materials)) {
            result.medium = pass == 1 ? AbsorbingMedium::Input : AbsorbingMedium::Substrate;
            result.name = name;
            return result;
        }
    }
    return result;
}

std::string absorbingMediumMessage(const AbsorptionTestResult& result, const std::string& minText,
                                   const std::string& maxText)
{
    // Callers must pass a result whose medium is not None, because anything other than Input is
    // worded as the substrate.
    std::string text = "There is at least one wavelength in the wavelength region  " + minText + " nm  to  " +
                       maxText + " nm  for which the  ";
    if (result.medium == AbsorbingMedium::Input)
        return text + "INPUT MEDIUM  ' " + result.name + " '  has an " +
               "extinction coefficient different from zero. THIN FILM CALCULATIONS" +
               " CAN BE CARRIED OUT ONLY FOR NON-ABSORBING " + " INPUT MEDIUM. " + " Operation Canceled.";
    return text + "SUBSTRATE  ' " + result.name + " '  has an " +
           "extinction coefficient different from zero. For Double-Sided " +
           "Substrate, THIN FILM CALCULATIONS CAN BE CARRIED OUT ONLY FOR " + "NON-ABSORBING " +
           " SUBSTRATE. " + " Operation Canceled.";
}

// A caller that wants a recalculation must set PlotRecalcRequest before this call, since the flag
// is read right after the window is opened.
void bringUpPlotWindow(TFrmDES& window)
{
    ChildRegistry* registry = ChildRegistry::current();
    if (registry == nullptr)
        return;
    MdiChild* plot = registry->openLinkedWindow(window, ChildKind::Plot);
    // A plot window that was already the active child gets no new activation: it serves the
    // request now, as its activation would.
    if (plot != nullptr && designState().PlotRecalcRequest && plot == registry->topChild())
        plot->FormActivate();
}

// Editing ends first, because the slot choice reads data rows that a pending edit may still
// change. The slot must be settled before calculateDesign, which copies the state for its test and
// triggers the plot.
void plotDesign(TFrmDES& window)
{
    endDesignEditing(window);
    // A thickness variation of the linked plot window ends where it stands.
    if (ChildRegistry* registry = ChildRegistry::current(); registry != nullptr && window.Edit2 >= 0)
        if (auto* plot = dynamic_cast<PlotWindowInterface*>(registry->MDIChildren(window.Edit2)))
            plot->endThicknessVariation();
    DesignState& state = designState();
    const PlotSlotDecision decision = choosePlotSlot(window.F1Book3, state);
    window.ToolButton36->setEnabled(decision.plotOverEnabled);
    if (decision.overLimit) {
        showWarning(kPlotOverLimitMessage, &window);
        // With the request withdrawn, bringUpPlotWindow shows the linked window without activating
        // it for a new calculation.
        designState().PlotRecalcRequest = false;
        bringUpPlotWindow(window);
        return;
    }
    // Held for the whole calculation and then set to false, whatever it was before.
    window.SuppressEFieldRefresh = true;
    calculateDesign(window);
    window.SuppressEFieldRefresh = false;
}

void plotOverDesign(TFrmDES& window)
{
    endDesignEditing(window);
    // Raising row 20 above row 19 is the sign by which choosePlotSlot recognises an overlay; the
    // limit is also checked there and not here. After a reset both rows are 0, so the first Plot
    // Over asks for slot 1.
    const int slot = rowInteger(window.F1Book3, DesignRows::POC) + 1;
    designState().PlotOverSlot = slot;
    window.F1Book3.setInteger(DesignRows::POC, slot);
    plotDesign(window);
}

// Each refusal returns before PlotRecalcRequest is raised, so a design that fails a check starts
// no new calculation. The order matters: the data is organized and published before the state is
// used to load the library entries.
void calculateDesign(TFrmDES& window)
{
    window.OrganizeDataClick();
    if (!window.PublishDesignParameters() || !publicationAccepted(window.F1Book3))
        return;
    DesignState& state = designState();
    const int sides = rowInteger(window.F1Book3, DesignRows::NSU);
    AbsorptionTestResult result;
    try {
        // Every library file of the design is loaded first: a refused one stops the plot before
        // anything is computed with another entry's n and k.
        loadSweepEntries(state, libraryMaterials());
        // The test's grid and media constants go into an engine state of its own.
        auto engine = std::make_unique<EngineState>();
        // Copies just the DesignState part into the separate engine. The grid and media arrays
        // written by the test therefore do not reach the shared state.
        static_cast<DesignState&>(*engine) = state;
        result = testMediaAbsorption(*engine, window.F1Book3.textValue(DesignRows::RIIMS),
                                     window.F1Book3.textValue(DesignRows::RISS), sides, libraryMaterials());
    } catch (const StratavueError& e) {
        // Errors that were already shown to the user are not shown a second time, but they still
        // end the command.
        if (!errorAlreadyReported(e))
            showError(QString::fromStdString(e.what()), &window);
        return;
    }
    if (result.medium != AbsorbingMedium::None) {
        showWarning(
            QString::fromStdString(absorbingMediumMessage(result, window.JvEdit[6]->text().toStdString(),
                                                          window.JvEdit[5]->text().toStdString())),
            &window);
        return;
    }
    // Both flags must be set before the window is brought up, because its activation may happen
    // inside that call.
    designState().PlotRecalcRequest = true;
    designState().PlotParamsLoaded = false;
    bringUpPlotWindow(window);
}

// State, button and rows change together. If the rows kept their old values, the next
// choosePlotSlot would copy them back into the state and continue the old series.
void resetOverlays(TFrmDES& window)
{
    designState().PlotOverSlot = 0;
    window.ToolButton36->setEnabled(false);
    window.F1Book3.setInteger(DesignRows::POC, 0);
    window.F1Book3.setInteger(DesignRows::PlotOver, 0);
}

void FrmPLOT_Unchecked_Items_PopupMenu1(TFrmDES& window)
{
    ChildRegistry* registry = ChildRegistry::current();
    if (registry == nullptr || window.Edit2 < 0)
        return;
    // The cast gives null when the linked child is not a plot window, and then nothing is cleared.
    if (auto* plot = dynamic_cast<PlotWindowInterface*>(registry->MDIChildren(window.Edit2)))
        plot->clearReadoutChoices();
}

void choosePolarization(TFrmDES& window, int choice)
{
    static const char* captions[] = {"Mean", "S-Pol", "P-Pol", "SP-Pol", "SPMean"};
    if (choice < 0 || choice > 4)
        return;
    // The button caption serves as the record of the current choice, so picking the same item
    // again keeps the overlays. It has to be compared before the caption is replaced below.
    if (window.ToolButton32->text() != QLatin1String(captions[choice])) {
        resetOverlays(window);
        FrmPLOT_Unchecked_Items_PopupMenu1(window);
    }
    window.ToolButton32->setText(captions[choice]);
    window.F1Book3.setInteger(DesignRows::Plott, choice);
    // The order must follow the codes 0 to 4, as in the captions, because the index is compared
    // with the choice.
    QAction* items[] = {window.Mean, window.S_Pol, window.P_Pol, window.SP_Pol, window.SP_Mean};
    for (int i = 0; i < 5; ++i)
        items[i]->setChecked(i == choice);
    // Codes 0 and 1 disable the buttons, 2 and 3 enable them, and code 4 leaves them as they were.
    if (choice <= 3)
        for (QRadioButton* button : window.RG1)
            button->setEnabled(choice >= 2);
}

void PopupMenu4Popup(TFrmDES& window)
{
    // The sum of both edits decides, so 30 and -30 count as normal incidence, where S and P do not
    // differ.
    const bool oblique = window.JvEdit[1]->value() + window.JvEdit[2]->value() != 0.0;
    for (QAction* item : {window.S_Pol, window.P_Pol, window.SP_Pol, window.SP_Mean})
        item->setEnabled(oblique);
    // Mean stays available at any angle, so the menu always offers a choice.
    window.Mean->setEnabled(true);
}

void finishCoatedSidesToggle(TFrmDES& window, bool twoSided)
{
    if (twoSided) {
        window.Panel10->setStyleSheet({});
        window.Panel49->setStyleSheet({});
    } else {
        // For a one-sided design this button depends on the current tab index being 1, while the
        // two-sided branch changes neither button.
        window.BitBtn3->setEnabled(window.PageControl1->currentIndex() == 1);
        window.BitBtn4->setEnabled(false);
        window.Panel10->setStyleSheet(QStringLiteral("background-color: #C0C0C0"));
        window.Panel49->setStyleSheet(QStringLiteral("background-color: #C0C0C0"));
        window.JvCB1->setChecked(false);
        window.JvThick->setValue(0);
    }
    // The overlays drawn so far belong to the other number of sides, so the series and the
    // read-out choices are dropped with the change.
    designState().SideCount = twoSided ? 2 : 1;
    resetOverlays(window);
    FrmPLOT_Unchecked_Items_PopupMenu1(window);
}
