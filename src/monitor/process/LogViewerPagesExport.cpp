// The log views' export to a spreadsheet workbook.
#include "monitor/process/LogViewerPages.h"

#include "common/DataFolders.h"
#include "common/Errors.h"
#include "monitor/model/logs/DataLogging.h"
#include "monitor/model/logs/LogExport.h"
#include "monitor/model/MonitorState.h"
#include "monitor/process/LogTableModel.h"
#include "ui/MessageHelper.h"

#include <QDesktopServices>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <filesystem>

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
    static_cast<QVBoxLayout*>(eventPage->layout())->addWidget(panel);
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

void LogViewerPages::exportView(bool events)
{
    const bool eventWasEnabled = ExcelELog->isEnabled();
    const bool dataWasEnabled = ExcelDLog->isEnabled();
    ExcelELog->setEnabled(false);
    ExcelDLog->setEnabled(false);

    const LogExportKind kind = events ? LogExportKind::EventLog : LogExportKind::DataLog;
    const std::string title =
        !m_state.PendingRunLogTitle.empty() ? m_state.PendingRunLogTitle : m_logging.RunLogTitle;
    const std::size_t count = events ? m_eventModel->itemCount() : m_dataModel->itemCount();
    const LogExportRow rows = [this, events](std::size_t row, std::vector<std::string>& texts) {
        texts.assign(events ? kEventLogViewColumns : kDataLogViewColumns, std::string());
        return events ? ELLVData(row, texts) : DLLVData(row, texts);
    };
    Progress progress([this](const Progress::Value& v) { StatusBar2->setText(QString::fromStdString(v.text)); });
    const LogExportResult result = exportLogView(kind, title, count, rows, progress);

    const std::filesystem::path folder = dataFolders().ExportFolder;
    const std::filesystem::path path = folder / logExportFileName(title.empty() ? "Log" : title, kind);
    bool written = false;
    try {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        writeWorkbook(path, result.workbook);
        written = true;
    } catch (const StratavueError& e) {
        showError(QStringLiteral("The workbook could not be written: %1").arg(QString::fromUtf8(e.what())),
                  m_window);
    }
    if (written && !result.complete)
        showError(QStringLiteral("The export ended after %1 of %2 rows: a log record could not be read.")
                      .arg(result.rowsWritten)
                      .arg(count),
                  m_window);
    if (written && openExportedFile)
        openExportedFile(path.string());
    ExcelELog->setEnabled(eventWasEnabled);
    ExcelDLog->setEnabled(dataWasEnabled);
    StatusBar2->clear();
}

void LogViewerPages::closeOpenedPair()
{
    cancelChartLoad();
    m_openedData.reset();
    m_openedEvents.reset();
    m_openedDataCount = 0;
    m_openedEventCount = 0;
    ExcelELog->setEnabled(false);
    ExcelDLog->setEnabled(false);
    DataLogViewArchive = false;
    DataLogViewBase = 0;
    EventLogViewBase = 0;
    m_dataModel->setItemCount(0);
    m_eventModel->setItemCount(0);
    m_dataModel->setItemCountInSteps(m_logging.RunDataLogCount);
    m_eventModel->setItemCountInSteps(m_logging.RunEventLogCount);
    m_dataModel->refresh();
    m_eventModel->refresh();
}
