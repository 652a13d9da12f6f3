#include "core/vurazo/MaterialLookup.h"

#include "core/vurazo/MaterialModel.h"

#include "common/DataFolders.h"

namespace {

class LibraryMaterials final : public MaterialLookup
{
public:
    void load(Library library, const std::string& entryName) override
    {
        // A refused file stops the caller: its n and k would be the previous entry's.
        const DataFolders& folders = dataFolders();
        const bool coating = library == Library::Materials;
        materialModel().loadChecked(coating ? folders.MaterialFilesFolder : folders.SubstrateFilesFolder,
                                    materialEntryName(entryName), coating);
    }
    void nkAt(double wavelengthUm, double& n, double& k) override
    {
        MaterialModel& model = materialModel();
        model.evaluate(wavelengthUm);
        n = model.MaterialN;
        k = model.MaterialK;
    }
    void validRangeNm(double& minNm, double& maxNm) override
    {
        minNm = materialModel().MaterialLambdaMin;
        maxNm = materialModel().MaterialLambdaMax;
    }
};

} // namespace

MaterialLookup& libraryMaterials()
{
    static LibraryMaterials lookup;
    return lookup;
}
