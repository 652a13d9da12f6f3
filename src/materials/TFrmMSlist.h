#pragma once

#include "common/GridSheet.h"
#include "core/vurazo/MaterialModel.h"
#include "materials/MaterialReports.h"
#include "ui/SummaryAppends.h"

#include <QWidget>

#include <memory>
#include <set>
#include <string>
#include <vector>

class QAction;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QTabWidget;
class QTextEdit;
class QToolBar;
class QToolButton;
class GridSheetView;

// The grid colours of the lists as colour values 0x00BBGGRR (the main window's settings).
struct LibrarySummaryColours
{
    int oddRow = 0xFFFFFF;
    int evenRow = 12898211;
    int accent = 16768220;
};

// The library summary: every material and substrate of the libraries with n and k at one
// wavelength, whether the entry is defined there, its range and date, and a printable summary
// document built from the shown list. A stay-on-top window of fixed size outside the MDI area;
// closing hides it (and clears the summary).
class TFrmMSlist : public QWidget
{
    Q_OBJECT
public:
    explicit TFrmMSlist(LibrarySummaryColours colours = {}, QWidget* parent = nullptr);

    // Activation: lists rebuilt, the "Material" page shown, the buttons by the summary's state.
    void FormActivate();
    // Builds both lists at the wavelength edit's value.
    void buildLists();
    void PageControl1Change();
    void JvXPB2Click();       // Append to Summary
    void ToolButton10Click(); // Delete Summary
    void ToolButton1Click();  // Save Summary
    void ToolButton2Click();  // Print Preview
    void ToolButton3Click();  // Print
    void ToolButton6Click();  // Select Cell
    void ToolButton7Click();  // Fill Color
    void HelpLibClick();
    // Empties and hides the summary while its tab is shown (Delete Summary and closing).
    void clearSummary();

    // The number of entries listed per library.
    int materialCount() const { return m_materialCount; }
    int substrateCount() const { return m_substrateCount; }

    enum Page
    {
        MaterialPage = 0,
        SubstratePage = 1,
        SummaryPage = 2,
        HiddenPage = 3
    };

    GridSheet F1Book1, F1Book2;        // material and substrate lists
    QDoubleSpinBox* JvEdit1 = nullptr; // wavelength [nm]
    QTabWidget* PageControl1 = nullptr;
    QLabel* Panel4 = nullptr;
    GridSheetView *F1Book1View = nullptr, *F1Book2View = nullptr;
    QTextEdit *RichViewEdit1 = nullptr, *RichViewEdit2 = nullptr;
    QToolBar* ToolBar1 = nullptr;
    QAction *ToolButton1 = nullptr, *ToolButton2 = nullptr, *ToolButton3 = nullptr, *ToolButton10 = nullptr,
            *EditButton = nullptr, *FormatButton = nullptr, *ToolButton6 = nullptr, *ToolButton7 = nullptr,
            *HelpLib = nullptr;
    std::vector<QAction*> tableButtons;               // Insert Table first, then the seven table commands
    QToolButton* tableMenuButton = nullptr;           // the drop-down holding them
    QPushButton *JvXPB1 = nullptr, *JvXPB2 = nullptr; // Exit, Append to Summary

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildWindow();
    GridSheetView* buildListView(GridSheet& sheet, const char* firstHeading);
    int fillList(GridSheet& sheet, const std::string& folder, double wavelengthUm);
    void bandRows(GridSheet& sheet);
    // Keeps the message of a file that cannot be listed, unless it was reported since the window
    // was opened.
    void noteDamagedFile(const std::string& path, const std::string& message);
    // Shows the kept messages, in one box above this window, once the lists are built.
    void reportDamagedFiles();
    void setEditingButtons(bool summary);
    void bindEditor();
    bool ownsWindow(const QWidget* window) const;

    LibrarySummaryColours m_colours;
    MaterialModel m_model;
    int m_materialCount = 0;
    int m_substrateCount = 0;
    bool m_backFromOwnDialog = false;
    std::unique_ptr<SummaryAppends> m_summaries;
    std::set<std::string> m_reportedFiles; // since the window was opened
    std::vector<std::string> m_unreported;
};

// The main window's command: the first use creates the window (owned by owner), later uses show
// it again; either way centred on the desktop. Returns the window.
TFrmMSlist* showLibrarySummary(QWidget* owner, LibrarySummaryColours colours);
// The window once created, else nullptr.
TFrmMSlist* librarySummaryWindow();
