#include "ui/CheckedCellDelegate.h"

#include "ui/MessageHelper.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMetaProperty>
#include <QPersistentModelIndex>

namespace {

constexpr const char* kCellProperty = "checkedCell";

bool endsEntry(const QKeyEvent& key)
{
    switch (key.key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return true;
    default:
        return false;
    }
}

} // namespace

CheckedCellDelegate::CheckedCellDelegate(QObject* parent, Check check)
    : QStyledItemDelegate(parent), m_check(std::move(check))
{
}

QWidget* CheckedCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                           const QModelIndex& index) const
{
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    noteCell(editor, index);
    return editor;
}

void CheckedCellDelegate::noteCell(QWidget* editor, const QModelIndex& index)
{
    if (editor != nullptr)
        editor->setProperty(kCellProperty, QVariant::fromValue(QPersistentModelIndex(index)));
}

QString CheckedCellDelegate::refusal(QWidget* editor) const
{
    if (!m_check || editor == nullptr)
        return {};
    const QPersistentModelIndex cell = editor->property(kCellProperty).value<QPersistentModelIndex>();
    if (!cell.isValid())
        return {}; // the rows were re-read meanwhile: the entry has no cell left to go to
    const QMetaProperty entry = editor->metaObject()->userProperty();
    return m_check(cell, entry.isValid() ? entry.read(editor).toString() : QString());
}

void CheckedCellDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    // The same editor again, from the focus a message box of this commit took: already on its way.
    if (editor == m_busyEditor)
        return;
    // Left with an entry the cell does not take: the cell keeps its value.
    if (!refusal(editor).isEmpty())
        return;
    m_busyEditor = editor;
    QStyledItemDelegate::setModelData(editor, model, index);
    m_busyEditor = nullptr;
}

bool CheckedCellDelegate::eventFilter(QObject* watched, QEvent* event)
{
    auto* editor = qobject_cast<QWidget*>(watched);
    if (editor == nullptr)
        return QStyledItemDelegate::eventFilter(watched, event);
    // A message box over the editor took its focus: the edit goes on once the box is answered.
    if (editor == m_busyEditor && event->type() == QEvent::FocusOut)
        return false;
    if (event->type() == QEvent::KeyPress && endsEntry(*static_cast<QKeyEvent*>(event)) && refuseEntry(editor))
        return true;
    return QStyledItemDelegate::eventFilter(watched, event);
}

bool CheckedCellDelegate::refuseEntry(QWidget* editor)
{
    const QString message = refusal(editor);
    if (message.isEmpty())
        return false;
    const QPointer<QWidget> alive(editor);
    m_busyEditor = editor;
    showWarning(message, editor);
    m_busyEditor = nullptr;
    // The cell stays in edit, the entry ready to be typed over.
    if (alive) {
        alive->setFocus();
        if (auto* line = qobject_cast<QLineEdit*>(alive.data()))
            line->selectAll();
    }
    return true;
}
