/*
 * Builds the form for one monitor material and carries its values between the widgets and the
 * numbered records of the material library. load() spreads a record list over the widgets, and
 * values() collects them again under the same record numbers. The sensor checks and co-deposition
 * rows have their state in m_sensors and m_rows: a click changes that state first, then
 * showSensorChecks() or showCoDeposition() redraws the widgets from it. Typing is followed through
 * eventFilter(), which limits powers, tidies times, moves the focus on Enter and rebuilds a
 * material list as it gains focus.
 */
#include "monitor/config/MaterialEditorPanel.h"

#include "ui/CheckedSpinBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

// Indexed by the number of the MaterialField, like numeric and time, so a caption has to stand at
// the position of its field in the enum.
const char* const kFieldCaptions[kMaterialFieldCount] = {" Deposition Rate              [A/s]",
                                                         " Density                     [gr/cm^3]",
                                                         " Z - Ratio",
                                                         " Source                           (1 - 6)",
                                                         " Control ( 0=None, 1=PID )",
                                                         " Proportional Gain",
                                                         " Integral / Reset Time",
                                                         " Derivative Time",
                                                         " Master Tooling                  [%]",
                                                         " Crystal Quality              (0 - 9)",
                                                         " Crystal Stability            (0 - 9)",
                                                         " Maximum Power               [%]",
                                                         " Soak Power 1                    [%]",
                                                         " Rise Time 1               [mm:ss]",
                                                         " Soak Time 1              [mm:ss]",
                                                         " Soak Power 2                    [%]",
                                                         " Rise Time 2               [mm:ss]",
                                                         " Soak Time 2              [mm:ss]",
                                                         " Soak Power 3                    [%]",
                                                         " Rise Time 3               [mm:ss]",
                                                         " Soak Time 3              [mm:ss]",
                                                         " Idle Power                         [%]",
                                                         " Idle Ramp Time         [mm:ss]",
                                                         " Last Xtal Fail (1=Stop, 2=T&P)"};

// The box belongs to its Qt parent, so callers keep a plain pointer and never delete it.
QDoubleSpinBox* numberField(double minimum, double maximum, int decimals, QWidget* parent)
{
    auto* box = new CheckedDoubleSpinBox(parent);
    box->setButtonSymbols(QAbstractSpinBox::NoButtons);
    box->setRange(minimum, maximum);
    box->setDecimals(decimals);
    box->setAlignment(Qt::AlignRight);
    // The fields read and show numbers with a decimal point whatever the user's locale.
    box->setLocale(QLocale::c());
    return box;
}

// Idle Power is left out on purpose of the key release limit that uses this test; it is limited
// when the focus leaves it and again in values().
bool isSoakPower(MaterialField f)
{
    return f == MaterialField::SoakPower1 || f == MaterialField::SoakPower2 || f == MaterialField::SoakPower3;
}

// snprintf follows the C locale and may write a decimal comma. The comma is turned into a point
// because parseNumber() reads only a point: 100 becomes "100.0" under any such locale.
std::string oneDecimal(double value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f", value);
    std::string text(buffer);
    for (char& c : text)
        if (c == ',')
            c = '.';
    return text;
}

// from_chars leaves value untouched when no number can be read, so an empty text returns the
// fallback. It takes the longest number at the start and ignores what follows, and it does not
// skip leading blanks: "95.0 x" gives 95, " 95" gives the fallback.
double parseNumber(const std::string& text, double fallback)
{
    double value = fallback;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

const char* kLime = "background: lime;";

} // namespace

// The full scales still have their defaults of 100 here, as the owner can set them only after
// construction. Gas 1 picks up a new scale in load() or on a click on a unit, Gas 2 when it gains
// the focus.
MaterialEditorPanel::MaterialEditorPanel(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    auto* fields = new QGridLayout;
    layout->addLayout(fields);
    // Each pass fills either time[i] or numeric[i] and leaves the other null. Later code tells the
    // two kinds of field apart by that null pointer.
    for (int i = 0; i < kMaterialFieldCount; ++i) {
        const MaterialFieldLimits limits = materialFieldLimits(static_cast<MaterialField>(i));
        fields->addWidget(new QLabel(QString::fromLatin1(kFieldCaptions[i]), this), i, 0);
        QWidget* edit = nullptr;
        if (limits.time) {
            time[i] = new QLineEdit(QString::fromLatin1(kNewMaterialTime), this);
            time[i]->setMaxLength(7);
            edit = time[i];
        } else {
            numeric[i] = numberField(limits.minimum, limits.maximum, limits.decimals, this);
            edit = numeric[i];
        }
        // The filter sees the field's key and focus events, and the fieldIndex property tells it
        // which field they came from. Watched widgets without the property are the Gas 2 box and
        // the material lists.
        edit->installEventFilter(this);
        edit->setProperty("fieldIndex", i);
        fields->addWidget(edit, i, 1);
    }
    // valueChanged is also emitted when load() changes the value, so the three PID fields follow a
    // loaded record as well as typing.
    connect(field(MaterialField::Control), &QDoubleSpinBox::valueChanged, this, [this](double control) {
        for (MaterialField f :
             {MaterialField::ProportionalGain, MaterialField::IntegralTime, MaterialField::DerivativeTime})
            field(f)->setEnabled(pidFieldsEnabled(control));
    });

    auto* right = new QVBoxLayout;
    layout->addLayout(right, 1);
    tabs = new QTabWidget(this);
    right->addWidget(tabs);

    sensorsTab = new QWidget(tabs);
    auto* sensors = new QGridLayout(sensorsTab);
    sensors->addWidget(new QLabel(QStringLiteral("Thick."), sensorsTab), 0, 1);
    sensors->addWidget(new QLabel(QStringLiteral("Rate"), sensorsTab), 0, 2);
    sensors->addWidget(new QLabel(QStringLiteral("Weight [%]"), sensorsTab), 0, 3);
    sensors->addWidget(new QLabel(QStringLiteral("Tooling [%]"), sensorsTab), 0, 4);
    for (int k = 0; k < 4; ++k) {
        sensors->addWidget(new QLabel(QString::number(k + 1), sensorsTab), k + 1, 0);
        thickness[k] = new QCheckBox(sensorsTab);
        rate[k] = new QCheckBox(sensorsTab);
        weight[k] = numberField(10, 100, 1, sensorsTab);
        tooling[k] = numberField(10, 400, 1, sensorsTab);
        sensors->addWidget(thickness[k], k + 1, 1, Qt::AlignCenter);
        sensors->addWidget(rate[k], k + 1, 2, Qt::AlignCenter);
        sensors->addWidget(weight[k], k + 1, 3);
        sensors->addWidget(tooling[k], k + 1, 4);
        // clicked comes only from the user, not from setChecked(), so the redraw below cannot
        // start the rule again. All four rows are redrawn because the state also decides which
        // rate boxes are enabled.
        connect(thickness[k], &QCheckBox::clicked, this, [this, k](bool checked) {
            if (m_loading)
                return;
            m_sensors.thicknessClicked(k, checked);
            showSensorChecks();
        });
        connect(rate[k], &QCheckBox::clicked, this, [this, k](bool checked) {
            if (m_loading)
                return;
            m_sensors.rateClicked(k, checked);
            showSensorChecks();
        });
    }
    sensors->setRowStretch(5, 1);
    tabs->addTab(sensorsTab, QStringLiteral("Sensors"));

    gasTab = new QWidget(tabs);
    auto* gas = new QGridLayout(gasTab);
    gasSccm = new QRadioButton(QStringLiteral("[sccm]"), gasTab);
    gasMbar = new QRadioButton(QStringLiteral("[mbar]"), gasTab);
    // Both buttons have gasTab as parent, which makes Qt treat them as exclusive: checking one
    // clears the other.
    gasSccm->setChecked(true);
    gas1 = numberField(0, mfc1FullScale, 1, gasTab);
    gas2 = numberField(0, 100, 1, gasTab);
    gas1->setAlignment(Qt::AlignCenter);
    // Gas 2 has no fieldIndex; it is watched only to refresh its maximum on FocusIn.
    gas2->installEventFilter(this);
    gas->addWidget(new QLabel(QStringLiteral("Gas 1"), gasTab), 0, 0);
    gas->addWidget(gasSccm, 0, 1);
    gas->addWidget(gasMbar, 0, 2);
    gas->addWidget(gas1, 0, 3);
    gas->addWidget(new QLabel(QStringLiteral("Gas 2"), gasTab), 1, 0);
    gas->addWidget(new QLabel(QStringLiteral("[sccm]"), gasTab), 1, 1);
    gas->addWidget(gas2, 1, 3);
    // A click replaces the Gas 1 value with the one that belongs to the unit. load() selects the
    // unit with setChecked(), which emits no clicked, so a stored value is not replaced this way.
    for (QRadioButton* unit : {gasSccm, gasMbar}) {
        connect(unit, &QRadioButton::clicked, this, [this] {
            const GasFieldSetup setup = gas1FieldForUnit(gasMbar->isChecked(), mfc1FullScale);
            // Four decimals show the mbar range; the field cannot show scientific notation.
            gas1->setDecimals(setup.scientific ? 4 : 1);
            // The decimals are set before the value because the box rounds to them: 0.0025 set
            // while one decimal is in force would become 0.0.
            gas1->setRange(setup.minimum, setup.maximum);
            gas1->setValue(setup.value);
        });
    }
    gas->setRowStretch(2, 1);
    tabs->addTab(gasTab, QStringLiteral("Gas"));

    coDepositionTab = new QWidget(tabs);
    auto* coDep = new QGridLayout(coDepositionTab);
    const char* headings[] = {"Sensor", "Material", "Src", "Tooling [%]"};
    for (int c = 0; c < 4; ++c)
        coDep->addWidget(new QLabel(QString::fromLatin1(headings[c]), coDepositionTab), 0, c);
    for (int k = 0; k < 4; ++k) {
        sensorButton[k] = new QPushButton(QString::number(k + 1), coDepositionTab);
        materialList[k] = new QComboBox(coDepositionTab);
        materialList[k]->setMinimumWidth(110);
        // Watched for FocusIn, which rebuilds the list before the user opens it.
        materialList[k]->installEventFilter(this);
        // The label shares grid cell (k + 1, 1) with the material list. showCoDeposition() shows
        // exactly one of the two.
        rolePanel[k] = new QLabel(coDepositionTab);
        rolePanel[k]->hide();
        sourceLabel[k] = new QLabel(coDepositionTab);
        coDepTooling[k] = numberField(10, 400, 1, coDepositionTab);
        coDepTooling[k]->setAlignment(Qt::AlignCenter);
        coDep->addWidget(sensorButton[k], k + 1, 0);
        coDep->addWidget(materialList[k], k + 1, 1);
        coDep->addWidget(rolePanel[k], k + 1, 1);
        coDep->addWidget(sourceLabel[k], k + 1, 2);
        coDep->addWidget(coDepTooling[k], k + 1, 3);
        // The Source text is read at the moment of the click, so the rows work with what the field
        // shows then, saved or not.
        connect(sensorButton[k], &QPushButton::clicked, this, [this, k] {
            m_rows.sensorButton(k, field(MaterialField::Source)->cleanText().toStdString());
            showCoDeposition();
        });
        // activated reports only choices of the user; the setCurrentIndex() in showCoDeposition()
        // does not lead back here. The value passed on comes from the third record, so at least
        // three are needed; with fewer, or without a reader, it is 0.
        connect(materialList[k], &QComboBox::activated, this, [this, k](int index) {
            const std::string chosen = materialList[k]->itemText(index).toStdString();
            const auto records = readMaterial ? readMaterial(chosen) : std::vector<TDMMaterialRecord>{};
            m_rows.choose(k, chosen, records.size() > 2 ? std::round(records[2].Value) : 0.0);
            showCoDeposition();
        });
    }
    coDep->setRowStretch(5, 1);
    tabs->addTab(coDepositionTab, QStringLiteral("Co-Deposition"));

    notesMemo = new QPlainTextEdit(this);
    notesMemo->setPlainText(QString::fromLatin1(kNewMaterialNotes));
    right->addWidget(notesMemo);

    // Has to come last, since load() writes to widgets of every tab and to the field boxes.
    load(newMonitorMaterialRecords(), CoDepositionRows{}, false);
}

// Hiding a tab keeps its page and widgets, so values() still reads them while the tab cannot be
// seen.
void MaterialEditorPanel::setTabVisible(QWidget* tab, bool visible)
{
    tabs->setTabVisible(tabs->indexOf(tab), visible);
}

// Copies the state of the rules to the boxes. Call it after each change of m_sensors, or the boxes
// show the old state.
void MaterialEditorPanel::showSensorChecks()
{
    for (int k = 0; k < 4; ++k) {
        thickness[k]->setChecked(m_sensors.thickness[k]);
        rate[k]->setChecked(m_sensors.rate[k]);
        rate[k]->setEnabled(m_sensors.rateEnabled[k]);
    }
}

// Redraws all four rows from m_rows, along with the Sensors tab and the Source field, which depend
// on the rows too. Call it after each change of m_rows.
void MaterialEditorPanel::showCoDeposition()
{
    for (int k = 0; k < 4; ++k) {
        sensorButton[k]->setEnabled(m_rows.buttonsEnabled);
        const RolePanel panel = m_rows.panel[k];
        rolePanel[k]->setVisible(panel != RolePanel::Hidden);
        materialList[k]->setVisible(panel == RolePanel::Hidden);
        if (panel == RolePanel::Thickness) {
            rolePanel[k]->setText(QStringLiteral("Thickness Ctrl"));
            rolePanel[k]->setAlignment(Qt::AlignCenter);
            rolePanel[k]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            rolePanel[k]->setStyleSheet(QString::fromLatin1(kLime));
        } else if (panel == RolePanel::OwnRate) {
            // setMaterialName() only stores the name, so it has to be called before load() for
            // this label to show the new one.
            rolePanel[k]->setText(m_name);
            rolePanel[k]->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            rolePanel[k]->setFrameStyle(QFrame::NoFrame);
            rolePanel[k]->setStyleSheet(QStringLiteral("background: palette(mid);"));
        }
        QComboBox* list = materialList[k];
        // clear(), addItems() and setCurrentIndex() can all move the current index. With the
        // signals blocked, a redraw is not reported to listeners as a change of the list.
        list->blockSignals(true);
        QStringList items;
        for (const std::string& name : m_rows.list[k])
            items << QString::fromStdString(name);
        // The lists are built only on focus, so a stored choice may be missing from its list. It
        // is appended, since findText() would otherwise return -1 and the row would look empty: an
        // empty list with the choice "Ag" shows the single item "Ag".
        if (!m_rows.choice[k].empty() && !items.contains(QString::fromStdString(m_rows.choice[k])))
            items << QString::fromStdString(m_rows.choice[k]);
        QStringList shown;
        for (int i = 0; i < list->count(); ++i)
            shown << list->itemText(i);
        // Refilling a list while its popup hands over a choice would keep the popup open.
        if (shown != items) {
            list->clear();
            list->addItems(items);
        }
        // Set on every redraw, because addItems() on an empty list makes the first item current
        // even when nothing was chosen; -1 shows the row as empty.
        list->setCurrentIndex(
            m_rows.choice[k].empty() ? -1 : list->findText(QString::fromStdString(m_rows.choice[k])));
        list->blockSignals(false);
        list->setEnabled(m_rows.listEnabled[k]);
        sourceLabel[k]->setText(QString::fromStdString(m_rows.label[k]));
        // A row without a readable tooling text shows 100 %.
        coDepTooling[k]->setValue(parseNumber(m_rows.tooling[k], 100.0));
    }
    setTabVisible(sensorsTab, m_rows.sensorsTabVisible);
    field(MaterialField::Source)->setEnabled(m_rows.sourceEnabled);
}

// Applies a new maximum to powers that were entered earlier. Each field is limited by itself, so
// values already within the maximum do not depend on the others.
void MaterialEditorPanel::lowerPowersTo(double maximum, bool idleToo)
{
    for (MaterialField f : {MaterialField::SoakPower1, MaterialField::SoakPower2, MaterialField::SoakPower3})
        field(f)->setValue(limitToMaximumPower(field(f)->value(), maximum));
    if (idleToo)
        field(MaterialField::IdlePower)
            ->setValue(limitToMaximumPower(field(MaterialField::IdlePower)->value(), maximum));
}

// Passes every event on to the base class, so the watched widgets still handle it themselves. Keys
// are taken on release because the press has by then put the character into the field.
bool MaterialEditorPanel::eventFilter(QObject* watched, QEvent* event)
{
    const QVariant index = watched->property("fieldIndex");
    if (event->type() == QEvent::KeyRelease && index.isValid()) {
        keyReleased(index.toInt(), static_cast<QKeyEvent*>(event)->key());
    } else if (event->type() == QEvent::FocusOut && index.isValid()) {
        // The other powers wait until the focus leaves Maximum Power. Typing 80 passes through 8,
        // and limiting on each key would already have pulled the soak and idle powers down to 8.
        const auto f = static_cast<MaterialField>(index.toInt());
        const double maximum = field(MaterialField::MaximumPower)->value();
        if (f == MaterialField::MaximumPower)
            lowerPowersTo(maximum, true);
        else if (f == MaterialField::IdlePower) // never left above the maximum
            field(f)->setValue(limitToMaximumPower(field(f)->value(), maximum));
    } else if (event->type() == QEvent::FocusIn && watched == gas2) {
        gas2->setMaximum(mfc2FullScale);
    } else if (event->type() == QEvent::FocusIn) {
        // The list is rebuilt each time it gains the focus, so it follows changes in the checked
        // materials. Whoever sets checkedMaterials has to set readMaterial too, as the functions
        // handed to buildList() call it.
        for (int k = 0; k < 4; ++k) {
            if (watched != materialList[k] || !checkedMaterials)
                continue;
            m_rows.buildList(
                k, checkedMaterials(),
                [this](const std::string& m) {
                    const auto records = readMaterial(m);
                    // Rounded rather than cut off, so a stored 2.9999 counts as 3. A material with
                    // fewer than three records gives 0.
                    return records.size() > 2 ? static_cast<int>(std::lround(records[2].Value)) : 0;
                },
                [this](const std::string& m) {
                    std::array<std::string, 4> roles;
                    const auto records = readMaterial(m);
                    // Takes the long texts of the first four records; roles without a record stay
                    // empty strings.
                    for (std::size_t r = 0; r < 4 && r < records.size(); ++r)
                        roles[r] = records[r].LongText;
                    return roles;
                });
            showCoDeposition();
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Enter only moves the focus and returns, so it neither limits a power nor rewrites a time.
void MaterialEditorPanel::keyReleased(int index, int key)
{
    const auto f = static_cast<MaterialField>(index);
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        std::array<bool, kMaterialFieldCount> enabled{};
        // The enabled states are gathered anew on each Enter, because Control and the
        // co-deposition rows switch fields on and off. Without a next field the focus stays where
        // it is.
        for (int i = 0; i < kMaterialFieldCount; ++i)
            enabled[i] = numeric[i] ? numeric[i]->isEnabled() : time[i]->isEnabled();
        if (const auto next = nextMaterialField(f, enabled)) {
            const int n = static_cast<int>(*next);
            // The cast gives both branches the common type QWidget*; the two pointer types have
            // none of their own.
            QWidget* target = numeric[n] ? static_cast<QWidget*>(numeric[n]) : time[n];
            target->setFocus();
        }
        return;
    }
    if (isSoakPower(f))
        field(f)->setValue(
            limitToMaximumPower(field(f)->value(), field(MaterialField::MaximumPower)->value()));
    if (time[index]) {
        // setText() moves the cursor to the end. Putting it back lets the user go on typing in the
        // middle of the time.
        const int cursor = time[index]->cursorPosition();
        time[index]->setText(QString::fromStdString(normalizeMmSs(time[index]->text().toStdString())));
        time[index]->setCursorPosition(cursor);
    }
}

// Needs the full record list, as no index is checked here. Setting values raises no key or focus
// event, so the power limits do not run on loaded values.
void MaterialEditorPanel::load(const std::vector<TDMMaterialRecord>& records, const CoDepositionRows& rows,
                               bool coDepositedByOther)
{
    m_loading = true;
    for (int i = 0; i < kMaterialFieldCount; ++i) {
        const MaterialFieldLimits limits = materialFieldLimits(static_cast<MaterialField>(i));
        // Record numbers count from 1 and the vector from 0, so record 35 is records[34]. The
        // named record constants below need the same - 1, while the plain indices such as 20 + k
        // are already counted from 0.
        const TDMMaterialRecord& record = records[limits.record - 1];
        if (limits.time)
            time[i]->setText(QString::fromStdString(record.ShortText));
        else
            numeric[i]->setValue(record.Value);
    }
    for (int k = 0; k < 4; ++k) {
        m_sensors.thickness[k] = monitorFlagSet(records[kThicknessSensorRecord - 1 + k].Value);
        m_sensors.rate[k] = monitorFlagSet(records[kRateSensorRecord - 1 + k].Value);
        // A rate box starts enabled only where its stored flag is set; later clicks change this
        // through m_sensors.
        m_sensors.rateEnabled[k] = m_sensors.rate[k];
        weight[k]->setValue(records[20 + k].Value);
        tooling[k]->setValue(records[24 + k].Value);
    }
    showSensorChecks();
    const bool mbar = gasUnitIsMbar(records[kGasUnitRecord - 1].Value);
    (mbar ? gasMbar : gasSccm)->setChecked(true);
    // Decimals, range and value are set in this order, so that the value is rounded and bounded by
    // the loaded unit and not by the previous one.
    gas1->setDecimals(mbar ? 4 : 1);
    gas1->setRange(0, mbar ? kMbarGasMaximum : mfc1FullScale);
    gas1->setValue(records[34].Value);
    gas2->setValue(records[35].Value);
    m_rows = rows;
    // Rows with no panel and an empty first list, such as the CoDepositionRows{} from the
    // constructor, carry no state of their own and are put into their starting state.
    if (m_rows.shownPanels() == 0 && m_rows.list[0].empty())
        m_rows.reset();
    showCoDeposition();
    setTabVisible(coDepositionTab, !coDepositedByOther);
    const bool definesCoDeposition = m_rows.shownPanels() > 0;
    // Chosen after the tabs are shown or hidden, because Qt moves to another tab when the current
    // one is hidden.
    tabs->setCurrentWidget(definesCoDeposition ? coDepositionTab : sensorsTab);
    m_loading = false;
}

void MaterialEditorPanel::setNotes(const std::vector<std::string>& lines)
{
    QStringList text;
    for (const std::string& line : lines)
        text << QString::fromStdString(line);
    notesMemo->setPlainText(text.join(QLatin1Char('\n')));
}

// The reverse of setNotes(). Empty lines are kept, and an empty memo gives one empty line rather
// than an empty vector.
std::vector<std::string> MaterialEditorPanel::notes() const
{
    std::vector<std::string> lines;
    for (const QString& line : notesMemo->toPlainText().split(QLatin1Char('\n')))
        lines.push_back(line.toStdString());
    return lines;
}

// Not const, because Idle Power is lowered in the visible field as well. This covers a save that
// comes while the focus is still in that field, before FocusOut has limited it.
MaterialEditorValues MaterialEditorPanel::values()
{
    field(MaterialField::IdlePower)
        ->setValue(limitToMaximumPower(field(MaterialField::IdlePower)->value(),
                                       field(MaterialField::MaximumPower)->value()));
    MaterialEditorValues v;
    for (int i = 0; i < kMaterialFieldCount; ++i) {
        // Uses the same record numbers as load(). A time goes only into times and a number only
        // into values, so the slot of that record in the other array is not written.
        const MaterialFieldLimits limits = materialFieldLimits(static_cast<MaterialField>(i));
        if (limits.time)
            v.times[limits.record - 1] = time[i]->text().toStdString();
        else
            v.values[limits.record - 1] = numeric[i]->value();
    }
    for (int k = 0; k < 4; ++k) {
        v.values[kThicknessSensorRecord - 1 + k] = thickness[k]->isChecked() ? 1.0 : 0.0;
        v.values[kRateSensorRecord - 1 + k] = rate[k]->isChecked() ? 1.0 : 0.0;
        v.values[20 + k] = weight[k]->value();
        v.values[24 + k] = tooling[k]->value();
        // Written as text with a decimal point, the form that parseNumber() reads back when the
        // rows are shown.
        v.toolings[k] = oneDecimal(coDepTooling[k]->value());
    }
    v.values[kGasUnitRecord - 1] = gasMbar->isChecked() ? 1.0 : 0.0;
    v.values[34] = gas1->value();
    v.values[35] = gas2->value();
    // Roles come from m_rows and the stored name, not from the widgets, so the name has to be up
    // to date before values() is called.
    v.roles = coDepositionRolesOf(m_rows, m_name.toStdString());
    v.coDeposition = m_rows.definesCoDeposition();
    return v;
}
