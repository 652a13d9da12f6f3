/*
 * Lets the user describe a grid of optimization targets over wavelength and angle and apply it to
 * the shared target list. Each number edit checks its text when Enter is pressed or the focus
 * leaves, then emits left, which makes the panel bring the minimum, maximum and intervals of that
 * row into line. The two caption buttons hold their choice in their own text. Insert and Replace
 * pass all of this on through generator(), and each change of the list ends in updateButtons and
 * targetsChanged.
 */
#include "performance/TargetGeneratorPanel.h"

#include "common/Errors.h"
#include "common/NumberFormat.h"
#include "common/TypedNumberCheck.h"
#include "ui/MessageHelper.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

TargetNumberEdit::TargetNumberEdit(double minimum, double maximum, int decimals, double value,
                                   QWidget* parent)
    : QLineEdit(parent), m_minimum(minimum), m_maximum(maximum), m_decimals(decimals)
{
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setValue(value);
    connect(this, &QLineEdit::returnPressed, this, &TargetNumberEdit::accept);
}

void TargetNumberEdit::setValue(double value)
{
    // Rounding comes before clamping, so the held number is within the limits and matches the
    // shown text. A value set from code is clamped without a message: 120 in a 0 to 100 edit
    // becomes 100. left is not emitted here, so code can set one edit from another's rule without
    // starting a chain.
    m_value = std::clamp(roundTiesToEven(value, m_decimals), m_minimum, m_maximum);
    setText(QString::fromStdString(formatFixed(m_value, m_decimals)));
}

void TargetNumberEdit::setRange(double minimum, double maximum)
{
    m_minimum = minimum;
    // std::clamp needs a lower limit that is not above the upper one; a maximum below the minimum
    // therefore collapses the range to the minimum.
    m_maximum = std::max(minimum, maximum);
    // Setting the held value again pulls it into the new limits and refreshes the text.
    setValue(m_value);
}

void TargetNumberEdit::accept()
{
    const QString typed = text().trimmed();
    // An unchanged text skips parsing but still reaches left, so the row rules run each time the
    // edit is left, edited or not.
    if (typed != QString::fromStdString(formatFixed(m_value, m_decimals))) {
        // A text that is no number, or a number outside the range, is refused with a message naming
        // the field and what it takes; the edit shows its value again instead of another number.
        const QString refusal = QString::fromStdString(typedNumberRefusal(
            m_fieldName.toStdString(), typed.toStdString(), m_minimum, m_maximum, m_decimals == 0));
        if (!refusal.isEmpty()) {
            // The old text goes back before the message appears. If the message takes the focus,
            // focusOutEvent calls accept again, and that call finds a matching text instead of
            // warning a second time.
            setValue(m_value);
            selectAll();
            showWarning(refusal, this);
            return;
        }
        // Starting from the held value means setValue is never given an uninitialized number.
        double number = m_value;
        parseNumber(typed.toStdString(), number);
        setValue(number);
    }
    emit left();
}

void TargetNumberEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    accept();
}

namespace {

QLabel* caption(const char* text, QWidget* parent)
{
    auto* label = new QLabel(QString::fromLatin1(text), parent);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

TargetGeneratorPanel::TargetGeneratorPanel(QWidget* parent) : QWidget(parent)
{
    JvEdit1 = new TargetNumberEdit(2, 99999, 2, 400, this);
    JvEdit2 = new TargetNumberEdit(2, 99999, 2, 700, this);
    JvEdit3 = new TargetNumberEdit(0, 100, 0, 15, this);
    JvEdit4 = new TargetNumberEdit(0, 89.99, 2, 0, this);
    JvEdit5 = new TargetNumberEdit(0, 89.99, 2, 0, this);
    JvEdit6 = new TargetNumberEdit(0, 10, 0, 0, this);
    JvEdit7 = new TargetNumberEdit(0, 100, 3, 0, this);
    JvEdit8 = new TargetNumberEdit(0, 100, 3, 0, this);
    JvEdit9 = new TargetNumberEdit(0, 999.999, 3, 1, this);
    // The names are what a refusal message shows, so they include the row as well as the column.
    const std::pair<TargetNumberEdit*, const char*> names[] = {
        {JvEdit1, "Lambda [nm] Minimum"}, {JvEdit2, "Lambda [nm] Maximum"}, {JvEdit3, "Lambda [nm] Intervals"},
        {JvEdit4, "AOI [deg] Minimum"},   {JvEdit5, "AOI [deg] Maximum"},   {JvEdit6, "AOI [deg] Intervals"},
        {JvEdit7, "Target"},              {JvEdit8, "Tolerance"},           {JvEdit9, "Weight"}};
    for (const auto& [edit, name] : names)
        edit->setFieldName(QString::fromLatin1(name));
    JvXPButton8 = new QPushButton(QStringLiteral("Refle. [%]"), this);
    JvXPButton8->setToolTip(QStringLiteral("Reflectance or Transmittance"));
    JvXPButton9 = new QPushButton(QStringLiteral("Average"), this);
    JvXPButton9->setToolTip(QStringLiteral("Polarization"));
    JvXPButton3 = new QPushButton(QStringLiteral("Insert"), this);
    JvXPButton4 = new QPushButton(QStringLiteral("Replace"), this);
    JvXPButton5 = new QPushButton(QStringLiteral("Clear All"), this);
    for (QPushButton* b : {JvXPButton8, JvXPButton9, JvXPButton3, JvXPButton4, JvXPButton5})
        b->setFocusPolicy(Qt::TabFocus);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);
    auto* title = new QLabel(QStringLiteral("Optimization"), this);
    title->setAlignment(Qt::AlignCenter);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);

    auto* ranges = new QGridLayout;
    ranges->addWidget(caption("Minimum", this), 0, 1);
    ranges->addWidget(caption("Maximum", this), 0, 2);
    ranges->addWidget(caption("Intervals", this), 0, 3);
    ranges->addWidget(new QLabel(QStringLiteral("Lambda [nm]"), this), 1, 0);
    ranges->addWidget(JvEdit1, 1, 1);
    ranges->addWidget(JvEdit2, 1, 2);
    ranges->addWidget(JvEdit3, 1, 3);
    ranges->addWidget(new QLabel(QStringLiteral("AOI [deg]"), this), 2, 0);
    ranges->addWidget(JvEdit4, 2, 1);
    ranges->addWidget(JvEdit5, 2, 2);
    ranges->addWidget(JvEdit6, 2, 3);
    layout->addLayout(ranges);

    auto* kind = new QHBoxLayout;
    kind->addWidget(JvXPButton8);
    kind->addWidget(JvXPButton9);
    layout->addLayout(kind);

    auto* values = new QGridLayout;
    values->addWidget(caption("Target", this), 0, 0);
    values->addWidget(caption("Tolerance", this), 0, 1);
    values->addWidget(caption("Weight", this), 0, 2);
    values->addWidget(JvEdit7, 1, 0);
    values->addWidget(JvEdit8, 1, 1);
    values->addWidget(JvEdit9, 1, 2);
    layout->addLayout(values);

    auto* actions = new QHBoxLayout;
    actions->addWidget(JvXPButton3);
    actions->addWidget(JvXPButton4);
    actions->addWidget(JvXPButton5);
    layout->addLayout(actions);
    layout->addStretch(1);

    connect(JvEdit1, &TargetNumberEdit::left, this, [this] { leaveMinimum(JvEdit1, JvEdit2, JvEdit3); });
    connect(JvEdit2, &TargetNumberEdit::left, this, [this] { leaveMaximum(JvEdit1, JvEdit2, JvEdit3); });
    connect(JvEdit3, &TargetNumberEdit::left, this, [this] { leaveIntervals(JvEdit1, JvEdit2, JvEdit3); });
    connect(JvEdit4, &TargetNumberEdit::left, this, [this] { leaveMinimum(JvEdit4, JvEdit5, JvEdit6); });
    connect(JvEdit5, &TargetNumberEdit::left, this, [this] {
        leaveMaximum(JvEdit4, JvEdit5, JvEdit6);
        // At normal incidence s and p polarization cannot be told apart, so the choice returns to
        // the average. The exact test against 0 is enough because the edit rounds to two decimals:
        // a typed 0.004 is already 0 here.
        if (JvEdit5->value() == 0.0)
            JvXPButton9->setText(QStringLiteral("Average"));
    });
    connect(JvEdit6, &TargetNumberEdit::left, this, [this] { leaveIntervals(JvEdit4, JvEdit5, JvEdit6); });
    // The caption is the stored state: the next one is worked out from the current text, and
    // generator() passes the same text on. Changing the wording of a caption therefore changes
    // data, not just the display.
    connect(JvXPButton8, &QPushButton::clicked, this, [this] {
        JvXPButton8->setText(QString::fromStdString(nextTypeCaption(JvXPButton8->text().toStdString())));
    });
    connect(JvXPButton9, &QPushButton::clicked, this, [this] {
        JvXPButton9->setText(QString::fromStdString(
            nextPolarCaption(JvXPButton9->text().toStdString(), JvEdit4->value(), JvEdit5->value())));
    });
    connect(JvXPButton3, &QPushButton::clicked, this, &TargetGeneratorPanel::insert);
    connect(JvXPButton4, &QPushButton::clicked, this, &TargetGeneratorPanel::replace);
    connect(JvXPButton5, &QPushButton::clicked, this, &TargetGeneratorPanel::clearAll);
    // Sets the first state from the target list, which may already hold targets when the panel is
    // created.
    updateButtons();
}

// Works on copies that the row rule may change, then writes back only the other two edits, so the
// one just left keeps the user's number. The interval edits have no decimals, so the cast to int
// drops nothing.
void TargetGeneratorPanel::leaveMinimum(TargetNumberEdit* minimum, TargetNumberEdit* maximum,
                                        TargetNumberEdit* intervals)
{
    double low = minimum->value(), high = maximum->value();
    int steps = static_cast<int>(intervals->value());
    leaveGeneratorMinimum(low, high, steps);
    maximum->setValue(high);
    intervals->setValue(steps);
}

void TargetGeneratorPanel::leaveMaximum(TargetNumberEdit* minimum, TargetNumberEdit* maximum,
                                        TargetNumberEdit* intervals)
{
    double low = minimum->value(), high = maximum->value();
    int steps = static_cast<int>(intervals->value());
    leaveGeneratorMaximum(low, high, steps);
    minimum->setValue(low);
    intervals->setValue(steps);
}

void TargetGeneratorPanel::leaveIntervals(TargetNumberEdit* minimum, TargetNumberEdit* maximum,
                                          TargetNumberEdit* intervals)
{
    int steps = static_cast<int>(intervals->value());
    // Both limits are passed as plain values, so leaving the intervals can change nothing but the
    // intervals.
    leaveGeneratorIntervals(minimum->value(), maximum->value(), steps);
    intervals->setValue(steps);
}

TargetGenerator TargetGeneratorPanel::generator() const
{
    TargetGenerator g;
    g.lambdaMin = JvEdit1->value();
    g.lambdaMax = JvEdit2->value();
    g.lambdaIntervals = static_cast<int>(JvEdit3->value());
    g.angleMin = JvEdit4->value();
    g.angleMax = JvEdit5->value();
    g.angleIntervals = static_cast<int>(JvEdit6->value());
    g.typeCaption = JvXPButton8->text().toStdString();
    g.polarCaption = JvXPButton9->text().toStdString();
    g.target = JvEdit7->value();
    g.tolerance = JvEdit8->value();
    g.weight = JvEdit9->value();
    return g;
}

// Both numbers are clamped to the current limits, so when the limits change too, setLambdaLimits
// has to be called first. The interval count stays as it is, because the row rules run only on
// left.
void TargetGeneratorPanel::setLambdaRange(double minimum, double maximum)
{
    JvEdit1->setValue(minimum);
    JvEdit2->setValue(maximum);
}

// Both edits share the same limits, and their present values are pulled inside: with limits of 450
// to 650, an entered 400 to 700 becomes 450 to 650.
void TargetGeneratorPanel::setLambdaLimits(double minimum, double maximum)
{
    JvEdit1->setRange(minimum, maximum);
    JvEdit2->setRange(minimum, maximum);
}

// Only Insert depends on the list and is disabled while it is empty. Each operation that can
// change the number of targets has to call this afterwards.
void TargetGeneratorPanel::updateButtons()
{
    JvXPButton3->setEnabled(targetList().count() > 0);
}

namespace {

// Runs a list operation; a failure to write OptData is shown (the list itself has changed).
template <typename Operation> TargetEditOutcome reportingTableErrors(QWidget* parent, Operation&& operation)
{
    try {
        return operation();
    } catch (const StratavueError& e) {
        showError(QString::fromStdString(e.what()), parent);
        // The outcome counts as accepted so that the callers go past their refusal branch and
        // still refresh the buttons and emit targetsChanged. Exceptions of other types pass
        // through.
        TargetEditOutcome changed;
        changed.accepted = true;
        return changed;
    }
}

} // namespace

void TargetGeneratorPanel::insert()
{
    const TargetEditOutcome outcome =
        reportingTableErrors(this, [this] { return targetList().insert(generator()); });
    // A refusal stops here, before targetsChanged, so listeners are not told of a change.
    if (!outcome.accepted) {
        showWarning(QString::fromStdString(outcome.warning), this);
        return;
    }
    // Buttons and listeners are brought up to date before the information message is shown.
    updateButtons();
    emit targetsChanged();
    if (!outcome.information.empty())
        showInformation(QString::fromStdString(outcome.information), this);
}

void TargetGeneratorPanel::replace()
{
    const TargetEditOutcome outcome =
        reportingTableErrors(this, [this] { return targetList().replace(generator()); });
    if (!outcome.accepted) {
        showWarning(QString::fromStdString(outcome.warning), this);
        return;
    }
    updateButtons();
    emit targetsChanged();
}

void TargetGeneratorPanel::clearAll()
{
    // Clearing cannot be refused, so the result is ignored; the empty outcome is returned only
    // because the helper expects one.
    reportingTableErrors(this, [] {
        targetList().clearAll();
        return TargetEditOutcome{};
    });
    updateButtons();
    emit targetsChanged();
}
