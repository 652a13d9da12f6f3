#pragma once

#include "common/GridSheet.h"
#include "common/ReportTable.h"
#include "core/vurazo/MaterialFile.h"
#include "materials/MaterialFit.h"
#include "materials/MaterialManagerHost.h"
#include "materials/MaterialUsers.h"
#include "materials/ModelSampling.h"
#include "materials/NKWorkingTable.h"
#include "materials/TurningPoints.h"
#include "ui/ChildWindowInterfaces.h"
#include "ui/SaveTargets.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QButtonGroup;
class QCheckBox;
class QChart;
class QComboBox;
class QDialog;
class QChartView;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QLineSeries;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QSlider;
class QTableWidget;
class QMenu;
class QScatterSeries;
class QSpinBox;
class QStatusBar;
class QTabWidget;
class QTableView;
class QTextEdit;
class QToolBar;
class QValueAxis;
class NKTableModel;
class NKRowsModel;
class TFrmDelMS;

// The window's state: one window exists, so these are the values of its one instance.
struct MaterialManagerState
{
    int MaSuLibraryKind = 0;  // 1 material library, 2 substrate library, 0 none chosen
    int NKDisplayMode = 0;    // chart shows 0 n and k, 1 n, 2 k
    int RegressionTarget = 0; // 0 none, 1 n, 2 k
    int FitModelCode = kFitRational;
    int NModelChoice = 0, KModelChoice = 0; // remembered model radio index; 10 while the target
    DispersionModel nModel, kModel;         // the QuantityModel records
    // Fit copy of the table: wavelengths [um], n, k (index 1..count) and the second copies of the
    // last fit's values, which a linear model uses until the next Test Range, Open or reset.
    std::vector<double> fitLambdaUm{0.0}, fitN{0.0}, fitK{0.0};
    std::vector<double> lastFitLambdaUm{0.0}, secondN{0.0}, secondK{0.0};
    std::vector<NKRow> TableSnapshot;
    bool NRegressionDone = false, KRegressionDone = false;
    bool FitSucceeded = false;
    double SampleLambdaMin = 0.3, SampleLambdaMax = 3.0;
    int SampleSteps = 1000;
    bool MaSuReplotNeeded = false;
    bool FirstActivationDone = false;
    bool OpeningLibraryFile = false;
    std::string MaSuFileName;               // the entry name the file commands act on
    std::string SaveDateText, SaveTimeText; // stamps of the last save or open
    int importCount = 0;
    double bottomIncrement = 100.0;
};

// The Material and Substrate Manager: one entry's n,k working table, chart and fitted dispersion
// models.
class TFrmMASU : public MdiChild,
                 public MaterialManagerInterface,
                 public MainMenuRules,
                 public MeasuredCurveSaveSource
{
    Q_OBJECT
public:
    explicit TFrmMASU(MaterialManagerHost host, QWidget* parent = nullptr);
    ~TFrmMASU() override;

    // MaterialManagerInterface
    void setMeasuredCurveCaption(const QString& name) override;
    // MainMenuRules: the rules the main window's timer applies while this window is on top.
    void applyMainMenuRules(MainMenuItems& menus) override;

    void FormActivate() override;
    void FormDeactivate() override {}
    // Asks before typed rows of the working table that were not saved are dropped.
    bool FormCloseQuery() override;
    // The page-change handler: the summary page binds the shared rich-text actions, the model
    // pages show their sheets anew.
    void PageControl1Change();

    // Handlers (public: the main window and tests call them).
    void SAVE_Button();
    void NewMaSu();
    // Library files.
    void Button6Click();  // Material Library
    void Button7Click();  // Substrate Library
    void Button11Click(); // New
    void Button16Click(); // Open
    void Button17Click(); // Save
    void Button3Click();  // Delete
    void FileListBox1DblClick();
    void Update_ComboBox1();

    // Measured-curve pages (T (%), R (%) and Data).
    // Shows a measured transmittance curve (wavelength [nm], T [%]) with no turning points, e.g.
    // from a CSV import; the caption names the T (%) tab. Plots the bare-substrate curve.
    void showMeasuredCurve(const std::vector<CurvePoint>& points, const QString& caption);
    // Fills the pages from a measured-curve file already read and checked.
    void openMeasuredCurve(const MeasuredCurve& curve);
    // MeasuredCurveSaveSource
    std::string pageCaption() const override;
    void setPageCaption(const std::string& caption) override;
    MeasuredCurve measuredCurve() const override;
    void Find_T_MaximumClick();
    void Find_T_MinimumClick();
    void Find_Maximum_Minimum();
    void IsIt_Maximum_OR_Minimum();
    void Update_JvEdit7_SB1_SG2_P66_P68();
    void Delete_T_PointClick();
    void DeletePointClick();
    void DeleteAll_T_PointsClick();
    void SB1Change(int position);
    void SB2Scroll(int position);
    void UpDown1Click(int position);
    void Set_toDefault_valueClick();
    void JvEdit9ValueChanged();
    void SB3Scroll(int position);
    void ComboBox4Change();
    void ComboBox1Enter();
    void ComboBox1CloseUp();
    void ComboBox1Change();
    void Button2Click();
    void ComboBox2Change(); // X axis
    void ComboBox3Change(); // Y axis
    void Chart2UndoZoom();
    void undoCurveZoom(); // the chart back to the axis boxes' ranges, then Chart2UndoZoom
    void BitBtn2Click();  // hidden "M": T times the factor
    void BitBtn3Click();  // hidden "S": T plus the factor
    void Plot_T_bare_SubsClick();
    void Plot_T_Coated_Subs();
    void Delete_T_bare_SubsClick();
    void BitBtn1Click(); // Extract n&k
    void BitBtn4Click(); // Export n&k
    void BitBtn5Click(); // Save Data
    // The main window's Save for "Save Data" (set by the registration).
    std::function<void()> saveMeasuredCurvePage;
    // The folder of the chosen library (ends with "/"), empty when none is chosen.
    std::string libraryFolder() const;
    // Tools page.
    void DelTabDataClick();
    void SRIto1Click();
    void SECto0Click();
    void ScaleNClick();
    void ScaleKClick();
    void MultNbtnClick();
    void ShiftNbtnClick();
    void MultKbtnClick();
    void ShiftKbtnClick();
    void IncrBoxNChange(int index);
    void IncrBoxKChange(int index);
    void SchottKClick();
    void Button4Click() override; // import: dialog, or the pending CSV hand-over
    bool importTextFile(const QString& path, const QString& shownName); // false when refused
    void Button9Click();                                                // [ n ]
    void Button10Click();                                               // [ k ]
    void RadioGroup2Click(int index);
    void CheckBox1Click();
    void SpinEditChange();
    void Button12Click(); // Regression
    void Button8Click();  // the fit
    void Button14Click(); // Test Range
    void CalcTable2Data();
    void InitializeDISP();
    void RadioGroup1Click(int index);
    void PlotNKData();
    void Update_Series_1_and_2();
    void ToolButton14Click();
    void ToolButton16Click();
    // Summary and its reports (the Formatting bar appends to the summary).
    void JvXPB1Click();       // Extract n&k
    void JvXPB2Click();       // n&k Table
    void JvXPB3Click();       // n&k Plot
    void JvXPB4Click();       // n data
    void JvXPB5Click();       // n Plot
    void JvXPB6Click();       // k data
    void JvXPB7Click();       // k Plot
    void JvXPB8Click();       // n&k Extr
    void JvXPB9Click();       // Plot Extr
    void ToolButton1Click();  // Save Summary
    void ToolButton2Click();  // Print Preview
    void ToolButton3Click();  // Print
    void ToolButton12Click(); // Delete Summary
    void ToolButton31Click(); // Select Cell
    void ToolButton32Click(); // Fill Color
    void Chart1UndoZoom();
    void WireSummaryEditor();
    void HelpMASUClick();
    void DBGrid1Enter();
    void DBGrid1Exit();
    void ApplyTitleFont(const std::string& description);
    void applyChartTitle();
    // Row edits through the working table's grid; the refusal text, empty when stored.
    QString postCell(int row, int column, const QString& text);
    QString insertPendingRow(const QString& lambda, const QString& n, const QString& k);
    // What the grid's cell (0-based row and column) would refuse of the typed text, naming the
    // cell; empty when the cell takes it.
    QString cellRefusal(int row, int column, const QString& text) const;
    void deleteTableRow(int row);

    MaterialManagerState state;
    // The entries the open design and plot windows use (default: the child registry's windows in
    // their order); tests put their own users here.
    std::function<std::vector<OpenWindowUse>()> openWindowUses;
    // Shows a dialog modally (tests answer it in place of the user).
    std::function<void(QDialog&)> runModal;
    TFrmDelMS* FrmDelMS = nullptr;
    GridSheet SCHOTT; // the SCHOTT tool's hidden sheet: wavelengths [nm] and k
    NKWorkingTable& table() { return *m_table; }
    GridSheet F1Book5; // hidden sheet: title settings (column 5) and the table copy (columns 1..3)
    GridSheet F1Book1, F1Book2, F1Book3, F1Book4; // coefficient and data sheets of n and k

    // Controls (designer names).
    QPushButton *Button6 = nullptr, *Button7 = nullptr, *Button16 = nullptr, *Button17 = nullptr,
                *Button3 = nullptr, *Button11 = nullptr, *Button14 = nullptr, *Button12 = nullptr,
                *Button9 = nullptr, *Button10 = nullptr;
    QLineEdit* JvEdit1 = nullptr;
    QListWidget* FileListBox1 = nullptr;
    QDoubleSpinBox *JvEdit2 = nullptr, *JvEdit3 = nullptr;
    QButtonGroup *RadioGroup1 = nullptr, *RadioGroup2 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QLabel* SpinEdit1Label = nullptr;
    QSpinBox *SpinEdit1 = nullptr, *SpinEdit2 = nullptr;
    QLabel *Panel7 = nullptr, *Panel8 = nullptr, *Panel9 = nullptr, *Panel10 = nullptr, *Panel11 = nullptr,
           *Panel12 = nullptr;
    QLabel *Panel28 = nullptr, *Panel29 = nullptr, *Panel30 = nullptr, *Panel31 = nullptr;
    QLabel *Panel15 = nullptr, *Panel16 = nullptr, *Panel17 = nullptr, *Panel20 = nullptr, *Panel79 = nullptr;
    QToolBar* DBNavigator1 = nullptr;
    QTableView *DBGrid1 = nullptr, *DBGrid2 = nullptr;
    QTabWidget* PageControl1 = nullptr;
    QChart* Chart1 = nullptr;
    QChartView* Chart1View = nullptr;
    QScatterSeries *Series1 = nullptr, *Series2 = nullptr;
    QLineSeries *Series3 = nullptr, *Series4 = nullptr;
    QValueAxis *BottomAxis = nullptr, *LeftAxis = nullptr, *RightAxis = nullptr;
    QTextEdit *RV1 = nullptr, *RV2 = nullptr;
    QTextEdit* RichViewEdit1 = nullptr; // the summary document
    QTextEdit* RichViewEdit2 = nullptr; // hidden: receives a merged report before it is appended
    QAction *ToolButton12 = nullptr, *ToolButton5 = nullptr, *ToolButton6 = nullptr, *ToolButton31 = nullptr,
            *ToolButton32 = nullptr; // Delete Summary, Edit, Format, Select Cell, Fill Color
    QTableView *F1Book1View = nullptr, *F1Book2View = nullptr, *F1Book3View = nullptr, *F1Book4View = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QProgressBar* PB1 = nullptr;
    QToolBar *ToolBar1 = nullptr, *ToolBar2 = nullptr;
    QAction *ToolButton1 = nullptr, *ToolButton2 = nullptr, *ToolButton3 = nullptr, *ToolButton14 = nullptr,
            *ToolButton15 = nullptr, *ToolButton16 = nullptr, *HelpMASU = nullptr;
    std::vector<QAction*> appendButtons;                    // JvXPB1 .. JvXPB9 of the Formatting bar
    std::vector<QAction*> navigatorButtons;                 // First .. Refresh
    QString viewSwitchCaption = QStringLiteral("Raw Data"); // the hidden Button5
    QComboBox* ComboBox1 = nullptr;                         // substrate box of the T (%) page
    // Measured-curve pages.
    std::vector<CurvePoint> curvePoints; // the measured curve
    TurningPointSet turningPoints;
    MeasuredQuantity curveQuantity = MeasuredQuantity::None;
    int FindExtremumMode = 0;
    double TurningPointLambda = 0.0;
    bool HighIndexOnLowIndex = true;
    bool extracting = false;
    QString PreviousSubstrateName;
    TurningPointMenu chartMenu;
    QChart* Chart2 = nullptr;
    QChartView* Chart2View = nullptr;
    QLineSeries *Series5 = nullptr, *Series7 = nullptr;
    QScatterSeries *Series6 = nullptr, *Series8 = nullptr;
    QValueAxis *Chart2Bottom = nullptr, *Chart2Left = nullptr;
    QAction *Find_T_Maximum = nullptr, *Find_T_Minimum = nullptr, *Delete_T_Point = nullptr,
            *DeleteAll_T_Points = nullptr, *DeletePoint = nullptr, *Delete_T_bare_Subs = nullptr;
    QLineEdit* JvEdit7 = nullptr;
    QSlider* SB1 = nullptr;
    QDoubleSpinBox *JvEdit8 = nullptr, *JvEdit9 = nullptr;
    QScrollBar *SB2 = nullptr, *SB3 = nullptr;
    QComboBox* ComboBox4 = nullptr;
    QLabel* Label1 = nullptr;
    QPushButton* Button2 = nullptr;
    QTableWidget *SG1 = nullptr, *SG2 = nullptr;
    QLabel *Panel60 = nullptr, *Panel66 = nullptr, *Panel68 = nullptr, *Panel73 = nullptr, *Panel76 = nullptr,
           *Panel78 = nullptr, *Panel43 = nullptr;
    QSpinBox* UpDown1 = nullptr;
    QComboBox *ComboBox2 = nullptr, *ComboBox3 = nullptr;
    QDoubleSpinBox *JvEdit11 = nullptr, *JvEdit12 = nullptr, *JvEdit13 = nullptr, *JvEdit14 = nullptr;
    QCheckBox* CheckBox2 = nullptr;
    QPushButton *BitBtn1 = nullptr, *BitBtn4 = nullptr, *BitBtn5 = nullptr;
    QPushButton *BitBtn2 = nullptr, *BitBtn3 = nullptr; // hidden "M" and "S"
    QDoubleSpinBox* JvEdit24 = nullptr;                 // hidden factor of "M" and "S"
    double extractedThickness = 0.0;                    // the hidden JvEdit23
    int m_sb2Position = 50, m_sb3Position = 0;
    bool m_settingCurveAxes = false;
    // Tools page.
    QPushButton *DelTabData = nullptr, *SRIto1 = nullptr, *SECto0 = nullptr, *SchottK = nullptr,
                *ScaleN = nullptr, *ScaleK = nullptr, *MultNbtn = nullptr, *ShiftNbtn = nullptr,
                *MultKbtn = nullptr, *ShiftKbtn = nullptr;
    QDoubleSpinBox *MultiplyN = nullptr, *ShiftN = nullptr, *MultiplyK = nullptr, *ShiftK = nullptr;
    QComboBox *IncrBoxN = nullptr, *IncrBoxK = nullptr;

    // Page indices.
    enum Page
    {
        PlotPage = 0,
        NPage = 1,
        KPage = 2,
        TPage = 3,
        RPage = 4,
        DataPage = 5,
        SummaryPage = 6,
        HiddenPage = 7,
        ToolsPage = 8
    };

    static QColor lime() { return QColor(0, 255, 0); }
    static QColor red() { return QColor(255, 0, 0); }
    static QColor indicatorColour(const QLabel* panel);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void applyRegressionRules(); // the model choice and "Regression" need a target
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildSummaryPage();
    QWidget* buildHiddenPage();
    void buildSummaryTools(); // Edit, Format, Select Cell and Fill Color after Delete Summary
    void connectAppendButtons();
    void applySummaryRules(); // the timer's rules of the summary and append buttons
    // Checks the templates (codes in order), writes the tables, merges the template into the
    // output and reads it off the window's thread; once read it is appended to the summary and
    // `then` runs (at once when the output is not appended). A step that fails gives its message
    // and `then` does not run. The summary is then shown from `shownFrom` when given (once set),
    // else from the appended report's start.
    void appendMergedReport(const std::vector<std::pair<QString, QString>>& requiredTemplates,
                            const QString& templateName, const QString& outputName,
                            const std::vector<std::pair<std::string, ReportTableData>>& tables,
                            std::function<void()> then, bool appendOutput = true,
                            std::shared_ptr<const int> shownFrom = nullptr);
    // "n data" and "k data": the model's equation view, then its coefficients and data merged from
    // the template when the fit gave a coefficient sheet.
    void appendModelData(QTextEdit* equationView, const QTableView* coefficientsView, const GridSheet& coefficients,
                         const GridSheet& data, const QString& templateName, const QString& errorCode);
    void appendChartPicture(QChart* chart, bool atEnd);
    void showSummaryTab();
    QWidget* buildToolsPage();
    QWidget* buildCurvePage();
    QWidget* buildDataPage();
    std::optional<VisibleWindow> chartWindow() const;
    void showTurningPoints();
    void showResultRows(const std::vector<double>& n, const std::vector<double>& k,
                        const std::vector<double>& tcalc);
    void fillCurve(const std::vector<CurvePoint>& points);
    void changeCurveValues(const std::function<double(double)>& change); // hidden "M" and "S"
    void applyCurveAxes();
    void setCurveCommandsEnabled(bool enabled);
    void applyCurvePageRules(MainMenuItems& menus);       // the timer's rules of the measured-curve pages
    void selectText(QComboBox* box, const QString& text); // stops when no item matches
    void resetTableGrid(); // the working table's grid shows the table anew, no new row pending
    void selectFirstRow();
    void setToolMode(QDoubleSpinBox* enabled, QDoubleSpinBox* disabled);
    void setAllValues(bool extinction, const std::function<double(double)>& change);
    bool readMaSu(const std::string& path, const std::string& name, MaterialEntry& entry);
    void rebuildFromEntry(const MaterialEntry& entry);
    bool HighResolutionSamplingTest();
    std::vector<OpenWindowUse> registryWindowUses() const;
    std::string measuredCurveSubstrate() const;
    void refreshFileList();
    void switchRegressionTarget(int target);
    void restoreModelControls(const DispersionModel& model, int choice, QLabel* constantTerm,
                              QLabel* numeratorDegree, QLabel* denominatorDegree);
    void buildWindow();
    QWidget* buildTopPanel();
    QWidget* buildLeftPanel();
    void buildPages();
    void setIndicators(int quantity, const QColor& colour); // 1 n, 2 k, 0 both
    void setPanelText(QLabel* panel, const QString& text);
    void setColumnColours();
    void Update_Chart1();
    void afterRowsChanged(bool deleted);
    void compareWithSnapshot(bool setLambdaMin);
    void copyTableToHiddenSheet();
    void showTabsForRows();
    void setRange(double minNm, double maxNm);
    void showEquation(const FitOutcome& outcome, const std::vector<double>& x, const std::vector<double>& y);
    void showLinear();
    void ShowRSquared(double r2);
    void rangeEditFinished(bool minEdit);
    void chooseLibrary(int kind);
    void navigatorAction(int index);
    void setTargetRights();
    void refreshGrids();
    InterpolationTable interpolationTable(bool extinction) const;
    std::vector<double> shownValues(bool extinction) const;
    void applyChartLook();

    MaterialManagerHost m_host;
    std::unique_ptr<NKWorkingTable> m_table;
    NKTableModel* m_tableModel = nullptr;
    NKRowsModel* m_plotModel = nullptr;
    std::vector<NKRow> m_plotRows;
    double m_rememberedMin = 300.0, m_rememberedMax = 3000.0;
    bool m_leftGrid = false, m_rightGrid = false;
    bool m_settingModel = false;
    bool m_placed = false;
    // The wavelength of the row last typed as new: Tab or Enter past its last cell starts another.
    std::optional<double> m_typedRowLambda;
    // The working table holds typed changes since it was last opened, imported, saved or made new.
    bool m_tableEdited = false;
};

// Registers the window's factory for ChildKind::MaterialManager.
class ChildRegistry;
void registerMaterialManager(ChildRegistry& registry, std::function<MaterialManagerHost()> host);
