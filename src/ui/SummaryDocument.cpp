#include "ui/SummaryDocument.h"

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTextImageFormat>
#include <QUrl>

#include <cmath>

int appendDocumentAtEnd(QTextEdit& editor, const QTextDocument& source)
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
    const int start = end.position();
    end.insertFragment(fragment);
    // The first paragraph lands in the editor's last, empty one: it keeps its own format (a
    // centred heading stays centred).
    QTextCursor first(target);
    first.setPosition(start);
    QTextBlockFormat format = source.begin().blockFormat();
    format.setObjectIndex(-1); // an object (a list) of the source is none of the editor's
    first.setBlockFormat(format);
    editor.setTextCursor(end);
    return start;
}

void showFromItsStart(QTextEdit& editor, int position)
{
    QTextDocument* document = editor.document();
    QAbstractTextDocumentLayout* layout = document->documentLayout();
    // Laid out whole first, so that the scroll range reaches the paragraph.
    layout->documentSize();
    const QTextBlock paragraph = document->findBlock(position);
    const qreal top = paragraph.blockNumber() == 0 ? 0.0 : layout->blockBoundingRect(paragraph).top();
    editor.horizontalScrollBar()->setValue(editor.horizontalScrollBar()->minimum());
    editor.verticalScrollBar()->setValue(static_cast<int>(std::floor(top)));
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
