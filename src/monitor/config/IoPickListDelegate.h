#pragma once

#include <QPointer>
#include <QStringList>
#include <QStyledItemDelegate>

#include <functional>

class GridSheet;

// The pick list of an I/O assignment grid: an in-cell drop-down list over the Options cell that
// hands the chosen item to the page at once and writes nothing into the model itself. An editor
// closed without a choice (the focus left it) reports that too, so the page can discard the pick.
// Paints the sheet's border colour around a cell that has one.
class IoPickListDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    IoPickListDelegate(const GridSheet& sheet, QStringList items, QObject* parent = nullptr);

    // The list currently open (until the view closes it), or nullptr.
    QWidget* openEditor() const { return m_editor; }
    // Closes the open list without a choice.
    void closeOpenEditor();

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

signals:
    // An item chosen in the list over the 1-based row.
    void picked(int row, const QString& item);
    // The list over the row closed without a choice.
    void dismissed(int row);

private:
    const GridSheet& m_sheet;
    QStringList m_items;
    mutable QPointer<QWidget> m_editor;
};
