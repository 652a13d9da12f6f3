#pragma once

#include "monitor/model/MonitorState.h"

#include <QDialog>

#include <array>
#include <functional>
#include <vector>

class FormTimer;
class QButtonGroup;
class QCheckBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QSpinBox;
class QTabWidget;
class SettingsFile;

// The Setup window: the deposition monitor's calibration, the data-log series, the optical-monitor
// limits, the user I/O names, the communication, the accounts, the priority and the import folders.
// Every page saves on its own into the settings file, updates the program-wide value and confirms
// in the status line for one second (20 ticks of the 50 ms confirmation timer), during which the
// buttons are disabled and a second Save is ignored. Each showing reloads every control; closing
// by any means puts back the calibration of the last showing or Save.
class TFrmSetup : public QDialog
{
    Q_OBJECT
public:
    // The monitor state is the one the app owns: Setup shows and sets its settings-file values.
    explicit TFrmSetup(MonitorState& monitor, QWidget* parent = nullptr);

    // Replaces the folder dialog of the Default Dir page (tests answer it this way): parent and
    // start folder in, the chosen folder out (empty when cancelled).
    static inline std::function<QString(QWidget*, const QString&)> chooseFolder;

    // False while the deposition monitor is on top: the series, monitor and accounts pages hide.
    bool SetupPagesShown = true;

    void FormActivate();
    void JvXPB1Click(); // Close
    void DisableButtons();
    void EnableButtons();

    void JvxSlider1Change();
    void JvXPB8Click();      // Reset of the minimum thickness
    void XPClick(int index); // Reset of user I/O name index (0..5)

    // Saves.
    void B3Click();          // calibration
    void B2Click();          // data-log series
    void JvXPB7Click();      // minimum layer optical thickness
    void JvXPB9Click();      // PDP quarter wave time segment
    void JvXPB10Click();     // polynomial extrapolation factor
    void JvXPB11Click();     // maximum number of PDP
    void JvXPButton7Click(); // OM signal stability
    void B1Click();          // data log files option (never shown)
    void JvXPBClick();       // user I/O names
    void LocRemClick();      // communication
    void JvXPB4Click();      // ADMIN pair
    void JvXPB5Click();      // user 1 pair
    void JvXPB6Click();      // user 2 pair
    void CompanionKeySaveClick(); // companion access key, after an administrator's name and password
    void B4Click();          // data-log time option (never shown)
    void B5Click();          // priority
    void JvXPButton2Click(); // design spectrum import folder
    void JvXPButton4Click(); // material spectrum import folder
    void JvXPButton6Click(); // design CSV import folder

    // Accounts.
    void JvXPB2Click(); // Restore the ADMIN name
    void JvXPB3Click(); // Restore the ADMIN password
    void JvEdit1KeyUp(int key);
    void JvEdit2KeyUp(int key);
    void DefaultAdminKeyUp(); // key released in JvEdit3 or JvEdit4
    void AdminKeyUp();        // key released in JvEdit5, JvEdit6 and the other checked edits

    void Timer1Timer();
    void Timer2Timer();
    void Timer3Timer();

    // Browse the Network: a folder for an import edit, a host name for RemHost.
    void BrowseFolder(QLineEdit* edit);
    void BrowseHost();

    QTabWidget* PageControl1;
    QTabWidget* PageControl2; // Deposition Monitor sub-pages
    QLabel* Panel5;           // status line
    QPushButton* JvXPB1;      // Close

    // Calibration.
    QSpinBox* MFC1Size;
    QSpinBox* MFC2Size;
    QDoubleSpinBox* MFC1adj;
    QDoubleSpinBox* MFC2adj;
    QDoubleSpinBox* CPadj;
    QDoubleSpinBox* OMG;
    QDoubleSpinBox* OMO;
    QPushButton* B3;
    // Data log series.
    std::array<QCheckBox*, 19> CB{};
    QPushButton* B2;
    // Optical monitor.
    QSlider* JvxSlider1;
    QLineEdit* JvEdit11;
    QPushButton* JvXPB7;
    QPushButton* JvXPB8;
    QSpinBox* SpinE1;
    QSpinBox* SpinE2;
    QSpinBox* SpinE3;
    QSpinBox* SpinE4;
    QPushButton* JvXPB9;
    QPushButton* JvXPB10;
    QPushButton* JvXPB11;
    QPushButton* JvXPButton7;
    // User I/O assignments.
    std::array<QLineEdit*, 6> JvVE{};
    std::array<QPushButton*, 6> XP{};
    QPushButton* JvXPB;
    // Communication.
    QButtonGroup* RG_LocRem;
    QLineEdit* RemHost;
    QPushButton* BrowseHostButton;
    QPushButton* LocRem;
    // Passwords.
    QLineEdit* JvEdit1; // restore code, ADMIN name
    QLineEdit* JvEdit2; // restore code, ADMIN password
    QPushButton* JvXPB2;
    QPushButton* JvXPB3;
    std::array<QLineEdit*, 8> AccountEdits{}; // JvEdit3 .. JvEdit10
    QPushButton* JvXPB4;
    QPushButton* JvXPB5;
    QPushButton* JvXPB6;
    QLineEdit* CompanionKeyEdit;
    QPushButton* CompanionKeySave;
    QLabel* CompanionKeyNote;
    // Data log (never shown).
    QButtonGroup* DLog;
    QPushButton* B4;
    QCheckBox* EDLFcb;
    QPushButton* B1;
    // Priority.
    QGroupBox* PriorityBox;
    QButtonGroup* Priority;
    QPushButton* B5;
    // Default Dir.
    QLineEdit* JvEdit12;
    QLineEdit* JvEdit13;
    QLineEdit* JvEdit14;
    std::array<QPushButton*, 3> BrowseFolderButtons{};
    QPushButton* JvXPButton2;
    QPushButton* JvXPButton4;
    QPushButton* JvXPButton6;

    FormTimer* Timer1;
    FormTimer* Timer2;
    FormTimer* Timer3;

    // The live calibration values of the last showing or calibration Save.
    MonitorState::Calibration CalibrationBackup;

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* JvEditAccount(int number) const { return AccountEdits[number - 3]; }
    std::vector<QPushButton*> saveButtons() const;
    // The Save protocol: ignored while a confirmation shows; otherwise the buttons are disabled,
    // `change` sets the slots of the file read, the file is rewritten and `confirmation` shows.
    // A failure is shown and the buttons come back; the file stays as it was. True when written.
    bool save(const std::function<void(SettingsFile&)>& change, const QString& confirmation);
    bool writeSettings(const std::function<void(SettingsFile&)>& change);
    void showStatus(const QString& text);
    void startConfirmation(const QString& text);
    void restoreCodeEntered(QLineEdit* edit, int key, bool& armed, int& ticks, FormTimer* timer);
    void restoreTick(int& ticks, FormTimer* timer, std::size_t fromSlot, std::size_t toSlot,
                     const QString& message);
    void liveCalibrationChanged();
    void allowKeySave();
    void stopTimers();

    QWidget* createCalibrationPage();
    QWidget* createSeriesPage();
    QWidget* createMonitorPage();
    QWidget* createPasswordsPage();
    QWidget* createDataLogPage();
    QWidget* createPriorityPage();
    QWidget* createFoldersPage();

    std::array<QString, 4> m_storedAccounts; // slots 0 to 3 at the last showing
    QString m_minThicknessSlotText;          // slot 10 at the last showing
    int m_segmentSlotValue = 30;             // slot 76 at the last showing
    bool m_nameRestoreArmed = false;
    bool m_passwordRestoreArmed = false;
    int m_nameRestoreTicks = 0;
    int m_passwordRestoreTicks = 0;
    int m_confirmationTicks = 0;
    MonitorState& m_monitor;
    bool m_loading = false;
    // What the credential checks opened since the last showing.
    bool m_adminSaveAllowed = false;
    bool m_userSavesAllowed = false;
    bool m_keySaveAllowed = false;
};
