/*
 * Produces the layer report in two stages. The template check and the table write run first, so
 * their failures are shown and returned directly. The merge, the read-back and the picture then go
 * as one job to OpenMergedDocument, whose callbacks report the outcome. A shared Chart carries the
 * picture and its write error from the job to the last callback.
 */
#include "plant/LayerInfoReport.h"

#include "common/DataFolders.h"
#include "ui/ChartPicture.h"
#include "ui/MessageHelper.h"
#include "ui/RichTextActions.h"
#include "ui/TemplateReport.h"

#include <QFileInfo>
#include <QPointer>
#include <QTextCursor>
#include <QTextEdit>

#include <memory>

// True means only that the job was handed over; the merge can still fail afterwards. The last
// callback holds the editor by reference, so the editor must still exist when it runs.
bool BuildLayerInfoReport(QTextEdit& editor, const LayerReportFields& fields, const QImage& picture,
                          QWidget* parent, std::function<void()> then)
{
    const QString folder = QString::fromStdString(dataFolders().TemplateFolder);
    // Folder and file name are joined without a separator, so TemplateFolder has to end in one.
    const QString templatePath = folder + kLayerReportTemplate;
    if (!QFileInfo(templatePath).isFile()) {
        showMissingTemplate(kLayerReportErrorCode,
                            QStringLiteral(". Please contact the customer support at Ulmar Vurazo."), parent);
        return false;
    }
    const QString output = folder + kLayerReportOutput;
    try {
        writeLayerReportTable(fields);
    } catch (const std::exception& e) {
        showError(QString::fromUtf8(e.what()), parent);
        return false;
    }
    // The layer's picture, at the report's size and written beside the report, off the window's
    // thread with the merge and read (of the table as written now: another layer's report may
    // rewrite it meanwhile).
    struct Chart
    {
        QImage picture;
        QString writeError;
    };
    // The job and the last callback both hold this pointer, so the data outlives this function's
    // return.
    auto chart = std::make_shared<Chart>();
    SummaryOwnerCaption = QString::fromStdString(fields[0]);
    // Becomes null if the parent is destroyed while the job runs, so a late message never uses a
    // dangling pointer.
    QPointer<QWidget> messageParent = parent;
    RichTextActions::OpenMergedDocument(
        editor, output,
        [report = TemplateReport(templatePath, output).takeTablesNow(), picture,
         chart](TemplateMergeResult& merged, Progress& progress) {
            ReadDocumentFile read = report.executeAndRead(kLayerReportErrorCode, merged, &progress);
            // Leaves chart->picture null, which is what keeps the last callback from appending
            // anything.
            if (!read.ok || picture.isNull())
                return read;
            // Scaling ignores the aspect ratio: an 800 x 600 picture is squeezed to 400 x 250.
            chart->picture = picture.size() == QSize(kLayerPictureWidth, kLayerPictureHeight)
                                 ? picture
                                 : picture.scaled(kLayerPictureWidth, kLayerPictureHeight);
            try {
                writeChartPictureFile(chart->picture);
            } catch (const std::exception& e) {
                // Kept as text for the last callback to show; the picture is still appended from
                // memory.
                chart->writeError = QString::fromUtf8(e.what());
            }
            return read;
        },
        [messageParent](const TemplateMergeResult& merged) {
            showError(merged.message.isEmpty() ? QStringLiteral("The report could not be written.")
                                               : merged.message,
                      messageParent);
        },
        [&editor, chart, messageParent, then = std::move(then)](bool loaded) {
            if (!loaded)
                return;
            if (!chart->writeError.isEmpty())
                showError(chart->writeError, messageParent);
            if (!chart->picture.isNull())
                appendPictureItem(editor, chart->picture);
            if (then)
                then();
        });
    return true;
}
