#pragma once

#include "common/GridSheet.h"
#include "plant/model/MachineConfigModel.h"
#include "plant/MachineConfigReport.h"
#include "plant/MachineImageFrame.h"
#include "ui/ChildWindowInterfaces.h"
#include "ui/MessageHelper.h"
#include "ui/PictureLoader.h"

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <functional>
#include <optional>

class ChildRegistry;
class QAction;
class QButtonGroup;
class QCheckBox;
class QColor;
class QComboBox;
class QDoubleSpinBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QSpinBox;
class QTabWidget;
class QTextEdit;
class QToolBar;
class QProgressBar;
class QPushButton;
class GridSheetView;
class MachineGridDelegate;

// Columns of the Sources grid F1Book2 and the Optical Monitor grid F1Book3.
namespace SourceColumn {
inline constexpr int Name = 1, Material = 2, LineColor = 3, CrystalFactor = 4, OpticalFactor = 5, Count = 5;
}
namespace ChipColumn {
inline constexpr int Name = 1, Substrate = 2, Finish = 3, Measurement = 4, Count = 4;
}

// The Coating Machine Manager: creates, opens, edits, saves and deletes machine configurations,
// keeps their pictures and shows their summary. At most one exists.
class TFrmMAC : public MdiChild, public MachineManagerInterface, public MainMenuRules
{
    Q_OBJECT
public:
    explicit TFrmMAC(QSize windowSize = QSize(742, 460), QWidget* parent = nullptr);
    ~TFrmMAC() override;

    QSize sizeHint() const override { return m_windowSize; }

    // Dialogs a test answers in place of the user: the colour dialog (nullopt when cancelled) and
    // the picture-open dialog (empty when cancelled).
    static inline std::function<std::optional<QColor>(QWidget*, const QColor&)> chooseColour;
    static inline std::function<QString(QWidget*, const QString& title, const QString& folder,
                                        const QString& filter)>
        choosePicture;

    // MachineManagerInterface
    void endGridEditing() override;
    void ToolButton2Click() override; // Print Preview of the summary
    void ToolButton3Click() override; // Print of the summary
    // MainMenuRules: the states the main window's timer keeps while this window is on top.
    void applyMainMenuRules(MainMenuItems& menus) override;

    void FormActivate() override;
    void FormDeactivate() override;

    // Toolbar commands.
    void ToolButton31Click(); // New
    void ToolButton18Click(); // Open the name picked in the list (JvEdit3)
    void ToolButton20Click(); // Save
    void ToolButton22Click(); // Delete
    void FileListBox1DblClick();
    void JvXPB1Click();       // Summary
    // The report of the configuration as shown, merged and read into the summary editor off the
    // window's thread; `then` runs once it is in. False (after its message) when it failed at once;
    // a merge that fails later gives its message and leaves the editor unchanged.
    bool BuildMachineSummary(std::function<void()> then = {});
    // Runs `action` on the summary: the one shown, or else one built for it.
    void withMachineSummary(const std::function<void()>& action);
    MachineReportInput machineReportInput() const;
    void ToolButton1Click();  // Save Summary
    void ToolButton10Click(); // Delete Summary
    void HelpMACClick();

    // Grid editing as a user does it (1-based cells).
    void F1Book2Click(int row, int col);
    void F1Book2KeyUp();
    void F1Book2DblClick(int row, int col);
    void F1Book3Click(int row, int col);
    void F1Book3KeyUp();
    bool deleteRowsEnabled(int grid) const; // 2 Sources, 3 chips: the pop-up menu's rule
    void DeleteRowsClick(int grid);
    // The drop-down items a cell offers, and the text an empty cell receives when it opens.
    QStringList cellChoices(int grid, int row, int col) const;
    QString parkingText(int grid, int row, int col) const;

    // Options.
    void CheckBox1Click();
    void CheckBox2Click();
    void JvRadioGroup1Click();

    // Images.
    void ShowMachineImageAt(int k);
    void JvXPB4Click(); // Images
    void UpDownClick();
    void JvXPB2Click(); // New Image
    void JvXPB3Click(); // Save Image
    void JvXPB5Click(); // Image Folder
    void JvXPB6Click(); // Copy Image
    // Reads and decodes a picture file off the window's thread, with a progress bar in the frame,
    // and shows it; then runs `whenShown`. A file that cannot be read gets its message instead.
    // A later load replaces one still running.
    void loadPicture(const QString& path, std::function<void()> whenShown = {});
    bool pictureLoading() const { return m_pictureLoader->loading(); }

    // The configuration as the controls and grids hold it.
    MachineConfigModel currentModel() const;
    const MachineConfigSnapshot& snapshot() const { return m_snapshot; }
    // The line colour of a Sources row as 0x00BBGGRR, nullopt when its cell is empty.
    std::optional<std::int32_t> lineColor(int row) const;

    // Grids and their sheets.
    GridSheet sourcesSheet, chipsSheet;
    GridSheetView *F1Book2 = nullptr, *F1Book3 = nullptr;
    QWidget *Panel3 = nullptr, *Panel4 = nullptr; // panels holding the two grids

    // Controls (designer names).
    QToolBar *UpperBar = nullptr, *LowerBar = nullptr;
    QAction *ToolButton1 = nullptr, *ToolButton2 = nullptr, *ToolButton3 = nullptr, *ToolButton10 = nullptr,
            *ToolButton5 = nullptr, *ToolButton11 = nullptr, *ToolButton6 = nullptr, *ToolButton7 = nullptr,
            *HelpMAC = nullptr;
    QAction *ToolButton31 = nullptr, *ToolButton18 = nullptr, *ToolButton20 = nullptr,
            *ToolButton22 = nullptr, *JvXPB1 = nullptr;
    QLabel* Panel9 = nullptr; // the open configuration's name: as read or saved, or as typed for a new one
    QLineEdit* JvEdit1 = nullptr;
    QListWidget* FileListBox1 = nullptr;
    QString JvEdit3; // the name picked in the list
    QString Panel12; // the name Open reads
    QTabWidget* PageControl1 = nullptr;
    QWidget *TabSheet1 = nullptr, *TabSheet2 = nullptr, *TabSheet3 = nullptr, *TabSheet4 = nullptr,
            *TabSheet6 = nullptr;
    QCheckBox *CheckBox1 = nullptr, *CheckBox2 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QDoubleSpinBox *JvEdit2 = nullptr, *JvEdit4 = nullptr, *JvEdit5 = nullptr;
    QButtonGroup* JvRadioGroup1 = nullptr;
    QTextEdit* RichViewEdit1 = nullptr;
    QMenu *PopupMenu1 = nullptr, *PopupMenu2 = nullptr;
    QAction *DeleteRows1 = nullptr, *DeleteRows2 = nullptr;
    // Images tab.
    QFrame* Panel19 = nullptr;
    QLabel* Image1 = nullptr;
    QProgressBar* pictureProgress = nullptr; // shown while a picture is read
    QLineEdit* JvEdit6 = nullptr;
    QLabel* JvGHP1 = nullptr;
    QSpinBox* UpDown = nullptr;
    QPushButton *JvXPB2 = nullptr, *JvXPB3 = nullptr, *JvXPB4 = nullptr, *JvXPB5 = nullptr, *JvXPB6 = nullptr;

    // Window state.
    int MachineDialogAnswer = 0;
    int MachineDeleteAnswer = 0;
    bool MonoEditsQuiet = false;
    bool ImageStepperQuiet = false;
    QString ImageDialogFolder;
    MachineImageFrame imageFrame() const { return m_frame; }
    const QByteArray& shownPictureBytes() const { return m_pictureBytes; }

    // Closing: false keeps the window (and asks first where edits would be lost).
    bool FormCloseQuery() override;

protected:
    void FormClose() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildWindow();
    void buildGrids();
    void buildImagesTab(QWidget* tab);
    void refreshFileList();
    void refreshSourceMaterialList();
    void initializeConfig();
    void loadModel(const MachineConfigModel& model);
    void setModelFields(const MachineConfigModel& model);
    bool readConfig(const QString& name);
    bool saveConfig(); // the Save_Machine_Config step; true when written
    bool configurationComplete() const;
    bool uncommittedEdits() const;
    std::optional<MessageAnswer> askOverwrite(const QString& name) const;
    bool machineFolderReachable() const;
    void setNameEditable(bool editable);
    void showTabs(bool shown);
    void setSourceLineColor(int row, std::int32_t bgr);
    bool sourceDuplicateUndone();
    bool chipDuplicateUndone();
    void applyGrowth(int grid);
    void resetImagesTab();
    void showPicture(const PictureLoader::Picture& picture);
    void hidePicture();
    QString imageFolder() const;
    QStringList imageFiles() const;
    void showMessageOf(const MachineMessage& message);
    void AOIChanged();
    void monoChanged(QDoubleSpinBox* edited);

    QSize m_windowSize;
    MachineConfigSnapshot m_snapshot;
    MachineGridDelegate *m_sourcesDelegate = nullptr, *m_chipsDelegate = nullptr;
    QStringList m_materials; // offered in the Sources grid
    QStringList m_substrates;
    int m_lastSourceRow = 1, m_lastSourceCol = 1;
    std::string m_savedMaterial;
    int m_lastChipRow = 1, m_lastChipCol = 1;
    std::string m_savedChipName;
    double m_monoMinOnEntry = 400.0, m_monoMaxOnEntry = 900.0;
    MachineImageFrame m_frame;
    QImage m_picture;
    QByteArray m_pictureBytes;
    PictureLoader* m_pictureLoader = nullptr;
};

// Registers the window as the registry's factory for the machine manager; `windowSize` gives the
// size a new window opens at.
void registerMachineManager(ChildRegistry& registry, std::function<QSize()> windowSize);
