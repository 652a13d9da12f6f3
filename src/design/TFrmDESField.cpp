// Design window: the electric-field settings, the substrate edits and the focus rules of the
// Design Data page's lists.
#include "design/TFrmDES.h"

#include "design/ValidatedEdit.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QRadioButton>
#include <QSpinBox>

namespace {
constexpr int kFieldQuantity = 5; // "Electric Field" in the function list
// Largest distance between the two range boxes: JvSEFL at 5 lets JvSELL reach 35, which makes 31
// layers counted inclusively.
constexpr int kMaxProfileSpan = 30;
constexpr double kMinFieldRange = 10.0;
} // namespace

// Must run before the handlers below can react, since the limits between the paired controls are
// kept only through these signals. A setValue from code fires valueChanged as well as a user's
// change, so the handlers also run inside Update_EField_Settings.
void TFrmDES::connectFieldControls()
{
    connect(JvSEFL, &QSpinBox::valueChanged, this, [this] { JvSEFLChange(); });
    connect(JvSELL, &QSpinBox::valueChanged, this, [this] { JvSELLChange(); });
    connect(CB1, &QCheckBox::toggled, this, [this] { CB1Click(); });
    connect(CB2, &QCheckBox::toggled, this, [this] { CB2Click(); });
    connect(JvEdit[18], &ValidatedEdit::valueChanged, this, [this] { JvEdit18ValueChanged(); });
    connect(JvEdit[19], &ValidatedEdit::valueChanged, this, [this] { JvEdit19ValueChanged(); });
    for (QRadioButton* button : RG1)
        connect(button, &QRadioButton::toggled, this, [this](bool on) {
            // A switch of radio button toggles two of them, one off and one on; only the one going
            // on stores the choice.
            if (on)
                RG1Click();
        });
    auto onEnter = [this](ValidatedEdit* edit, QWidget* next) {
        connect(edit, &ValidatedEdit::keyReleased, this, [edit, next](int key) {
            if (key != Qt::Key_Return && key != Qt::Key_Enter)
                return;
            edit->finishEditing();
            next->setFocus(Qt::TabFocusReason);
        });
    };
    onEnter(JvEdit[18], JvEdit[19]);
    onEnter(JvEdit[19], JvEdit[1]);
    // The filter brings key events of JvThick to eventFilter, which passes them to
    // handleSubstrateKey.
    JvThick->installEventFilter(this);
    Panel33->setFocusPolicy(Qt::StrongFocus);
    connect(JvCB1, &QCheckBox::clicked, this, [this] { Panel33->setFocus(Qt::OtherFocusReason); });

    // A closed list gives the keyboard back to the page instead of keeping it.
    for (QComboBox* list :
         {ComboBox10, ComboBox7, ComboBox8, ComboBox9, ComboBox5, ComboBox1, ComboBox6, ComboBox11})
        connect(list, &QComboBox::activated, this, [this] { Panel54->setFocus(Qt::OtherFocusReason); });
    // A picked medium is looked up as the pick changes the list (before the list reports its
    // close), so the hand-over of the focus follows here.
    connect(ComboBox2, &QComboBox::activated, this, [this] {
        // activated comes only from a user's pick, also of the entry already shown, so a
        // setCurrentIndex from code does not set the flag.
        InputMediumPicked = true;
        takeMediumPickedFocus(0);
    });
    connect(ComboBox3, &QComboBox::activated, this, [this] {
        SubstratePicked = true;
        takeMediumPickedFocus(1);
    });
    connect(ComboBox4, &QComboBox::activated, this, [this] {
        OutputMediumPicked = true;
        takeMediumPickedFocus(2);
    });
}

// Returns false on every path, so the key is only observed and JvThick still handles it itself.
bool TFrmDES::handleSubstrateKey(QObject* watched, QEvent* event)
{
    if (watched != JvThick || event->type() != QEvent::KeyRelease)
        return false;
    // The cast holds because the event type was checked above.
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        Panel33->setFocus(Qt::OtherFocusReason);
    return false;
}

// medium must be 0, 1 or 2, in the order of the flags array; it is not range-checked here.
void TFrmDES::takeMediumPickedFocus(int medium)
{
    bool* flags[] = {&InputMediumPicked, &SubstratePicked, &OutputMediumPicked};
    bool& picked = *flags[medium];
    if (picked && m_designPage == 1)
        Panel54->setFocus(Qt::OtherFocusReason);
    // The flag is dropped on another page too, so an old pick cannot move the focus later.
    picked = false;
}

void TFrmDES::Update_EField_Settings()
{
    const int layers = intRow(DesignRows::Counter1);
    if (layers != 0) {
        JvSEFL->setEnabled(true);
        JvSELL->setEnabled(true);
        JvSEFL->setRange(1, layers);
        JvSEFL->setValue(1);
        JvSELL->setMaximum(layers);
        // This fires JvSELLChange, which may cut the value. Going from no layers to 50, JvSEFL
        // stands at 1, so JvSELL settles at 31.
        JvSELL->setValue(layers);
    } else {
        for (QSpinBox* spin : {JvSEFL, JvSELL}) {
            spin->setRange(0, 0);
            spin->setValue(0);
            spin->setEnabled(false);
        }
    }
    // The rows are read back from the controls, because the handlers may have moved the values set
    // above and a box whose value did not change sent no signal.
    F1Book3.setInteger(DesignRows::JvSEFL, JvSEFL->value());
    F1Book3.setInteger(DesignRows::JvSELL, JvSELL->value());
    F1Book3.setInteger(DesignRows::CB1, CB1->isChecked() ? 1 : 0);
    F1Book3.setInteger(DesignRows::CB2, CB2->isChecked() ? 1 : 0);
    setRow(DesignRows::JvEdit18, JvEdit[18]->value());
    setRow(DesignRows::JvEdit19, JvEdit[19]->value());
    F1Book3.setInteger(DesignRows::RG1, fieldComponent());
}

// RecountLayers calls this after each first-side recount. A recount that still gives 8 layers
// keeps the user's range; a change to 9 resets it.
void TFrmDES::fieldRangeFollowsLayerCount()
{
    // The range's maximum is the count of the last reset (0 without layers).
    if (JvSELL->maximum() != intRow(DesignRows::Counter1))
        Update_EField_Settings();
}

int TFrmDES::fieldComponent() const
{
    for (int i = 0; i < 3; ++i)
        if (RG1[i]->isChecked())
            return i;
    return 0;
}

void TFrmDES::fieldRangeChanged()
{
    // A field profile is never overlaid.
    if (ComboBox7->currentIndex() == kFieldQuantity) {
        ToolButton36->setEnabled(false);
        F1Book3.setInteger(DesignRows::POC, 0);
        F1Book3.setInteger(DesignRows::PlotOver, 0);
    }
}

// Only JvSEFL gives way here, into the band from last - 30 to last. With JvSELL at 40, an entry of
// 5 becomes 10 and an entry of 45 becomes 40.
void TFrmDES::JvSEFLChange()
{
    int first = JvSEFL->value();
    const int last = JvSELL->value();
    if (first > last)
        first = last;
    if (first < last - kMaxProfileSpan)
        first = last - kMaxProfileSpan;
    if (first != JvSEFL->value()) {
        JvSEFL->setValue(first); // runs this rule again
        // Read back because the box can clamp the request. When layers first appear, JvSELL is
        // still 0, so the rule asks for 0 while the box, now starting at 1, keeps 1.
        first = JvSEFL->value();
    }
    F1Book3.setInteger(DesignRows::JvSEFL, first);
    fieldRangeChanged();
    // CB1 can stay ticked only while the range starts at layer 1. Unticking it runs CB1Click,
    // which stores 0 and moves nothing.
    if (first != 1 && CB1->isChecked())
        CB1->setChecked(false);
}

// The mirror of JvSEFLChange: JvSELL gives way and JvSEFL stays. With JvSEFL at 5, an entry of 50
// becomes 35 and an entry of 3 becomes 5.
void TFrmDES::JvSELLChange()
{
    const int first = JvSEFL->value();
    int last = JvSELL->value();
    if (last < first)
        last = first;
    if (last > first + kMaxProfileSpan)
        last = first + kMaxProfileSpan;
    if (last != JvSELL->value()) {
        JvSELL->setValue(last);
        last = JvSELL->value();
    }
    F1Book3.setInteger(DesignRows::JvSELL, last);
    fieldRangeChanged();
    if (last != intRow(DesignRows::Counter1) && CB2->isChecked())
        CB2->setChecked(false);
}

void TFrmDES::CB1Click()
{
    if (!CB1->isChecked()) {
        F1Book3.setInteger(DesignRows::CB1, 0);
        return;
    }
    F1Book3.setInteger(DesignRows::CB1, 1);
    // Without layers the box is fixed at 0, so there is nothing to move.
    if (intRow(DesignRows::Counter1) > 0)
        JvSEFL->setValue(1);
}

void TFrmDES::CB2Click()
{
    if (!CB2->isChecked()) {
        F1Book3.setInteger(DesignRows::CB2, 0);
        return;
    }
    F1Book3.setInteger(DesignRows::CB2, 1);
    // The span limit still applies. With 50 layers and JvSEFL at 1, JvSELLChange cuts 50 to 31
    // and, as 31 is not the layer count, unticks CB2 again.
    if (const int layers = intRow(DesignRows::Counter1); layers > 0)
        JvSELL->setValue(layers);
}

// The edit being changed gives way, not its partner: with JvEdit[19] at 95, an entry of 100
// becomes 105. The row is written after that correction.
void TFrmDES::JvEdit18ValueChanged()
{
    if (JvEdit[18]->value() < JvEdit[19]->value() + kMinFieldRange)
        JvEdit[18]->setValue(JvEdit[19]->value() + kMinFieldRange);
    setRow(DesignRows::JvEdit18, JvEdit[18]->value());
}

// The same gap seen from below: with JvEdit[18] at 100, an entry of 95 becomes 90.
void TFrmDES::JvEdit19ValueChanged()
{
    if (JvEdit[19]->value() > JvEdit[18]->value() - kMinFieldRange)
        JvEdit[19]->setValue(JvEdit[18]->value() - kMinFieldRange);
    setRow(DesignRows::JvEdit19, JvEdit[19]->value());
}

void TFrmDES::RG1Click()
{
    F1Book3.setInteger(DesignRows::RG1, fieldComponent());
}
