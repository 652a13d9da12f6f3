#pragma once

#include "common/GridSheet.h"
#include "design/DesignDataSheet.h"
#include "design/SavedStateSheet.h"
#include "ui/ChildWindowInterfaces.h"
#include "ui/MdiChild.h"

#include <QColor>
#include <QStringList>
#include <QWidget>

#include <array>
#include <initializer_list>
#include <utility>
#include <filesystem>
#include <functional>
#include <string>

class QAction;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStatusBar;
class QTabWidget;
class QTextEdit;
class QToolBar;
class QToolButton;
class GridSheetView;
struct OpenedDesign;
class ValidatedEdit;
struct DesignReportInput;
struct DesignSummaryInput;

// The design window: one open coating design. Its parameters live in the edits and selectors of
// the Design Data page and in the hidden design data sheet F1Book3 (column 1, one named row per
// value); its layers in the visible grids F1Book1 (first side) and F1Book2 (second side); the state
// last read or saved in F1Book4, against which the close question detects unsaved changes.
class TFrmDES : public MdiChild, public DesignWindowInterface
{
    Q_OBJECT
public:
    // Builds a new design window named designName with the creation defaults.
    explicit TFrmDES(const QString& designName, QWidget* parent = nullptr);
    ~TFrmDES() override;

    // DesignWindowInterface
    bool isShowingSummary() const override;
    QString designName() const override { return textRow(DesignRows::DesignName); }
    void setStatusBarText(const QString& text) override;
    AxisRanges axisRanges() const override;
    // DesignWindowInterface: what the main window's menus read and set (TFrmDESMenu.cpp).
    QString firstSideLayerCountCaption() const override;
    double designSheetNumber(int row) const override;
    DesignPage activeDesignPage() const override;
    QAction* designToolButton(int number) const override;
    bool designToolButtonHasCommand(int number) const override;
    QString optimizationMethod() const override;
    void setOptimizationMethod(const QString& method) override;
    void setFirstSideOptimizeFlags(int lastRow, const QString& flag) override;
    LibraryEntryUse libraryEntryUse() const override;
    const GridSheet* firstSideLayerGrid() const override { return &F1Book1; }

    // Sheets of the design (rows and columns as the design file and the other windows use them).
    GridSheet F1Book1;       // first-side layers
    GridSheet F1Book2;       // second-side layers
    DesignDataSheet F1Book3; // design data sheet
    SavedStateSheet F1Book4; // saved state
    GridSheet F1Book5;       // scratch of Paste Rows
    GridSheet F1Book6;       // scratch of the design clipboard copies

    // --- the linked optimization window (TFrmDESOptimize.cpp) ------------------------------------
    OptimizationInputs optimizationInputs() const override;
    void prepareOptimizationRun() override;
    void retainOptimizedThicknesses(const std::vector<double>& variableThicknessNm,
                                    const std::vector<TargetFunction>& targets) override;

    // --- commands -------------------------------------------------------------------------------
    void ToolButton26Click() override; // Summary / Design
    void ToolButton28Click();          // summary orientation
    void ToolButton30Click();          // Double / Single
    void ToolButton34Click() override; // Plot
    void ToolButton36Click() override; // Plot Over
    void ToolButton38Click();          // Optimize
    void Button1Click();               // bring up the plot window
    void Button2Click();               // bring up the optimization window
    void Button7_CalculateClick();
    void MeanClick();
    void S_PolClick();
    void P_PolClick();
    void SP_PolClick();
    void SP_MeanClick();
    void DES_Tool_Buttons_Are_False() override;
    void DES_Tool_Buttons_Are_True() override;

    // --- design report and summaries (TFrmDESReport.cpp) -----------------------------------------
    // Builds the report from the sheets into a numbered copy in the template folder (named in
    // row 79 at once) and reads it into the summary editor, merge and copy included, off the
    // window's thread; `then` runs once it is in. False (message shown, editor unchanged) when a
    // template is missing or the tables cannot be written. A merge that leaves no output, or a copy
    // that cannot be written, shows its message when it ends, with the editor and row 79 as they
    // were.
    bool BuildDesignReport(std::function<void()> then = {});
    void PreviewReport1Click();
    void PrintReport1Click();
    void SaveAsReport1Click();
    void ToolButton1Click(); // Save Summary
    void ToolButton2Click(); // print preview
    void ToolButton3Click(); // print
    void Copy_Design_FS_To_Clipboard();
    void Copy_Design_SS_To_Clipboard();
    // What the report and the summaries are made of, read from the sheets and controls.
    DesignReportInput designReportInput() const;
    // Date and time of the design's file; none for a design never saved or opened.
    std::optional<QString> designFileDate() const;
    DesignSummaryInput designSummaryInput(int side) const;
    // Removes the report copy named in row 79, dropping its read if it is still being read.
    void deleteReportCopy();
    // Runs `action` on the report in the summary editor: when `build`, on a report built for it,
    // whose copy is removed after the action when the design pages are shown.
    void withDesignReport(bool build, const std::function<void()>& action);

    // --- activation, links, closing -------------------------------------------------------------
    void FormActivate() override;
    // Another child came in front of this window (its own position became 1).
    void FormDeactivate() override;
    // The close question: false refuses the close. Runs the save prompt.
    bool FormCloseQuery() override;
    void FormClose() override;
    void Edit1Change();
    void ParkFirstSideList();
    void ParkSecondSideList();
    void ReloadParameterEdits();

    // --- hand-over and organizing ---------------------------------------------------------------
    void OrganizeDataClick();
    void OrganizingDataClick();
    // False when a value was refused or a medium's library file failed its check (both shown).
    bool PublishDesignParameters();
    void OpenFile_Read_Design_Data();
    // Fills a new window with a design read from a file (sheets, selectors, panels, media).
    void fillFromOpenedDesign(const OpenedDesign& design);
    void PageControl1Change();
    void DESIGNDATA2Click();
    void FIRSTSIDE2Click();
    void SECONDSIDE2Click();

    // --- saving ---------------------------------------------------------------------------------
    // The design file's records (WriteDES_Variable), built after the caller organized the data. A
    // phase design is stored, and from then on shown, as a reflectance design.
    DesignRecords WriteDES_Variable();
    // Takes the records read back after a save as the saved state of the save prompt.
    void showSavedRecords(const DesignRecords& records);
    // True for a new design that was neither read from nor written to a file yet.
    bool isUntitled() const { return m_isUntitled; }

    // --- layer grids ----------------------------------------------------------------------------
    // Chooses a material for a layer row as picking it from the material list does (side 1 or 2).
    void chooseLayerMaterial(int side, int row, const QString& material);
    // Types a thickness into a cell as the grid's in-cell editor does; false when refused.
    bool typeLayerCell(int side, int row, int col, const QString& text);
    void F1Book1Click(int row, int col);
    void F1Book2Click(int row, int col);
    void F1Book1Exit();
    void F1Book2Exit();
    void ColourLayerGrid(int side);
    void RecountLayers(int side);
    void Thickness_Conversion_FS_SS();
    void PreserveDesignData_MainMenu1() override;
    // Repaints the layer grids after the sheets were changed directly.
    void refreshLayerGrids();

    // --- parameter edits ------------------------------------------------------------------------
    void JvEdit1ValueChanged();
    void JvEdit2ValueChanged();
    void JvEdit3ValueChanged();
    void JvEdit4ValueChanged();
    void xRangeValueChanged(int editNumber);
    void JvEdit9ValueChanged();
    void JvEdit10ValueChanged();
    void JvEdit11ValueChanged();
    void JvEdit12ValueChanged();
    void JvEdit9Exit();
    void JvEdit10Exit();
    void JvEdit11Exit();
    void JvEdit12Exit();
    void JvEdit13Exit();

    // --- media and selectors --------------------------------------------------------------------
    bool LookupInputMedium();
    bool LookupSubstrate();
    bool LookupOutputMedium();
    bool CheckDesignMaterialsInRange();
    void ComboBox2Change();
    void ComboBox3Change();
    void ComboBox4Change();
    void ComboBox7Change();
    void ComboBox8Change();
    void ComboBox9Change();
    void ComboBox10Change();

    // --- design formula (TFrmDESFormula.cpp) ------------------------------------------------------
    void BitBtn3Click(); // first-side formula
    void BitBtn4Click(); // second-side formula
    void Reset_All_Formula_ComboBoxes();
    void MapFormulaSymbols();

    // --- layer row commands of the grid menu (TFrmDESRows.cpp) -----------------------------------
    // Enables the row entries for the selection of the side shown.
    void PopupMenu1Popup();
    void InsertRowsClick();
    // Inserts count empty rows at the active row of the side shown (the insert dialog's answer).
    void insertRows(int count);
    void CopyRowsClick();
    void PasteRowsClick();
    // Also empties a side for the design CSV import (rows 1..1000 of column 1 selected).
    void DeleteRowsClick();
    void DeleteMaterialClick();
    // The plot link Edit2 changed; at -1 (plot window closed) Plot Over is off.
    void Edit2Change() override;

    // --- electric-field settings (TFrmDESField.cpp) ----------------------------------------------
    // Resets the profile's layer range to the first-side layer count; stores rows 85..91.
    void Update_EField_Settings();
    // Resets the field's layer range when the first-side layer count is no longer the one it was
    // set for.
    void fieldRangeFollowsLayerCount();
    void JvSEFLChange();
    void JvSELLChange();
    void CB1Click();
    void CB2Click();
    void JvEdit18ValueChanged();
    void JvEdit19ValueChanged();
    void RG1Click();
    // A media list was closed by a pick: its lookup hands the keyboard to the page.
    bool InputMediumPicked = false;
    bool SubstratePicked = false;
    bool OutputMediumPicked = false;

    // The save prompt: asks when the design differs from its saved state; answer in row 81.
    void Check_File_Changes();
    // True when the design differs from the saved state F1Book4.
    bool designDiffersFromSavedState() const;

    // --- controls (given names) ----------------------------------------------------------------
    QToolBar* ToolBar1 = nullptr;
    QToolBar* ToolBar2 = nullptr;
    std::array<QAction*, 25> ToolBar1Buttons{}; // index = button number 1..24
    QAction* ToolButton26 = nullptr;
    QAction* ToolButton28 = nullptr;
    QAction* ToolButton30 = nullptr;
    QAction* ToolButton32 = nullptr;
    QAction* ToolButton34 = nullptr;
    QAction* ToolButton36 = nullptr;
    QAction* ToolButton38 = nullptr;
    QAction* HelpDes = nullptr;
    QLabel* Panel50 = nullptr;
    QLabel* Panel51 = nullptr;
    QLabel* Panel48 = nullptr;
    QLabel* Panel8 = nullptr;
    QLabel* Panel49 = nullptr;
    QLabel* Panel10 = nullptr;
    QPushButton* BitBtn3 = nullptr;
    QPushButton* BitBtn4 = nullptr;
    QWidget* Panel33 = nullptr;
    QDoubleSpinBox* JvThick = nullptr;
    QCheckBox* JvCB1 = nullptr;
    QTabWidget* PageControl1 = nullptr;
    QWidget* DesignDataTab = nullptr;
    QWidget* FirstSideTab = nullptr;
    QWidget* SecondSideTab = nullptr;
    QWidget* DataTab = nullptr;
    std::array<ValidatedEdit*, 20> JvEdit{}; // JvEdit[1] .. JvEdit[19]
    QComboBox* ComboBox1 = nullptr;
    QComboBox* ComboBox2 = nullptr;
    QComboBox* ComboBox3 = nullptr;
    QComboBox* ComboBox4 = nullptr;
    QComboBox* ComboBox5 = nullptr;
    QComboBox* ComboBox6 = nullptr;
    QComboBox* ComboBox7 = nullptr;
    QComboBox* ComboBox8 = nullptr;
    QComboBox* ComboBox9 = nullptr;
    QComboBox* ComboBox10 = nullptr;
    QComboBox* ComboBox11 = nullptr;
    QLabel* Panel35 = nullptr;
    QLabel* Panel36 = nullptr;
    QLabel* Panel41 = nullptr;
    QLabel* Panel42 = nullptr;
    QLabel* Panel43 = nullptr;
    QLabel* Panel44 = nullptr;
    QLabel* Panel25 = nullptr;
    QLabel* Panel26 = nullptr;
    QLabel* Panel27 = nullptr;
    QLabel* Panel28 = nullptr;
    QWidget* Panel11 = nullptr;
    QWidget* Panel23 = nullptr;
    QWidget* Panel39 = nullptr;
    QWidget* Panel65 = nullptr;
    QWidget* Panel54 = nullptr;
    QSpinBox* JvSEFL = nullptr;
    QSpinBox* JvSELL = nullptr;
    QCheckBox* CB1 = nullptr;
    QCheckBox* CB2 = nullptr;
    QRadioButton* RG1[3] = {nullptr, nullptr, nullptr};
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* Button7_Calculate = nullptr;
    QLabel* Panel29 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    std::array<QAction*, 10> PopupMenu1Items{};
    QMenu* PopupMenu3 = nullptr;
    QAction* LayerNextTo_IM = nullptr;
    QAction* LayerNextTo_SUB = nullptr;
    QMenu* PopupMenu4 = nullptr;
    QAction* Mean = nullptr;
    QAction* S_Pol = nullptr;
    QAction* P_Pol = nullptr;
    QAction* SP_Pol = nullptr;
    QAction* SP_Mean = nullptr;
    QTextEdit* RichViewEdit1 = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    GridSheetView* F1Book1View = nullptr;
    GridSheetView* F1Book2View = nullptr;
    QStringList LB1;                  // materials of the default machine, sorted
    bool DesignMachineSet = false;    // LB1 limits the materials (a default machine is set)
    QStringList materialFiles;        // file names of the material folder
    QStringList substrateFiles;       // file names of the substrate folder
    QStringList materialListItems[3]; // [1], [2]: the material list of each layer grid

    // Typed marks of the parameter edits, by edit number (1, 3..12 are used).
    std::array<bool, 14> ParamEditTyped{};
    bool SuppressEFieldRefresh = false;
    double CalcTableStep = 20.0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildWindow();
    void buildToolBars(class QVBoxLayout* layout);
    QWidget* buildDesignDataPage();
    QWidget* buildLayerPage(int side);
    void connectParameterEdits();
    void setCreationDefaults(const QString& designName);
    void refreshFileLists();
    void fillMediaCombos();
    // The material list of both layer grids and their cell editors.
    void setLayerMaterialLists(const QStringList& materials);
    bool selectComboText(QComboBox* combo, const QString& text);
    bool lookupMediumInCombo(int medium);
    void layerCellEntered(int side, int row, int col);
    void endGridEditing(int side, bool keepMaterialChoice);
    bool layerEntry(int side, int row, int col, const QString& text);
    bool ApplyLayerMaterial(int side, int row);
    void ConvertEditedThickness(int side, int row, int col);
    void updateTotalThickness(int side);
    void overlayReset();
    void openFormula(int side);
    void applyFormula(int side);
    // Writes values into the edits from the program; such writes are not user entries, so the
    // edits' handlers leave them alone.
    void setEditsQuietly(std::initializer_list<std::pair<int, double>> values);
    void showSheetRowsInEdits(int firstRow, int lastRow);
    void setPolarization(int choice);
    void showTotalAngle();
    // Mean at normal incidence; otherwise phases and fields take S in place of Mean and SPMean.
    void polarizationForAngle(bool normalIncidence);
    void enterNavigation(int editNumber);
    void setEditColours();
    bool rowSelection(int& row1, int& row2) const;
    bool rowsPasteAllowed() const;
    bool reevaluatePastedRows(int row1, int row2);
    void connectFieldControls();
    bool handleSubstrateKey(QObject* watched, QEvent* event);
    void takeMediumPickedFocus(int medium);
    int fieldComponent() const;
    void fieldRangeChanged();
    GridSheet& layerSheet(int side) { return side == 1 ? F1Book1 : F1Book2; }
    GridSheetView* layerView(int side) { return side == 1 ? F1Book1View : F1Book2View; }
    double dataRow(int r) const { return F1Book3.number(r, 1); }
    int intRow(int r) const;
    void setRow(int r, double value) { F1Book3.setNumber(r, 1, value); }
    QString textRow(int r) const { return QString::fromStdString(F1Book3.text(r, 1)); }
    void setTextRow(int r, const QString& text) { F1Book3.setText(r, 1, text.toStdString()); }

    bool m_judging = false;
    int m_designPage = 1; // DesignPage: 1 Design Data, 2 First Side, 3 Second Side
    bool m_loadingSelectors = false;
    bool m_isUntitled = true;
    int m_sideCount = 1;
    bool m_mediumFileRejected = false; // the last medium lookup met a file that failed its check
};

// Reads a design file and, when the reading is accepted, creates its window through createWindow
// (which gets the design name) and fills it. A refused file shows its message and creates nothing.
// Returns the new window, or nullptr.
TFrmDES* Open_Stratavue_Design(const std::filesystem::path& path,
                               const std::function<TFrmDES*(const QString& designName)>& createWindow);
