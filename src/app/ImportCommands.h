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
    QAction* MA_T_Spectrum = nullptr;
    // Opens or raises the material manager; the manager when it is then on top, else nullptr.
    std::function<TFrmMASU*()> openMaterialManager;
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
// A measured transmittance CSV file onto the manager's measured-curve pages: values rounded as
// the two-column grid shows them (wavelength 2 decimals, transmittance 3), caption the file name.
void importTransmittanceCurve(TFrmMASU& manager, const QString& csvPath);
// The material manager's pages for a reflectance spectrum ("R (%)" and "Data").
void showReflectancePages(TFrmMASU& manager);
