#pragma once

#include <memory>

// The scratch of the characteristic-matrix kernels (Matrix, MatrixPoints) and of the monitor
// chip's products: buffers that grow to the largest stack and grid seen and are reused by every
// later call, so a computation allocates nothing per point. Each caller (a plot window's sweep or
// field profile, a monitor chip, a sample model) owns one and passes it in; two callers never
// share one, and nothing of it outlives its owner.
class KernelWorkspace
{
public:
    KernelWorkspace() = default;
    // Buffers hold nothing a result depends on: a copy starts empty, an assignment keeps its own.
    KernelWorkspace(const KernelWorkspace&) {}
    KernelWorkspace& operator=(const KernelWorkspace&) { return *this; }
    KernelWorkspace(KernelWorkspace&&) noexcept = default;
    KernelWorkspace& operator=(KernelWorkspace&&) noexcept = default;
    ~KernelWorkspace() = default;

    struct SinglePoint;  // the single-point kernel's buffers
    struct ManyPoints;   // the many-point kernel's buffers
    struct ChipProducts; // the monitor chip's buffers

    SinglePoint& singlePoint();
    ManyPoints& manyPoints();
    ChipProducts& chipProducts();

private:
    struct SinglePointDeleter
    {
        void operator()(SinglePoint* p) const;
    };
    struct ManyPointsDeleter
    {
        void operator()(ManyPoints* p) const;
    };
    struct ChipProductsDeleter
    {
        void operator()(ChipProducts* p) const;
    };
    std::unique_ptr<SinglePoint, SinglePointDeleter> m_singlePoint;
    std::unique_ptr<ManyPoints, ManyPointsDeleter> m_manyPoints;
    std::unique_ptr<ChipProducts, ChipProductsDeleter> m_chipProducts;
};
