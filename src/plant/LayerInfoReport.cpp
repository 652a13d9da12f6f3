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

bool BuildLayerInfoReport(QTextEdit& editor, const LayerReportFields& fields, const QImage& picture,
                          QWidget* parent, std::function<void()> then)
{
    const QString folder = QString::fromStdString(dataFolders().TemplateFolder);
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
    const TemplateMergeResult merged = TemplateReport(templatePath, output).execute(kLayerReportErrorCode);
    if (!merged.ok() || !QFileInfo(output).isFile()) {
        showError(merged.message.isEmpty() ? QStringLiteral("The report could not be written.")
                                           : merged.message,
                  parent);
        return false;
    }
    SummaryOwnerCaption = QString::fromStdString(fields[0]);
    QPointer<QWidget> messageParent = parent;
    RichTextActions::OpenFileInEditor(
        editor, output, DocumentImportFilter::Rtf,
        [&editor, picture, messageParent, then = std::move(then)](bool loaded) {
            if (!loaded)
                return;
            if (!picture.isNull()) {
                const QImage sized = picture.size() == QSize(kLayerPictureWidth, kLayerPictureHeight)
                                         ? picture
                                         : picture.scaled(kLayerPictureWidth, kLayerPictureHeight);
                try {
                    writeChartPictureFile(sized);
                } catch (const std::exception& e) {
                    showError(QString::fromUtf8(e.what()), messageParent);
                }
                appendPictureItem(editor, sized);
            }
            if (then)
                then();
        });
    return true;
}
