#pragma once

#include "monitor/model/logs/LogBrowser.h"
#include "ui/SummaryAppends.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QTextEdit;
class QToolButton;
class TFrmDEPMO;
struct MonitorState;

// What the production log browser needs from the program: the monitor state that carries the
// hand-over to the log viewers, and the monitor window.
struct LogBrowserHost
{
    MonitorState* state = nullptr;
    // The monitor window when it is the main window's top child, else nullptr.
    std::function<TFrmDEPMO*()> topMonitor;
    // The monitor window when one is open, on top or not, else nullptr.
    std::function<TFrmDEPMO*()> openMonitor;
    // Grid banding as colour values (blue in the high byte).
    int oddRowColor = 0xFFFFFF;
    int evenRowColor = 12898211;
    int accentColor = 16768220;
};

// The production data log browser: the per-run logs listed by run sheet, a run sheet's runs with
// their start, end and duration, Open into the monitor's log viewers, Delete of a past run's log
// pair, and a summary of a run sheet's runs appended to the Summary page's editor.
class TFrmOpenLOG : public QDialog
{
    Q_OBJECT
public:
    TFrmOpenLOG(LogBrowserHost host, QWidget* parent = nullptr);

    enum Page
    {
        RunSheetPage,
        RunsPage,
        SummaryPage
    };

    // Re-lists the folder and starts over on the Run Sheet page with nothing selected.
    void FormActivate();
    void PageControl1Change();
    void ListLogFiles();
    void F1Book1MouseDown(int row);
    void F1Book2MouseDown(int row);
    void ToolButton18Click(); // Open
    void ToolButton19Click(); // Delete
    void JvXPB2Click();       // Append to Summary
    void ToolButton1Click();  // Save
    void ToolButton2Click();  // Print Preview
    void ToolButton3Click();  // Print
    void ToolButton6Click();  // Select Cell
    void ToolButton7Click();  // Fill Color
    void ToolButton10Click(); // Delete Summary
    void ClearLogSummary();

    // Controls.
    QTabWidget* PageControl1 = nullptr;
    QTableWidget* F1Book1 = nullptr;
    QTableWidget* F1Book2 = nullptr;
    QLabel* Panel4 = nullptr;
    QToolButton* ToolButton1 = nullptr;
    QToolButton* ToolButton2 = nullptr;
    QToolButton* ToolButton3 = nullptr;
    QToolButton* ToolButton6 = nullptr;
    QToolButton* ToolButton7 = nullptr;
    QToolButton* ToolButton10 = nullptr;
    QToolButton* ToolButton18 = nullptr;
    QToolButton* ToolButton19 = nullptr;
    QPushButton* JvXPB1 = nullptr; // Exit
    QPushButton* JvXPB2 = nullptr; // Append to Summary
    QTextEdit* RichViewEdit1 = nullptr;

    // Number of files in the folder at the last listing.
    int LogFileCount = 0;
    const std::vector<LogRun>& runs() const { return m_runs; }
    // The marked run's row (from 0), or -1.
    int markedRun() const { return m_markedRun; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void bandRunSheets();
    void bandRuns();
    void listRuns();
    // Open and Delete as the marked run allows.
    void setRunButtons();
    void setSummaryButtons(bool enabled);

    LogBrowserHost m_host;
    LogListing m_listing;
    std::vector<LogRun> m_runs;
    std::string m_runSheet;
    int m_markedRunSheet = -1;
    int m_markedRun = -1;
    std::unique_ptr<SummaryAppends> m_summaries;
};

// The browser, created on first use and kept; shown modally, centred on the screen.
void showLogBrowser(LogBrowserHost host, QWidget* owner);
TFrmOpenLOG* logBrowserWindow();
