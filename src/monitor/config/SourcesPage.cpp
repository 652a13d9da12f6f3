/*
 * Builds the six source panels and keeps them in step with the channel allocation, which holds the
 * real state. A click on a control goes through apply, which runs one setter of the allocation and
 * then redraws the page from it with refresh. The controls therefore hold no state of their own:
 * what they show after a click is what the allocation made of it, not what was clicked. A table
 * gives the numbers from which the object names are formed, so one loop can build the panels in
 * the constructor.
 */
#include "monitor/config/SourcesPage.h"

#include "monitor/config/ChannelLabels.h"
#include "monitor/config/ConfigPanels.h"
#include "monitor/model/config/SourceSensorAllocation.h"
#include "ui/MessageHelper.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QShowEvent>

namespace {

// Numbers and names that differ from one source panel to the next. The integers become object
// names: "RG", "CheckBox" or "JvgLabel" followed by the number.
struct SourceNames
{
    const char* panel;
    const char* header;
    int positions; // RG<n>; the control voltage group is the next number
    int feedback;
    int single;
    int shutter;
    // Channel label numbers from left to right; refresh puts entry i of the allocation's outputs
    // or inputs into label i, so the order here decides which channel appears where.
    std::array<int, 6> outputs;
    std::array<int, 6> inputs;
    int shutterLabel;
    std::array<int, 4> captions; // "Position Outputs", "Position Feedback", "Single", "Position Inputs"
};

// Indexed by source number minus one, the same index that is passed to the allocation. The numbers
// follow no formula across the rows, so they are written out; source 1, for instance, jumps from
// label 17 to 207 for its fifth output.
const SourceNames kNames[6] = {
    {"Panel6", "JvgLabel12", 1, 1, 15, 19, {14, 15, 16, 17, 207, 208}, {21, 22, 23, 24, 211, 212}, 28,
     {13, 18, 195, 20}},
    {"Panel9", "JvgLabel29", 3, 2, 16, 20, {31, 32, 33, 34, 209, 210}, {37, 38, 39, 40, 213, 214}, 43,
     {30, 35, 196, 36}},
    {"Panel12", "JvgLabel46", 5, 3, 17, 21, {48, 49, 50, 51, 215, 216}, {54, 55, 56, 57, 219, 220}, 60,
     {47, 52, 197, 53}},
    {"Panel15", "JvgLabel63", 7, 4, 18, 22, {65, 66, 67, 68, 217, 218}, {71, 72, 73, 74, 221, 222}, 77,
     {64, 69, 198, 70}},
    {"Panel18", "JvgLabel80", 9, 33, 36, 23, {88, 89, 92, 93, 94, 95}, {96, 97, 98, 103, 104, 109}, 83,
     {85, 86, 84, 87}},
    {"Panel23", "JvgLabel112", 11, 34, 35, 24, {227, 228, 229, 230, 231, 232}, {233, 234, 235, 236, 237, 238},
     169, {224, 225, 223, 226}},
};

QString jvgLabel(int number)
{
    return QStringLiteral("JvgLabel%1").arg(number);
}

QCheckBox* checkBox(QWidget* parent, int number, const QString& text = {})
{
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(QStringLiteral("CheckBox%1").arg(number));
    return box;
}

// A titled radio group with its items in `columns` columns; the button ids are the item indices.
QGroupBox* radioGroup(QWidget* parent, const QString& name, const QString& title, const QStringList& items,
                      int columns, QButtonGroup*& group)
{
    // The button group is a child of the box and is deleted with it. The caller receives the group
    // through the reference and the box as the result.
    auto* box = new QGroupBox(title, parent);
    box->setObjectName(name);
    auto* layout = new QGridLayout(box);
    layout->setContentsMargins(4, 2, 4, 2);
    group = new QButtonGroup(box);
    for (int i = 0; i < items.size(); ++i) {
        auto* button = new QRadioButton(items[i], box);
        button->setObjectName(name + QStringLiteral("_%1").arg(i));
        group->addButton(button, i);
        // Fills row by row: with 3 columns, item 4 ("32") goes to row 4 / 3 = 1, column 4 % 3 = 1.
        layout->addWidget(button, i / columns, i % columns);
    }
    // Needs at least one item, as button(0) would otherwise be null. An exclusive group then has
    // one button checked from the start.
    group->button(0)->setChecked(true);
    return box;
}

} // namespace

// Creates the controls of the six panels, stores them in sources, and connects them. The call to
// refresh has to stay last, because it uses the pointers of each entry in sources.
SourcesPage::SourcesPage(SourceSensorAllocation& allocation, QWidget* parent)
    : QWidget(parent), m_allocation(allocation)
{
    setObjectName(QStringLiteral("SourcesPage"));
    auto* layout = new QGridLayout(this);
    for (int n = 0; n < 6; ++n) {
        const SourceNames& names = kNames[n];
        // Three panels side by side in two bands, each band taking a header row and a panel row.
        // Source 5 (n = 4) gets column 1 and row 2 for its header, so its panel sits in row 3.
        const int column = n % 3;
        const int row = (n / 3) * 2;
        layout->addWidget(
            addHeaderLabel(this, names.header, QStringLiteral("VCX-20 Source %1 Configuration").arg(n + 1)), row,
            column);
        QFrame* panel = addEditorPanel(this, names.panel);
        layout->addWidget(panel, row + 1, column);

        SourceControls& c = sources[std::size_t(n)];
        auto* grid = new QGridLayout(panel);
        c.positionsBox = radioGroup(panel, QStringLiteral("RG%1").arg(names.positions),
                                    QStringLiteral("Crucible Positions"), {"1", "4", "8", "16", "32", "64"}, 3,
                                    c.positions);
        // The control voltage group's name is one above the positions group's: RG1 and RG2 for
        // source 1, RG11 and RG12 for source 6.
        c.voltageBox = radioGroup(panel, QStringLiteral("RG%1").arg(names.positions + 1),
                                  QStringLiteral("Control Voltage [V]"), {"10", "5", "2.5"}, 3, c.voltage);
        // The two groups span 4 + 3 = 7 grid columns; the label rows below match this with a
        // caption in column 0 and six channel labels across columns 1 to 6.
        grid->addWidget(c.positionsBox, 0, 0, 1, 4);
        grid->addWidget(c.voltageBox, 0, 4, 1, 3);

        // Adds a caption and its six channel labels as one grid row. The caption and labels
        // parameters are references into the SourceControls entry, so the pointers are stored
        // there for refresh.
        auto labelRow = [&](int gridRow, QLabel*& caption, int captionNumber, const char* text,
                            std::array<QLabel*, 6>& labels, const std::array<int, 6>& numbers) {
            caption = addCaption(panel, jvgLabel(captionNumber), QString::fromLatin1(text));
            grid->addWidget(caption, gridRow, 0);
            auto* row = new QHBoxLayout;
            for (std::size_t i = 0; i < 6; ++i) {
                labels[i] = addChannelLabel(panel, jvgLabel(numbers[i]));
                row->addWidget(labels[i]);
            }
            grid->addLayout(row, gridRow, 1, 1, 6);
        };
        labelRow(1, c.outputsCaption, names.captions[0], "Position Outputs", c.outputs, names.outputs);

        c.feedbackCaption = addCaption(panel, jvgLabel(names.captions[1]), QStringLiteral("Position Feedback"));
        c.feedback = checkBox(panel, names.feedback);
        c.singleCaption = addCaption(panel, jvgLabel(names.captions[2]), QStringLiteral("Single"));
        c.single = checkBox(panel, names.single);
        grid->addWidget(c.feedbackCaption, 2, 0);
        grid->addWidget(c.feedback, 2, 1);
        grid->addWidget(c.singleCaption, 2, 2, 1, 2, Qt::AlignRight);
        grid->addWidget(c.single, 2, 4);

        labelRow(3, c.inputsCaption, names.captions[3], "Position Inputs", c.inputs, names.inputs);

        // These two captions get no object name and are not stored, as refresh does not change
        // them.
        grid->addWidget(new QLabel(QStringLiteral("Shutter"), panel), 4, 0);
        grid->addWidget(new QLabel(QStringLiteral("Relay"), panel), 4, 2, 1, 2, Qt::AlignRight);
        c.shutter = checkBox(panel, names.shutter);
        c.shutterLabel = addChannelLabel(panel, jvgLabel(names.shutterLabel));
        grid->addWidget(c.shutter, 4, 1);
        grid->addWidget(c.shutterLabel, 4, 4);

        // The connected signals are sent on user clicks and not by setChecked, so refresh can set
        // the controls without running apply again. The slot keeps n by value because the loop
        // variable is gone by the time of a click; the inner lambda may take its values by
        // reference because apply runs it before returning.
        connect(c.positions, &QButtonGroup::idClicked, this,
                [this, n](int id) { apply([&] { m_allocation.setPositions(n, id); }); });
        connect(c.voltage, &QButtonGroup::idClicked, this,
                [this, n](int id) { apply([&] { m_allocation.setControlVoltage(n, id); }); });
        connect(c.feedback, &QCheckBox::clicked, this,
                [this, n](bool on) { apply([&] { m_allocation.setFeedback(n, on); }); });
        connect(c.single, &QCheckBox::clicked, this,
                [this, n](bool on) { apply([&] { m_allocation.setSingle(n, on); }); });
        connect(c.shutter, &QCheckBox::clicked, this,
                [this, n](bool on) { apply([&] { m_allocation.setShutter(n, on); }); });
    }
    for (int column = 0; column < 3; ++column)
        layout->setColumnStretch(column, 1);
    // The row below both bands takes the spare height, so the panels stay together at the top.
    layout->setRowStretch(4, 1);
    refresh();
}

// Puts a message box handler in the allocation for the length of the change and then puts the
// earlier handler back, so later changes made elsewhere do not report through this page. The
// change runs synchronously, between the two assignments.
void SourcesPage::apply(const std::function<void()>& change)
{
    auto previous = m_allocation.onWarning;
    m_allocation.onWarning = [this](const std::string& text) { showWarning(QString::fromStdString(text), this); };
    change();
    m_allocation.onWarning = previous;
    // Redraws the six sources, not just the one clicked, because they draw on the same allocation.
    // If the allocation did not take the choice over, this also sets the clicked control back.
    refresh();
}

// Also runs when a minimised window is restored. Repeating refresh does no harm, as it just sets
// the controls again from the allocation.
void SourcesPage::showEvent(QShowEvent* event)
{
    refresh();
    QWidget::showEvent(event);
}

// Copies state in one direction, from the allocation to the controls.
void SourcesPage::refresh()
{
    for (int n = 0; n < 6; ++n) {
        const SourceSensorAllocation::Source& s = m_allocation.source(n);
        SourceControls& c = sources[std::size_t(n)];
        // The stored value is used as a button id, so it must lie in 0 to 5 here and 0 to 2 for
        // the voltage; for another value button() returns null. A stored 2 checks "8", and the
        // exclusive group clears the button checked before.
        c.positions->button(s.positions)->setChecked(true);
        c.voltage->button(s.controlVoltage)->setChecked(true);
        c.feedback->setChecked(s.feedback.checked);
        c.feedback->setEnabled(s.feedback.enabled);
        c.single->setChecked(s.single.checked);
        c.single->setEnabled(s.single.enabled);
        // Unlike the feedback and single boxes, the shutter box gets just its check from the
        // allocation; its enabled state is left as it is.
        c.shutter->setChecked(s.shutter.checked);
        c.outputsCaption->setEnabled(s.outputsCaption);
        c.feedbackCaption->setEnabled(s.feedbackCaption);
        c.singleCaption->setEnabled(s.singleCaption);
        c.inputsCaption->setEnabled(s.inputsCaption);
        for (std::size_t i = 0; i < 6; ++i) {
            showChannelLabel(c.outputs[i], s.outputs[i]);
            showChannelLabel(c.inputs[i], s.inputs[i]);
        }
        showChannelLabel(c.shutterLabel, s.shutterLabel);
    }
}
