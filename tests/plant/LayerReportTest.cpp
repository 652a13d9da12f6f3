// The layer report: its fields from a run sheet's layer, and the report built into an editor.
#include "plant/LayerReport.h"

#include "common/FileIo.h"
#include "common/NumberFormat.h"
#include "plant/LayerInfoReport.h"
#include "ui/MessageHelper.h"
#include "ui/RtfReader.h"

#include "RunSheetFixture.h"

#include <QApplication>
#include <QFile>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFrame>
#include <QTextTable>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class LayerReportTest : public RunSheetFixture
{
protected:
    LayerReportTest()
    {
        m_folders.TemplateFolder = (m_dir.path() / "PRTEM/").string();
        std::filesystem::create_directories(m_folders.TemplateFolder);
        std::filesystem::copy_file(std::filesystem::path(SV_PROGRAM_DIR) / "PRTEM" / kLayerReportTemplate,
                                   std::filesystem::path(m_folders.TemplateFolder) / kLayerReportTemplate);
        clearTableAliases();
        registerTableAlias(kPrintTablesAlias, m_folders.TemplateFolder);
        setDataFolders(m_folders);
        writeDesign("Four", {{"A", 40.0}, {"C", 30.0}, {"B", 20.0}, {"A", 10.0}});
    }
    ~LayerReportTest() override
    {
        clearTableAliases();
        setDataFolders(DataFolders{});
    }

    // Layers 1 and 2 on chip W1, layers 3 and 4 on W2.
    RunSheetModel withChips()
    {
        RunSheetModel m = built("Four");
        GridSheet& chips = m.F1Book2;
        chips.setText(1, ChipCol::Chip, "W1");
        chips.setText(1, ChipCol::Substrate, "BK7");
        chips.setText(1, ChipCol::Faces, "1");
        chips.setText(1, ChipCol::ReflOrTrans, "R");
        chips.setNumber(1, ChipCol::LayersOnChip, 2);
        chips.setText(3, ChipCol::Chip, "W2");
        chips.setText(3, ChipCol::Substrate, "NARROW");
        chips.setText(3, ChipCol::Faces, "1");
        chips.setText(3, ChipCol::ReflOrTrans, "T");
        chips.setNumber(3, ChipCol::LayersOnChip, 2);
        m.F1Book1.setNumber(4, BasicCol::MonitorWavelength, 650);
        m.F1Book1.setNumber(4, BasicCol::Qwot, 1.5);
        m.F1Book1.setNumber(3, BasicCol::Qwot, 0);
        m.F1Book1.setText(4, BasicCol::SignalStart, "T=91.2");
        m.F1Book3.setNumber(4, 3, 2);
        m.F1Book3.setNumber(4, 6, 10.5);
        m.F1Book3.setText(4, TermCol::Cutoff, "T&P");
        return m;
    }
};

} // namespace

TEST_F(LayerReportTest, FieldsAreThePanelTextsOfTheLayer)
{
    const RunSheetModel m = withChips();
    const LayerReportFields f = layerReportFields(m, 4, "Four");
    EXPECT_EQ(f[0], "Four");
    EXPECT_EQ(f[1], "Four");
    EXPECT_EQ(f[2], "M1");
    EXPECT_EQ(f[3], "Layer 2 on Chip 2");
    EXPECT_EQ(f[4], "A");
    EXPECT_EQ(f[5], "4 of 4");
    EXPECT_EQ(f[6], "Position on Monitor Chip 2");
    EXPECT_EQ(f[7], "2 of 2");
    EXPECT_EQ(f[8], "Gun A");
    EXPECT_EQ(f[9], formatFixed(m.F1Book1.number(4, BasicCol::CrystalThickness), 2));
    EXPECT_EQ(f[10], "650.0");
    EXPECT_EQ(f[11], "1.5000");
    EXPECT_EQ(f[12], "2");
    EXPECT_EQ(f[13], "T=91.2");
    EXPECT_EQ(f[15], "10.50");
    EXPECT_EQ(f[16], ""); // no last maximum
    EXPECT_EQ(f[18], "Time & Power");
    EXPECT_EQ(f[19], "W2");
    EXPECT_EQ(f[20], "2 of 2");
    EXPECT_EQ(f[21], "NARROW");
    EXPECT_EQ(f[22], "Polish/Polish/AR");
    EXPECT_EQ(f[23], "Transmission");

    const LayerReportFields first = layerReportFields(m, 1, "Four");
    EXPECT_EQ(first[3], "Layer 1 on Chip 1");
    EXPECT_EQ(first[22], "Polish/Ground");
    EXPECT_EQ(first[23], "Reflection");
    // Quarter waves 0: empty, as the panel shows it.
    EXPECT_EQ(layerReportFields(m, 3, "Four")[11], "");
}

TEST_F(LayerReportTest, ReportHoldsTheFieldsAndThePictureAfterTheText)
{
    const LayerReportFields fields = layerReportFields(withChips(), 4, "Four");
    QImage picture(800, 500, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QTextEdit editor;
    RecordingMessageResponder messages;
    ASSERT_TRUE(BuildLayerInfoReport(editor, fields, picture));
    EXPECT_TRUE(messages.texts().empty());

    QTextDocument merged;
    ASSERT_TRUE(readRtf(readFileBytes(m_folders.TemplateFolder + kLayerReportOutput), merged, nullptr));
    const QString text = merged.toPlainText();
    for (const char* expected : {"Layer 2 on Chip 2", "Position on Monitor Chip 2", "Time & Power", "650.0",
                                 "Polish/Polish/AR", "T=91.2"})
        EXPECT_TRUE(text.contains(expected)) << expected;
    EXPECT_FALSE(text.contains("{{"));
    EXPECT_TRUE(editor.toPlainText().startsWith(text.trimmed().left(40)));

    // The picture, 400 x 250 and written as PlotIm.png, is the document's last item.
    QTextCharFormat last;
    const QTextBlock block = editor.document()->lastBlock();
    for (auto it = block.begin(); !it.atEnd(); ++it)
        last = it.fragment().charFormat();
    ASSERT_TRUE(last.isImageFormat());
    EXPECT_EQ(last.toImageFormat().width(), kLayerPictureWidth);
    EXPECT_EQ(last.toImageFormat().height(), kLayerPictureHeight);
    EXPECT_EQ(QImage(QString::fromStdString(m_folders.TemplateFolder) + "PlotIm.png").size(),
              QSize(400, 250));

    if (const char* shot = std::getenv("SV_LAYER_REPORT_SCREENSHOT")) {
        editor.resize(700, 900);
        editor.show();
        QApplication::processEvents();
        editor.grab().save(QString::fromLocal8Bit(shot));
    }
}

TEST_F(LayerReportTest, MissingTemplateGivesItsFiveDigitCodeAndLeavesTheEditor)
{
    ASSERT_TRUE(QFile::remove(QString::fromStdString(m_folders.TemplateFolder) + kLayerReportTemplate));
    QTextEdit editor;
    editor.setPlainText("kept");
    RecordingMessageResponder messages;
    EXPECT_FALSE(BuildLayerInfoReport(editor, layerReportFields(withChips(), 1, "Four"), QImage()));
    ASSERT_EQ(messages.texts().size(), 1u);
    EXPECT_EQ(messages.texts()[0],
              "Some of the Input files are not found!. ERROR CODE = Err00001. Please contact "
              "the customer support at Ulmar Vurazo.");
    EXPECT_EQ(editor.toPlainText(), "kept");
}
