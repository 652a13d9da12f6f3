#include "ui/TFrmREP.h"

#include "common/DataFolders.h"
#include "ui/ChildRegistry.h"
#include "ui/MainMenuItems.h"
#include "ui/RichTextActions.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QStatusBar>
#include <QStyle>
#include <QTextEdit>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

QAction* toolAction(QToolBar* bar, QStyle::StandardPixmap icon, const QString& text, const QString& hint)
{
    QAction* action = bar->addAction(bar->style()->standardIcon(icon), text);
    action->setToolTip(hint);
    action->setStatusTip(hint);
    return action;
}

QAction* textAction(QToolBar* bar, const QString& text, const QString& hint)
{
    QAction* action = bar->addAction(text);
    action->setToolTip(hint);
    action->setStatusTip(hint);
    return action;
}

} // namespace

TFrmREP::TFrmREP(ChildRegistry& registry, QWidget* parent)
    : MdiChild(ChildKind::Report, parent), m_registry(registry)
{
    const QString caption = registry.PendingReportCaption;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    MainBar = new QToolBar(QStringLiteral("Main"), this);
    FormattingBar = new QToolBar(QStringLiteral("Formatting"), this);
    RichViewEdit1 = new QTextEdit(this);
    RichViewEdit1->setAcceptRichText(true);
    RichViewEdit1->installEventFilter(this);
    auto* statusBar = new QStatusBar(this);
    layout->addWidget(MainBar);
    layout->addWidget(FormattingBar);
    layout->addWidget(RichViewEdit1, 1);
    layout->addWidget(statusBar);

    RichTextActions& actions = RichTextActions::instance();
    ToolButton11 = toolAction(MainBar, QStyle::SP_FileIcon, QStringLiteral("&New"),
                              QStringLiteral("Creates a new report"));
    ToolButton2 = toolAction(MainBar, QStyle::SP_DialogSaveButton, QStringLiteral("&Save"),
                             QStringLiteral("Saves a current report with different name"));
    MainBar->addSeparator();
    ToolButton13 = toolAction(MainBar, QStyle::SP_FileDialogContentsView, QStringLiteral("P&rint Preview..."),
                              QStringLiteral("Shows the report as it will be printed"));
    ToolButton22 = toolAction(MainBar, QStyle::SP_DriveFDIcon, QStringLiteral("&Print..."),
                              QStringLiteral("Sets print settings and prints the report"));
    connect(ToolButton11, &QAction::triggered, this, [this] { m_registry.NewReportClick(); });
    connect(ToolButton2, &QAction::triggered, this, [this] { saveReport(); });
    connect(ToolButton13, &QAction::triggered, this, [this] {
        RichTextActions::instance().BindEditorActions(RichViewEdit1);
        RichTextActions::instance().printPreview(this);
    });
    connect(ToolButton22, &QAction::triggered, this, [this] {
        RichTextActions::instance().BindEditorActions(RichViewEdit1);
        RichTextActions::instance().print(this);
    });

    QAction* bold = textAction(FormattingBar, QStringLiteral("B"), QStringLiteral("Bold"));
    QFont boldFont = bold->font();
    boldFont.setBold(true);
    bold->setFont(boldFont);
    QAction* italic = textAction(FormattingBar, QStringLiteral("I"), QStringLiteral("Italic"));
    QFont italicFont = italic->font();
    italicFont.setItalic(true);
    italic->setFont(italicFont);
    QAction* underline = textAction(FormattingBar, QStringLiteral("U"), QStringLiteral("Underline"));
    QFont underlineFont = underline->font();
    underlineFont.setUnderline(true);
    underline->setFont(underlineFont);
    FormattingBar->addSeparator();
    QAction* table =
        textAction(FormattingBar, QStringLiteral("Table"), QStringLiteral("Inserts a 2 x 2 table"));
    connect(bold, &QAction::triggered, this, [] { RichTextActions::instance().toggleBold(); });
    connect(italic, &QAction::triggered, this, [] { RichTextActions::instance().toggleItalic(); });
    connect(underline, &QAction::triggered, this, [] { RichTextActions::instance().toggleUnderline(); });
    connect(table, &QAction::triggered, this, [] { RichTextActions::instance().insertTable(2, 2); });
    for (QToolBar* bar : {MainBar, FormattingBar})
        for (QAction* action : bar->actions())
            connect(action, &QAction::hovered, statusBar,
                    [statusBar, action] { statusBar->showMessage(action->statusTip(), 2000); });

    actions.BindEditorActions(RichViewEdit1);
    resize(700, 500);

    if (registry.NewReportFlag == 1) {
        RichTextActions::setDocumentName(*RichViewEdit1, caption);
    } else {
        SummaryOwnerCaption = caption;
        SummaryFromDesign = false;
        const auto filter =
            registry.ReportOpenFormat == 2 ? DocumentImportFilter::AnsiText : DocumentImportFilter::Rtf;
        RichTextActions::OpenFileInEditor(*RichViewEdit1, caption, filter);
    }
}

void TFrmREP::FormActivate()
{
    RichTextActions::instance().BindEditorActions(RichViewEdit1);
}

void TFrmREP::FormDeactivate()
{
    RichTextActions::instance().BindEditorActions(RichViewEdit1);
}

bool TFrmREP::SaveReport_MDI_Child()
{
    const QString path =
        RichTextActions::instance().saveAs(*RichViewEdit1, QStringLiteral("Save Report As"),
                                           QString::fromStdString(dataFolders().AppFilesFolder));
    if (path.isEmpty())
        return false;
    setWindowTitle(path);
    SummaryOwnerCaption = windowTitle();
    return true;
}

void TFrmREP::saveReport()
{
    SaveReport_MDI_Child();
}

void TFrmREP::exportReport()
{
    RichTextActions::instance().BindEditorActions(RichViewEdit1);
    RichTextActions::instance().exportDocument(*RichViewEdit1, QStringLiteral("Export Report As"),
                                               QString::fromStdString(dataFolders().ExportFolder),
                                               windowTitle());
}

void TFrmREP::applyMainMenuRules(MainMenuItems& menus)
{
    for (QAction* item :
         {menus.Save, menus.SaveReportAs, menus.Export1, menus.PageSetup, menus.PrintPreview, menus.Print1})
        if (item != nullptr)
            item->setVisible(true);
    if (menus.SaveAs != nullptr)
        menus.SaveAs->setVisible(false);
    if (menus.Edit_D != nullptr)
        menus.Edit_D->menuAction()->setVisible(false);
    for (QMenu* menu :
         {menus.Edit_R, menus.Font_R, menus.Para_R, menus.Format_R, menus.Insert_R, menus.Table_R})
        if (menu != nullptr)
            menu->menuAction()->setVisible(true);
}

bool TFrmREP::FormCloseQuery()
{
    return RichTextActions::instance().closeQuery(*RichViewEdit1, this);
}

bool TFrmREP::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == RichViewEdit1 && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ||
            text == QStringLiteral(" ") || text == QStringLiteral(",") || text == QStringLiteral(";"))
            RichTextActions::detectUrl(*RichViewEdit1);
    }
    return MdiChild::eventFilter(watched, event);
}
