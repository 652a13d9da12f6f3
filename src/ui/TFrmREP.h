#pragma once

#include "ui/ChildWindowInterfaces.h"
#include "ui/DocumentFiles.h"
#include "ui/MdiChild.h"
#include "ui/SaveTargets.h"

#include <functional>
#include <vector>

class ChildRegistry;
class QAction;
class QComboBox;
class QFontComboBox;
class QMenu;
class QProgressBar;
class QStatusBar;
class QTextEdit;
class QToolBar;
class QToolButton;

// A free-standing report: a rich-text editor with the "Main" and "Formatting" tool bars, bound to
// the shared rich-text actions while it is in front. A report opened from a file is read and its
// pictures decoded off the window's thread; meanwhile the window shows "Reading ..." and its
// editor takes no typing. A file that cannot be read is named in a message and the window closes.
class TFrmREP : public MdiChild, public ReportSaveTarget, public MainMenuRules
{
    Q_OBJECT
public:
    // Reads the registry's pending caption, new-report flag and open format.
    explicit TFrmREP(ChildRegistry& registry, QWidget* parent = nullptr);

    // The size a new report window opens at (the MDI area sizes a new frame by its hint).
    QSize sizeHint() const override { return {700, 500}; }

    QTextEdit* RichViewEdit1 = nullptr;
    QToolBar* MainBar = nullptr;
    QToolBar* FormattingBar = nullptr;
    QAction* ToolButton11 = nullptr; // New
    QAction* ToolButton2 = nullptr;  // Save
    QAction* ToolButton13 = nullptr; // Print Preview
    QAction* ToolButton22 = nullptr; // Print
    QToolButton* InsertTableButton = nullptr;
    QMenu* pmFakeDropDown = nullptr; // the table-size picker under the insert-table button
    QFontComboBox* FontName = nullptr;
    QComboBox* FontSize = nullptr;

    void FormActivate() override;
    void FormDeactivate() override;

    // Save As of the report; the caption becomes the full path of the saved file.
    void saveReport() override;
    void exportReport() override;
    QString reportFile() const override { return m_file; }
    void applyMainMenuRules(MainMenuItems& menus) override;

    // Runs the shared Save As as the editor's own action: the caption becomes the saved path.
    bool SaveReport_MDI_Child();
    // The file the window was opened for could not be read (its message was shown).
    bool fileRefused() const { return m_fileRefused; }
    // The file the window was opened for is still being read.
    bool reading() const { return m_readingFile; }
    // Runs `action` once the file is in the editor: at once when no file is being read, never when
    // the file cannot be read.
    void whenRead(std::function<void()> action);

protected:
    bool FormCloseQuery() override;

private:
    void startReading(const QString& path, DocumentImportFilter filter);
    void finishReading(bool loaded);

    ChildRegistry& m_registry;
    QString m_file;
    bool m_fileRefused = false;
    QStatusBar* m_statusBar = nullptr;
    QProgressBar* m_readingBar = nullptr;
    bool m_readingFile = false;
    std::vector<std::function<void()>> m_whenRead;
};
