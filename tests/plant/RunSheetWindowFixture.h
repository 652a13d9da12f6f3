#pragma once

#include "plant/TFrmRUNSH.h"
#include "ui/ChildRegistry.h"

#include "support/RunSheetFixture.h"

#include <QMainWindow>
#include <QMdiArea>

#include <memory>
#include <string>

// The fixture's folders with a run-sheet window factory in an MDI area, as the main window has it.
class RunSheetWindowFixture : public RunSheetFixture
{
protected:
    RunSheetWindowFixture()
    {
        setDataFolders(m_folders);
        m_host.materials = [this] { return std::make_unique<FolderMaterials>(m_folders); };
        m_registry = new ChildRegistry(m_area, &m_window);
        m_window.setCentralWidget(m_area);
        m_window.resize(1100, 760);
        registerRunSheetWindow(*m_registry, [this] { return m_host; });
    }
    ~RunSheetWindowFixture() override { setDataFolders(DataFolders{}); }

    // The built run sheet of design on machine in a new window, as File > New > Run Sheet opens it.
    TFrmRUNSH& openRunSheet(const std::string& design, const std::string& machine = "M1")
    {
        m_registry->NewRunSheetFlag = 1;
        auto* window =
            dynamic_cast<TFrmRUNSH*>(m_registry->CreateMDI_RunSheet(QString::fromStdString(design)));
        EXPECT_NE(window, nullptr);
        window->showBuiltRunSheet(built(design, machine));
        return *window;
    }

    // What each new run-sheet window is handed; a test may change it before opening one.
    RunSheetWindowHost m_host;
    QMainWindow m_window;
    QMdiArea* m_area = new QMdiArea;
    ChildRegistry* m_registry = nullptr;
};
