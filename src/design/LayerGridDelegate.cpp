#include "design/LayerGridDelegate.h"

#include <QComboBox>
#include <QKeyEvent>

namespace {

constexpr int kMaterialColumn = 2;

// The material list of a cell. Letters typed on the closed list are kept whole, however slowly they
// come and whatever modifier keys (Shift for a capital) come between them, and choose the name they
// spell, or else the first name they start; the arrow keys choose from the list again. The choice is
// made with Enter, Tab or by leaving the cell; a pick in the open list is the choice at once.
// Letters that start no name of the list leave the choice where it was; the typed name is then what
// the cell receives, so that it is refused rather than replaced by the proposal.
class MaterialList : public QComboBox
{
public:
    using QComboBox::QComboBox;
    bool changingByKey() const { return m_changingByKey; }
    // The letters typed since the list was opened or an arrow key chose, when they start no name of
    // the list.
    const QString& unmatchedText() const { return m_unmatched; }

    void showPopup() override
    {
        // The open list chooses from its items.
        m_typed.clear();
        m_unmatched.clear();
        QComboBox::showPopup();
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        const QString text = event->text();
        const bool modified = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        if (!modified && !text.isEmpty() && text.at(0).isPrint()) {
            m_typed += text;
            chooseTyped();
            event->accept();
            return;
        }
        if (event->key() == Qt::Key_Backspace && !m_typed.isEmpty()) {
            m_typed.chop(1);
            chooseTyped();
            event->accept();
            return;
        }
        switch (event->key()) {
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
        case Qt::Key_Meta:
        case Qt::Key_CapsLock:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            break;
        default:
            // The arrow keys choose from the list again.
            m_typed.clear();
            m_unmatched.clear();
        }
        m_changingByKey = true;
        QComboBox::keyPressEvent(event);
        m_changingByKey = false;
    }

private:
    // Chooses the name the typed letters spell, or else the first name they start.
    void chooseTyped()
    {
        if (m_typed.isEmpty()) {
            m_unmatched.clear();
            return;
        }
        int at = findText(m_typed, Qt::MatchFixedString);
        if (at < 0)
            at = findText(m_typed, Qt::MatchStartsWith);
        if (at >= 0) {
            m_changingByKey = true;
            setCurrentIndex(at);
            m_changingByKey = false;
        }
        m_unmatched = at >= 0 ? QString() : m_typed;
    }

    bool m_changingByKey = false;
    QString m_typed;
    QString m_unmatched;
};

// Grid colours are stored as 0x00BBGGRR values.
QColor fromBgr(QRgb bgr)
{
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

} // namespace

QColor LayerGridDelegate::cellColour(int row, int col) const
{
    if (row % 2 == 1)
        return fromBgr(kOddRowColour);
    return fromBgr(col == m_accentColumn ? kAccentColour : kEvenRowColour);
}

void LayerGridDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    option->backgroundBrush = cellColour(index.row() + 1, index.column() + 1);
    option->palette.setColor(QPalette::Text, Qt::black);
}

QWidget* LayerGridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const
{
    if (index.column() + 1 != kMaterialColumn)
        return QStyledItemDelegate::createEditor(parent, option, index);
    auto* list = new MaterialList(parent);
    list->addItems(m_materials);
    list->setMaxVisibleItems(9);
    // Picking an item is the choice: it is committed at once and the list closes.
    connect(list, &QComboBox::activated, this, [this, list] {
        if (list->changingByKey())
            return;
        auto* self = const_cast<LayerGridDelegate*>(this);
        emit self->commitData(list);
        emit self->closeEditor(list, QAbstractItemDelegate::NoHint);
    });
    return list;
}

void LayerGridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* list = qobject_cast<QComboBox*>(editor);
    if (list == nullptr) {
        QStyledItemDelegate::setEditorData(editor, index);
        return;
    }
    // An empty cell proposes the first material of the list.
    const int at = list->findText(index.data(Qt::DisplayRole).toString());
    list->setCurrentIndex(at >= 0 ? at : 0);
}

void LayerGridDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                     const QModelIndex& index) const
{
    auto* list = qobject_cast<QComboBox*>(editor);
    if (list == nullptr) {
        QStyledItemDelegate::setModelData(editor, model, index);
        return;
    }
    const auto* materials = dynamic_cast<const MaterialList*>(list);
    if (materials != nullptr && !materials->unmatchedText().isEmpty())
        model->setData(index, materials->unmatchedText(), Qt::EditRole);
    else if (list->currentIndex() >= 0)
        model->setData(index, list->currentText(), Qt::EditRole);
}
