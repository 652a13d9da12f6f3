#pragma once

#include <QString>

#include <functional>

class ChildCommandTable;
class QAction;
class TFrmMASU;
class TFrmPLOT;
class TFrmDES;

// The File > Import commands and the file manager command, wired into the main window's
// command table.
struct ImportMenuItems
{
    QAction* DES_Spectrum = nullptr;
    QAction* MA_R_Spectrum = nullptr;
    QAction* MASU_Data_CSV = nullptr;
    QAction* DEScsvF = nullptr;
    QAction* FileManager1 = nullptr;
};
void addImportCommands(ChildCommandTable& table, const ImportMenuItems& items);

// Asks for a CSV file (title, initial folder); empty when cancelled. Tests replace it.
using ChooseCsvFile = std::function<QString(const QString& title, const QString& folder)>;
ChooseCsvFile& chooseCsvFile();

// The n,k CSV import: the data lines go to the hand-over file MaSuX.txt of the template folder,
// then the manager's Import reads it as a pending CSV import.
void importNkCsv(TFrmMASU& manager, const QString& csvPath);
// A design spectrum CSV file onto the plot window.
void importDesignSpectrum(TFrmPLOT& plot, const QString& csvPath);
// A design list CSV file into the design window's first side; a refusal is shown.
void importDesignListFile(TFrmDES& design, const QString& csvPath);
// The material manager's pages for a reflectance spectrum ("R (%)" and "Data").
void showReflectancePages(TFrmMASU& manager);
