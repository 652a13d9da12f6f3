#pragma once

#include <string>

// Where the engines get n and k of a library entry: load an entry once, evaluate it per
// wavelength. The program's lookup goes through the material model; tests supply their own.
class MaterialLookup
{
public:
    enum class Library
    {
        Materials,  // coating materials
        Substrates, // substrates and media
    };
    virtual ~MaterialLookup() = default;

    // Loads the entry (the name cut to 12 characters). Throws what the material model throws for a
    // missing or unreadable file, and MaterialFileRejected for a file that fails its check (the
    // previous entry's n and k are never handed out in its place).
    virtual void load(Library library, const std::string& entryName) = 0;
    // n and k of the loaded entry at the wavelength [um].
    virtual void nkAt(double wavelengthUm, double& n, double& k) = 0;
    // The loaded entry's validity range [nm]; without one, every wavelength.
    virtual void validRangeNm(double& minNm, double& maxNm)
    {
        minNm = 0.0;
        maxNm = 1e300;
    }
};

class MaterialModel;

// The lookup through a material model and the library folders of the data folder set.
class LibraryMaterials final : public MaterialLookup
{
public:
    explicit LibraryMaterials(MaterialModel& model) : m_model(model) {}

    void load(Library library, const std::string& entryName) override;
    void nkAt(double wavelengthUm, double& n, double& k) override;
    void validRangeNm(double& minNm, double& maxNm) override;

private:
    MaterialModel& m_model;
};
