// Design window: the parameter edits of the Design Data page, their couplings and the selectors.
#include "design/TFrmDES.h"

#include "common/NumberFormat.h"
#include "core/vurazo/DesignState.h"
#include "design/DesignHandover.h"
#include "design/ValidatedEdit.h"
#include "ui/MessageHelper.h"
#include "ui/PublishedDesign.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>

#include <cmath>
#include <optional>
#include <utility>

namespace {

// The same division works both ways: 500 nm gives about 599.585 THz, and 599.585 THz gives 500 nm
// again.
constexpr double c = 299792.458; // frequency [THz] = c / wavelength [nm]
const QColor kWhite(0xFF, 0xFF, 0xFF);
const QColor kGrey(0xC0, 0xC0, 0xC0);

// Decibel value of a percentage, or nothing when the percentage is not positive.
std::optional<double> decibel(double percent)
{
    // The negated comparison also turns away NaN, which a plain "percent <= 0" test would let
    // through to the logarithm.
    if (!(percent > 0.0))
        return std::nullopt;
    // 100 percent gives 0 and 50 percent about -3.01. The attenuation edits hold the same figure
    // with the sign turned.
    return 10.0 * std::log10(percent / 100.0);
}

} // namespace

// Text changes feed the shared state, value changes judge the entry, and leaving an edit commits
// it or drops its typed mark. The judges mostly compare state values, so they rely on the text
// followers having run first. Several lambdas keep a reference to the design state, which must
// therefore outlive these connections.
void TFrmDES::connectParameterEdits()
{
    DesignState& state = designState();
    // Every change of an edit's text goes to its program-wide value at once.
    auto follow = [this](int n, auto apply) {
        // n and apply are captured by value because follow's own parameters are gone by the time
        // the signal fires. Text that does not read as a number leaves the state value as it was.
        connect(JvEdit[n], &QLineEdit::textChanged, this, [this, n, apply] {
            double v = 0.0;
            if (JvEdit[n]->shownNumber(v))
                apply(v);
        });
    };
    follow(1, [&state](double v) { state.DesignAOI = v; });
    follow(2, [&state](double v) { state.DesignAOR = v; });
    follow(3, [this](double v) { designState().DesignWavelengthEdit = v; });
    follow(4, [&state](double v) { state.DesignFrequency = v; });
    follow(5, [&state](double v) { state.LambdaMax = v; });
    follow(6, [&state](double v) { state.LambdaMin = v; });
    follow(7, [&state](double v) { state.FrequencyMax = v; });
    follow(8, [&state](double v) { state.FrequencyMin = v; });
    // At index 2 the edit holds degrees. Skipping the copy keeps a phase limit from replacing the
    // percent limit in the state, and edit 10 follows the same rule.
    follow(9, [this, &state](double v) {
        if (ComboBox9->currentIndex() != 2)
            state.MagnitudeMax = v;
    });
    follow(10, [this, &state](double v) {
        if (ComboBox9->currentIndex() != 2)
            state.MagnitudeMin = v;
    });
    follow(11, [&state](double v) { state.AttenuationMin = v; });
    follow(12, [&state](double v) { state.AttenuationMax = v; });
    follow(13, [this](double v) { CalcTableStep = v; });
    auto mirror = [this](int n, QLabel* panel) {
        connect(JvEdit[n], &QLineEdit::textChanged, this, [this, n, panel] {
            const double v = JvEdit[n]->value();
            // Values above 999999 switch to scientific notation, so 2500000 is not written out in
            // full.
            panel->setText(QString::fromStdString(formatNumber(v, v > 999999 ? "0.00E+00" : "0.00")));
        });
    };
    mirror(14, Panel48);
    mirror(15, Panel49);

    for (int n = 1; n <= 13; ++n) {
        connect(JvEdit[n], &ValidatedEdit::keyReleased, this, [this, n](int key) {
            // The mark tells a user's entry from a value set by code, and most judges return early
            // without it. Edit 2 is judged without it and edit 13 has no judge. It must be set
            // before Enter is handled, since navigation can lead straight to judging.
            if (n != 2 && n != 13)
                ParamEditTyped[n] = true;
            if (key == Qt::Key_Return || key == Qt::Key_Enter)
                enterNavigation(n);
        });
    }
    connect(JvEdit[1], &ValidatedEdit::valueChanged, this, [this] { JvEdit1ValueChanged(); });
    connect(JvEdit[2], &ValidatedEdit::valueChanged, this, [this] { JvEdit2ValueChanged(); });
    connect(JvEdit[3], &ValidatedEdit::valueChanged, this, [this] { JvEdit3ValueChanged(); });
    connect(JvEdit[4], &ValidatedEdit::valueChanged, this, [this] { JvEdit4ValueChanged(); });
    // For these four edits the number is also the sheet row, which lets one handler serve them
    // all.
    for (int n = 5; n <= 8; ++n)
        connect(JvEdit[n], &ValidatedEdit::valueChanged, this, [this, n] { xRangeValueChanged(n); });
    connect(JvEdit[9], &ValidatedEdit::valueChanged, this, [this] { JvEdit9ValueChanged(); });
    connect(JvEdit[10], &ValidatedEdit::valueChanged, this, [this] { JvEdit10ValueChanged(); });
    connect(JvEdit[11], &ValidatedEdit::valueChanged, this, [this] { JvEdit11ValueChanged(); });
    connect(JvEdit[12], &ValidatedEdit::valueChanged, this, [this] { JvEdit12ValueChanged(); });

    // Entering a range edit refreshes the opposite bound from what its edit shows.
    connect(JvEdit[5], &ValidatedEdit::entered, this,
            [this, &state] { state.LambdaMin = JvEdit[6]->value(); });
    connect(JvEdit[6], &ValidatedEdit::entered, this,
            [this, &state] { state.LambdaMax = JvEdit[5]->value(); });
    connect(JvEdit[7], &ValidatedEdit::entered, this,
            [this, &state] { state.FrequencyMin = JvEdit[8]->value(); });
    connect(JvEdit[8], &ValidatedEdit::entered, this,
            [this, &state] { state.FrequencyMax = JvEdit[7]->value(); });
    connect(JvEdit[13], &ValidatedEdit::entered, this, [this] {
        ParkFirstSideList();
        ParkSecondSideList();
    });

    // Edits 9 to 12 are absent because their exit handlers clear the mark themselves after
    // committing.
    for (int n : {1, 3, 4, 5, 6, 7, 8})
        connect(JvEdit[n], &ValidatedEdit::left, this, [this, n] { ParamEditTyped[n] = false; });
    connect(JvEdit[9], &ValidatedEdit::left, this, [this] { JvEdit9Exit(); });
    connect(JvEdit[10], &ValidatedEdit::left, this, [this] { JvEdit10Exit(); });
    connect(JvEdit[11], &ValidatedEdit::left, this, [this] { JvEdit11Exit(); });
    connect(JvEdit[12], &ValidatedEdit::left, this, [this] { JvEdit12Exit(); });
    connect(JvEdit[13], &ValidatedEdit::left, this, [this] { JvEdit13Exit(); });

    const std::pair<QComboBox*, void (TFrmDES::*)()> selectors[] = {
        {ComboBox2, &TFrmDES::ComboBox2Change},  {ComboBox3, &TFrmDES::ComboBox3Change},
        {ComboBox4, &TFrmDES::ComboBox4Change},  {ComboBox7, &TFrmDES::ComboBox7Change},
        {ComboBox8, &TFrmDES::ComboBox8Change},  {ComboBox9, &TFrmDES::ComboBox9Change},
        {ComboBox10, &TFrmDES::ComboBox10Change}};
    for (const auto& [box, handler] : selectors)
        connect(box, &QComboBox::currentIndexChanged, this, [this, change = handler] {
            // The flag is tested when the signal arrives, so code that holds it can rearrange the
            // selectors without starting these handlers. ComboBox7Change depends on this and calls
            // the handlers it needs directly.
            if (!m_loadingSelectors)
                (this->*change)();
        });
    connect(ComboBox5, &QComboBox::currentIndexChanged, this,
            [this, &state](int index) { state.XAxisAuto = index == 0 ? 0 : 1; });
    connect(ComboBox6, &QComboBox::currentIndexChanged, this,
            [this, &state](int index) { state.YAxisAuto = index == 0 ? 0 : 1; });
    connect(ComboBox11, &QComboBox::currentIndexChanged, this,
            [this, &state](int index) { state.YAxisAuto = index == 0 ? 0 : 1; });
}

void TFrmDES::showTotalAngle()
{
    // Edit 16 holds the sum that later decides between normal and oblique incidence, so this has
    // to run after either angle changes and before that decision is taken.
    JvEdit[16]->setValueQuietly(JvEdit[1]->value() + JvEdit[2]->value());
    Panel50->setText(QString::fromStdString(formatNumber(JvEdit[16]->value(), "0.0")));
}

void TFrmDES::ReloadParameterEdits()
{
    showSheetRowsInEdits(1, 13);
    // Clearing comes after the load, so values taken from the sheet do not count as typed by the
    // user.
    for (int n = 1; n <= 13; ++n)
        ParamEditTyped[n] = false;
}

void TFrmDES::setEditsQuietly(std::initializer_list<std::pair<int, double>> values)
{
    // The former flag is kept and put back, not simply cleared, so a call made from inside a judge
    // does not lift that judge's own guard too early.
    const bool wasJudging = m_judging;
    m_judging = true;
    for (const auto& [edit, value] : values)
        JvEdit[edit]->setValue(value);
    m_judging = wasJudging;
}

void TFrmDES::showSheetRowsInEdits(int firstRow, int lastRow)
{
    const bool wasJudging = m_judging;
    m_judging = true;
    // Edit number and sheet row are the same here, so the range passed in must hold only rows that
    // have an edit of that number.
    for (int r = firstRow; r <= lastRow; ++r)
        JvEdit[r]->setValue(dataRow(r));
    m_judging = wasJudging;
}

void TFrmDES::overlayReset()
{
    // The slot in the state, the action and both sheet rows are reset together so that they cannot
    // disagree about whether an overlay is active.
    designState().PlotOverSlot = 0;
    ToolButton36->setEnabled(false);
    F1Book3.setInteger(DesignRows::POC, 0);
    F1Book3.setInteger(DesignRows::PlotOver, 0);
}

// ---------------------------------------------------------------------------------------------
// Angles

void TFrmDES::polarizationForAngle(bool normalIncidence)
{
    // At normal incidence s and p polarization coincide, so the mean stands for both. At an angle,
    // only the phase and irradiance axes (indices 2 and 3) move a mean selection to s; a
    // polarization already picked there is kept, and percent or decibel axes keep their mean.
    if (normalIncidence) {
        MeanClick();
    } else if ((ComboBox9->currentIndex() == 2 || ComboBox9->currentIndex() == 3) &&
               (ToolButton32->text() == "Mean" || ToolButton32->text() == "SPMean")) {
        S_PolClick();
    }
}

void TFrmDES::JvEdit1ValueChanged()
{
    // Values set by code and entries without a typed mark stop here. The guard raised next also
    // stops the setValue calls below from starting a second round of judging.
    if (m_judging || !ParamEditTyped[1])
        return;
    m_judging = true;
    DesignState& state = designState();
    SuppressEFieldRefresh = true;
    OrganizeDataClick();
    // The flag covers only the organizing call and is down again before the thickness conversion
    // below.
    SuppressEFieldRefresh = false;
    const double angle = JvEdit[1]->value();
    // The comparison uses the sheet because the text follower has already copied the typed angle
    // into the state, where old and new could no longer be told apart.
    if (dataRow(DesignRows::AOI) != angle) {
        // A new angle of incidence clears the off-axis angle.
        setRow(DesignRows::AOR, 0);
        state.DesignAOR = 0;
        JvEdit[2]->setValue(0);
    }
    setRow(DesignRows::AOI, angle);
    state.DesignAOI = angle;
    showTotalAngle();
    Thickness_Conversion_FS_SS();
    ParamEditTyped[1] = false;
    polarizationForAngle(state.DesignAOI == 0);
    m_judging = false;
}

void TFrmDES::JvEdit2ValueChanged()
{
    // There is no test for a typed mark, so a change made by code is checked too unless a judge is
    // already running.
    if (m_judging)
        return;
    m_judging = true;
    DesignState& state = designState();
    const double offAxis = JvEdit[2]->value();
    // With an angle of incidence of 30, off-axis angles from -30 to 59.999 are accepted; anything
    // else falls back to the stored one.
    if (offAxis < -state.DesignAOI || offAxis > 89.999 - state.DesignAOI)
        JvEdit[2]->setValue(dataRow(DesignRows::AOR)); // the total angle must stay within 0 to 89.999
    setRow(DesignRows::AOR, JvEdit[2]->value());
    state.DesignAOR = dataRow(DesignRows::AOR);
    showTotalAngle();
    // The total from edit 16 is used, so 30 with an off-axis angle of -30 counts as normal
    // incidence.
    polarizationForAngle(JvEdit[16]->value() == 0);
    m_judging = false;
}

// ---------------------------------------------------------------------------------------------
// Design wavelength and frequency

void TFrmDES::JvEdit3ValueChanged()
{
    if (m_judging || !ParamEditTyped[3])
        return;
    m_judging = true;
    DesignState& state = designState();
    SuppressEFieldRefresh = true;
    OrganizeDataClick();
    SuppressEFieldRefresh = false;
    CheckDesignMaterialsInRange(); // a refusal restores the edits, so the old value is committed
    setRow(DesignRows::DWL, JvEdit[3]->value());
    designState().DesignWavelengthEdit = dataRow(DesignRows::DWL);
    // The frequency is derived from the row just written, so both rows describe the same accepted
    // value: 550 nm gives about 545.08 THz.
    setRow(DesignRows::FreqDes, c / dataRow(DesignRows::DWL));
    state.DesignFrequency = dataRow(DesignRows::FreqDes);
    JvEdit[4]->setValue(state.DesignFrequency);
    JvEdit[17]->setValueQuietly(JvEdit[3]->value());
    Panel51->setText(JvEdit[3]->text());
    Thickness_Conversion_FS_SS();
    ParamEditTyped[3] = false;
    m_judging = false;
}

void TFrmDES::JvEdit4ValueChanged()
{
    if (m_judging || !ParamEditTyped[4])
        return;
    m_judging = true;
    DesignState& state = designState();
    // Typing in this edit has updated only the frequency. The wavelength is derived from it first,
    // so the organizing and material steps below start from the new value.
    designState().DesignWavelengthEdit = c / state.DesignFrequency;
    SuppressEFieldRefresh = true;
    OrganizeDataClick();
    SuppressEFieldRefresh = false;
    CheckDesignMaterialsInRange();
    // The edit is read after the material check because a refusal puts the former value back. Both
    // rows are then built from whatever the edit holds now.
    setRow(DesignRows::FreqDes, JvEdit[4]->value());
    state.DesignFrequency = dataRow(DesignRows::FreqDes);
    setRow(DesignRows::DWL, c / dataRow(DesignRows::FreqDes));
    designState().DesignWavelengthEdit = dataRow(DesignRows::DWL);
    JvEdit[3]->setValue(designState().DesignWavelengthEdit);
    JvEdit[17]->setValueQuietly(JvEdit[3]->value());
    Panel51->setText(JvEdit[3]->text());
    Thickness_Conversion_FS_SS();
    ParamEditTyped[4] = false;
    m_judging = false;
}

// ---------------------------------------------------------------------------------------------
// X-axis range

void TFrmDES::xRangeValueChanged(int n)
{
    // Any change of the X range ends overlaying, even one that is then refused.
    if (JvEdit[n]->value() != dataRow(n))
        overlayReset();
    if (m_judging || !ParamEditTyped[n])
        return;
    m_judging = true;
    DesignState& state = designState();
    // Followers have stored only the typed frequency, while the material range is held in
    // wavelengths. The ends swap on conversion: a maximum of 750 THz is a minimum of about 399.72
    // nm.
    if (n == 7)
        state.LambdaMin = c / state.FrequencyMax;
    if (n == 8)
        state.LambdaMax = c / state.FrequencyMin;

    bool passes = false;
    QString message;
    // The state already holds the new entry, so the pair is compared there. Wavelength bounds must
    // lie 0.01 nm apart and frequency bounds 0.002 THz: with a minimum of 400 nm, 400.005 is
    // refused and 400.02 passes.
    switch (n) {
    case 5:
        passes = state.LambdaMin + 0.01 <= state.LambdaMax;
        message = "The Maximum Wavelength must be greater than the Minimum Wavelength. Operation Canceled.";
        break;
    case 6:
        passes = state.LambdaMax - 0.01 >= state.LambdaMin;
        message = "The Minimum Wavelength must be smaller than the Maximum Wavelength. Operation Canceled.";
        break;
    case 7:
        passes = state.FrequencyMin + 0.002 <= state.FrequencyMax;
        message = "The Maximum Frequency must be greater than the Minimum Frequency. Operation Canceled.";
        break;
    default:
        passes = state.FrequencyMax - 0.002 >= state.FrequencyMin;
        message = "The Minimum Frequency must be smaller than the Maximum Frequency. Operation Canceled.";
        break;
    }
    if (!passes) {
        JvEdit[n]->setValue(dataRow(n));
        // The wavelength bound derived from a refused frequency goes back to its accepted value too.
        state.LambdaMin = dataRow(DesignRows::LambMin);
        state.LambdaMax = dataRow(DesignRows::LambMax);
        showError(message, this);
    } else {
        OrganizeDataClick();
        CheckDesignMaterialsInRange();
        // Maximum wavelength (5) pairs with minimum frequency (8), and minimum wavelength (6) with
        // maximum frequency (7). A maximum of 800 nm therefore sets a minimum of about 374.74 THz.
        const int coupled = n == 5 ? 8 : n == 6 ? 7 : n == 7 ? 6 : 5;
        // The edit is read again here, after the material check, since that check can have
        // restored the old value.
        setRow(n, JvEdit[n]->value());
        setRow(coupled, c / dataRow(n));
        // The table is indexed by edit number. The five null entries only pad it, and both indices
        // used below lie between 5 and 8, so a null is not dereferenced.
        double* values[] = {nullptr,
                            nullptr,
                            nullptr,
                            nullptr,
                            nullptr,
                            &state.LambdaMax,
                            &state.LambdaMin,
                            &state.FrequencyMax,
                            &state.FrequencyMin};
        *values[n] = dataRow(n);
        *values[coupled] = dataRow(coupled);
        JvEdit[coupled]->setValue(dataRow(coupled));
    }
    ParamEditTyped[n] = false;
    m_judging = false;
}

// ---------------------------------------------------------------------------------------------
// Y-axis range

void TFrmDES::JvEdit9ValueChanged()
{
    if (m_judging)
        return;
    m_judging = true;
    const DesignState& state = designState();
    // Degrees are not copied to the state, so the two edits are compared directly and must be 10
    // apart: with a minimum of -180, a maximum of -175 is put back and -170 stays. Other units
    // compare the state values, with a gap of 0.001, and only after typing.
    if (ComboBox9->currentIndex() == 2) {
        if (JvEdit[9]->value() < JvEdit[10]->value() + 10)
            JvEdit[9]->setValue(dataRow(DesignRows::MagnMAX));
    } else if (ParamEditTyped[9] && state.MagnitudeMin + 0.001 > state.MagnitudeMax) {
        JvEdit[9]->setValue(dataRow(DesignRows::MagnMAX));
    }
    ParamEditTyped[9] = false;
    m_judging = false;
}

void TFrmDES::JvEdit10ValueChanged()
{
    if (m_judging)
        return;
    m_judging = true;
    const DesignState& state = designState();
    // This mirrors the test of the maximum. With a maximum of 180 degrees, 170 is the highest
    // minimum accepted, and a refused entry returns to the stored minimum.
    if (ComboBox9->currentIndex() == 2) {
        if (JvEdit[10]->value() > JvEdit[9]->value() - 10)
            JvEdit[10]->setValue(dataRow(DesignRows::MagnMIN));
    } else if (ParamEditTyped[10] && state.MagnitudeMax - 0.001 < state.MagnitudeMin) {
        JvEdit[10]->setValue(dataRow(DesignRows::MagnMIN));
    }
    ParamEditTyped[10] = false;
    m_judging = false;
}

void TFrmDES::JvEdit11ValueChanged()
{
    if (m_judging || !ParamEditTyped[11])
        return;
    m_judging = true;
    const DesignState& state = designState();
    // The pair must stay apart by at least the decibel width of 0.001 percent.
    std::optional<double> width = 4e-05;
    // Zero percent has no decibel value, so the fixed width stands in for it. Otherwise the width
    // depends on the level: at 50 percent it is about 8.7e-05 dB. A negative minimum yields no
    // width and the entry is refused.
    if (state.MagnitudeMin != 0) {
        const auto upper = decibel(state.MagnitudeMin + 0.001);
        const auto lower = decibel(state.MagnitudeMin);
        width = upper && lower ? std::optional<double>(*upper - *lower) : std::nullopt;
    }
    // The gap is not enforced once the maximum exceeds 70, because such a maximum stands for zero
    // percent.
    if (!width || (state.AttenuationMin > state.AttenuationMax - *width && state.AttenuationMax <= 70))
        JvEdit[11]->setValue(dataRow(DesignRows::AttenMIN));
    ParamEditTyped[11] = false;
    m_judging = false;
}

void TFrmDES::JvEdit12ValueChanged()
{
    if (m_judging || !ParamEditTyped[12])
        return;
    m_judging = true;
    const DesignState& state = designState();
    // At 100 percent the required gap is about 4.3e-05 dB. At 0.001 percent or less the lower
    // value does not exist.
    const auto upper = decibel(state.MagnitudeMax);
    const auto lower = decibel(state.MagnitudeMax - 0.001);
    // A percent maximum too small for the width has no decibel pair: the entry is refused.
    const bool consistent = upper && lower;
    // Entries above 70 skip the test, since leaving the edit turns them into 80 and the percent
    // minimum into 0.
    if (state.AttenuationMax <= 70 &&
        (!consistent || state.AttenuationMin + (*upper - *lower) > state.AttenuationMax))
        JvEdit[12]->setValue(dataRow(DesignRows::AttenMAX));
    ParamEditTyped[12] = false;
    m_judging = false;
}

void TFrmDES::JvEdit9Exit()
{
    DesignState& state = designState();
    setRow(DesignRows::MagnMAX, JvEdit[9]->value());
    // In degrees only the sheet row is written, because a phase limit has no attenuation
    // counterpart.
    if (ComboBox9->currentIndex() != 2) {
        state.MagnitudeMax = dataRow(DesignRows::MagnMAX);
        // The highest percentage is the lowest attenuation: 50 percent gives about 3.01 dB. A
        // maximum of zero has no decibel value, so the attenuation keeps its former value.
        if (const auto db = decibel(state.MagnitudeMax)) {
            setRow(DesignRows::AttenMIN, -*db);
            state.AttenuationMin = dataRow(DesignRows::AttenMIN);
            setEditsQuietly({{11, state.AttenuationMin}});
        }
    }
    ParamEditTyped[9] = false;
}

void TFrmDES::JvEdit10Exit()
{
    DesignState& state = designState();
    setRow(DesignRows::MagnMIN, JvEdit[10]->value());
    if (ComboBox9->currentIndex() != 2) {
        state.MagnitudeMin = dataRow(DesignRows::MagnMIN);
        const auto db = decibel(state.MagnitudeMin);
        // The sign is turned, so 1 percent gives 20 dB. Zero percent is written as 80, the same
        // figure JvEdit12Exit uses for it, which keeps the two conversions consistent.
        setRow(DesignRows::AttenMAX, db ? -*db : 80.0);
        state.AttenuationMax = dataRow(DesignRows::AttenMAX);
        setEditsQuietly({{12, state.AttenuationMax}});
    }
    ParamEditTyped[10] = false;
}

void TFrmDES::JvEdit11Exit()
{
    DesignState& state = designState();
    setRow(DesignRows::AttenMIN, JvEdit[11]->value());
    state.AttenuationMin = dataRow(DesignRows::AttenMIN);
    // This is the inverse of the conversion in JvEdit9Exit: 3 dB gives about 50.12 percent.
    setRow(DesignRows::MagnMAX, 100.0 * std::pow(10.0, -state.AttenuationMin / 10.0));
    state.MagnitudeMax = dataRow(DesignRows::MagnMAX);
    // Edit 9 is filled with judging held back, so a value derived from an accepted entry is not
    // tested again.
    setEditsQuietly({{9, state.MagnitudeMax}});
    ParamEditTyped[11] = false;
}

void TFrmDES::JvEdit12Exit()
{
    DesignState& state = designState();
    const bool wasJudging = m_judging;
    m_judging = true;
    // Everything above 70 snaps to 80 and means zero percent. An entry of 75 thus shows 80 and
    // sets the minimum to 0, whereas 20 dB is converted to 1 percent.
    if (JvEdit[12]->value() > 70)
        JvEdit[12]->setValue(80);
    setRow(DesignRows::AttenMAX, JvEdit[12]->value());
    state.AttenuationMax = dataRow(DesignRows::AttenMAX);
    if (state.AttenuationMax > 70) {
        setRow(DesignRows::MagnMIN, 0);
        state.MagnitudeMin = 0;
    } else {
        setRow(DesignRows::MagnMIN, 100.0 * std::pow(10.0, -state.AttenuationMax / 10.0));
        state.MagnitudeMin = dataRow(DesignRows::MagnMIN);
    }
    JvEdit[10]->setValue(state.MagnitudeMin);
    m_judging = wasJudging;
    ParamEditTyped[12] = false;
}

void TFrmDES::JvEdit13Exit()
{
    // No judge runs for the step. Typing already updates CalcTableStep, and leaving the edit
    // writes the sheet row and reads the value back from it.
    setRow(DesignRows::CalcTblStep, JvEdit[13]->value());
    CalcTableStep = dataRow(DesignRows::CalcTblStep);
}

// ---------------------------------------------------------------------------------------------
// Enter moves through the edits in the order of the active units.

void TFrmDES::enterNavigation(int n)
{
    const DesignState& state = designState();
    const int x = state.XAxisMode;
    const int y = state.YAxisMode;
    const bool field = ComboBox7->currentIndex() == 5;
    const bool degrees = ComboBox9->currentIndex() == 2;
    // In the field view the X mode is neither 0 nor 1, so the white background that setEditColours
    // gives the active edits is what shows where to go.
    auto white = [this](int e) { return JvEdit[e]->background() == kWhite; };
    int next = 0;
    // With wavelength and percent the round is 1, 2, 3, 5, 6, 9, 10 and back to 1; with decibels 6
    // leads to 11, then 12, then 1. A result of 0 means the active modes give no next edit.
    switch (n) {
    case 1:
        next = 2;
        break;
    case 2:
        next = field ? (white(3) ? 3 : 4) : x == 0 ? 3 : x == 1 ? 4 : 0;
        break;
    case 3:
        next = field ? (white(4) ? 4 : 18) : x == 0 ? 5 : x == 1 ? 4 : 0;
        break;
    case 4:
        next = field ? 18 : x == 0 ? 5 : x == 1 ? 7 : 0;
        break;
    case 5:
        next = x == 0 ? 6 : x == 1 ? 7 : 0;
        break;
    case 6:
        next = x == 1 ? 7 : (x == 0 && (y == 0 || y == 2)) ? 9 : (x == 0 && y == 1) ? 11 : 0;
        break;
    case 7:
        next = x == 1 ? 8 : (x == 0 && y == 0) ? 9 : (x == 0 && y == 1) ? 11 : 0;
        break;
    case 8:
        next = (y == 0 || y == 2) ? 9 : y == 1 ? 11 : 0;
        break;
    case 9:
        next = degrees ? 10 : y == 0 ? 10 : y == 1 ? 11 : 0;
        break;
    case 10:
        next = degrees ? 1 : y == 0 ? 1 : y == 1 ? 11 : 0;
        break;
    case 11:
        next = y == 0 ? 1 : y == 1 ? 12 : 0;
        break;
    // Edits 12 and 13 arrive here and start the round again.
    default:
        next = 1;
        break;
    }
    if (next == 0) {
        JvEdit[n]->finishEditing(); // no next edit: the entry is still judged
        return;
    }
    JvEdit[next]->setFocus(Qt::TabFocusReason);
    if (JvEdit[n]->hasFocus())
        JvEdit[n]->finishEditing(); // focus could not move (window not active): judge in place
}

// ---------------------------------------------------------------------------------------------
// Selectors

void TFrmDES::setEditColours()
{
    // White marks the edits of the active unit and grey their derived counterparts.
    // enterNavigation reads the white back, so changing these colours also changes how Enter
    // moves.
    const bool wavelength = ComboBox8->currentIndex() == 0;
    for (int n : {3, 5, 6})
        JvEdit[n]->setBackground(wavelength ? kWhite : kGrey);
    for (int n : {4, 7, 8})
        JvEdit[n]->setBackground(wavelength ? kGrey : kWhite);
    // Only index 1 is decibels; phase and irradiance use the magnitude edits as well.
    const bool magnitude = ComboBox9->currentIndex() != 1;
    for (int n : {9, 10})
        JvEdit[n]->setBackground(magnitude ? kWhite : kGrey);
    for (int n : {11, 12})
        JvEdit[n]->setBackground(magnitude ? kGrey : kWhite);
}

void TFrmDES::ComboBox7Change()
{
    const int q = ComboBox7->currentIndex();
    DesignState& state = designState();
    // The overlay ends only if the quantity differs from the stored one, so applying the same
    // choice again keeps it.
    if (q != intRow(DesignRows::RTA))
        overlayReset();
    Mean->setVisible(true);
    SP_Mean->setVisible(true);
    const bool wasLoading = m_loadingSelectors;
    // Items and indices change many times below. Holding this flag silences the connected
    // handlers, and each one needed is called directly once its selector is set.
    m_loadingSelectors = true;
    // Index 2 or 3 on the Y selector shows that a phase or field view is being left. Moving among
    // the first three quantities skips this block and keeps the user's ranges.
    if (q <= 2 && (ComboBox9->currentIndex() == 2 || ComboBox9->currentIndex() == 3)) {
        // Back to magnitudes.
        if (ComboBox8->count() == 3)
            ComboBox8->removeItem(2);
        ComboBox8->setCurrentIndex(0);
        ComboBox8Change();
        ComboBox8->setEnabled(true);
        ComboBox9->setCurrentIndex(0);
        ComboBox9->setEnabled(true);
        ComboBox9Change();
        // The extra items go only after index 0 is selected, so the current item is not removed.
        // The branch for phases and fields adds them back only when exactly two are left, which
        // prevents duplicates.
        while (ComboBox9->count() > 2)
            ComboBox9->removeItem(ComboBox9->count() - 1);
        Panel25->setText("Max [%]");
        Panel26->setText("Min [%]");
        // Between these calls the two edits can hold a pair that no judge would accept, so judging
        // is held back until both are set.
        m_judging = true;
        JvEdit[9]->setLimits(0, 100);
        JvEdit[9]->setValue(100);
        JvEdit[10]->setLimits(0, 100);
        JvEdit[10]->setValue(0);
        state.MagnitudeMax = 100;
        state.MagnitudeMin = 0;
        m_judging = false;
        setRow(DesignRows::MagnMAX, JvEdit[9]->value());
        // The Y selector is already at index 0, so both exit handlers take their percent path: 100
        // percent becomes 0 dB and 0 percent becomes 80.
        JvEdit9Exit();
        setRow(DesignRows::MagnMIN, JvEdit[10]->value());
        JvEdit10Exit();
    }
    state.PlotQuantity = q;
    F1Book3.setInteger(DesignRows::RTA, q);
    const QString labelStyle = q <= 2 ? "color: black" : "color: #808080";
    Panel27->setStyleSheet(labelStyle);
    Panel28->setStyleSheet(labelStyle);
    Panel39->setVisible(q == 5);
    Panel65->setVisible(q == 5);
    Panel11->setVisible(q != 5);
    Panel23->setVisible(q != 5);
    if (q >= 3) {
        Mean->setVisible(false);
        SP_Mean->setVisible(false);
        // The choice rests on the total angle. At an angle a mean selection moves to s, since the
        // mean entries have just been hidden; at zero the mean is selected again.
        if (JvEdit[16]->value() != 0 && (ToolButton32->text() == "Mean" || ToolButton32->text() == "SPMean"))
            S_PolClick();
        else if (JvEdit[16]->value() == 0)
            MeanClick();
        if (ComboBox9->count() == 2)
            ComboBox9->addItems({"Phase Shift [deg]", "Irradiance [V/m]"});
        if (q <= 4) {
            if (ComboBox8->count() == 3)
                ComboBox8->removeItem(2);
            ComboBox8->setCurrentIndex(0);
            ComboBox8Change();
            ComboBox8->setEnabled(true);
            // Index 2 has to be selected before the edits receive degrees. The followers of edits
            // 9 and 10 test it, and otherwise would store 180 and -180 as percent limits in the
            // state.
            ComboBox9->setCurrentIndex(2);
            ComboBox9Change();
            ComboBox9->setEnabled(false);
            Panel25->setText("Max [deg]");
            Panel26->setText("Min [deg]");
            m_judging = true;
            JvEdit[9]->setLimits(-180, 180);
            JvEdit[10]->setLimits(-180, 180);
            JvEdit[10]->setValue(-180);
            JvEdit[9]->setValue(180);
            // The rows are written directly because there is no attenuation to derive from
            // degrees.
            setRow(DesignRows::MagnMAX, 180);
            setRow(DesignRows::MagnMIN, -180);
            // 0 and 80 dB are the counterparts of the full range from 100 to 0 percent.
            JvEdit[11]->setValue(0);
            JvEdit[12]->setValue(80);
            m_judging = false;
        } else {
            // Thickness is offered only for the field view. Both selectors are then locked, as
            // this view has a single pair of axes.
            if (ComboBox8->count() == 2)
                ComboBox8->addItem("Thickness [nm]");
            ComboBox8->setCurrentIndex(2);
            ComboBox8Change();
            ComboBox8->setEnabled(false);
            ComboBox9->setCurrentIndex(3);
            ComboBox9Change();
            ComboBox9->setEnabled(false);
        }
        if (ToolButton30->text() == "Single")
            ToolButton30Click(); // phases and fields are computed for one coated side
    }
    // The flag returns to its former value, so a caller that was loading selectors itself stays
    // protected.
    m_loadingSelectors = wasLoading;
}

void TFrmDES::ComboBox8Change()
{
    const int x = ComboBox8->currentIndex();
    if (x != intRow(DesignRows::WF))
        overlayReset();
    designState().XAxisMode = x;
    F1Book3.setInteger(DesignRows::WF, x);
    // The thickness axis has no edits of its own, so this handler leaves the colours alone for it.
    if (x <= 1)
        setEditColours();
}

void TFrmDES::ComboBox9Change()
{
    const int y = ComboBox9->currentIndex();
    JvEdit[11]->setEnabled(true);
    JvEdit[12]->setEnabled(true);
    if (y != intRow(DesignRows::IA))
        overlayReset();
    designState().YAxisMode = y;
    F1Book3.setInteger(DesignRows::IA, y);
    setEditColours();
    // Phase and irradiance have no decibel form, so the attenuation edits are switched off. They
    // were enabled above so that going back to index 0 or 1 frees them again.
    if (y >= 2) {
        JvEdit[11]->setEnabled(false);
        JvEdit[12]->setEnabled(false);
    }
}

void TFrmDES::ComboBox10Change()
{
    const int unit = ComboBox10->currentIndex();
    // The unit is stored in the state and the sheet before the two grids are coloured.
    designState().ThicknessUnit = unit;
    F1Book3.setInteger(DesignRows::TH, unit);
    ColourLayerGrid(1);
    ColourLayerGrid(2);
}

void TFrmDES::ComboBox2Change()
{
    // The medium is looked up first, so the organizing step and the conversion after it work with
    // the new entry. ComboBox3Change keeps the same order for the substrate.
    LookupInputMedium();
    SuppressEFieldRefresh = true;
    OrganizeDataClick();
    SuppressEFieldRefresh = false;
    Thickness_Conversion_FS_SS();
}

void TFrmDES::ComboBox3Change()
{
    LookupSubstrate();
    SuppressEFieldRefresh = true;
    OrganizeDataClick();
    SuppressEFieldRefresh = false;
    Thickness_Conversion_FS_SS();
}

void TFrmDES::ComboBox4Change()
{
    // Unlike the input medium and the substrate, a new output medium starts no thickness
    // conversion here.
    LookupOutputMedium();
}

// ---------------------------------------------------------------------------------------------
// Page items of the grid menu

void TFrmDES::DESIGNDATA2Click()
{
    // m_designPage counts from 1 while tab indices count from 0, so page 1 is tab 0.
    if (m_designPage != 1)
        PageControl1->setCurrentIndex(0);
}

void TFrmDES::FIRSTSIDE2Click()
{
    if (m_designPage != 2)
        PageControl1->setCurrentIndex(1);
}

void TFrmDES::SECONDSIDE2Click()
{
    // The second side's tab can be hidden, and the command then does nothing.
    if (m_designPage != 3 && PageControl1->isTabVisible(2))
        PageControl1->setCurrentIndex(2);
}
