/*
 * A report window: a rich-text editor with two tool bars and a status bar, opened empty or on a
 * file. The editing commands are actions shared by all editors and work on the one bound last, so
 * the window binds its own editor when it is built, activated, printed or exported. A file is read
 * with a callback at the end: startReading() shows a busy bar, finishReading() either closes the
 * window or runs what whenRead() has collected meanwhile. Saving gives the window its file, title
 * and owner caption together.
 */
#include "ui/TFrmREP.h"

#include "common/DataFolders.h"
#include "common/NumberFormat.h"
#include "ui/ChildRegistry.h"
#include "ui/MainMenuItems.h"
#include "ui/RichTextActions.h"

#include <QAction>
#include <QComboBox>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QFileInfo>
#include <QMenu>
#include <QProgressBar>
#include <QStatusBar>
#include <QStyle>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace {

// Sets the hint twice because the status tip is what the hover handlers of the report window show
// in its own status bar.
QAction* toolAction(QToolBar* bar, const QIcon& icon, const QString& text, const QString& hint)
{
    QAction* action = bar->addAction(icon, text);
    action->setToolTip(hint);
    action->setStatusTip(hint);
    return action;
}

} // namespace

// What to open comes from the registry, not from parameters: the caller must set
// PendingReportCaption, NewReportFlag and, for a file, ReportOpenFormat before it creates the
// window.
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
    auto* statusBar = new QStatusBar(this);
    m_statusBar = statusBar;
    layout->addWidget(MainBar);
    layout->addWidget(FormattingBar);
    layout->addWidget(RichViewEdit1, 1);
    layout->addWidget(statusBar);

    // The actions taken from here belong to this shared object; the four made by toolAction()
    // belong to this window's bar.
    RichTextActions& actions = RichTextActions::instance();
    using A = RichTextActions;
    ToolButton11 = toolAction(MainBar, style()->standardIcon(QStyle::SP_FileIcon), QStringLiteral("&New"),
                              QStringLiteral("Creates a new report"));
    ToolButton2 =
        toolAction(MainBar, style()->standardIcon(QStyle::SP_DialogSaveButton), QStringLiteral("&Save"),
                   QStringLiteral("Saves a current report with different name"));
    MainBar->addSeparator();
    ToolButton13 =
        toolAction(MainBar, RichTextActions::printPreviewIcon(), QStringLiteral("P&rint Preview..."),
                   QStringLiteral("Shows the report as it will be printed"));
    ToolButton22 = toolAction(MainBar, RichTextActions::printIcon(), QStringLiteral("&Print..."),
                              QStringLiteral("Sets print settings and prints the report"));
    connect(ToolButton11, &QAction::triggered, this, [this] { m_registry.NewReportClick(); });
    connect(ToolButton2, &QAction::triggered, this, [this] { saveReport(); });
    connect(ToolButton13, &QAction::triggered, this, [this] {
        // Printing and preview are given a parent window but no editor, so this report has to be
        // bound first.
        RichTextActions::instance().BindEditorActions(RichViewEdit1);
        RichTextActions::instance().printPreview(this);
    });
    connect(ToolButton22, &QAction::triggered, this, [this] {
        RichTextActions::instance().BindEditorActions(RichViewEdit1);
        RichTextActions::instance().print(this);
    });
    MainBar->addSeparator();
    for (const A::Command command : {A::Cut, A::Copy, A::Paste})
        MainBar->addAction(actions.action(command));
    MainBar->addSeparator();
    for (const A::Command command : {A::Undo, A::Redo})
        MainBar->addAction(actions.action(command));
    MainBar->addSeparator();
    MainBar->addAction(actions.action(A::Find));
    MainBar->addSeparator();
    // The insert-table button: a click opens the table-size dialog, its arrow the size picker.
    InsertTableButton = new QToolButton(MainBar);
    InsertTableButton->setDefaultAction(actions.action(A::InsertTable));
    pmFakeDropDown = actions.createTableSizeMenu(InsertTableButton);
    InsertTableButton->setMenu(pmFakeDropDown);
    InsertTableButton->setPopupMode(QToolButton::MenuButtonPopup);
    MainBar->addWidget(InsertTableButton);
    for (const A::Command command : {A::InsertPicture, A::InsertHyperlink, A::InsertSymbol})
        MainBar->addAction(actions.action(command));

    FontName = new QFontComboBox(FormattingBar);
    FontName->setToolTip(QStringLiteral("Font"));
    FontName->setMaximumWidth(150);
    FontSize = new QComboBox(FormattingBar);
    FontSize->setEditable(true);
    FontSize->setToolTip(QStringLiteral("Font size"));
    for (const int size : QFontDatabase::standardSizes())
        FontSize->addItem(QString::number(size));
    FontSize->setMinimumContentsLength(3);
    FormattingBar->addWidget(FontName);
    FormattingBar->addWidget(FontSize);
    FormattingBar->addSeparator();
    for (const A::Command command : {A::Bold, A::Italic, A::Underline})
        FormattingBar->addAction(actions.action(command));
    FormattingBar->addSeparator();
    for (const A::Command command : {A::TextColour, A::TextBackColour, A::ParagraphColour})
        FormattingBar->addAction(actions.action(command));
    FormattingBar->addSeparator();
    for (const A::Command command : {A::AlignLeft, A::AlignCentre, A::AlignRight, A::AlignJustify})
        FormattingBar->addAction(actions.action(command));
    FormattingBar->addSeparator();
    for (const A::Command command : {A::Bullets, A::Numbering, A::IndentDecrease, A::IndentIncrease})
        FormattingBar->addAction(actions.action(command));
    // textActivated comes only from the user's choice, not from showFormat() setting the box.
    // Merging changes the family alone and keeps size, weight and colour; the focus then returns
    // to the text so that typing goes on there.
    connect(FontName, &QFontComboBox::textActivated, this, [this](const QString& family) {
        QTextCharFormat format;
        format.setFontFamilies({family});
        RichViewEdit1->mergeCurrentCharFormat(format);
        RichViewEdit1->setFocus();
    });
    connect(FontSize, &QComboBox::textActivated, this, [this](const QString& text) {
        double size = 0.0;
        // Text that is no number, or a size outside 1 to 1638 points, leaves the document's format
        // as it was.
        if (parseNumber(text.toStdString(), size) && size >= 1.0 && size <= 1638.0) {
            QTextCharFormat format;
            format.setFontPointSize(size);
            RichViewEdit1->mergeCurrentCharFormat(format);
        }
        RichViewEdit1->setFocus();
    });
    // Carries the format at the caret into the two boxes. The blockers keep this from being
    // signalled as a change of the boxes themselves.
    const auto showFormat = [this](const QTextCharFormat& format) {
        const QFont font = format.font();
        const QSignalBlocker nameBlock(FontName);
        const QSignalBlocker sizeBlock(FontSize);
        FontName->setCurrentFont(font);
        // A font given in pixels shows its size in points (a pixel is 3/4 point).
        const double size = font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize() * 0.75;
        FontSize->setEditText(QString::fromStdString(formatNumber(size, "General")));
    };
    connect(RichViewEdit1, &QTextEdit::currentCharFormatChanged, this, showFormat);
    for (QToolBar* bar : {MainBar, FormattingBar})
        for (QAction* action : bar->actions())
            connect(action, &QAction::hovered, statusBar, [this, statusBar, action] {
                // The shared actions sit on every report's tool bars: the report in front shows the hint.
                if (RichTextActions::instance().editor() == RichViewEdit1)
                    statusBar->showMessage(action->statusTip(), 2000);
            });
    // The insert-table command sits on a tool button added as a widget, so the bar lists the
    // widget's own action and the loop above misses this one.
    connect(actions.action(A::InsertTable), &QAction::hovered, statusBar, [this, statusBar, &actions] {
        if (actions.editor() == RichViewEdit1)
            statusBar->showMessage(actions.action(A::InsertTable)->statusTip(), 2000);
    });
    for (QToolBar* bar : {MainBar, FormattingBar})
        bar->setIconSize(QSize(20, 20));
    RichTextActions::attachEditorHandlers(*RichViewEdit1);

    // Bound before the file is read, so the shared commands already point at this editor while the
    // reading is under way.
    actions.BindEditorActions(RichViewEdit1);
    resize(700, 500);

    // A new report only gets its document name; m_file is not set until it is saved. For a file
    // the caption is its path, and the document name waits until the reading has succeeded.
    if (registry.NewReportFlag == 1) {
        RichTextActions::setDocumentName(*RichViewEdit1, caption);
    } else {
        m_file = caption;
        SummaryOwnerCaption = caption;
        SummaryFromDesign = false;
        // Format 2 reads plain ANSI text; any other value is read as RTF.
        startReading(caption, registry.ReportOpenFormat == 2 ? DocumentImportFilter::AnsiText
                                                             : DocumentImportFilter::Rtf);
    }
    showFormat(RichViewEdit1->currentCharFormat()); // the editor signals only later changes
}

void TFrmREP::startReading(const QString& path, DocumentImportFilter filter)
{
    // Set before the reading starts, so that whenRead() queues its actions from here on, even if
    // the reading ends at once.
    m_readingFile = true;
    m_statusBar->showMessage(QStringLiteral("Reading %1 ...").arg(QFileInfo(path).fileName()));
    m_readingBar = new QProgressBar(m_statusBar);
    m_readingBar->setRange(0, 0); // busy: a report's reading has no steps to count
    m_readingBar->setMaximumWidth(160);
    m_statusBar->addPermanentWidget(m_readingBar);
    // The first callback receives the result; the second takes the busy display away, and resets
    // the pointer because deleteLater() destroys the bar only when control is back in the event
    // loop.
    RichTextActions::OpenFileInEditor(
        *RichViewEdit1, path, filter, [this](bool loaded) { finishReading(loaded); },
        [this] {
            m_statusBar->clearMessage();
            m_readingBar->hide(); // gone before a message about the file shows
            m_readingBar->deleteLater();
            m_readingBar = nullptr;
        });
}

void TFrmREP::finishReading(bool loaded)
{
    // Cleared before the queued actions run, so one that calls whenRead() itself is carried out at
    // once rather than queued again.
    m_readingFile = false;
    if (!loaded) {
        // Nothing of the file is shown, so a save could only overwrite it with an empty report.
        m_fileRefused = true;
        m_whenRead.clear();
        // With the document marked unmodified, closing has no changes to ask about.
        RichViewEdit1->document()->setModified(false);
        closeWindow();
        return;
    }
    RichTextActions::setDocumentName(*RichViewEdit1, m_file);
    // The list is emptied before the first action runs, so the loop walks over its own copy and
    // each action runs once, in the order it was asked for.
    for (const auto& action : std::exchange(m_whenRead, {}))
        action();
}

// Runs the action now if no reading is under way, after the reading if one is, and not at all once
// the file has been refused. A caller must therefore not count on the action having run when this
// returns.
void TFrmREP::whenRead(std::function<void()> action)
{
    if (m_fileRefused)
        return;
    if (m_readingFile)
        m_whenRead.push_back(std::move(action));
    else
        action();
}

void TFrmREP::FormActivate()
{
    RichTextActions::instance().BindEditorActions(RichViewEdit1);
}

// Losing the front keeps the shared actions on this editor, so they still have a target until
// another window binds its own.
void TFrmREP::FormDeactivate()
{
    RichTextActions::instance().BindEditorActions(RichViewEdit1);
}

// Asks for a name each time, starting in the application files folder. An empty path means nothing
// was saved: false is returned and the file, title and owner caption stay as they were. Otherwise
// all three take the new path, so they keep naming the same file.
bool TFrmREP::SaveReport_MDI_Child()
{
    const QString path =
        RichTextActions::instance().saveAs(*RichViewEdit1, QStringLiteral("Save Report As"),
                                           QString::fromStdString(dataFolders().AppFilesFolder));
    if (path.isEmpty())
        return false;
    m_file = path;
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

// Swaps the main menu to its report form: report saving, export and printing appear with the
// rich-text menus, while the general Save As and the other Edit menu are hidden. Each pointer is
// tested because an item may be absent.
void TFrmREP::applyMainMenuRules(MainMenuItems& menus)
{
    for (QAction* item :
         {menus.Save, menus.SaveReportAs, menus.Export1, menus.PageSetup, menus.PrintPreview, menus.Print1})
        if (item != nullptr)
            item->setVisible(true);
    if (menus.SaveAs != nullptr)
        menus.SaveAs->setVisible(false);
    // A menu is shown or hidden through its menuAction(), the entry that stands for it in the menu
    // bar.
    if (menus.Edit_D != nullptr)
        menus.Edit_D->menuAction()->setVisible(false);
    for (QMenu* menu :
         {menus.Edit_R, menus.Font_R, menus.Para_R, menus.Format_R, menus.Insert_R, menus.Table_R})
        if (menu != nullptr)
            menu->menuAction()->setVisible(true);
}

// The shared code decides whether the window may close; finishReading() clears the modified mark
// for it when a file was refused.
bool TFrmREP::FormCloseQuery()
{
    return RichTextActions::instance().closeQuery(*RichViewEdit1, this);
}
