// The run sheet window's Options pages, the extremes of the OM Signal Analysis results and the
// pre-save test.
#include "common/ScopeExit.h"
#include "plant/MonitorSimulation.h"
#include "plant/model/RunSheetRules.h"
#include "plant/TFrmRUNSH.h"
#include "plant/TFrmTSV.h"
#include "plant/TFrmTestRS.h"
#include "ui/GridSheetView.h"
#include "ui/ModalDialog.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

QWidget* TFrmRUNSH::buildDefaultSettingsPage()
{
    auto* page = new QWidget;
    auto* l = new QVBoxLayout(page);
    auto* group = new QGroupBox(QStringLiteral("Applies to All Layers"), page);
    auto* grid = new QGridLayout(group);
    const auto row = [group, grid](int at, const QString& text, QPushButton*& button) {
        grid->addWidget(new QLabel(text, group), at, 0);
        button = new QPushButton(QStringLiteral("Set"), group);
        grid->addWidget(button, at, 1);
    };
    row(0, QStringLiteral("Set Crystal Change to 'No'"), JvXPB14);
    row(1, QStringLiteral("Set Crucible Position to 1"), JvXPB15);
    row(2, QStringLiteral("Set E-Gun Sweep Pattern to 1"), JvXPB16);
    row(3, QStringLiteral("Set IAD Power to 1"), JvXPB23);
    l->addWidget(group);
    l->addStretch(1);
    connect(JvXPB14, &QPushButton::clicked, this, &TFrmRUNSH::JvXPB14Click);
    connect(JvXPB15, &QPushButton::clicked, this, &TFrmRUNSH::JvXPB15Click);
    connect(JvXPB16, &QPushButton::clicked, this, &TFrmRUNSH::JvXPB16Click);
    connect(JvXPB23, &QPushButton::clicked, this, &TFrmRUNSH::JvXPB23Click);
    return page;
}

QWidget* TFrmRUNSH::buildScalingFactorsPage()
{
    auto* page = new QWidget;
    auto* l = new QVBoxLayout(page);
    auto* group = new QGroupBox(QStringLiteral("Scaling Factors"), page);
    auto* grid = new QGridLayout(group);
    const auto row = [group, grid](int at, const QString& name, const QString& explanation, QLabel*& value) {
        auto* label = new QLabel(name, group);
        label->setStyleSheet(QStringLiteral("QLabel { font-weight: bold; }"));
        grid->addWidget(label, at, 0);
        value = new QLabel(QStringLiteral("0.0"), group);
        value->setAlignment(Qt::AlignCenter);
        value->setMinimumWidth(60);
        value->setStyleSheet(QStringLiteral("QLabel { background: white; border: 1px solid gray; }"));
        grid->addWidget(value, at, 1);
        auto* note = new QLabel(explanation, group);
        note->setWordWrap(true);
        grid->addWidget(note, at, 2);
    };
    row(0, QStringLiteral("Offset [%]"), QStringLiteral("100 * (Product[CWL] - Witness[CWL]) / Product[CWL]"),
        JvGHP1);
    row(1, QStringLiteral("Shift [%]"), QStringLiteral("100 * (MeasWtn[CWL] - Witness[CWL]) / MeasWtn[CWL]"),
        JvGHP2);
    row(2, QStringLiteral("P-Shift [%]"),
        QStringLiteral("Preferred Shift of Witness[CWL] due to Process Uncertainty"), JvGHP3);
    grid->setColumnStretch(2, 1);
    l->addWidget(group);
    auto* fixed = new QLabel(QStringLiteral("The scaling factors are set when the Run Sheet is opened and "
                                            "are saved with it."),
                             page);
    fixed->setWordWrap(true);
    l->addWidget(fixed);
    l->addStretch(1);
    return page;
}

void TFrmRUNSH::connectPageExtras()
{
    GridSheetView* signal = view(4);
    signal->horizontalHeader()->setSectionsClickable(true);
    connect(signal->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int section) { F1Book4HeaderClick(section + 1); });
}

void TFrmRUNSH::F1Book4HeaderClick(int col)
{
    if (col < SignalCol::FirstResult || col > SignalCol::LastResult)
        return;
    bool any = false;
    for (int r = 1; r <= m.layerCount() && !any; ++r)
        any = !m.F1Book4.text(r, col).empty();
    if (!any)
        return;
    const std::array<std::string, 3> windows{JvEdit40->text().toStdString(), JvEdit41->text().toStdString(),
                                             JvEdit42->text().toStdString()};
    TFrmTSV& dialog = TFrmTSV::instance();
    dialog.ShowSignalVariationExtremes(showSignalVariationExtremes(m, col, windows));
    runModalCentred(dialog);
}

void TFrmRUNSH::JvXPB14Click()
{
    setAllCrystalChangesNo(m);
    refreshAll();
}

void TFrmRUNSH::JvXPB15Click()
{
    setAllPocketsToOne(m);
    refreshAll();
}

void TFrmRUNSH::JvXPB16Click()
{
    setAllSweepPatternsToOne(m);
    refreshAll();
}

void TFrmRUNSH::JvXPB23Click()
{
    setAllIADPowersToOne(m);
    refreshAll();
}

RunSheetTestResult TFrmRUNSH::runPreSaveTest()
{
    // The test computes every layer on the Basic Setup page with the Plot tab in front.
    showPage(QStringLiteral("Basic Setup"));
    PageControl1->setCurrentWidget(TabSheet1);
    PageControl1Change();
    // The grids stay untouched while the test turns the event loop.
    PreSaveTestRunning = true;
    setEnabled(false);
    const ScopeExit done([this] {
        PreSaveTestRunning = false;
        setEnabled(true);
    });
    const RunSheetTestResult result = TFrmTestRS::instance().runTest(m, materials(), this);
    refreshAll();
    return result;
}

void TFrmRUNSH::showTestRefusal(const std::string& message)
{
    TFrmTestRS::instance().showRefusal(QString::fromStdString(message));
}
