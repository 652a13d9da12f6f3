// The design report (a template merge shown in the summary editor), its commands and the two
// clipboard summaries.
#include "design/TFrmDES.h"

#include "common/DataFolders.h"
#include "common/FileIo.h"
#include "common/NumberFormat.h"
#include "design/DesignPlotCommands.h"
#include "design/DesignReport.h"
#include "design/ValidatedEdit.h"
#include "ui/ClipboardWatch.h"
#include "ui/MessageHelper.h"
#include "ui/RichTextActions.h"
#include "ui/TemplateReport.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextFrame>
#include <QTextTable>

namespace {

const QString kSupportEnding = QStringLiteral(". Please contact the customer support at Ulmar Vurazo.");

// The callers append the file name straight to this text, so the stored folder is expected to end
// with its separator.
QString templateFolder()
{
    return QString::fromStdString(dataFolders().TemplateFolder);
}

// Layer rows 1..count of a grid: the cells' texts, or with fullPrecision numbers at up to 15
// significant digits (the report formats them itself).
std::vector<LayerRowTexts> layerRowTexts(const GridSheet& grid, int count, bool fullPrecision)
{
    // Grid rows and columns count from 1 and the result from 0: cell (1, 8) lands in rows[0][7]. A
    // count of 0 gives an empty vector.
    std::vector<LayerRowTexts> rows;
    for (int r = 1; r <= count; ++r) {
        LayerRowTexts row;
        for (int c = 1; c <= 8; ++c) {
            double value = 0;
            // When tryNumber fails, the cell's own text is taken, so words and blanks come through
            // even with fullPrecision.
            if (fullPrecision && grid.tryNumber(r, c, value))
                row[c - 1] = QString::fromStdString(formatNumber(value, "General"));
            else
                row[c - 1] = QString::fromStdString(grid.text(r, c));
        }
        rows.push_back(row);
    }
    return rows;
}

// Every table of the editor gets a cell padding of 2 through the silent table properties.
void padReportTables(QTextEdit& editor)
{
    RichTextActions& actions = RichTextActions::instance();
    // The table command gets no table as an argument; it works from the bound editor and its
    // cursor, so the editor is bound here and the cursor is put into each table before the call.
    actions.BindEditorActions(&editor);
    TablePropsInteractive = false;
    // childFrames gives only the direct children of the root frame, so a table nested inside
    // another table's cell is not visited.
    for (QTextFrame* frame : editor.document()->rootFrame()->childFrames()) {
        auto* table = qobject_cast<QTextTable*>(frame);
        if (table == nullptr)
            continue;
        editor.setTextCursor(table->firstCursorPosition());
        // The command takes the padding from the shared variable, so the value is set before each
        // call. The last pass decides what stays, which is 2.
        for (int padding : {4, 2}) {
            TableCellPadding = padding;
            actions.tableProperties();
        }
    }
    // The flag is shared by the whole program. Left at false, later table commands would stay
    // silent too.
    TablePropsInteractive = true;
    // The loop leaves the cursor in the last table; the report is shown from its start.
    QTextCursor start(editor.document());
    start.movePosition(QTextCursor::Start);
    editor.setTextCursor(start);
}

} // namespace

std::optional<QString> TFrmDES::designFileDate() const
{
    // A design never saved has no file, whatever file of the same name the folder holds.
    if (m_isUntitled)
        return std::nullopt;
    // No separator is added, so the folder text has to bring its own. The report and the clipboard
    // summaries both take their date from here.
    return fileChangedText(QString::fromStdString(dataFolders().AppFilesFolder) + designName() + ".svu");
}

// Gathers the whole report input in one pass, so the tables and the choice of template in
// BuildDesignReport rest on the same values.
DesignReportInput TFrmDES::designReportInput() const
{
    DesignReportInput in;
    in.designName = designName();
    in.created = designFileDate();
    in.angleText = textRow(DesignRows::AOI);
    in.wavelengthText = textRow(DesignRows::DWL);
    in.inputMedium = ComboBox2->currentText();
    in.substrate = ComboBox3->currentText();
    in.outputMedium = ComboBox4->currentText();
    in.firstSideThickness = JvEdit[14]->value();
    in.secondSideThickness = JvEdit[15]->value();
    // A value other than 2 counts as one side, so sides is 1 or 2 from here on, and secondSide
    // stays empty for 1.
    in.sides = intRow(DesignRows::NSU) == 2 ? 2 : 1;
    // The button's caption is the state itself. Changing the wording there without changing it
    // here would switch the report to the other layer order.
    in.firstLayerNextToSubstrate = ToolButton28->text() == "1st - SUB";
    in.firstSide = layerRowTexts(F1Book1, intRow(DesignRows::Counter1), true);
    if (in.sides == 2)
        in.secondSide = layerRowTexts(F1Book2, intRow(DesignRows::Counter2), true);
    return in;
}

// Side 2 reads the second grid and its counter; another value reads the first. Unlike the report,
// the layers keep the cell texts as the grid gives them.
DesignSummaryInput TFrmDES::designSummaryInput(int side) const
{
    DesignSummaryInput in;
    in.designName = designName();
    in.side = side;
    // The axis is recognised by the exact text of the list entry, so that entry and this
    // comparison have to change together.
    in.frequencyAxis = ComboBox8->currentText() == "Frequency [THz]";
    in.wavelengthText = JvEdit[3]->text();
    in.frequencyText = JvEdit[4]->text();
    in.angleText = JvEdit[1]->text();
    in.inputMedium = ComboBox2->currentText();
    in.substrate = ComboBox3->currentText();
    in.outputMedium = ComboBox4->currentText();
    in.created = designFileDate();
    const int count = intRow(side == 2 ? DesignRows::Counter2 : DesignRows::Counter1);
    in.layers = layerRowTexts(side == 2 ? F1Book2 : F1Book1, count, false);
    return in;
}

// Returns true once the merge has been started, not when it is finished. The function in then runs
// later, after the report is loaded and padded. On false nothing was started and then is not
// called.
bool TFrmDES::BuildDesignReport(std::function<void()> then)
{
    const QString folder = templateFolder();
    const char* codes[] = {"Err0034", "Err0035", "Err0036", "Err0037"};
    // All four templates have to be present, although one merge uses a single one. The index ties
    // file and code together: i = 2 checks DETEM003.rtf and reports Err0036.
    for (int i = 0; i < 4; ++i)
        if (!QFileInfo(folder + QString("DETEM00%1.rtf").arg(i + 1)).isFile()) {
            showMissingTemplate(codes[i], kSupportEnding, this);
            return false;
        }
    const DesignReportInput input = designReportInput();
    const QString templatePath =
        folder + designReportTemplateName(input.firstLayerNextToSubstrate, input.sides);
    const QString output = folder + "DERTF0.rtf";
    try {
        // The tables are written before a copy name is claimed, so a failure here leaves neither a
        // placeholder file nor a changed row to undo.
        writeDesignReportTables(designReportTables(input));
    } catch (const std::exception& e) {
        showError(QString::fromUtf8(e.what()), this);
        return false;
    }
    // The copy's name is taken at once (its file stands for it until the copy is made), so that
    // another build never takes it and going back to the design pages meanwhile removes it.
    const QString copyName = nextReportCopyName(folder);
    const QString copyPath = folder + copyName;
    // Opening for writing creates the empty file, and the temporary QFile closes it again at the
    // end of the statement.
    QFile(copyPath).open(QIODevice::WriteOnly);
    // Kept for the failure callback, which puts the row back to the copy it named before this
    // build.
    const QString earlierCopy = textRow(DesignRows::DERTF0xx);
    setTextRow(DesignRows::DERTF0xx, copyName);

    // Merged, copied and read off the window's thread. A failed merge leaves no output, so an
    // earlier DERTF0.rtf is never taken for this one.
    SummaryOwnerCaption = input.designName;
    SummaryFromDesign = true;
    // The tables as just written: another design window may rewrite them meanwhile.
    RichTextActions::OpenMergedDocument(
        *RichViewEdit1, copyPath,
        [report = TemplateReport(templatePath, output).takeTablesNow(), copyPath](TemplateMergeResult& merged,
                                                                                  Progress& progress) {
            // An exception is turned into a failed result, because this function runs off the
            // window's thread. It works on captured copies and shows no message itself; the text
            // travels in merged to the failure callback.
            try {
                ReadDocumentFile read = report.executeCopyAndRead("Err0038", copyPath, merged, &progress);
                if (!merged.ok())
                    merged.message = missingTemplateMessage("Err0038", kSupportEnding);
                return read;
            } catch (const std::exception& e) { // the copy cannot be written
                merged.status = TemplateMergeResult::Status::Failed;
                merged.message = QString::fromUtf8(e.what());
                return ReadDocumentFile{};
            }
        },
        [this, copyPath, earlierCopy](const TemplateMergeResult& merged) {
            // Undoes the claim made before the merge: the placeholder goes and the row names the
            // earlier copy again, both before the message is shown.
            QFile::remove(copyPath);
            setTextRow(DesignRows::DERTF0xx, earlierCopy);
            showError(merged.message, this);
        },
        [this, then = std::move(then)](bool loaded) {
            // Without a loaded report the follow-up is dropped, so a preview, print or save never
            // works on a report that failed to load.
            if (!loaded)
                return;
            // Padding comes before the follow-up, so that what is printed or saved already has it.
            padReportTables(*RichViewEdit1);
            if (then)
                then();
        });
    // Reset as soon as the call returns, which may be before the merge has finished. The callbacks
    // therefore can't rely on the flag.
    SummaryFromDesign = false;
    return true;
}

void TFrmDES::deleteReportCopy()
{
    // A copy still being read is dropped first: its read would otherwise fail on the removed file.
    RichTextActions::cancelReading(*RichViewEdit1);
    const QString name = textRow(DesignRows::DERTF0xx);
    // With an empty name the path would be the folder itself. The row keeps its name after the
    // removal; a second call then finds no file and changes nothing.
    if (!name.isEmpty() && !templateFolder().isEmpty())
        QFile::remove(templateFolder() + name);
}

// Runs action on the report, building it first if asked. With build the action runs later, from
// the load callback, and not at all if the build fails; without it the action runs before this
// method returns.
void TFrmDES::withDesignReport(bool build, const std::function<void()>& action)
{
    // Read now and not in the callback, so a change of the row during the build does not alter
    // whether the copy is removed.
    const bool fresh = intRow(DesignRows::Edit_Report) == 0;
    // The lambda copies action, since the caller's function object is gone by the time a build
    // finishes. The copy file is removed after the action, and only if the report was not being
    // edited at the start.
    const auto actThenTidy = [this, fresh, action] {
        action();
        if (fresh)
            deleteReportCopy();
    };
    if (build)
        BuildDesignReport(actThenTidy);
    else
        actThenTidy();
}

void TFrmDES::PreviewReport1Click()
{
    // With Edit_Report at 0 the report is built anew and its copy removed afterwards; otherwise
    // the preview shows what the editor holds, including changes made there.
    withDesignReport(intRow(DesignRows::Edit_Report) == 0, [this] {
        RichTextActions::instance().BindEditorActions(RichViewEdit1);
        RichTextActions::instance().printPreview(this);
    });
}

void TFrmDES::PrintReport1Click()
{
    withDesignReport(intRow(DesignRows::Edit_Report) == 0, [this] {
        // Binding happens inside the action, because the shared actions object may have been bound
        // to another editor while the report was being built.
        RichTextActions::instance().BindEditorActions(RichViewEdit1);
        RichTextActions::instance().print(this);
    });
}

void TFrmDES::SaveAsReport1Click()
{
    withDesignReport(intRow(DesignRows::Edit_Report) == 0, [this] {
        SummaryOwnerCaption = designName();
        RichTextActions::instance().saveAs(*RichViewEdit1, "Save Report As",
                                           QString::fromStdString(dataFolders().AppFilesFolder));
    });
}

void TFrmDES::ToolButton1Click()
{
    endDesignEditing(*this);
    // Here the button's caption decides whether to build, while withDesignReport still decides by
    // Edit_Report whether the copy is removed.
    withDesignReport(ToolButton26->text() == "Summary", [this] {
        RichTextActions::setDocumentName(*RichViewEdit1, designName() + ".rtf");
        RichTextActions::instance().saveAs(*RichViewEdit1, "Save Design Summary As",
                                           QString::fromStdString(dataFolders().SummaryFolder), true);
    });
}

void TFrmDES::ToolButton2Click()
{
    endDesignEditing(*this);
    // repaint draws at once instead of waiting for the event loop, so the window is up to date
    // before the preview starts.
    repaint();
    PreviewReport1Click();
}

void TFrmDES::ToolButton3Click()
{
    endDesignEditing(*this);
    repaint();
    PrintReport1Click();
}

namespace {

// Writes the rows to a scratch sheet and puts that range on the clipboard. The sheet only grows,
// to at least 8 columns and one row per entry.
void copySummary(GridSheet& scratch, const std::vector<LayerRowTexts>& rows)
{
    if (scratch.maxCol() < 8)
        scratch.setMaxCol(8);
    if (scratch.maxRow() < static_cast<int>(rows.size()))
        scratch.setMaxRow(static_cast<int>(rows.size()));
    // Clears down to the sheet's last row and not just the rows needed: after a summary of 20
    // rows, one of 12 would otherwise leave rows 13 to 20 behind.
    scratch.clearRange({1, 1, scratch.maxRow(), 8});
    // Vector indexes from 0 become sheet positions from 1. Empty texts are skipped, as their cells
    // were just cleared.
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (int c = 0; c < 8; ++c)
            if (!rows[r][c].isEmpty())
                scratch.setText(static_cast<int>(r) + 1, c + 1, rows[r][c].toStdString());
    const GridSheet::Range range{1, 1, static_cast<int>(rows.size()), 8};
    scratch.setSelection(range);
    putGridCopyOnClipboard(scratch, range);
}

} // namespace

void TFrmDES::Copy_Design_FS_To_Clipboard()
{
    // Both summaries use the same scratch sheet, so each copy replaces the content of the one
    // before.
    copySummary(F1Book6, designSummaryRows(designSummaryInput(1)));
}

void TFrmDES::Copy_Design_SS_To_Clipboard()
{
    copySummary(F1Book6, designSummaryRows(designSummaryInput(2)));
}
