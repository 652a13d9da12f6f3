#include "core/vurazo/MaterialLookup.h"

#include "core/vurazo/MaterialModel.h"

#include "common/DataFolders.h"

void LibraryMaterials::load(Library library, const std::string& entryName)
{
    // A refused file stops the caller: its n and k would be the previous entry's.
    const DataFolders& folders = dataFolders();
    const bool coating = library == Library::Materials;
    m_model.loadChecked(coating ? folders.MaterialFilesFolder : folders.SubstrateFilesFolder,
                        materialEntryName(entryName), coating);
}

void LibraryMaterials::nkAt(double wavelengthUm, double& n, double& k)
{
    m_model.evaluate(wavelengthUm);
    n = m_model.MaterialN;
    k = m_model.MaterialK;
}

void LibraryMaterials::validRangeNm(double& minNm, double& maxNm)
{
    minNm = m_model.MaterialLambdaMin;
    maxNm = m_model.MaterialLambdaMax;
}
