// The log views' export to a spreadsheet workbook.
#include "monitor/process/LogViewerPages.h"

#include "common/DataFolders.h"
#include "common/Errors.h"
#include "monitor/model/logs/DataLogging.h"
#include "monitor/model/logs/LogExport.h"
#include "monitor/model/MonitorState.h"
#include "monitor/process/LogTableModel.h"
#include "ui/MessageHelper.h"
#include "ui/OverwriteQuestion.h"

#include <QDesktopServices>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <filesystem>

// Builds the export row under the event table and wires both buttons. The status label takes the
// stretch, so progress texts can grow without moving the buttons.
void LogViewerPages::buildExportPanel(QWidget* eventPage)
{
    auto* panel = new QGroupBox(QStringLiteral("Convert to Excel File"), eventPage);
    panel->setObjectName(QStringLiteral("ExcelPanel"));
    auto* row = new QHBoxLayout(panel);
    ExcelELog = new QPushButton(QStringLiteral("Event Log"), panel);
    ExcelELog->setObjectName(QStringLiteral("ExcelELog"));
    ExcelDLog = new QPushButton(QStringLiteral("Data Log"), panel);
    ExcelDLog->setObjectName(QStringLiteral("ExcelDLog"));
    StatusBar2 = new QLabel(panel);
    StatusBar2->setObjectName(QStringLiteral("StatusBar2"));
    StatusBar2->setMinimumWidth(260);
    StatusBar2->setFrameShape(QFrame::StyledPanel);
    row->addWidget(ExcelELog);
    row->addWidget(ExcelDLog);
    row->addWidget(StatusBar2, 1);
    // Only a pair opened from the production log browser can be exported.
    ExcelELog->setEnabled(false);
    ExcelDLog->setEnabled(false);
    connect(ExcelELog, &QPushButton::clicked, this, [this] { ExcelELogClick(); });
    connect(ExcelDLog, &QPushButton::clicked, this, [this] { ExcelDLogClick(); });
    // The cast is unchecked: the event page must already have a QVBoxLayout when this runs.
    static_cast<QVBoxLayout*>(eventPage->layout())->addWidget(panel);
    // exportEnded calls this hook with the finished workbook's path; the default hands the file to
    // the desktop's associated program.
    openExportedFile = [](const std::string& path) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
    };
}

void LogViewerPages::ExcelELogClick()
{
    exportView(true);
}

void LogViewerPages::ExcelDLogClick()
{
    exportView(false);
}

// Describes the rows the chosen table shows: which log they come from, where they start and how
// many there are. A running process takes precedence over an opened pair, so the run's own log is
// then the source.
LogExportSource LogViewerPages::exportSource(bool events) const
{
    LogExportSource source;
    source.kind = events ? LogExportKind::EventLog : LogExportKind::DataLog;
    source.title = !m_state.PendingRunLogTitle.empty() ? m_state.PendingRunLogTitle : m_logging.RunLogTitle;
    if (events) {
        const bool opened = m_openedEvents && !m_state.ProcessRunning;
        source.log = opened ? m_openedEvents->path() : m_logging.eventLogPath();
        // The event view may start part way into its log, so the base is both the first record and
        // the numbering offset. With a base of 500, both are 500.
        source.firstRecord = EventLogViewBase;
        source.numberBase = EventLogViewBase;
        source.rowCount = m_eventModel->itemCount();
    } else if (m_state.ProcessRunning || !DataLogViewArchive || m_logging.archive() == nullptr) {
        // Without an archive view, firstRecord keeps its default and only the numbering is shifted
        // by DataLogViewBase; the archive branch below shifts both.
        const bool opened = m_openedData && !m_state.ProcessRunning;
        source.log = opened ? m_openedData->path() : m_logging.dataLogPath();
        source.numberBase = DataLogViewBase;
        source.rowCount = m_dataModel->itemCount();
    } else {
        source.log = m_logging.archive()->path();
        source.firstRecord = DataLogViewBase;
        source.numberBase = DataLogViewBase;
        source.rowCount = m_dataModel->itemCount();
    }
    return source;
}

// Settles the target file, locks the buttons and starts the export. Progress and result come back
// through callbacks tied to this request's number.
void LogViewerPages::exportView(bool events)
{
    if (m_exportRunning)
        return;
    LogExportSource source = exportSource(events);
    const std::filesystem::path folder = dataFolders().ExportFolder;
    std::filesystem::path target =
        folder / logExportFileName(source.title.empty() ? "Log" : source.title, source.kind);
    // With an error_code the filesystem calls report failure without throwing; an existence check
    // that fails counts as "not there" and asks no question.
    std::error_code ec;
    if (std::filesystem::exists(target, ec)) {
        switch (askOverwrite(QStringLiteral("workbook"), QString::fromStdString(target.filename().string()),
                             m_window)) {
        case MessageAnswer::Yes:
            break;
        case MessageAnswer::No: // the earlier workbook stays; the new one goes beside it
            target = freeExportPath(target);
            break;
        // Cancelling leaves before any state has changed, so there is nothing to restore.
        default:
            return;
        }
    }
    std::filesystem::create_directories(folder, ec);

    // exportEnded puts these states back, so a button that was disabled before the export does not
    // come out enabled.
    m_eventExportWasEnabled = ExcelELog->isEnabled();
    m_dataExportWasEnabled = ExcelDLog->isEnabled();
    ExcelELog->setEnabled(false);
    ExcelDLog->setEnabled(false);
    m_exportRunning = true;
    // Each export gets a new number. If export 4 is cancelled the counter becomes 5, and callbacks
    // still carrying 4 no longer match.
    const int request = ++m_exportRequest;
    // Read before the source is moved into the export; the count is needed later for the "x of y
    // rows" message.
    const std::size_t rows = source.rowCount;
    m_export.start(
        std::move(source), target,
        [this, request](const std::string& text) {
            postForRequest(m_exportRequest, request,
                           [this, text] { StatusBar2->setText(QString::fromStdString(text)); });
        },
        [this, request, rows](LogExportOutcome outcome) {
            // Else START or a close cancelled the export.
            postForRequest(m_exportRequest, request, [this, rows, outcome = std::move(outcome)]() mutable {
                exportEnded(std::move(outcome), rows);
            });
        });
}

// Unlocks the page first, then reports. A failed write ends here, while an export cut short by an
// unreadable record still opens the workbook with the rows it got.
void LogViewerPages::exportEnded(LogExportOutcome outcome, std::size_t rows)
{
    m_exportRunning = false;
    ExcelELog->setEnabled(m_eventExportWasEnabled);
    ExcelDLog->setEnabled(m_dataExportWasEnabled);
    StatusBar2->clear();
    if (!outcome.error.empty()) {
        showError(QStringLiteral("The workbook could not be written: %1").arg(QString::fromStdString(outcome.error)),
                  m_window);
        return;
    }
    if (!outcome.result.complete)
        showError(QStringLiteral("The export ended after %1 of %2 rows: a log record could not be read.")
                      .arg(outcome.result.rowsWritten)
                      .arg(rows),
                  m_window);
    if (!outcome.written.empty() && openExportedFile)
        openExportedFile(outcome.written.string());
}

// Drops the running export without waiting for its result. The buttons keep the disabled state
// from exportView, because exportEnded will not run for this request.
void LogViewerPages::cancelExport()
{
    if (!m_exportRunning)
        return;
    m_export.cancel();
    // Outdates callbacks that are already on their way, which cancelling the worker alone would
    // not do.
    ++m_exportRequest;
    m_exportRunning = false;
    StatusBar2->clear();
}

// Returns both tables from an opened pair to the current run's logs. Chart loading and export are
// stopped before the opened logs they may depend on are released.
void LogViewerPages::closeOpenedPair()
{
    cancelChartLoad();
    cancelExport();
    m_openedData.reset();
    m_openedEvents.reset();
    m_openedDataCount = 0;
    m_openedEventCount = 0;
    ExcelELog->setEnabled(false);
    ExcelDLog->setEnabled(false);
    DataLogViewArchive = false;
    DataLogViewBase = 0;
    EventLogViewBase = 0;
    // Dropping to zero first removes the closed pair's rows, so the counts below build up from an
    // empty table.
    m_dataModel->setItemCount(0);
    m_eventModel->setItemCount(0);
    m_dataModel->setItemCountInSteps(m_logging.RunDataLogCount);
    m_eventModel->setItemCountInSteps(m_logging.RunEventLogCount);
    m_dataModel->refresh();
    m_eventModel->refresh();
}
