/*
 * Lays out three panels of numbered lines, each line with a lamp and a text label, and fills the
 * labels from the assignment tables. buildPanel() creates the widgets once and stores them in the
 * page's public arrays. Each show event then runs TabSheet40Show(), which computes the lines of a
 * table and writes them into those arrays through showLines(). Lamps get just their off colour
 * here; whether they are lit is not touched.
 */
#include "monitor/process/IOStatusPage.h"

#include "monitor/model/config/IoStatusLabels.h"
#include "monitor/model/MonitorState.h"
#include "ui/LedIndicator.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>

namespace {

const QColor kFreeOffColor(0x80, 0x80, 0x80);
const QColor kAssignedOffColor(0xFF, 0x00, 0x00);

// Lines per column inside a panel: the 32 outputs stand in two columns.
constexpr int kLinesPerColumn = 16;

// N is deduced from both arrays, so a panel cannot be built with differing numbers of lamps and
// labels. The arrays are filled in place.
template <std::size_t N>
QFrame* buildPanel(QWidget* parent, const QString& name, const QString& title, const QString& prefix,
                   std::array<LedIndicator*, N>& leds, std::array<QLabel*, N>& labels)
{
    auto* panel = new QFrame(parent);
    panel->setObjectName(name);
    panel->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QGridLayout(panel);
    layout->setVerticalSpacing(2);
    auto* heading = new QLabel(title, panel);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    // Spans six columns, enough for two blocks of number, lamp and label.
    layout->addWidget(heading, 0, 0, 1, 6);
    QFont labelFont(QStringLiteral("Arial"));
    labelFont.setBold(true);
    for (std::size_t i = 0; i < N; ++i) {
        // Row 0 is the heading. Index 15 lands in row 16, column 0; index 16 starts the second
        // block at row 1, column 3.
        const int row = 1 + int(i) % kLinesPerColumn;
        const int col = 3 * (int(i) / kLinesPerColumn);
        auto* number = new QLabel(QString::number(i + 1), panel);
        number->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        layout->addWidget(number, row, col);
        leds[i] = new LedIndicator(panel, QColor(0, 255, 0));
        // Names count from 1 like the shown numbers: prefix O and index 0 give OLED1 for the lamp
        // and OL1 for the label.
        leds[i]->setObjectName(QStringLiteral("%1LED%2").arg(prefix).arg(i + 1));
        layout->addWidget(leds[i], row, col + 1);
        labels[i] = new QLabel(QStringLiteral(" "), panel);
        labels[i]->setObjectName(QStringLiteral("%1L%2").arg(prefix).arg(i + 1));
        labels[i]->setFont(labelFont);
        // Room for a long sample text is reserved up front, so the columns do not shift as shorter
        // labels come and go.
        labels[i]->setMinimumWidth(
            QFontMetrics(labelFont).horizontalAdvance(QStringLiteral("E-Gun 1 Gun-OFF-E")));
        layout->addWidget(labels[i], row, col + 2);
    }
    layout->setRowStretch(kLinesPerColumn + 1, 1);
    return panel;
}

// Stops at the shorter of the two lengths: surplus lines are dropped, and widgets without a line
// keep their former text and colour.
template <std::size_t N>
void showLines(const std::vector<IoStatusLine>& lines, std::array<LedIndicator*, N>& leds,
               std::array<QLabel*, N>& labels)
{
    for (std::size_t i = 0; i < N && i < lines.size(); ++i) {
        labels[i]->setText(QString::fromStdString(lines[i].label));
        leds[i]->setOffColor(lines[i].assigned ? kAssignedOffColor : kFreeOffColor);
    }
}

} // namespace

// Tables and state are kept as references and read again at each showing, so both must outlive the
// page.
IOStatusPage::IOStatusPage(const IoAssignmentTables& tables, const MonitorState& state, QWidget* parent)
    : QWidget(parent), m_tables(tables), m_state(state)
{
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(buildPanel(this, QStringLiteral("OutputPanel"), QStringLiteral("VCX-20  Output  1-32"),
                                 QStringLiteral("O"), OLED, OL),
                      0, Qt::AlignTop);
    layout->addWidget(buildPanel(this, QStringLiteral("InputPanel"), QStringLiteral("VCX-20  Input  1-16"),
                                 QStringLiteral("I"), ILED, IL),
                      0, Qt::AlignTop);
    layout->addWidget(buildPanel(this, QStringLiteral("RelayPanel"), QStringLiteral("VCX-20  Relay 1-15"),
                                 QStringLiteral("R"), RLED, RL),
                      0, Qt::AlignTop);
    layout->addStretch(1);
}

void IOStatusPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    TabSheet40Show();
}

void IOStatusPage::TabSheet40Show()
{
    showLines(ioStatusLines(m_tables, IoTable::Outputs, m_state.UserIONames), OLED, OL);
    showLines(ioStatusLines(m_tables, IoTable::Inputs, m_state.UserIONames), ILED, IL);
    showLines(ioStatusLines(m_tables, IoTable::Relays, m_state.UserIONames), RLED, RL);
}
