// The optimization window driven from a design window: Optimize, targets, Start, Pause, Yes and No.
#include "performance/TFrmOPT.h"

#include "common/DataFolders.h"
#include "common/TableDatabase.h"
#include "core/vurazo/DesignState.h"
#include "design/LayerGrid.h"
#include "design/TFrmDES.h"
#include "performance/TargetGeneratorPanel.h"
#include "performance/TargetGrid.h"
#include "performance/TargetList.h"
#include "ui/ChildRegistry.h"
#include "ui/GridSheetModel.h"
#include "ui/GridSheetView.h"
#include "ui/MessageHelper.h"
#include "ui/PublishedDesign.h"

#include "support/TestLibrary.h"

#include <QAction>
#include <QComboBox>
#include <QTextEdit>

#include <filesystem>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

const double kQuarterWave = 550.0 / (4.0 * std::sqrt(1.52));

// A main window with the registry, a program folder with AIR, Glass (1.52) and the layer material
// N123 (n = sqrt(1.52)), and a table folder for the target tables.
class OptimizationWindowTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_folders = createDataFolderTree(m_dir.path().toStdString());
        writeConstantEntry(m_folders.SubstrateFilesFolder, "AIR", 1.0, 0.0, 300, 1200);
        writeConstantEntry(m_folders.SubstrateFilesFolder, "Glass", 1.52, 0.0, 350, 2500);
        writeConstantEntry(m_folders.MaterialFilesFolder, "N123", std::sqrt(1.52), 0.0, 380, 1100);
        setDataFolders(m_folders);
        resetDesignState(designState());
        clearTableAliases();
        registerTableAlias(kMaterialTablesAlias, m_tables.path().toStdString());
        registerTableAlias(kPrintTablesAlias, m_tables.path().toStdString());

        area = new QMdiArea;
        frame.setCentralWidget(area);
        frame.resize(1280, 1000);
        frame.show();
        registry = std::make_unique<ChildRegistry>(area);
        registry->setFactory(ChildKind::Design,
                             [this] { return new TFrmDES(registry->PendingChildCaption); });
        registerOptimizationWindow(*registry);
    }

    void TearDown() override
    {
        for (QMdiSubWindow* w : area->subWindowList())
            delete w;
        registry.reset();
        clearTableAliases();
        setDataFolders(DataFolders{});
    }

    // One layer of N123 at `thickness` nm, variable, between AIR and Glass.
    TFrmDES* singleLayerDesign(const QString& thickness)
    {
        auto* design = static_cast<TFrmDES*>(registry->NewDesignClick());
        design->ComboBox2->setCurrentText("AIR");
        design->ComboBox3->setCurrentText("Glass");
        design->F1Book1View->model()->enterText(1, LayerColumns::Material, "N123");
        design->ComboBox10->setCurrentIndex(1);
        design->ComboBox10Change();
        EXPECT_TRUE(design->typeLayerCell(1, 1, LayerColumns::Physical, thickness));
        design->setFirstSideOptimizeFlags(1, "Yes");
        return design;
    }

    TFrmOPT* optimize(TFrmDES* design)
    {
        design->ToolButton38Click();
        return dynamic_cast<TFrmOPT*>(registry->topChild());
    }

    static void setTargets(TFrmOPT* opt, std::vector<TargetEntry> entries)
    {
        targetList().setEntries(std::move(entries));
        targetList().writeOptData();
        opt->DBGrid1->reload();
    }
    static TargetEntry zeroReflectance() { return {550, 0, "R [%]", 0, "Ave", 0, 0.0, 0.0, 1.0}; }

    QTemporaryDir m_dir, m_tables;
    DataFolders m_folders;
    QMainWindow frame;
    QMdiArea* area = nullptr;
    std::unique_ptr<ChildRegistry> registry;
    RecordingMessageResponder responder;
};

} // namespace

TEST_F(OptimizationWindowTest, OpensWithTheDesignsLimitsAndItsOwnTable)
{
    TFrmDES* design = singleLayerDesign("80");
    QPointer<TFrmOPT> opt = optimize(design);
    ASSERT_FALSE(opt.isNull());
    EXPECT_EQ(registry->count(ChildKind::Optimization), 1);
    // AIR 300..1200, Glass 350..2500, N123 380..1100.
    EXPECT_DOUBLE_EQ(opt->lambdaLimitMin(), 380.0);
    EXPECT_DOUBLE_EQ(opt->lambdaLimitMax(), 1100.0);
    EXPECT_DOUBLE_EQ(opt->JvEdit10->minimum(), 380.0);
    EXPECT_DOUBLE_EQ(opt->JvEdit11->maximum(), 1100.0);
    EXPECT_EQ(opt->tableNumber(), 1);
    EXPECT_TRUE(tableExists(kMaterialTablesAlias, kOptDataTable));
    EXPECT_TRUE(tableExists(kMaterialTablesAlias, "OPTtbl1"));
    opt->JvEdit21->setValue(26);
    EXPECT_EQ(opt->plotPointCount(), 27);
    opt->JvEdit21->setValue(25);
    EXPECT_EQ(opt->plotPointCount(), 25);
    // The design's Optimize again brings up the same window.
    registry->bringToFront(design->Edit1);
    design->ToolButton38Click();
    EXPECT_EQ(registry->count(ChildKind::Optimization), 1);
    // A second design's window takes the next table; after the first closes, a third takes OPTtbl1.
    TFrmOPT* second = optimize(singleLayerDesign("80"));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->tableNumber(), 2);
    opt->closeWindow();
    EXPECT_TRUE(opt.isNull() || opt->isClosed());
    EXPECT_FALSE(tableExists(kMaterialTablesAlias, "OPTtbl1"));
    TFrmOPT* third = optimize(singleLayerDesign("80"));
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->tableNumber(), 1);
}

TEST_F(OptimizationWindowTest, BfgsFitsTheQuarterWaveAndYesWritesItBack)
{
    TFrmDES* design = singleLayerDesign("80");
    TFrmOPT* opt = optimize(design);
    ASSERT_NE(opt, nullptr);
    setTargets(opt, {zeroReflectance()});
    opt->OptAlgoBox->setCurrentIndex(1);
    opt->OptAlgoBoxChange();
    EXPECT_EQ(design->optimizationMethod(), "BFGS");

    opt->ToolButton18Click();
    EXPECT_EQ(opt->runState(), TFrmOPT::RunState::ResultWaiting);
    EXPECT_NEAR(opt->F1Book1.number(1, 5), kQuarterWave, 0.5);
    EXPECT_DOUBLE_EQ(opt->F1Book1.number(1, 4), 80.0);
    EXPECT_LT(std::stod(opt->runReport().meritText), 1e-6);
    EXPECT_EQ(opt->runReport().variableLayerCount, 1);
    // The design's grid changes only on Yes; the other windows wait for the decision.
    EXPECT_DOUBLE_EQ(design->F1Book1.number(1, LayerColumns::Physical), 80.0);
    EXPECT_FALSE(design->isEnabled());
    EXPECT_FALSE(opt->closeBlocker().isEmpty());
    EXPECT_TRUE(opt->JvXPButton6->isEnabled());

    opt->JvXPButton6Click();
    EXPECT_EQ(opt->runState(), TFrmOPT::RunState::Idle);
    EXPECT_NEAR(design->F1Book1.number(1, LayerColumns::Physical), kQuarterWave, 0.5);
    EXPECT_TRUE(design->isEnabled());
    EXPECT_TRUE(opt->closeBlocker().isEmpty());
    ASSERT_EQ(design->F1Book3.targets().size(), 1u);
    EXPECT_DOUBLE_EQ(design->F1Book3.targets()[0].lambda, 550.0);

    // The Summary page shows this window's run: its starting merit and the layer's new thickness.
    std::filesystem::create_directories(m_folders.TemplateFolder);
    std::filesystem::copy_file(std::filesystem::path(SV_PROGRAM_DIR) / "PRTEM" / "OPTEM018.rtf",
                               std::filesystem::path(m_folders.TemplateFolder) / "OPTEM018.rtf");
    opt->PageControl1->setCurrentWidget(opt->RichViewEdit1);
    const QString report = opt->RichViewEdit1->toPlainText();
    EXPECT_TRUE(report.contains(QString::fromStdString("Method: " + opt->runReport().methodText)))
        << report.toStdString();
    EXPECT_TRUE(report.contains(QString::number(opt->F1Book1.number(1, 5), 'f', 2))) << report.toStdString();
}

TEST_F(OptimizationWindowTest, PauseLeavesTheDesignAsItWasAndNoKeepsIt)
{
    TFrmDES* design = singleLayerDesign("80");
    TFrmOPT* opt = optimize(design);
    ASSERT_NE(opt, nullptr);
    setTargets(opt, {zeroReflectance()});
    opt->OptAlgoBox->setCurrentIndex(0);
    opt->OptAlgoBoxChange();
    opt->JvEdit14->setValue(100);
    // Pause as soon as the progress shows the third iteration (from the run's own event pass).
    QTimer pauser;
    int pausedAt = -1;
    QObject::connect(&pauser, &QTimer::timeout, [&] {
        if (pausedAt < 0 && opt->ProgressBar1->value() >= 3) {
            pausedAt = opt->ProgressBar1->value();
            opt->ToolButton20Click();
        }
    });
    pauser.start(0);
    opt->ToolButton18Click();
    pauser.stop();
    ASSERT_GE(pausedAt, 3);
    EXPECT_EQ(opt->runState(), TFrmOPT::RunState::Paused);
    EXPECT_TRUE(opt->ToolButton22->isEnabled());
    EXPECT_LE(std::stoi(opt->runReport().iterationText), pausedAt + 1);
    EXPECT_DOUBLE_EQ(opt->F1Book1.number(1, 4), 80.0);
    EXPECT_DOUBLE_EQ(design->F1Book1.number(1, LayerColumns::Physical), 80.0);
    // While paused the window and its design refuse to close.
    responder.clear();
    opt->closeWindow();
    EXPECT_FALSE(opt->isClosed());
    EXPECT_FALSE(design->optimizationCloseBlocker().isEmpty());

    // Resume goes on from the paused thicknesses, keeping the old thickness column.
    opt->ToolButton22Click();
    EXPECT_EQ(opt->runState(), TFrmOPT::RunState::ResultWaiting);
    EXPECT_DOUBLE_EQ(opt->F1Book1.number(1, 4), 80.0);
    EXPECT_LE(std::stoi(opt->runReport().iterationText), 101);

    opt->JvXPButton1Click(); // No
    EXPECT_EQ(opt->runState(), TFrmOPT::RunState::Idle);
    EXPECT_DOUBLE_EQ(design->F1Book1.number(1, LayerColumns::Physical), 80.0);
    EXPECT_TRUE(design->isEnabled());
}

TEST_F(OptimizationWindowTest, TargetsOutsideAMaterialOrMediumAreRefused)
{
    struct Case
    {
        double lambda;
        const char* message; // start of the warning, "" for none
    };
    for (const Case c : {Case{380.0, ""}, Case{379.99, "The Material  ' N123 '"}, Case{1100.0, ""},
                         Case{1100.01, "The Material  ' N123 '"}}) {
        SCOPED_TRACE(c.lambda);
        TFrmDES* design = singleLayerDesign("80");
        TFrmOPT* opt = optimize(design);
        ASSERT_NE(opt, nullptr);
        TargetEntry t = zeroReflectance();
        t.lambda = c.lambda;
        setTargets(opt, {t});
        opt->JvEdit14->setValue(5);
        responder.clear();
        opt->ToolButton18Click();
        if (*c.message == '\0') {
            EXPECT_NE(opt->runState(), TFrmOPT::RunState::Idle);
            opt->JvXPButton1Click();
        } else {
            ASSERT_FALSE(responder.texts().empty());
            EXPECT_TRUE(responder.texts().front().startsWith(c.message))
                << responder.texts().front().toStdString();
            EXPECT_EQ(opt->runState(), TFrmOPT::RunState::Idle);
            EXPECT_TRUE(design->isEnabled());
        }
        opt->closeWindow();
        responder.queueAnswer(MessageAnswer::No); // do not save the design
        design->closeWindow();
    }
}
