#pragma once

#include "ui/PlotLayoutOpener.h"

#include <functional>
#include <utility>

// A plot layout dialog that runs the test's function in place of the modal dialog.
class LayoutDialogStandIn final : public PlotLayoutDialog
{
public:
    explicit LayoutDialogStandIn(std::function<void(PlotLayoutOpener&)> run) : m_run(std::move(run)) {}
    void editLayout(PlotLayoutOpener& opener) override { m_run(opener); }

private:
    std::function<void(PlotLayoutOpener&)> m_run;
};
