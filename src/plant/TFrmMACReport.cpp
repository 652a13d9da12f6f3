// The machine configuration report, merged from what the manager's controls and grids hold and
// shown on its Summary tab.
#include "plant/TFrmMAC.h"

#include "common/DataFolders.h"
#include "common/NumberFormat.h"
#include "plant/MachineConfigReport.h"
#include "ui/RichTextActions.h"
#include "ui/TemplateReport.h"

#include <QDoubleSpinBox>
#include <QLabel>
#include <QTextCursor>
#include <QTextEdit>

namespace {

const QString kSupportEnding = QStringLiteral(". Please contact the customer support at Ulmar Vurazo.");

} // namespace

MachineReportInput TFrmMAC::machineReportInput() const
{
    MachineReportInput in;
    in.model = currentModel();
    in.caption = Panel9->text().toStdString();
    // The ticked state, which also chooses the template: an unsaved change is reported as shown.
    in.opticalMonitorText = in.model.opticalMonitor ? "Yes" : "No";
    in.angleText = formatFixed(JvEdit2->value(), JvEdit2->decimals());
    in.monochromatorMinText = formatFixed(JvEdit4->value(), JvEdit4->decimals());
    in.monochromatorMaxText = formatFixed(JvEdit5->value(), JvEdit5->decimals());
    return in;
}

bool TFrmMAC::BuildMachineSummary(std::function<void()> then)
{
    const QString folder = QString::fromStdString(dataFolders().TemplateFolder);
    if (const std::optional<std::string> code = missingMachineTemplate(folder.toStdString())) {
        showMissingTemplate(QString::fromStdString(*code), kSupportEnding, this);
        return false;
    }
    const MachineReportInput input = machineReportInput();
    const QString templatePath =
        folder + (input.model.opticalMonitor ? kMachineReportTemplateOm : kMachineReportTemplateXtal);
    const QString output = folder + kMachineReportOutput;
    try {
        writeMachineReportTables(machineReportTables(input));
    } catch (const std::exception& e) {
        showError(QString::fromUtf8(e.what()), this);
        return false;
    }
    // A failed merge leaves no output, so an earlier report is never shown as this one.
    SummaryOwnerCaption = Panel9->text();
    RichTextActions::OpenMergedReport(
        *RichViewEdit1, TemplateReport(templatePath, output), {},
        [this](const TemplateMergeResult& merged) {
            showError(merged.message.isEmpty() ? QStringLiteral("The report could not be written.")
                                               : merged.message,
                      this);
        },
        [this, then = std::move(then)](bool loaded) {
            if (!loaded)
                return;
            RichViewEdit1->moveCursor(QTextCursor::Start);
            RichTextActions::instance().BindEditorActions(RichViewEdit1);
            if (then)
                then();
        });
    return true;
}
