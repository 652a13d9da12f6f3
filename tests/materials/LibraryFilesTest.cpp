/*
 * Drives the material form through saving, opening, deleting and editing library entries, and
 * checks the messages, the files on disk and the indicator colours. The fixture sets up temporary
 * library folders, records messages, answers questions from a queue and counts modal dialogs
 * instead of showing them. Most tests import a text table, fit n and k, set a name and then call
 * the click handlers directly. Since the form keeps its library choice, fits and recorded messages
 * between calls, many steps depend on the ones before them.
 */
#include "materials/TFrmDelMS.h"
#include "materials/TFrmMASU.h"

#include "common/FileIo.h"
#include "common/NumberFormat.h"
#include "core/vurazo/MaterialModel.h"
#include "support/MaterialUsersTree.h"
#include "ui/MessageHelper.h"

#include "MaterialTestSupport.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>

namespace {

// Produces one "wavelength n k" line per point. Wavelengths are written in nm, while both
// functions receive micrometres.
std::string pointsText(const std::vector<double>& lambdaNm, const std::function<double(double)>& n,
                       const std::function<double(double)>& k)
{
    std::string text;
    for (double l : lambdaNm)
        text += formatNumber(l, "General") + " " + formatNumber(n(l / 1000), "General") + " " +
                formatNumber(k(l / 1000), "General") + "\n";
    return text;
}

bool exists(const std::string& path)
{
    return std::filesystem::exists(path);
}

class LibraryFilesTest : public testing::Test
{
protected:
    LibraryFilesTest()
    {
        // The callback reads the member at the time of the call, so a test can change openWindows
        // after the form has been activated.
        form.openWindowUses = [this] { return openWindows; };
        // Counting in place of running the dialog keeps the tests from blocking, and the form's
        // dialog can still be inspected afterwards.
        form.runModal = [this](QDialog&) { ++warningsShown; };
        form.FormActivate();
    }

    // Writes the content to a real file first, so the form's own reading and parsing are tested
    // too.
    bool import(const std::string& name, const std::string& content)
    {
        const std::string path = folder.file(name, content);
        return form.importTextFile(QString::fromStdString(path), QString::fromStdString(name));
    }
    // Quantity 1 fits n, any other value fits k. The quantity has to be chosen before the model
    // and degrees, since those settings apply to the current choice, and Button12Click then runs
    // the regression on what has been set.
    void fit(int quantity, int model, bool constant = false, int first = 1, int second = 1)
    {
        quantity == 1 ? form.Button9Click() : form.Button10Click();
        form.RadioGroup2Click(model);
        form.CheckBox1->setChecked(constant);
        form.CheckBox1Click();
        form.SpinEdit1->setValue(first);
        form.SpinEdit2->setValue(second);
        form.Button12Click();
    }
    bool lime(const QLabel* panel) const { return TFrmMASU::indicatorColour(panel) == TFrmMASU::lime(); }
    bool red(const QLabel* panel) const { return TFrmMASU::indicatorColour(panel) == TFrmMASU::red(); }
    // An imported table with n rational (constant term, degrees 1 and 1) and k linear, both fitted.
    void fittedEntry(const std::string& name)
    {
        // A failed ASSERT leaves this helper only, and the calling test carries on. Tests that
        // need the fit see its failure through their own later checks.
        ASSERT_TRUE(import(name, pointsText(
                                     {400, 500, 600, 700, 800, 1000, 1200, 1500},
                                     [](double x) { return (2.0 + 0.3 * x) / (1.0 + 0.1 * x); },
                                     [](double x) { return 0.01 / x; })));
        fit(1, 0, true, 1, 1);
        fit(2, 1, false, 2);
        ASSERT_TRUE(lime(form.Panel28) && lime(form.Panel29));
        form.JvEdit1->setText(QString::fromStdString(name));
    }
    std::string lastText() const
    {
        // An empty string stands for no message, so a test that expects one fails on the
        // comparison instead of reading the back of an empty list.
        return messages.texts().empty() ? std::string() : messages.texts().back().toStdString();
    }
    // The name is appended directly, so the folder string has to end with its separator.
    std::string material(const std::string& name) const { return library.folders.MaterialFilesFolder + name; }

    MaterialTablesFolder folder;
    LibraryTree library;
    RecordingMessageResponder messages;
    std::vector<OpenWindowUse> openWindows;
    int warningsShown = 0;
    // Declared last, so the folders, the message recorder and the members used by the callbacks
    // exist before the form and outlive it.
    TFrmMASU form{MaterialManagerHost{}};
};

} // namespace

TEST_F(LibraryFilesTest, FirstActivationReadsAirBeforeTheEmptyEntry)
{
    EXPECT_TRUE(messages.texts().empty());
    EXPECT_TRUE(form.JvEdit1->text().isEmpty());
    EXPECT_EQ(form.table().rowCount(), 0);

    // A damaged "AIR" shows that the first activation reads it.
    std::vector<std::uint8_t> bytes = readFileBytes(material("AIR"));
    // Flipping one bit is sure to change the stored value, while the file size and the other
    // fields stay as they were.
    bytes[kMaterialRecordSize + 88] ^= 1; // the last tally
    writeFileAtomically(material("AIR"), bytes);
    // The fixture's form has already been activated, so a new one is needed to see a first
    // activation with the damaged file.
    TFrmMASU second{MaterialManagerHost{}};
    second.FormActivate();
    ASSERT_EQ(messages.texts().size(), 1u);
    EXPECT_EQ(lastText(),
              "The Material File AIR that the Stratavue program attempts to open is not compatible "
              "with required format. Operation Canceled.");
    // The failed read must not leave the name AIR in the edit field: the form still ends on the
    // empty entry.
    EXPECT_TRUE(second.JvEdit1->text().isEmpty());
}

// SampleSteps works as a probe here. It is set to 1000 before each save, and a save that reaches
// the sampling test leaves it at 20000, so an unchanged 1000 proves that the name was refused
// first.
TEST_F(LibraryFilesTest, ReservedNamesAreRefusedBeforeTheSamplingTest)
{
    fittedEntry("film");
    const struct
    {
        int library;
        const char* name;
        const char* refusal; // empty: saved
    } cases[] = {
        {kMaterialLibrary, "AIR",
         "It is not possible to save the material under the ' AIR ' name since it is a configuration file. "
         "Try a "
         "different name. Operation canceled."},
        {kSubstrateLibrary, "AIR",
         "It is not possible to save the substrate under the ' AIR ' name since it is a configuration file. "
         "Try a "
         "different name. Operation canceled."},
        {kSubstrateLibrary, "Glass",
         "It is not possible to save the substrate under the ' Glass ' name since it is a configuration "
         "file. Try "
         "a different name. Operation canceled."},
        {kMaterialLibrary, "air", ""},
        {kSubstrateLibrary, "glass", ""},
    };
    // The comparison of names is case-sensitive: AIR and Glass are refused, while air and glass
    // are saved as ordinary entries.
    for (const auto& c : cases) {
        c.library == kMaterialLibrary ? form.Button6Click() : form.Button7Click();
        form.JvEdit1->setText(QString::fromLatin1(c.name));
        form.state.SampleSteps = 1000;
        messages.clear();
        form.Button17Click();
        ASSERT_FALSE(messages.texts().empty()) << c.name;
        // Tests the first character, so an empty refusal text marks a row that must save.
        if (*c.refusal != 0) {
            EXPECT_EQ(messages.texts().size(), 1u);
            EXPECT_EQ(lastText(), c.refusal);
            EXPECT_EQ(form.state.SampleSteps, 1000) << "the sampling test ran for " << c.name;
        } else {
            const std::string word = c.library == kMaterialLibrary ? "Material  " : "Substrate  ";
            EXPECT_EQ(lastText(), word + c.name + "  has been saved.");
            EXPECT_EQ(form.state.SampleSteps, 20000);
        }
    }
    EXPECT_TRUE(exists(material("air")));
    EXPECT_TRUE(exists(library.folders.SubstrateFilesFolder + "glass"));
    // The last case left the substrate library selected, so the list must already contain the new
    // entry.
    EXPECT_TRUE(form.FileListBox1->findItems(QStringLiteral("glass"), Qt::MatchExactly).size() == 1);
}

TEST_F(LibraryFilesTest, SavedEntryGivesTheModelsOfItsCoefficients)
{
    fittedEntry("film");
    form.Button17Click();
    ASSERT_EQ(lastText(), "Material  film  has been saved.");
    EXPECT_EQ(form.F1Book5.text(2, 5), "film");

    // The coefficients are the reference, not the functions that made the table: k was 0.01 / x
    // there, which a polynomial can only approximate.
    const DispersionModel nModel = form.state.nModel, kModel = form.state.kModel;
    MaterialModel model;
    ASSERT_TRUE(model.load(library.folders.MaterialFilesFolder, "film"));
    EXPECT_DOUBLE_EQ(model.MaterialLambdaMin, 400.0);
    EXPECT_DOUBLE_EQ(model.MaterialLambdaMax, 1500.0);
    for (double x : {0.45, 0.9, 1.37}) {
        // The numerator coefficients are stored first and the denominator's follow, with the
        // denominator's constant fixed at 1. For degrees 1 and 1 that makes three values.
        const double n = (nModel.coef[0] + nModel.coef[1] * x) / (1.0 + nModel.coef[2] * x);
        // k was fitted with second degree, so it is a polynomial of three terms in micrometres.
        const double k = kModel.coef[0] + kModel.coef[1] * x + kModel.coef[2] * x * x;
        model.evaluate(x);
        EXPECT_NEAR(model.MaterialN, n, 1e-12) << x;
        EXPECT_NEAR(model.MaterialK, k, 1e-12) << x;
    }
}

// Degrees 3 and 2 need four numerator and two denominator coefficients, so lastIndex is 5. The
// coefficients are spread over the records, one in each, so the file needs at least six of them.
TEST_F(LibraryFilesTest, RationalNWithDegreesThreeAndTwoFillsSixRecords)
{
    const auto n = [](double x) {
        return (1.6 + 0.2 * x + 0.05 * x * x + 0.01 * x * x * x) / (1.0 + 0.1 * x + 0.02 * x * x);
    };
    ASSERT_TRUE(import(
        "five", pointsText({400, 500, 600, 700, 800, 1000, 1200, 1500}, n, [](double) { return 0.0; })));
    fit(1, 0, true, 3, 2);
    fit(2, 2);
    ASSERT_TRUE(lime(form.Panel28) && lime(form.Panel29)) << lastText();
    ASSERT_EQ(form.state.nModel.lastIndex, 5);
    form.Button17Click();
    ASSERT_EQ(lastText(), "Material  five  has been saved.");

    const MaterialFileContents file = readMaterialFile(material("five"));
    ASSERT_TRUE(file.passesCheck);
    ASSERT_EQ(file.records.size(), 8u);
    for (std::size_t r = 0; r < 6; ++r)
        EXPECT_EQ(file.records[r].NCoef, form.state.nModel.coef[r]) << r + 1;
    // The table has eight rows and therefore eight records; those past the last coefficient hold
    // 0.
    EXPECT_EQ(file.records[6].NCoef, 0.0);
    EXPECT_EQ(file.records[7].NCoef, 0.0);
    EXPECT_EQ(file.records[0].NModelA, 0);
    EXPECT_EQ(file.records[0].NModelB, 3);
    EXPECT_EQ(file.records[1].NModelA, 5);
    EXPECT_EQ(file.records.back().RecordTally, 28);
}

// The fit itself succeeds because it is judged on the table, where n falls from 7 at 400 nm to
// about 0.78 at 800 nm. Only the denser sampling at save time covers the widened range.
TEST_F(LibraryFilesTest, ModelLeavingTheRangeBetweenTheLimitsIsNotSaved)
{
    // n = 0.35 / (x - 0.35): positive over the table, a pole at 350 nm inside the range to save.
    const auto n = [](double x) { return -1.0 / (1.0 - x / 0.35); };
    ASSERT_TRUE(import("pole", pointsText({400, 450, 500, 600, 700, 800}, n, [](double) { return 0.0; })));
    fit(1, 0, true, 1, 1);
    fit(2, 2);
    ASSERT_TRUE(lime(form.Panel28) && lime(form.Panel29)) << lastText();
    form.JvEdit1->setText(QStringLiteral("pole"));
    // Lowers the range to 300 nm, which is below the table's first wavelength. At that end the
    // model gives 0.35 / (0.30 - 0.35) = -7, on the far side of the pole.
    form.JvEdit2->setValue(300);
    form.Button17Click();
    EXPECT_EQ(lastText(),
              "The high resolution sampling test for Refractive Index and Extinction Coefficient values "
              "raised a red flag. The material  pole  cannot be saved with the current regression "
              "parameters. To save the material, try different regression parameters.");
    EXPECT_FALSE(exists(material("pole")));
    EXPECT_TRUE(red(form.Panel28));
    // The form turns back to n, the quantity that failed, and the step count returns to 1000, so
    // the user can go straight on to another fit.
    EXPECT_EQ(form.state.RegressionTarget, 1);
    EXPECT_EQ(form.state.SampleSteps, 1000);
}

TEST_F(LibraryFilesTest, ExistingEntryInUseOrNotConfirmedIsNotOverwritten)
{
    fittedEntry("film");
    form.Button17Click();
    // The exact bytes are kept so that the end of the test can prove the file was not rewritten
    // with equal-looking content.
    const std::vector<std::uint8_t> saved = readFileBytes(material("film"));

    // An open design uses the entry on its second side.
    openWindows = {{false, {QStringLiteral("Mirror"), {"SiO2"}, {"TiO2", "film"}, "AIR", "Glass", "AIR"}}};
    messages.clear();
    form.Button17Click();
    EXPECT_EQ(lastText(),
              "You cannot modify the material  ' film '  while it has been used by an open design "
              "file. You need to close the design file  ' Mirror '  before the material can be modify. "
              "Operation canceled.");
    // Not in use: the overwrite question; No keeps the file.
    openWindows.clear();
    messages.clear();
    // The answer has to be queued before the click, because the question is asked and answered
    // inside the handler.
    messages.queueAnswer(MessageAnswer::No);
    form.Button17Click();
    EXPECT_EQ(lastText(), "Material  film  already exists. Do you want to overwrite it ?");
    EXPECT_EQ(messages.messages().back().icon, MessageIcon::Warning);
    EXPECT_EQ(readFileBytes(material("film")), saved);
}

TEST_F(LibraryFilesTest, FailedWriteKeepsTheLibraryAndSaysSo)
{
    fittedEntry("Blocked");
    // A folder in the entry's place cannot be replaced by the file.
    std::filesystem::create_directories(material("Blocked") + "/inside");
    form.Button17Click();
    EXPECT_EQ(lastText(),
              "The Material File Blocked could not be written. The library keeps its previous entry. "
              "Operation Canceled.");
    EXPECT_TRUE(std::filesystem::is_directory(material("Blocked") + "/inside"));
}

TEST_F(LibraryFilesTest, OpenRebuildsTheEntryAndRefusesDamagedFiles)
{
    fittedEntry("film");
    form.Button17Click();
    // Clears the form, so whatever the following checks find must have come from the file.
    form.NewMaSu();
    ASSERT_EQ(form.table().rowCount(), 0);

    form.JvEdit1->setText(QStringLiteral("film"));
    messages.clear();
    form.Button16Click();
    EXPECT_TRUE(messages.texts().empty()) << lastText();
    // The file holds the imported rows as well as the models, so all eight come back and a new fit
    // is possible.
    EXPECT_EQ(form.table().rowCount(), 8);
    EXPECT_EQ(form.JvEdit2->value(), 400.0);
    EXPECT_EQ(form.JvEdit3->value(), 1500.0);
    EXPECT_TRUE(lime(form.Panel28) && lime(form.Panel29));
    // The regression settings are restored along with the coefficients: the constant term, degrees
    // 1 and 1 for n, and degree 2 for k.
    EXPECT_EQ(form.Panel7->text(), "Yes");
    EXPECT_EQ(form.Panel8->text(), "1");
    EXPECT_EQ(form.Panel9->text(), "1");
    EXPECT_EQ(form.Panel11->text(), "2");
    EXPECT_FALSE(form.PageControl1->isHidden());
    EXPECT_EQ(form.F1Book5.text(2, 5), "film");

    // A file whose last tally is wrong: the message, and the window keeps its entry.
    std::vector<std::uint8_t> bytes = readFileBytes(material("film"));
    // Eight rows make eight records, so index 7 is the last one. The damaged copy gets its own
    // name and leaves the good entry alone.
    bytes[7 * kMaterialRecordSize + 88] ^= 1;
    writeFileAtomically(material("bad"), bytes);
    // Taken before the failed open, to show that a file is checked before any of it reaches the
    // table.
    const std::vector<NKRow> before = form.table().rows();
    form.JvEdit1->setText(QStringLiteral("bad"));
    form.Button16Click();
    EXPECT_EQ(lastText(),
              "The Material File bad that the Stratavue program attempts to open is not compatible with "
              "required format. Operation Canceled.");
    EXPECT_EQ(messages.messages().back().icon, MessageIcon::Error);
    EXPECT_EQ(form.table().rows(), before);
    EXPECT_EQ(form.F1Book5.text(2, 5), "film");

    // A name without a file gets its own message, distinct from that for a damaged file.
    form.JvEdit1->setText(QStringLiteral("none"));
    form.Button16Click();
    EXPECT_EQ(lastText(), "Material none does not exist.");
}

// A 0-byte entry, named by keys and opened by a click, is refused with its library's message.
TEST_F(LibraryFilesTest, ZeroByteEntryIsRefusedWithItsLibrarysMessage)
{
    // This test sends real mouse and key events instead of calling the handlers, so the widgets
    // have to be visible.
    form.show();
    for (const bool substrate : {false, true}) {
        SCOPED_TRACE(substrate);
        const std::string& libraryFolder =
            substrate ? library.folders.SubstrateFilesFolder : library.folders.MaterialFilesFolder;
        // Opening the stream for writing creates the file, and closing it at once leaves it empty.
        std::ofstream(libraryFolder + "empty").close();
        QTest::mouseClick(substrate ? form.Button7 : form.Button6, Qt::LeftButton);
        form.JvEdit1->clear();
        QTest::keyClicks(form.JvEdit1, QStringLiteral("empty"));
        const std::vector<NKRow> before = form.table().rows();
        // Cleared after the library switch and the typing, so the count below covers the open
        // command alone.
        messages.clear();
        // A disabled button ignores clicks, so without this check a missing message could not be
        // told from a click that never arrived.
        ASSERT_TRUE(form.Button16->isEnabled());
        QTest::mouseClick(form.Button16, Qt::LeftButton);
        ASSERT_EQ(messages.texts().size(), 1u);
        EXPECT_EQ(lastText(), std::string(substrate ? "The Substrate" : "The Material") +
                                  " File empty that the Stratavue program attempts to open is not compatible "
                                  "with required format. Operation Canceled.");
        EXPECT_EQ(messages.messages().back().icon, MessageIcon::Error);
        EXPECT_EQ(form.table().rows(), before);
    }
    form.hide();
}

// Takes one name through three stages: a material with users, a substrate of the same name, and
// the material once its users are gone. The order matters, as each stage relies on the files left
// by the one before.
TEST_F(LibraryFilesTest, DeleteChecksTheFilesOnDiskAndTheCompanions)
{
    writeMaterialUsersTree(library.folders, "X");
    writeConstantEntry(library.folders.SubstrateFilesFolder, "X", 1.5, 0.0);
    const std::string monitor = library.folders.DM_MaterialFilesFolder + "X";
    const std::string notes = library.folders.DMMC_FilesFolder + "X.txt";
    form.Button6Click();
    form.JvEdit1->setText(QStringLiteral("X"));
    form.Button3Click();
    EXPECT_EQ(lastText(),
              "You are about to delete the material  X  from the Material Library. Do you still want to "
              "delete it ?");
    // The dialog is only counted, so nothing confirms the deletion, and all three files must still
    // be there at the end of this stage.
    ASSERT_EQ(warningsShown, 1);
    TFrmDelMS& warning = *form.FrmDelMS;
    EXPECT_EQ(warning.windowTitle(), "Warning - Delete Material");
    ASSERT_EQ(warning.ListBox1->count(), 1);
    EXPECT_EQ(warning.ListBox1->item(0)->text(), "Uses");
    ASSERT_EQ(warning.ListBox2->count(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(warning.ListBox2->item(i)->text(), "Coater");
    EXPECT_EQ(warning.Panel7->text(), "X");
    EXPECT_TRUE(exists(material("X")) && exists(monitor) && exists(notes));

    // The substrate of that name has no users; its companions are the coating material's.
    form.Button7Click();
    form.JvEdit1->setText(QStringLiteral("X"));
    form.Button3Click();
    EXPECT_EQ(lastText(), "Substrate  X  has been deleted.");
    // Only the substrate file may go. Its monitor and notes share the name but belong to the
    // material, which still exists.
    EXPECT_FALSE(exists(library.folders.SubstrateFilesFolder + "X"));
    EXPECT_TRUE(exists(monitor) && exists(notes));

    // Without users the material goes, with its monitor material and notes (even read-only).
    std::filesystem::remove(library.folders.AppFilesFolder + "Uses.svu");
    std::filesystem::remove(library.folders.MC_FilesFolder + "Coater");
    // A read-only companion must not stop the deletion or be left behind.
    setReadOnly(monitor, true);
    form.Button6Click();
    form.JvEdit1->setText(QStringLiteral("X"));
    messages.queueAnswer(MessageAnswer::Yes);
    form.Button3Click();
    EXPECT_EQ(lastText(), "Material  X  has been deleted.");
    EXPECT_FALSE(exists(material("X")) || exists(monitor) || exists(notes));
    // The count still stands at 1: neither the substrate nor the material without users brought up
    // the dialog.
    EXPECT_EQ(warningsShown, 1);
    EXPECT_TRUE(form.FileListBox1->findItems(QStringLiteral("X"), Qt::MatchExactly).isEmpty());
}

// The cases share one form and one folder, so each also shows that the refusals before it left the
// library usable.
TEST_F(LibraryFilesTest, DeleteRefusals)
{
    writeConstantEntry(library.folders.MaterialFilesFolder, "film", 1.5, 0.0);
    const struct
    {
        int library;
        const char* name;
        std::vector<OpenWindowUse> windows;
        // Only a row that reaches the question queues an answer, so no unused answer is left over
        // for the next case.
        bool asks; // reaches the confirmation, which is answered No
        const char* text;
    } cases[] = {
        {kMaterialLibrary,
         "AIR",
         {},
         false,
         "It is not possible to delete the material  ' AIR '  since it is a configuration file. Operation "
         "canceled."},
        {kSubstrateLibrary,
         "Glass",
         {},
         false,
         "It is not possible to delete the substrate  ' Glass '  since it is a configuration file. Operation "
         "canceled."},
        {kMaterialLibrary,
         "film",
         {{true, {QStringLiteral("Plot 1"), {"film"}, {}, "AIR", "Glass", "AIR"}}},
         false,
         "You cannot delete the material  ' film '  while it has been used by an open plot file. You need to "
         "close "
         "the plot file  ' Plot 1 '  before the material can be deleted. Operation canceled."},
        {kMaterialLibrary,
         "film",
         {},
         true,
         "You are about to delete the material  film  from the Material Library. Do you still want to delete "
         "it ?"},
        {kMaterialLibrary, "gone", {}, false, "Material gone does not exist."},
    };
    for (const auto& c : cases) {
        c.library == kMaterialLibrary ? form.Button6Click() : form.Button7Click();
        form.JvEdit1->setText(QString::fromLatin1(c.name));
        // Replaced for every case, so the open plot of one row does not block the next.
        openWindows = c.windows;
        if (c.asks)
            messages.queueAnswer(MessageAnswer::No);
        form.Button3Click();
        EXPECT_EQ(lastText(), c.text);
    }
    EXPECT_TRUE(exists(material("film")) && exists(material("AIR")));
    EXPECT_TRUE(exists(library.folders.SubstrateFilesFolder + "Glass"));
}

// --- Tools ------------------------------------------------------------------------------------

TEST_F(LibraryFilesTest, ToolsEditEveryValueAndMarkTheModelStale)
{
    const std::string rows = "400 1.5 0.2\n500 99.5 0.1\n600 2 0.05\n";
    const struct
    {
        const char* edit;
        std::function<void(TFrmMASU&)> run;
        std::vector<double> n, k;
        bool nRed, kRed;
    } cases[] = {
        {"n x 1.0", [](TFrmMASU& f) { f.ScaleNClick(); }, {1.5, 99.5, 2}, {0.2, 0.1, 0.05}, true, false},
        {"n + 1.0",
         [](TFrmMASU& f) {
             f.ShiftNbtnClick();
             f.ScaleNClick();
         },
         {2.5, 100, 3},
         {0.2, 0.1, 0.05},
         true,
         false},
        {"k x 0",
         [](TFrmMASU& f) {
             f.MultiplyK->setValue(0);
             f.ScaleKClick();
         },
         {1.5, 99.5, 2},
         {0, 0, 0},
         false,
         true},
        {"k - 0.15",
         [](TFrmMASU& f) {
             f.ShiftKbtnClick();
             f.ShiftK->setValue(-0.15);
             f.ScaleKClick();
         },
         {1.5, 99.5, 2},
         {0.2 - 0.15, 0, 0},
         false,
         true},
        {"n := 1", [](TFrmMASU& f) { f.SRIto1Click(); }, {1, 1, 1}, {0.2, 0.1, 0.05}, true, false},
        {"k := 0", [](TFrmMASU& f) { f.SECto0Click(); }, {1.5, 99.5, 2}, {0, 0, 0}, false, true},
    };
    for (const auto& c : cases) {
        // The form is shared by all cases, so the multiply mode and the editor values are reset
        // before each one.
        form.MultNbtnClick();
        form.MultKbtnClick();
        form.MultiplyN->setValue(1.0);
        form.MultiplyK->setValue(1.0);
        form.ShiftN->setValue(1.0);
        form.ShiftK->setValue(1.0);
        // A fresh import and two fits bring both indicators back to lime; otherwise a red left by
        // the previous case could pass for the effect of this one.
        ASSERT_TRUE(import("tools.txt", rows));
        fit(1, 2);
        fit(2, 2);
        ASSERT_TRUE(lime(form.Panel28) && lime(form.Panel29));
        c.run(form);
        std::vector<double> n, k;
        for (const NKRow& r : form.table().rows()) {
            n.push_back(r.n);
            k.push_back(r.k);
        }
        EXPECT_EQ(n, c.n) << c.edit;
        ASSERT_EQ(k.size(), c.k.size());
        for (std::size_t i = 0; i < k.size(); ++i)
            EXPECT_NEAR(k[i], c.k[i], 1e-15) << c.edit;
        EXPECT_EQ(red(form.Panel28), c.nRed) << c.edit;
        EXPECT_EQ(red(form.Panel29), c.kRed) << c.edit;
        EXPECT_FALSE(form.Button17->isEnabled()) << c.edit;
        // The edited quantity becomes the regression target, so the next fit repairs the model
        // that went stale.
        EXPECT_EQ(form.state.RegressionTarget, c.nRed ? 1 : 2) << c.edit;
        // Sheet rows count from 1, so row 2 is the second record, index 1 here; column 2 holds n
        // and column 3 holds k.
        EXPECT_EQ(form.F1Book5.number(2, c.nRed ? 2 : 3), c.nRed ? c.n[1] : c.k[1]) << c.edit;
    }
    // The step box sets the editors' step and leaves their values.
    form.ShiftN->setValue(0.5);
    // One box sets the step of both n editors, the multiplier and the shift, whichever of them is
    // enabled.
    form.IncrBoxN->setCurrentIndex(4);
    EXPECT_DOUBLE_EQ(form.ShiftN->singleStep(), 0.1);
    EXPECT_DOUBLE_EQ(form.MultiplyN->singleStep(), 0.1);
    EXPECT_DOUBLE_EQ(form.ShiftN->value(), 0.5);
    // One editor of a group is enabled and lime, the other disabled and grey.
    form.ShiftNbtnClick();
    EXPECT_FALSE(form.MultiplyN->isEnabled());
    EXPECT_TRUE(form.ShiftN->isEnabled());
    EXPECT_EQ(form.ShiftN->property("editorColour").value<QColor>(), TFrmMASU::lime());
    EXPECT_EQ(form.MultiplyN->property("editorColour").value<QColor>(), QColor(128, 128, 128));
}

TEST_F(LibraryFilesTest, DeleteAllHidesTheTabsUntilThreeRowsReturn)
{
    ASSERT_TRUE(import("tools.txt", "400 1.5 0.2\n500 1.6 0.1\n600 2 0.05\n"));
    // The caption is a separate label beside the button, so it is looked up through their common
    // parent.
    const auto* caption = form.DelTabData->parentWidget()->findChild<QLabel*>();
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->text(), "Delete all records in the \ndatabase table");
    form.DelTabDataClick();
    EXPECT_EQ(form.table().rowCount(), 0);
    for (int page : {TFrmMASU::PlotPage, TFrmMASU::NPage, TFrmMASU::KPage, TFrmMASU::ToolsPage})
        EXPECT_FALSE(form.PageControl1->isTabVisible(page)) << page;
    EXPECT_TRUE(form.Panel16->text().isEmpty());
    // An empty return means that the row was accepted. Three rows are the least that bring the
    // tabs back, so each insertion has to succeed.
    for (const char* lambda : {"400", "500", "600"})
        EXPECT_EQ(
            form.insertPendingRow(QString::fromLatin1(lambda), QStringLiteral("1.5"), QStringLiteral("0")),
            "");
    EXPECT_TRUE(form.PageControl1->isTabVisible(TFrmMASU::PlotPage));
    EXPECT_TRUE(form.PageControl1->isTabVisible(TFrmMASU::ToolsPage));
}

TEST_F(LibraryFilesTest, SchottListsTwentyThreeKValues)
{
    // A substrate whose k is the polynomial 0.001 + 0.002 x.
    MaterialEntry entry;
    // The stored k values lie on the polynomial, for example 0.001 + 0.002 * 0.2 = 0.0014 at 200
    // nm. The range from 200 to 3000 nm encloses the listed wavelengths.
    entry.lambdaNm = {200, 1000, 3000};
    entry.n = {1.5, 1.5, 1.5};
    entry.k = {0.0014, 0.003, 0.007};
    entry.lambdaMinNm = 200;
    entry.lambdaMaxNm = 3000;
    entry.nModel.kind = kLinearModel;
    entry.kModel.kind = kPolynomialModel;
    // lastIndex is the index of the highest coefficient, so 1 means two coefficients.
    entry.kModel.lastIndex = 1;
    entry.kModel.coef[0] = 0.001;
    entry.kModel.coef[1] = 0.002;
    // Written to the substrate folder alone, and no library button is pressed afterwards, so the
    // command has to look there by itself.
    writeMaterialFile(library.folders.SubstrateFilesFolder + "Absorb", buildMaterialRecords(entry));
    QApplication::clipboard()->setText(QStringLiteral("before"));

    form.JvEdit1->setText(QStringLiteral("Absorb"));
    form.SchottKClick();
    // Empty parts are skipped so that a closing line break does not count as a twenty-fourth line.
    const QStringList lines = QApplication::clipboard()->text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 23);
    // The wavelength is turned into micrometres before the polynomial is applied: 0.001 + 0.002 *
    // 0.2483 = 0.0014966.
    EXPECT_EQ(lines.front().trimmed(), "248.3\t0.0014966000");
    EXPECT_EQ(lines.back().trimmed(), "2325.4\t0.0056508000");
    EXPECT_TRUE(messages.texts().empty());

    // A file that fails its check: one message and the clipboard as it was.
    std::vector<std::uint8_t> bytes = readFileBytes(library.folders.SubstrateFilesFolder + "Absorb");
    // The entry has three records, so index 2 is the last one.
    bytes[2 * kMaterialRecordSize + 88] ^= 1;
    writeFileAtomically(library.folders.SubstrateFilesFolder + "Absorb", bytes);
    // Set again because the first run replaced the text. Finding it unchanged shows that nothing
    // is copied before the file has passed its check.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    form.SchottKClick();
    EXPECT_EQ(messages.texts().size(), 1u);
    EXPECT_EQ(QApplication::clipboard()->text(), "before");
}
