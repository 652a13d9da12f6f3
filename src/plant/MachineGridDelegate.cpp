/*
 * Picks a cell's editor from the m_choices callback: a list with items gives a QComboBox, an empty
 * one the base class's editor. Filling and reading back tell the two apart by casting the widget,
 * so no editor state is kept here.
 */
#include "plant/MachineGridDelegate.h"

#include <QComboBox>

QWidget* MachineGridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                           const QModelIndex& index) const
{
    // Model indexes count from 0 and the callbacks from 1: the top left cell asks for (1, 1).
    const QStringList items = m_choices(index.row() + 1, index.column() + 1);
    if (items.isEmpty())
        return QStyledItemDelegate::createEditor(parent, option, index);
    auto* list = new QComboBox(parent);
    list->addItems(items);
    list->setMaxVisibleItems(10);
    // The activated signal comes from the user's pick, not from setCurrentIndex, so filling the
    // list in setEditorData commits nothing.
    connect(list, &QComboBox::activated, this, [this, list] {
        auto* self = const_cast<MachineGridDelegate*>(this);
        // Commit goes first, while the editor still holds the picked text; closing ends the edit.
        emit self->commitData(list);
        emit self->closeEditor(list, QAbstractItemDelegate::NoHint);
    });
    return list;
}

void MachineGridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* list = qobject_cast<QComboBox*>(editor);
    if (list == nullptr) {
        QStyledItemDelegate::setEditorData(editor, index);
        return;
    }
    QString text = index.data(Qt::DisplayRole).toString();
    if (text.isEmpty())
        text = m_parking(index.row() + 1, index.column() + 1);
    // The cell's own text stays its choice even when the list does not offer it (a material that
    // another configuration uses): opening and closing the list changes nothing.
    if (!text.isEmpty() && list->findText(text) < 0)
        list->insertItem(0, text);
    // findText gives -1 when cell and parking text are both empty; the first item is then
    // selected.
    list->setCurrentIndex(std::max(0, list->findText(text)));
}

void MachineGridDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                       const QModelIndex& index) const
{
    if (auto* list = qobject_cast<QComboBox*>(editor)) {
        if (list->currentText() != index.data(Qt::DisplayRole).toString())
            model->setData(index, list->currentText());
        return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
}
