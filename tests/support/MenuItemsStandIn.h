/*
 * Fills a MainMenuItems with real actions and menus, so that code setting them can run without a
 * main window; the struct owns the objects and `items` only points at them.
 */
#pragma once

#include "ui/MainMenuItems.h"

#include <QAction>
#include <QMenu>
#include <QString>

#include <memory>
#include <vector>

// The main window's menu items that the material manager's menu rules set, owned by the test.
struct MenuItemsStandIn
{
    MenuItemsStandIn()
    {
        for (QAction** a : {&items.Export1, &items.SaveReportAs, &items.DES_Spectrum, &items.MASU_Data,
                            &items.MASU_Data_CSV, &items.FileManager1, &items.PageSetup, &items.PrintPreview,
                            &items.Print1, &items.Save, &items.SaveAs})
            *a = owned.emplace_back(std::make_unique<QAction>(QStringLiteral("item"))).get();
        // QMenu is a widget, so a QApplication must exist before this struct is constructed.
        for (QMenu** m : {&items.Edit_D, &items.Edit_R, &items.Font_R, &items.Para_R, &items.Format_R,
                          &items.Insert_R, &items.Table_R})
            *m = menus.emplace_back(std::make_unique<QMenu>()).get();
    }
    MainMenuItems items;
    std::vector<std::unique_ptr<QAction>> owned;
    std::vector<std::unique_ptr<QMenu>> menus;
};
