/*
 * Supplies the drop-down list for a grid cell and reports how it ended, by a choice or without
 * one. createEditor tags each list with its row, and the tag is removed as soon as the outcome is
 * known, so one list yields either picked or dismissed, not both. The model is left for the
 * receiver of these signals to change.
 */
#include "monitor/config/IoPickListDelegate.h"

#include "common/GridSheet.h"

#include <QComboBox>
#include <QPainter>

namespace {

// Holds the 1-based row while the list's outcome is open; a null value means it was already
// reported.
constexpr const char* kRowProperty = "ioRow";

} // namespace

IoPickListDelegate::IoPickListDelegate(const GridSheet& sheet, QStringList items, QObject* parent)
    : QStyledItemDelegate(parent), m_sheet(sheet), m_items(std::move(items))
{
    // Runs after the view has closed the editor: a list still carrying its row closed without a
    // choice.
    connect(this, &QAbstractItemDelegate::closeEditor, this, [this](QWidget* editor) {
        // A newer list may be open by now and must stay tracked.
        if (editor == m_editor)
            m_editor = nullptr;
        if (editor != nullptr && !editor->property(kRowProperty).isNull()) {
            const int row = editor->property(kRowProperty).toInt();
            // Cleared before the signal, so closing the same editor again reports nothing.
            editor->setProperty(kRowProperty, QVariant());
            emit dismissed(row);
        }
    });
}

QWidget* IoPickListDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                          const QModelIndex& index) const
{
    auto* list = new QComboBox(parent);
    list->setObjectName(QStringLiteral("PickList"));
    list->addItems(m_items);
    // A drop-down below the cell of ten items, not a list over the whole screen.
    list->setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
    list->setMaxVisibleItems(10);
    const int row = index.row() + 1;
    // Fires on a user's choice, even of the current item, but not on setCurrentIndex. The tag goes
    // first, so the closing that follows is not taken for a dismissal.
    connect(list, &QComboBox::activated, this, [this, list, row] {
        auto* self = const_cast<IoPickListDelegate*>(this);
        list->setProperty(kRowProperty, QVariant());
        emit self->picked(row, list->currentText());
        emit self->closeEditor(list, QAbstractItemDelegate::NoHint);
    });
    list->setProperty(kRowProperty, row);
    m_editor = list;
    return list;
}

void IoPickListDelegate::closeOpenEditor()
{
    if (m_editor != nullptr && !m_editor->property(kRowProperty).isNull())
        emit closeEditor(m_editor, QAbstractItemDelegate::RevertModelCache);
}

void IoPickListDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* list = static_cast<QComboBox*>(editor);
    // Text missing from the list gives -1, raised to 0, the first item.
    list->setCurrentIndex(std::max(0, list->findText(index.data(Qt::DisplayRole).toString())));
}

// Qt's delegate commits an editor on loss of focus too; this empty override keeps that from
// changing the cell.
void IoPickListDelegate::setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const
{
    // A choice reaches the page through picked(); the model is never written from here.
}

void IoPickListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    const GridSheet::CellStyle style = m_sheet.cellStyle(index.row() + 1, index.column() + 1);
    if (!style.hasBorderColor)
        return;
    painter->save();
    painter->setPen(QColor(QRgb(style.borderColor)));
    // A one-pixel outline reaches one pixel beyond its rectangle, so a 100 x 20 cell is drawn as
    // 99 x 19 to stay inside.
    painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
    painter->restore();
}
