// Design window: activation, the hand-over of the design, media lookups, the save prompt and
// filling the window from a design file.
#include "design/TFrmDES.h"

#include "common/DataFolders.h"
#include "common/DesignFileMessage.h"
#include "common/NumberFormat.h"
#include "core/vurazo/DesignState.h"
#include "core/vurazo/MaterialModel.h"
#include "ui/ProgramMaterials.h"
#include "design/DesignChanges.h"
#include "design/DesignErrors.h"
#include "design/DesignFile.h"
#include "design/DesignHandover.h"
#include "design/LayerGrid.h"
#include "design/MachineMaterials.h"
#include "design/MediaChecks.h"
#include "design/ValidatedEdit.h"
#include "ui/ChildRegistry.h"
#include "ui/GridSheetModel.h"
#include "ui/GridSheetView.h"
#include "ui/MessageHelper.h"
#include "ui/PublishedDesign.h"
#include "ui/RichTextActions.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QTabWidget>

#include <numbers>

namespace {

QString formatted(double value, const char* pattern)
{
    return QString::fromStdString(formatNumber(value, pattern));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Activation and links

void TFrmDES::FormActivate()
{
    // The rich-text menus act on the summary while it is shown.
    if (isShowingSummary())
        RichTextActions::instance().BindEditorActions(RichViewEdit1);
    DesignState& state = designState();
    state.PointCount = state.DesignPointCount;
    // The lists are read again before the material choice below, because an unrestricted window
    // hands materialFiles straight to the layer grids.
    refreshFileLists();

    // Layer materials: those of the default design machine, or every material file.
    const MachineMaterials machine = readDefaultMachineMaterials(dataFolders());
    // The message and the refusal are tested separately: a message alone is shown and activation
    // goes on, while only settingsRefused ends it.
    if (!machine.message.empty())
        showError(QString::fromStdString(machine.message), this);
    if (machine.settingsRefused)
        return; // lists, colours and the rest of the activation stay as they were
    // LB1 is rewritten only for a restricted machine. Without one it keeps its earlier names, so
    // code that reads LB1 must test DesignMachineSet first.
    DesignMachineSet = machine.restricted;
    if (machine.restricted) {
        LB1.clear();
        for (const std::string& name : machine.materials)
            LB1 << QString::fromStdString(name);
        LB1.sort(Qt::CaseInsensitive);
        setLayerMaterialLists(LB1);
    } else {
        setLayerMaterialLists(materialFiles);
    }

    // Media lists: refreshed, showing the design's media.
    fillMediaCombos();
    // The selections are taken from the design data sheet, since the lists have just been
    // refilled; the sheet, not the combo, holds the design's media.
    selectComboText(ComboBox2, textRow(DesignRows::RIIMS));
    selectComboText(ComboBox3, textRow(DesignRows::RISS));
    selectComboText(ComboBox4, textRow(DesignRows::RIOMS));
    setEditColours();
    PageControl1->setTabVisible(3, false);
    // Plot Over would draw over a thickness variation of the linked plot window.
    if (ChildRegistry* registry = ChildRegistry::current(); registry != nullptr && Edit2 >= 0)
        if (auto* plot = dynamic_cast<PlotWindowInterface*>(registry->MDIChildren(Edit2));
            plot != nullptr && plot->showsVariationBand())
            ToolButton36->setEnabled(false);
    SuppressEFieldRefresh = false;
}

void TFrmDES::FormDeactivate()
{
    Edit1Change();
}

void TFrmDES::Edit1Change()
{
    // Another child has come in front: entries not yet committed are dropped.
    ReloadParameterEdits();
    ParkFirstSideList();
    ParkSecondSideList();
    F1Book3.setTextValue(DesignRows::F1Book_A_P, "Reset");
}

// ---------------------------------------------------------------------------------------------
// Hand-over of the design

void TFrmDES::OrganizeDataClick()
{
    // PageControl1Change restores each grid's cursor from these four rows, so setting them to 1
    // makes the next visit to a layer page start at the first cell.
    for (int r :
         {DesignRows::F1Book1_acR, DesignRows::F1Book1_acC, DesignRows::F1Book2_acR, DesignRows::F1Book2_acC})
        F1Book3.setInteger(r, 1);
    // A value being typed is committed before the layers are organized.
    endGridEditing(1, true);
    endGridEditing(2, true);
    OrganizingDataClick();
    // OrganizingDataClick has already refreshed the grids, but before the cursors moved, hence the
    // second refresh after both active cells are set.
    F1Book1.setActiveCell(1, 1);
    F1Book2.setActiveCell(1, 1);
    refreshLayerGrids();
}

// Organizes both sides in one call and spreads the result over the panels and the total thickness
// edits. It neither closes a cell editor nor moves a cursor; OrganizeDataClick does both around
// it, so a direct caller must have ended any cell entry itself.
void TFrmDES::OrganizingDataClick()
{
    const OrganizedDesign organized = organizeDesignLayers(F1Book1, F1Book2, F1Book3, designState());
    Panel8->setText(QString::number(organized.first.layerCount));
    Panel10->setText(QString::number(organized.second.layerCount));
    JvEdit[14]->setValue(organized.first.totalPhysicalNm);
    JvEdit[15]->setValue(organized.second.totalPhysicalNm);
    // Comes after the organizing, since the check compares the field's range with the first-side
    // layer count, which may just have changed.
    fieldRangeFollowsLayerCount();
    refreshLayerGrids();
}

// Collects the window's values, publishes them together with the sheet to the shared design state,
// then looks up the three media again. A refused value returns before any medium is looked up; a
// rejected medium file is reported only after all three have been tried.
bool TFrmDES::PublishDesignParameters()
{
    DesignWindowValues window;
    window.aoiDeg = JvEdit[1]->value();
    window.aorDeg = JvEdit[2]->value();
    window.dwlNm = JvEdit[3]->value();
    window.skipSubstrateAbsorptionTest = JvCB1->isChecked();
    window.substrateThicknessMm = JvThick->value();
    // Index 0 gives 0 and every other index gives 1, including the -1 of a combo box without a
    // selection.
    window.xAxisAuto = ComboBox5->currentIndex() == 0 ? 0 : 1;
    window.yAxisAuto = designState().YAxisAuto;
    if (Panel23->isVisible() || !Panel65->isVisible())
        window.yAxisAuto = ComboBox6->currentIndex() == 0 ? 0 : 1;
    if (Panel65->isVisible())
        window.yAxisAuto = ComboBox11->currentIndex() == 0 ? 0 : 1;
    // The sheet is the master of rows 4 to 12: the edits take its values first.
    showSheetRowsInEdits(4, 12);
    try {
        publishDesignParameters(F1Book3, window, designState());
    } catch (const StratavueError& e) {
        showError(QString::fromStdString(e.what()), this);
        return false;
    }
    bool mediaReadable = true;
    for (int medium = 0; medium < 3; ++medium) {
        lookupMediumInCombo(medium);
        // Each lookup clears m_mediumFileRejected at its start, so the flag has to be collected
        // after every call. If the input medium's file is rejected and the other two load, the
        // result still ends as false. A medium refused for its wavelength range, or an empty list,
        // does not make it false.
        mediaReadable = mediaReadable && !m_mediumFileRejected;
    }
    return mediaReadable;
}

// Tab indexes 0, 1 and 2 correspond to m_designPage 1, 2 and 3. Until it is reassigned,
// m_designPage still names the page being left, which is how the right grid's exit handler is
// chosen; assigning it earlier would skip that handler.
void TFrmDES::PageControl1Change()
{
    ParkFirstSideList();
    ParkSecondSideList();
    const int page = PageControl1->currentIndex();
    if (page == 0) {
        if (m_designPage == 2)
            F1Book1Exit();
        else if (m_designPage == 3)
            F1Book2Exit();
        m_designPage = 1;
        PopupMenu1Items[0]->setChecked(true);
        PopupMenu1Items[1]->setChecked(false);
        PopupMenu1Items[2]->setChecked(false);
        BitBtn3->setEnabled(false);
        BitBtn4->setEnabled(false);
        F1Book3.setInteger(DesignRows::LastSheet, 1);
        return;
    }
    // Any other tab leaves m_designPage, the menu checks and the LastSheet row as they were.
    if (page != 1 && page != 2)
        return;
    const int side = page;
    // Only a direct move from one layer page to the other needs an exit here; coming from the
    // Design Data page, neither condition holds.
    if (m_designPage == 2 && side == 2)
        F1Book1Exit();
    if (m_designPage == 3 && side == 1)
        F1Book2Exit();
    // The result is not used: a refusal has shown its message, and the page change goes on.
    PublishDesignParameters();
    // The cursor comes back where it was when the page was last left.
    GridSheetView* view = layerView(side);
    const int r = intRow(side == 1 ? DesignRows::F1Book1_acR : DesignRows::F1Book2_acR);
    const int c = intRow(side == 1 ? DesignRows::F1Book1_acC : DesignRows::F1Book2_acC);
    // Grid cells count from 1, so a stored 0 is raised to 1: stored values 0 and 4 put the cursor
    // at row 1, column 4.
    layerSheet(side).setActiveCell(std::max(1, r), std::max(1, c));
    view->showSheetSelection();
    view->setFocus();
    m_designPage = side + 1;
    PopupMenu1Items[0]->setChecked(false);
    PopupMenu1Items[1]->setChecked(side == 1);
    PopupMenu1Items[2]->setChecked(side == 2);
    BitBtn3->setEnabled(side == 1);
    BitBtn4->setEnabled(side == 2);
    F1Book3.setInteger(DesignRows::LastSheet, side + 1);
}

// ---------------------------------------------------------------------------------------------
// Media lookups and range checks

bool TFrmDES::LookupInputMedium()
{
    return lookupMediumInCombo(0);
}

bool TFrmDES::LookupSubstrate()
{
    return lookupMediumInCombo(1);
}

bool TFrmDES::LookupOutputMedium()
{
    return lookupMediumInCombo(2);
}

// Looks up the medium selected in one of the three lists and shows its n and k; medium 0 is the
// input medium, 1 the substrate and 2 the output medium, and it indexes all three arrays. On a
// refusal the list returns to the name in the sheet and the result is false.
bool TFrmDES::lookupMediumInCombo(int medium)
{
    QComboBox* combos[] = {ComboBox2, ComboBox3, ComboBox4};
    QLabel* nPanels[] = {Panel35, Panel41, Panel43};
    QLabel* kPanels[] = {Panel36, Panel42, Panel44};
    QComboBox* combo = combos[medium];
    const int nameRow = mediumRow(static_cast<DesignMedium>(medium));
    // Cleared before the early return as well, so a rejection met by an earlier lookup cannot be
    // mistaken for one of this call.
    m_mediumFileRejected = false;
    if (combo->currentIndex() < 0)
        return false; // the substrate folder is empty: nothing to look up
    try {
        const OpticalConstants nk =
            lookupMedium(static_cast<DesignMedium>(medium), combo->currentText().toStdString(), F1Book3,
                         designState(), materialModel(), dataFolders());
        nPanels[medium]->setText(formatted(nk.n, "0.00000"));
        kPanels[medium]->setText(formatted(nk.k, "0.00000"));
        return true;
    } catch (const MaterialFileRejected& e) {
        // Only a rejected file raises the flag; the other two refusals just return false.
        // alreadyReported prevents a second message for the same file.
        m_mediumFileRejected = true;
        if (!e.alreadyReported())
            showError(QString::fromStdString(e.what()), this);
    } catch (const DesignRangeRefused& e) {
        showWarning(QString::fromStdString(e.what()), this);
    } catch (const StratavueError& e) {
        showError(QString::fromStdString(e.what()), this);
    }
    // The list goes back to the medium the design had.
    selectComboText(combo, textRow(nameRow));
    return false;
}

bool TFrmDES::CheckDesignMaterialsInRange()
{
    const DesignState& state = designState();
    DesignWavelengths proposed;
    // Each wavelength has two edits, and a typed mark on either one selects the pending value in
    // the shared state; otherwise the accepted value in the sheet is used. With only edit 6
    // marked, the minimum comes from LambdaMin while the design wavelength and the maximum come
    // from the sheet.
    proposed.designNm = (ParamEditTyped[3] || ParamEditTyped[4]) ? designState().DesignWavelengthEdit
                                                                 : dataRow(DesignRows::DWL);
    proposed.maxNm =
        (ParamEditTyped[5] || ParamEditTyped[8]) ? state.LambdaMax : dataRow(DesignRows::LambMax);
    proposed.minNm =
        (ParamEditTyped[6] || ParamEditTyped[7]) ? state.LambdaMin : dataRow(DesignRows::LambMin);
    try {
        // The leading :: selects the free function; without it the name would resolve to this
        // member, which takes no arguments.
        const MediaConstants media =
            ::CheckDesignMaterialsInRange(proposed, F1Book3, designState(), materialModel(), dataFolders());
        QLabel* panels[3][2] = {{Panel35, Panel36}, {Panel41, Panel42}, {Panel43, Panel44}};
        for (int m = 0; m < 3; ++m) {
            panels[m][0]->setText(formatted(media.media[m].n, "0.00000"));
            panels[m][1]->setText(formatted(media.media[m].k, "0.00000"));
        }
        return true;
    } catch (const StratavueError& e) {
        // The edits go back to the accepted values of the sheet.
        showSheetRowsInEdits(3, 8);
        // Every refusal arrives here as the base type, so the cast finds out whether it is a
        // rejected file that was already reported. All other refusals give a null pointer and are
        // shown.
        const auto* rejected = dynamic_cast<const MaterialFileRejected*>(&e);
        if (rejected == nullptr || !rejected->alreadyReported())
            showWarning(QString::fromStdString(e.what()), this);
        PageControl1->setFocus();
        return false;
    }
}

// ---------------------------------------------------------------------------------------------
// Save prompt

bool TFrmDES::designDiffersFromSavedState() const
{
    return designDiffersFromSaved(F1Book3, F1Book1, F1Book2, F1Book4);
}

void TFrmDES::Check_File_Changes()
{
    // Without a difference nothing is asked and the Response row keeps its previous content.
    if (!designDiffersFromSavedState())
        return;
    const MessageAnswer answer =
        showMessage(QString::fromStdString(saveChangesQuestion(windowTitle().toStdString())),
                    MessageIcon::Question, MessageButtons::YesNoCancel, MessageAnswer::Yes, this);
    F1Book3.setInteger(DesignRows::Response, static_cast<int>(answer));
}

// ---------------------------------------------------------------------------------------------
// Saving

DesignRecords TFrmDES::WriteDES_Variable()
{
    // The records are built before the window is switched below, and that same set is returned
    // even when a phase design is converted.
    DesignRecordBuild build = buildDesignRecords(F1Book3, F1Book1, F1Book2, Panel48->text().toStdString(),
                                                 Panel49->text().toStdString());
    if (build.phaseStoredAsReflectance) {
        storePhaseDesignAsReflectance(F1Book3, F1Book4);
        // The previous value is restored rather than false, so a load already in progress keeps
        // its mark. ComboBox7Change is then called explicitly, once the flag is back.
        const bool wasLoading = m_loadingSelectors;
        m_loadingSelectors = true;
        ComboBox7->setCurrentIndex(0);
        m_loadingSelectors = wasLoading;
        ComboBox7Change();
        // Quiet writes do not count as user entries, so the exit handlers of both edits are called
        // by hand afterwards.
        setEditsQuietly({{9, 100.0}, {10, 0.0}});
        JvEdit9Exit();
        JvEdit10Exit();
    }
    return build.records;
}

void TFrmDES::showSavedRecords(const DesignRecords& records)
{
    // Cleared first so that no cell of the previous saved state survives where the new records
    // have none.
    F1Book4.clear();
    F1Book4.fillFromRecords(records);
    m_isUntitled = false;
}

// ---------------------------------------------------------------------------------------------
// Filling the window from a design file

void TFrmDES::OpenFile_Read_Design_Data()
{
    // The edits are filled first because the lines below read them: edit 17 and Panel51 both
    // repeat the value of edit 3.
    showSheetRowsInEdits(1, 12);
    publishReadDesignParameters(F1Book3, designState());
    showTotalAngle();
    JvEdit[17]->setValueQuietly(JvEdit[3]->value());
    Panel51->setText(JvEdit[3]->text());
    // The names must be selected before the lookups, which read the current text of each list.
    selectComboText(ComboBox2, textRow(DesignRows::RIIMS));
    selectComboText(ComboBox3, textRow(DesignRows::RISS));
    selectComboText(ComboBox4, textRow(DesignRows::RIOMS));
    LookupInputMedium();
    LookupSubstrate();
    LookupOutputMedium();
}

// Fills the sheets first, since the selectors, polarization and media are then read from them.
// Selectors come next, then parameters and media, and the layers are organized near the end, when
// all their inputs are in place.
void TFrmDES::fillFromOpenedDesign(const OpenedDesign& design)
{
    fillDesignSheets(design, F1Book3, F1Book1, F1Book2, F1Book4);
    m_isUntitled = false;
    setWindowTitle(QString::fromStdString(design.designName));

    const bool wasLoading = m_loadingSelectors;
    m_loadingSelectors = true;
    // Stored indexes are clamped to the list: 7 becomes 2 and -1 becomes 0, so a value outside the
    // range still selects an entry.
    ComboBox10->setCurrentIndex(std::clamp(intRow(DesignRows::TH), 0, 2));
    m_loadingSelectors = wasLoading;
    ComboBox10Change();
    const int quantity = std::clamp(intRow(DesignRows::RTA), 0, ComboBox7->count() - 1);
    m_loadingSelectors = true;
    ComboBox7->setCurrentIndex(quantity);
    m_loadingSelectors = wasLoading;
    // For a phase, quantity 3 or above, the handler sets up the lists and the stored WF and IA
    // rows are not applied. For 0 to 2 those rows are applied under the flag, and their handlers
    // run further down, after the parameters are loaded.
    if (quantity >= 3) {
        ComboBox7Change(); // a phase needs the degree units of the Y list
    } else {
        m_loadingSelectors = true;
        ComboBox8->setCurrentIndex(std::clamp(intRow(DesignRows::WF), 0, ComboBox8->count() - 1));
        ComboBox9->setCurrentIndex(std::clamp(intRow(DesignRows::IA), 0, ComboBox9->count() - 1));
        m_loadingSelectors = wasLoading;
    }
    setPolarization(std::clamp(intRow(DesignRows::Plott), 0, 4));
    // These counts come from the file; OrganizeDataClick below replaces them with the counts it
    // finds in the grids.
    Panel8->setText(QString::number(design.firstSideLayerCount));
    Panel10->setText(QString::number(design.secondSideLayerCount));
    Panel48->setText(QString::fromStdString(design.firstSideTotalText));
    Panel49->setText(QString::fromStdString(design.secondSideTotalText));
    // The button switches between single and double, so it is pressed only while the window still
    // shows one side; pressing it in a two-sided window would switch back.
    if (design.coatedSides == 2 && m_sideCount == 1)
        ToolButton30Click();

    OpenFile_Read_Design_Data();
    F1Book1.setActiveCell(1, 1);
    F1Book1Click(1, 1);
    F1Book2.setActiveCell(1, 1);
    F1Book2Click(1, 1);
    ComboBox8Change();
    ComboBox9Change();
    OrganizeDataClick();
    // The field profile's layer range follows the layers read.
    Update_EField_Settings();
}

TFrmDES* Open_Stratavue_Design(const std::filesystem::path& path,
                               const std::function<TFrmDES*(const QString& designName)>& createWindow)
{
    OpenedDesign design;
    try {
        design = readDesignForOpening(path);
    } catch (const DesignFileRefused& e) {
        // A format refusal names the file by its stem, so a file AR4.abc appears as AR4; any other
        // refusal shows the exception's own text as information.
        if (e.format())
            showError(QString::fromStdString(incompatibleDesignFileMessage(path.stem().string())));
        else
            showInformation(QString::fromStdString(e.what()));
        return nullptr;
    } catch (const MaterialFileRejected& e) {
        if (!e.alreadyReported())
            showError(QString::fromStdString(e.what()));
        return nullptr;
    } catch (const StratavueError& e) {
        showError(QString::fromStdString(e.what()));
        return nullptr;
    }
    // Published before the window exists, so the shared state already holds this design while
    // createWindow and the filling run.
    publishOpenedDesign(design, designState());
    TFrmDES* window = createWindow(QString::fromStdString(design.designName));
    // createWindow may return nullptr; the filling is then skipped and the caller receives the
    // nullptr.
    if (window != nullptr)
        window->fillFromOpenedDesign(design);
    return window;
}
