#pragma once

#include "common/MonitorMaterialFile.h"
#include "monitor/model/config/MaterialEditorRules.h"
#include "monitor/model/config/MaterialLibrary.h"

#include <QWidget>

#include <array>
#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

// The editor of one monitor material: the material fields, the Sensors, Gas and Co-Deposition
// tabs and the notes. The rules of MaterialEditorRules run on the user's key releases and clicks;
// the page's commands load it from and read it into the material library's records.
class MaterialEditorPanel : public QWidget
{
    Q_OBJECT
public:
    explicit MaterialEditorPanel(QWidget* parent = nullptr);

    // The checked materials of the machine and a reader of a material's records (no tally check),
    // used by the co-deposition lists.
    std::function<std::vector<std::string>()> checkedMaterials;
    std::function<std::vector<TDMMaterialRecord>(const std::string&)> readMaterial;
    double mfc1FullScale = 100.0;
    double mfc2FullScale = 100.0;

    void setMaterialName(const QString& name) { m_name = name; }
    // Fills the editor from 37 records; the sensor rules stay quiet meanwhile.
    void load(const std::vector<TDMMaterialRecord>& records, const CoDepositionRows& rows,
              bool coDepositedByOther);
    void setNotes(const std::vector<std::string>& lines);
    std::vector<std::string> notes() const;
    // What Save writes; Idle Power is lowered to Maximum Power first.
    MaterialEditorValues values();

    std::array<QDoubleSpinBox*, kMaterialFieldCount> numeric{}; // null for the time fields
    std::array<QLineEdit*, kMaterialFieldCount> time{};         // null for the numeric fields
    std::array<QCheckBox*, 4> thickness{}, rate{};
    std::array<QDoubleSpinBox*, 4> weight{}, tooling{};
    QRadioButton *gasSccm = nullptr, *gasMbar = nullptr;
    QDoubleSpinBox *gas1 = nullptr, *gas2 = nullptr;
    std::array<QPushButton*, 4> sensorButton{};
    std::array<QComboBox*, 4> materialList{};
    std::array<QLabel*, 4> rolePanel{}, sourceLabel{};
    std::array<QDoubleSpinBox*, 4> coDepTooling{};
    QTabWidget* tabs = nullptr;
    QWidget *sensorsTab = nullptr, *gasTab = nullptr, *coDepositionTab = nullptr;
    QPlainTextEdit* notesMemo = nullptr;

    QDoubleSpinBox* field(MaterialField f) const { return numeric[static_cast<int>(f)]; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void keyReleased(int index, int key);
    void showSensorChecks();
    void showCoDeposition();
    void setTabVisible(QWidget* tab, bool visible);
    void lowerPowersTo(double maximum, bool idleToo);

    SensorChecks m_sensors;
    CoDepositionRows m_rows;
    bool m_loading = false;
    QString m_name;
};
