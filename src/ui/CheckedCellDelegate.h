#pragma once

#include <QPointer>
#include <QStyledItemDelegate>

#include <functional>

// Cell editors whose entry is checked before it is committed, so that a bad value costs the user
// one message and never traps them:
//
// - Tab, Back-tab, Enter and Return on an entry the check refuses show its message once; the
//   editor stays open with the entry selected, to be corrected or dropped with Escape (the cell
//   keeps its old value);
// - an editor left otherwise (a click elsewhere, the window closing) with a refused entry closes
//   without committing it, silently: the cell keeps its old value, and nothing holds the user;
// - while a message box raised by the check or by the model's own commit is up, the editor's
//   lost focus neither commits the entry a second time nor closes the editor.
//
//   view->setItemDelegate(new CheckedCellDelegate(view, [](const QModelIndex& cell, const QString& text) {
//       return refusalFor(cell, text); // empty when the cell takes the text
//   }));
class CheckedCellDelegate : public QStyledItemDelegate
{
public:
    using Check = std::function<QString(const QModelIndex& cell, const QString& text)>;

    explicit CheckedCellDelegate(QObject* parent, Check check = {});

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

    // The check's refusal of the editor's entry, empty when it is taken (or there is no check).
    QString refusal(QWidget* editor) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // For editors a subclass makes itself: notes the cell the editor is for.
    static void noteCell(QWidget* editor, const QModelIndex& index);
    // A key that ends the entry found it refused: shows the message once and keeps the editor open
    // with the entry selected; true when refused.
    bool refuseEntry(QWidget* editor);

private:
    Check m_check;
    // The editor whose entry is being committed or refused: a message box over it takes its focus
    // without ending the edit.
    mutable QPointer<QWidget> m_busyEditor;
};
