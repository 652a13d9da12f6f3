// The Layer Information window's report: built from what its panels show, with the layer's
// signal picture, and saved, previewed and printed from the window's toolbar.
#include "plant/TFrmLayer.h"

#include "common/DataFolders.h"
#include "plant/LayerInfoReport.h"
#include "ui/ChartPicture.h"
#include "ui/RichTextActions.h"

#include <QAction>
#include <QBoxLayout>
#include <QChart>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextTable>
#include <QToolBar>
#include <QToolButton>

// Each first-row action is inserted before Close, taken as the first action already on ToolBar1,
// so Close ends up last. ToolBar1 and RichViewEdit1 must exist before this runs, as both are used
// without a test.
void TFrmLayer::buildReportTools()
{
    // Saving, printing, the toggle and Close on the first row; the report's editing tools on a
    // second row below it, as the window is narrow.
    QAction* close = ToolBar1->actions().value(0);
    auto* editing = new QToolBar(this);
    // The editing bar takes the slot right after ToolBar1. If the window's layout were not a box
    // layout, the bar would exist but get no place in it.
    if (auto* outer = qobject_cast<QBoxLayout*>(layout()))
        outer->insertWidget(outer->indexOf(ToolBar1) + 1, editing);
    // A null `before` makes insertAction() append, which is how the editing row fills from left to
    // right.
    const auto add = [this](QToolBar* bar, QAction* before, const QString& text) {
        auto* a = new QAction(text, this);
        bar->insertAction(before, a);
        return a;
    };
    ToolButton1 = add(ToolBar1, close, QStringLiteral("Save Summary"));
    ToolButton2 = add(ToolBar1, close, QStringLiteral("Print Preview"));
    ToolButton3 = add(ToolBar1, close, QStringLiteral("Print"));
    ToolBar1->insertSeparator(close);
    JvXPB1 = add(ToolBar1, close, QStringLiteral("Summary"));
    ToolBar1->insertSeparator(close);
    ToolButton10 = add(editing, nullptr, QStringLiteral("Delete Summary"));
    ToolButton5 = add(editing, nullptr, QStringLiteral("Edit"));
    ToolButton11 = add(editing, nullptr, QStringLiteral("Format"));
    ToolButton6 = add(editing, nullptr, QStringLiteral("Select Cell"));
    ToolButton7 = add(editing, nullptr, QStringLiteral("Fill Color"));

    RichTextActions& actions = RichTextActions::instance();
    using C = RichTextActions::Command;
    ToolButton5->setMenu(actions.createCommandMenu(
        this, {C::Undo, C::Redo, C::Cut, C::Copy, C::Paste, C::Find, C::Replace, C::SelectAll}));
    ToolButton11->setMenu(
        actions.createCommandMenu(this, {C::Font, C::Paragraph, C::InsertPicture, C::InsertTable,
                                         C::SelectTable, C::DeleteTable, C::InsertHyperlink}));
    // These two actions do nothing but carry a menu, so a plain click has to open it. The popup
    // mode belongs to the button the toolbar made for the action, hence the lookup.
    for (QAction* a : {ToolButton5, ToolButton11})
        if (auto* button = qobject_cast<QToolButton*>(editing->widgetForAction(a)))
            button->setPopupMode(QToolButton::InstantPopup);

    connect(ToolButton1, &QAction::triggered, this, [this] { ToolButton1Click(); });
    connect(ToolButton2, &QAction::triggered, this, [this] { ToolButton2Click(); });
    connect(ToolButton3, &QAction::triggered, this, [this] { ToolButton3Click(); });
    connect(ToolButton10, &QAction::triggered, this, [this] { ToolButton10Click(); });
    connect(ToolButton6, &QAction::triggered, this, [this] { ToolButton6Click(); });
    connect(ToolButton7, &QAction::triggered, this, [this] { ToolButton7Click(); });
    connect(JvXPB1, &QAction::triggered, this, [this] { JvXPB1Click(); });
    RichTextActions::attachEditorHandlers(*RichViewEdit1);
    // The window starts on the information page, where there is no report to edit.
    setEditingToolsEnabled(false);
}

// Save, preview and print are left out because withLayerSummary() builds the report for them when
// it is not on show.
void TFrmLayer::setEditingToolsEnabled(bool enabled)
{
    for (QAction* a : {ToolButton10, ToolButton5, ToolButton11, ToolButton6, ToolButton7})
        a->setEnabled(enabled);
}

// The values are matched to LayerReportFields by position. All of them are strings, so a swapped
// pair would still compile and print under the wrong heading; keep the order in step with the
// struct.
LayerReportFields TFrmLayer::layerReportFields() const
{
    const auto t = [](const QLabel* label) { return label->text().toStdString(); };
    return {LayerInfoSourceCaption.toStdString(),
            JvEdit1->text().toStdString(),
            t(Panel52),
            windowTitle().toStdString(),
            t(Panel13),
            t(Panel15),
            t(Panel6),
            t(Panel16),
            t(Panel17),
            t(Panel19),
            t(Panel21),
            t(Panel22),
            t(Panel48),
            t(Panel23),
            t(Panel33),
            t(Panel50),
            t(Panel53),
            t(Panel55),
            t(Panel57),
            t(Panel35),
            t(Panel37),
            t(Panel38),
            t(Panel39),
            t(Panel40)};
}

bool TFrmLayer::BuildLayerInfoReport(std::function<void()> then)
{
    // Picture and panel texts are both taken here, on the window's thread, before the reading
    // starts, so the report shows the layer as it stood at the call.
    const QImage picture = renderChartPicture(*Chart1, QSize(kLayerPictureWidth, kLayerPictureHeight));
    return ::BuildLayerInfoReport(*RichViewEdit1, layerReportFields(), picture, this,
                                  [this, then = std::move(then)] {
                                      // The shared actions work on whichever editor is bound, so
                                      // this one is bound before `then` may save or print it.
                                      RichTextActions::instance().BindEditorActions(RichViewEdit1);
                                      if (then)
                                          then();
                                  });
}

// The toggle's own text is the state: "Summary" means the information page is up. JvXPB1Click()
// tests and writes the same words, so a new wording must be changed in each place.
void TFrmLayer::withLayerSummary(const std::function<void()>& action)
{
    // On the information page the report is built first; the page stays.
    if (JvXPB1->text() == QLatin1String("Summary"))
        BuildLayerInfoReport(action);
    else
        action();
}

void TFrmLayer::JvXPB1Click()
{
    if (JvXPB1->text() == QLatin1String("Summary")) {
        // Text, page and tools change together inside the callback, so they switch only when the
        // report is in the editor.
        BuildLayerInfoReport([this] {
            JvXPB1->setText(QStringLiteral("Layer Info"));
            pages->setCurrentWidget(RichViewEdit1);
            setEditingToolsEnabled(true);
        });
    } else {
        JvXPB1->setText(QStringLiteral("Summary"));
        pages->setCurrentWidget(Panel2);
        setEditingToolsEnabled(false);
    }
}

void TFrmLayer::ToolButton1Click()
{
    withLayerSummary([this] {
        // repaint() draws at once instead of queueing, so the window is up to date before the
        // saving starts.
        repaint();
        RichTextActions& actions = RichTextActions::instance();
        actions.BindEditorActions(RichViewEdit1);
        actions.saveAs(*RichViewEdit1, QStringLiteral("Save Layer Summary As"),
                       QString::fromStdString(dataFolders().SummaryFolder), true);
    });
}

void TFrmLayer::ToolButton2Click()
{
    // The callback may run after this method has returned, so it captures the window and no
    // locals.
    withLayerSummary([this] {
        repaint();
        RichTextActions::instance().BindEditorActions(RichViewEdit1);
        RichTextActions::instance().printPreview(this);
        repaint();
    });
}

void TFrmLayer::ToolButton3Click()
{
    withLayerSummary([this] {
        repaint();
        RichTextActions::instance().BindEditorActions(RichViewEdit1);
        RichTextActions::instance().print(this);
        repaint();
    });
}

// The cut replaces what the clipboard held, and the editor's Undo can bring the report back. The
// page stays on the now empty editor.
void TFrmLayer::ToolButton10Click()
{
    // Select all and cut: the report goes to the clipboard, as the user's own cut would.
    RichViewEdit1->selectAll();
    RichViewEdit1->cut();
}

// The work is left to the shared action, which needs this editor bound first.
void TFrmLayer::ToolButton6Click()
{
    RichTextActions::instance().BindEditorActions(RichViewEdit1);
    RichTextActions::instance().action(RichTextActions::SelectCell)->trigger();
}

void TFrmLayer::ToolButton7Click()
{
    RichTextActions::instance().BindEditorActions(RichViewEdit1);
    RichTextActions::instance().action(RichTextActions::FillColour)->trigger();
}
