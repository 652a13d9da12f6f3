/*
 * Draws a chart into an image and delivers it as a PNG in the template folder or as an inline
 * picture in a rich-text document. Both paragraph helpers only prepare a cursor and leave the
 * insertion itself to insertPictureItem. Sizes come from the plot layout settings, with 540 x 330
 * standing in for a size that is unset or unusable.
 */
#include "ui/ChartPicture.h"

#include "common/DataFolders.h"
#include "common/FileIo.h"
#include "ui/PlotLayoutSettings.h"

#include <QBuffer>
#include <QChart>
#include <QGraphicsScene>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextImageFormat>
#include <QTextList>
#include <QUrl>

#include <algorithm>
#include <filesystem>
#include <span>

QImage renderChartPicture(QChart& chart, QSize size)
{
    if (size.isEmpty())
        size = QSize(540, 330);
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(Qt::white);
    const QRectF old = chart.geometry();
    // Laid out at least 720 pixels wide and scaled into the picture, so that the axis labels of a
    // small picture keep their text rather than being shortened.
    const double scale = std::max(1.0, 720.0 / size.width());
    // For a 540 x 330 picture the scale is 720 / 540 = 1.33, so the chart is laid out at 720 x 440
    // and shrunk while drawing. From a width of 720 up the scale stays 1.
    chart.setGeometry(QRectF(old.topLeft(), QSizeF(size) * scale));
    // A chart that is in no scene leaves the picture plain white.
    if (QGraphicsScene* scene = chart.scene()) {
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        scene->render(&painter, QRectF(QPointF(0, 0), QSizeF(size)), chart.sceneBoundingRect());
    }
    chart.setGeometry(old);
    return picture;
}

QString writeChartPictureFile(const QImage& picture)
{
    const std::string folder = dataFolders().TemplateFolder;
    if (folder.empty())
        return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    const std::filesystem::path path = std::filesystem::path(folder) / "PlotIm.png";
    std::error_code ignored;
    // An error here is left to the write below, which then has no folder to write into.
    std::filesystem::create_directories(path.parent_path(), ignored); // a scratch folder
    writeFileAtomically(path, std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                        static_cast<std::size_t>(bytes.size())));
    return QString::fromStdString(path.string());
}

void insertPictureItem(QTextEdit& editor, QTextCursor cursor, const QImage& picture)
{
    // Counts through the whole run and across documents, so a resource name is not used twice.
    static int counter = 0;
    const QString name = QStringLiteral("picture:PlotIm-%1.png").arg(++counter);
    editor.document()->addResource(QTextDocument::ImageResource, QUrl(name), picture);
    QTextImageFormat format;
    format.setName(name);
    format.setWidth(picture.width());
    format.setHeight(picture.height());
    format.setVerticalAlignment(QTextCharFormat::AlignBaseline);
    cursor.insertImage(format);
}

void appendPictureItem(QTextEdit& editor, const QImage& picture)
{
    QTextCursor end(editor.document());
    end.movePosition(QTextCursor::End);
    // A block's length includes its separator, so an empty paragraph has length 1.
    if (end.block().length() > 1)
        end.insertBlock(QTextBlockFormat(), QTextCharFormat());
    insertPictureItem(editor, end, picture);
    end.movePosition(QTextCursor::End);
    editor.setTextCursor(end);
}

void insertPictureAtReportEdge(QTextEdit& editor, const QImage& picture, bool atEnd)
{
    QTextCursor cursor(editor.document());
    cursor.movePosition(atEnd ? QTextCursor::End : QTextCursor::Start);
    // A paragraph of its own, plain, beside whatever the edge paragraph holds: its text, an
    // earlier picture or a list item (the list keeps its items and numbers).
    if (cursor.block().length() > 1 || cursor.block().textList() != nullptr) {
        if (atEnd) {
            cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
        } else {
            // Without arguments the split keeps the edge paragraph's format on both halves, so the
            // content pushed down stays a list item or keeps its alignment. The empty half in
            // front is then made plain.
            cursor.insertBlock();
            cursor.movePosition(QTextCursor::PreviousBlock);
            if (QTextList* list = cursor.block().textList())
                list->remove(cursor.block());
            // Removal from a list passes the list's indent on to the paragraph, and the fresh
            // format clears it.
            cursor.setBlockFormat(QTextBlockFormat());
            cursor.setBlockCharFormat(QTextCharFormat());
        }
    }
    insertPictureItem(editor, cursor, picture);
}

QSize plotPictureSize()
{
    return layoutPictureSize(static_cast<int>(LayoutContext::Plot));
}

QSize layoutPictureSize(int context)
{
    if (context < 0 || context >= static_cast<int>(plotLayoutSettings().pictureSize.size()))
        return {540, 330};
    const LayoutSizeItem& item = plotLayoutSettings().pictureSize[static_cast<std::size_t>(context)];
    // Width and height fall back separately: a stored 0 x 400 gives 540 x 400.
    const int w = item.width.editValue > 0 ? item.width.editValue : 540;
    const int h = item.height.editValue > 0 ? item.height.editValue : 330;
    return {w, h};
}
