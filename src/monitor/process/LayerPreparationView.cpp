/*
 * Keeps the value and time rows behind four item lists and shows a prepared layer's number, source
 * and thickness. The constructor sizes the rows from the list models and gives each model a
 * function that reads them; the destructor takes those functions away again. showItems() copies
 * prepared values from the monitor state into the rows and clearItems() empties them, after which
 * both tell the model which rows changed. Groups 3 to 6 map to slots 0 to 3 throughout.
 */
#include "monitor/process/LayerPreparationView.h"

#include "monitor/model/Clock.h"
#include "monitor/model/MonitorState.h"
#include "monitor/process/OpcItemListModel.h"

#include <QBoxLayout>
#include <QDateTime>
#include <QLabel>
#include <QListWidget>
#include <QLocale>

#include <algorithm>

namespace {

QLabel* panelLabel(QWidget* parent, const char* name)
{
    auto* label = new QLabel(QStringLiteral(" "), parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFrameShape(QFrame::StyledPanel);
    label->setMinimumWidth(80);
    return label;
}

// Returns a pointer into the given parameter set, so it is usable while that set is unchanged. An
// unknown group or an index outside the group gives null.
const std::string* preparedItem(const LayerParameters& set, int group, int item)
{
    // A generic lambda, so the same bounds check serves each group's container whatever its exact
    // type.
    const auto at = [item](const auto& items) -> const std::string* {
        return item >= 0 && item < int(items.size()) ? &items[std::size_t(item)] : nullptr;
    };
    switch (group) {
    case 3:
        return at(set.Group3);
    case 4:
        return at(set.Group4);
    case 5:
        return at(set.Group5);
    case 6:
        return at(set.Group6);
    default:
        return nullptr;
    }
}

} // namespace

LayerPreparationView::LayerPreparationView(const Controls& controls, const MonitorState& state,
                                           const Clock& clock)
    : m_controls(controls), m_state(state), m_clock(clock)
{
    QWidget* page = controls.processPage;
    JvGHP2 = panelLabel(page, "JvGHP2");
    JvGHP6 = panelLabel(page, "JvGHP6");
    auto* strip = new QHBoxLayout;
    strip->addWidget(new QLabel(QStringLiteral("Layer Number"), page));
    strip->addWidget(JvGHP2);
    strip->addWidget(new QLabel(QStringLiteral("Source"), page));
    strip->addWidget(JvGHP6);
    strip->addStretch(1);
    if (auto* layout = qobject_cast<QBoxLayout*>(page->layout()))
        layout->insertLayout(1, strip);

    for (int g = 3; g <= 6; ++g) {
        OpcItemListModel* model = controls.itemLists[std::size_t(g - 3)];
        // A group without a model keeps an empty row list, so showing or clearing its items does
        // nothing.
        if (model == nullptr)
            continue;
        std::vector<ItemListRow>& list = m_rows[std::size_t(g - 3)];
        list.resize(std::size_t(model->rowCount()));
        // The function holds a reference to this view's own row list, so the view must stay at its
        // address while the model uses it. Indices outside the list give null.
        model->setRowSource([&list](int row) -> const ItemListRow* {
            return row >= 0 && row < int(list.size()) ? &list[std::size_t(row)] : nullptr;
        });
    }
}

LayerPreparationView::~LayerPreparationView()
{
    // The models may outlive this view, and their row functions would then refer to destroyed
    // lists. Models given at construction must still exist at this point.
    for (OpcItemListModel* model : m_controls.itemLists)
        if (model != nullptr)
            model->setRowSource({});
}


std::vector<ItemListRow>* LayerPreparationView::rows(int group)
{
    return group >= 3 && group <= 6 ? &m_rows[std::size_t(group - 3)] : nullptr;
}

const ItemListRow* LayerPreparationView::itemRow(int group, int item) const
{
    if (group < 3 || group > 6)
        return nullptr;
    const std::vector<ItemListRow>& list = m_rows[std::size_t(group - 3)];
    return item >= 0 && item < int(list.size()) ? &list[std::size_t(item)] : nullptr;
}

// Both ends of the range are included and cut to the list: first = -2 and last = 5 on a list of 3
// rows touches rows 0 to 2.
void LayerPreparationView::showItems(int group, int first, int last)
{
    std::vector<ItemListRow>* list = rows(group);
    if (list == nullptr)
        return;
    // The clock is read once before the loop, so the rows written by one call carry the same time.
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(m_clock.dateTime().time_since_epoch());
    const QString time =
        QLocale().toString(QDateTime::fromMSecsSinceEpoch(ms.count()).time(), QLocale::LongFormat);
    std::vector<int> changed;
    for (int i = std::max(first, 0); i <= last && i < int(list->size()); ++i) {
        const std::string* value = preparedItem(m_state.LayerParameterSet, group, i);
        // An item the parameter set does not hold keeps its old value and time and is not reported
        // as changed.
        if (value == nullptr)
            continue;
        ItemListRow& row = (*list)[std::size_t(i)];
        row.value = *value;
        row.time = time.toStdString();
        changed.push_back(i);
    }
    // The index is in range because rows() has already rejected groups outside 3 to 6.
    if (OpcItemListModel* model = m_controls.itemLists[std::size_t(group - 3)])
        model->rowsChanged(changed);
}

// Resets whole rows to their default state, the time included, with the same range handling as
// showItems(). It does not consult the prepared values, so rows without one are cleared too.
void LayerPreparationView::clearItems(int group, int first, int last)
{
    std::vector<ItemListRow>* list = rows(group);
    if (list == nullptr)
        return;
    std::vector<int> changed;
    for (int i = std::max(first, 0); i <= last && i < int(list->size()); ++i) {
        (*list)[std::size_t(i)] = {};
        changed.push_back(i);
    }
    if (OpcItemListModel* model = m_controls.itemLists[std::size_t(group - 3)])
        model->rowsChanged(changed);
}

void LayerPreparationView::showLayerPanels(const std::string& layer, const std::string& source)
{
    // A manual layer has no row of the run sheet: its number panel keeps what it showed.
    if (!layer.empty())
        JvGHP2->setText(QString::fromStdString(layer));
    // Unlike the layer number, the source is written even when empty.
    JvGHP6->setText(QString::fromStdString(source));
}

void LayerPreparationView::clearLayerPanels()
{
    JvGHP2->setText(QStringLiteral(" "));
    JvGHP6->setText(QStringLiteral(" "));
}

void LayerPreparationView::showMeasuredThickness(const std::string& text)
{
    if (m_controls.measuredThickness != nullptr)
        m_controls.measuredThickness->setText(QString::fromStdString(text));
}

void LayerPreparationView::showTerminationBoxes(bool autoBox, bool cycles)
{
    // Stored before the callback runs, so a callback that reads these fields sees the new values.
    // They are kept even when no callback is set.
    autoTermination = autoBox;
    cyclesTermination = cycles;
    if (m_controls.showTerminationBoxes)
        m_controls.showTerminationBoxes(autoBox, cycles);
}


void LayerPreparationView::showChangesRearmed()
{
    if (m_controls.changesRearmed)
        m_controls.changesRearmed();
}


