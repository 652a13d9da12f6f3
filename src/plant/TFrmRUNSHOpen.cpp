// Opening a saved run sheet into the run sheet window.
#include "plant/RunSheetOpenCommand.h"

#include "common/DataFolders.h"
#include "common/NumberFormat.h"
#include "core/vurazo/MaterialLookup.h"
#include "plant/NewRunSheetCommand.h"
#include "plant/model/RunSheetReader.h"
#include "plant/TFrmRUNSH.h"
#include "plant/TFrmScFac.h"
#include "ui/ChildRegistry.h"
#include "ui/MessageHelper.h"
#include "ui/ModalDialog.h"

#include <QFileInfo>
#include <QLabel>
#include <QSlider>
#include <QTabWidget>

namespace {

void showRefusal(const RunSheetOpenRefusal& refusal, QWidget* parent)
{
    showRunSheetMessage(refusal.kind, refusal.message, parent);
}

} // namespace

// The model moves into m first, so the captions and the opticalMonitoring test below read the
// opened sheet's values. The other parts of opened stay usable after that move, which the slider
// loop relies on.
void TFrmRUNSH::showOpenedRunSheet(OpenedRunSheet opened)
{
    m = std::move(opened.model);
    loadModel();
    JvGHP1->setText(QString::fromStdString(formatNumber(m.ScalingFactor1, "0.0")));
    JvGHP2->setText(QString::fromStdString(formatNumber(m.ScalingFactor2, "0.0")));
    JvGHP3->setText(QString::fromStdString(formatNumber(m.ScalingFactor3, "0.0")));
    if (m.opticalMonitoring()) {
        QSlider* sliders[] = {JvxSlider2, JvxSlider3, JvxSlider4};
        for (int which = 1; which <= 3; ++which) {
            // The which numbers start at 1 and the arrays at 0: which 1 sets JvxSlider2 from
            // tscSeconds[0]. QSlider signals only a real change of value, so the direct call also
            // covers a stored time equal to the slider's present position.
            sliders[which - 1]->setValue(opened.tscSeconds[static_cast<std::size_t>(which - 1)]);
            tscSliderChange(which);
        }
        return;
    }
    // Crystal monitoring only: the Options tab, as "Run Sheet", with its default settings.
    for (QWidget* tab : {TabSheet1, TabSheet2, TabSheet3, TabSheet6})
        PageControl1->setTabVisible(PageControl1->indexOf(tab), false);
    const int options = PageControl1->indexOf(TabSheet5);
    PageControl1->setTabVisible(options, true);
    PageControl1->setTabText(options, QStringLiteral("Run Sheet"));
    PageControl2->setTabVisible(PageControl2->indexOf(OptionsOmPage), false);
    PageControl2->setTabVisible(PageControl2->indexOf(ScalingFactorsPage), false);
    PageControl2->setCurrentWidget(DefaultSettingsPage);
    PageControl1->setCurrentWidget(TabSheet5);
    PageControl1Change();
}

bool Open_Stratavue_RunSheet(ChildRegistry& registry, const QString& path, QWidget* parent,
                             MaterialLookup* materials)
{
    QString name = QFileInfo(path).fileName();
    // Four characters go whatever they are, so "coat.rst" becomes "coat"; a name of four
    // characters or fewer becomes empty.
    name.chop(4); // ".rst"
    // Only one run sheet: refused before the file is read.
    if (registry.refuseSecondRunSheet(name))
        return false;

    // The file, its design and its machine are checked before anything is shown.
    StoredRunSheet stored;
    if (const auto refusal = readStoredRunSheet(path.toStdString(), stored)) {
        showRefusal(*refusal, parent);
        return false;
    }
    const DataFolders& folders = dataFolders();
    if (const auto refusal = checkRunSheetSources(stored, folders)) {
        showRefusal(*refusal, parent);
        return false;
    }

    TFrmScFac& factors = TFrmScFac::instance();
    factors.ScalingFactor1 = stored.scalingFactors[0];
    factors.ScalingFactor2 = stored.scalingFactors[1];
    factors.ScalingFactor3 = stored.scalingFactors[2];
    // Preset to true so that only the OK handler, which clears it, lets the opening go on. The
    // factors must be in place before the dialog is shown, because showing it copies them into its
    // fields.
    factors.ScalingDialogCancelled = true;
    runModalCentred(factors);
    if (factors.ScalingDialogCancelled)
        return false;

    // Declared outside the if so that the folder lookup outlives openStoredRunSheet, which uses it
    // through the plain pointer. A lookup passed by the caller stays the caller's.
    std::unique_ptr<MaterialLookup> folderMaterials;
    if (materials == nullptr) {
        folderMaterials = std::make_unique<FolderMaterials>(folders);
        materials = folderMaterials.get();
    }
    OpenedRunSheet opened =
        openStoredRunSheet(stored, {factors.ScalingFactor1, factors.ScalingFactor2, factors.ScalingFactor3},
                           folders, *materials);
    if (opened.refusal) {
        showRefusal(*opened.refusal, parent);
        return false;
    }

    registry.NewRunSheetFlag = 0;
    MdiChild* window = registry.CreateMDI_RunSheet(path);
    auto* runSheet = dynamic_cast<TFrmRUNSH*>(window);
    // A window of another type gets no model, yet counts as success; no window at all returns
    // false.
    if (runSheet == nullptr)
        return window != nullptr;
    // Copied before the move below, after which the contents of opened can no longer be relied on.
    // The messages are shown last, over a window that is already filled.
    const std::vector<std::string> messages = opened.ruleMessages;
    runSheet->showOpenedRunSheet(std::move(opened));
    runSheet->HasOwnFile = true;
    // The chip and wavelength rules tell which stored choices the current files refuse.
    for (const std::string& message : messages)
        showInformation(QString::fromStdString(message), runSheet);
    tileWithRunSheetInView(registry, *runSheet);
    return true;
}
