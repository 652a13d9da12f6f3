/*
 * Stands in for the material library in engine tests. Entries are stored by name as n and k
 * functions, load() selects one and nkAt() evaluates the selected one, so a load has to come
 * before any nkAt().
 */
#pragma once

#include "core/vurazo/MaterialLookup.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

// Library entries with n and k as functions of the wavelength [um].
class FakeMaterials : public MaterialLookup
{
public:
    using Nk = std::function<void(double um, double& n, double& k)>;
    void add(const std::string& name, double n, double k = 0.0)
    {
        m_entries[name] = [n, k](double, double& on, double& ok) { on = n, ok = k; };
    }
    void add(const std::string& name, Nk nk) { m_entries[name] = std::move(nk); }
    void load(Library, const std::string& entryName) override
    {
        ++loads;
        // An unknown name makes at() throw std::out_of_range, after the load was counted.
        m_current = &m_entries.at(entryName);
    }
    void nkAt(double um, double& n, double& k) override { (*m_current)(um, n, k); }
    void validRangeNm(double& minNm, double& maxNm) override
    {
        minNm = rangeMinNm;
        maxNm = rangeMaxNm;
    }
    int loads = 0;
    double rangeMinNm = 200.0, rangeMaxNm = 2500.0;

private:
    std::map<std::string, Nk> m_entries;
    // Null until the first load; std::map keeps its nodes in place, so adding other entries later
    // leaves it valid.
    Nk* m_current = nullptr;
};
