#include "ui/SummaryDocument.h"

#include "common/FileIo.h"

#include <QBuffer>
#include <QChart>
#include <QGraphicsScene>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTextImageFormat>
#include <QUrl>

#include <algorithm>
#include <filesystem>
#include <span>

void appendDocumentAtEnd(QTextEdit& editor, const QTextDocument& source)
{
    QTextDocument* target = editor.document();
    // Pictures are resources of their document: the appended ones take theirs along.
    for (QTextBlock block = source.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (!format.isImageFormat())
                continue;
            const QUrl name(format.toImageFormat().name());
            const QVariant image = source.resource(QTextDocument::ImageResource, name);
            if (image.isValid() && !target->resource(QTextDocument::ImageResource, name).isValid())
                target->addResource(QTextDocument::ImageResource, name, image);
        }
    QTextCursor all(const_cast<QTextDocument*>(&source));
    all.select(QTextCursor::Document);
    const QTextDocumentFragment fragment = all.selection();

    QTextCursor end(target);
    end.movePosition(QTextCursor::End);
    if (!target->isEmpty() && end.block().length() > 1)
        end.insertBlock();
    end.insertFragment(fragment);
    editor.setTextCursor(end);
}

QImage renderChartImage(QChart& chart, QSize size)
{
    if (size.isEmpty())
        size = QSize(540, 330);
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(Qt::white);
    const QRectF old = chart.geometry();
    const double scale = std::max(1.0, 720.0 / size.width());
    chart.setGeometry(QRectF(old.topLeft(), QSizeF(size) * scale));
    if (QGraphicsScene* scene = chart.scene()) {
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        scene->render(&painter, QRectF(QPointF(0, 0), QSizeF(size)), chart.sceneBoundingRect());
    }
    chart.setGeometry(old);
    return picture;
}

QString writePictureFile(const QImage& picture, const QString& folder, const QString& name)
{
    if (folder.isEmpty())
        return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    const std::filesystem::path path = std::filesystem::path(folder.toStdString()) / name.toStdString();
    writeFileAtomically(path, std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                        static_cast<std::size_t>(bytes.size())));
    return QString::fromStdString(path.string());
}

void insertPictureAt(QTextEdit& editor, QTextCursor& cursor, const QImage& picture)
{
    static int counter = 0;
    const QString name = QStringLiteral("picture:SummaryPicture-%1.png").arg(++counter);
    editor.document()->addResource(QTextDocument::ImageResource, QUrl(name), picture);
    QTextImageFormat format;
    format.setName(name);
    format.setWidth(picture.width());
    format.setHeight(picture.height());
    cursor.insertImage(format);
}
