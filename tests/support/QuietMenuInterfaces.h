#pragma once

#include "ui/ChildWindowInterfaces.h"

// Answers to the main-menu parts of the window interfaces for test windows that are not asked
// about the menus: no layers, no summary, nothing to set.
class QuietDesignMenus : public DesignWindowInterface
{
public:
    QString firstSideLayerCountCaption() const override { return QStringLiteral("0"); }
    double designSheetNumber(int) const override { return 0.0; }
    DesignPage activeDesignPage() const override { return DesignPage::DesignData; }
    QAction* designToolButton(int) const override { return nullptr; }
    void DES_Tool_Buttons_Are_True() override {}
    void DES_Tool_Buttons_Are_False() override {}
    void PreserveDesignData_MainMenu1() override {}
    QString optimizationMethod() const override { return QStringLiteral("Simplex"); }
    void setOptimizationMethod(const QString&) override {}
    void setFirstSideOptimizeFlags(int, const QString&) override {}
    void ToolButton34Click() override {}
    void ToolButton36Click() override {}
    AxisRanges axisRanges() const override { return {}; }
};

class QuietMonitorMenus : public DepositionMonitorInterface
{
public:
    void fillMenuSnapshot(MonitorSnapshot&) const override {}
    void applyMenuState(const MonitorMenuState&) override {}
    void DepMon_TabSheet4_TabSheet31(MainMenuItems&) override {}
};

// A monitor that is not asked about its machines, materials or pages either.
class QuietMonitor : public QuietMonitorMenus
{
public:
    void hideStartupTabs() override {}
    QStringList machineList() const override { return {}; }
    QString defaultMachine() const override { return {}; }
    QString loadMachine(int) override { return {}; }
    void showCrystalSensorSetupOnly() override {}
    int firstTickedMaterial() const override { return -1; }
    void openMaterial(int) override {}
    void clearMachineSelection() override {}
    void focusSetupGrid() override {}
    void openNotesFile(const QString&) override {}
};
