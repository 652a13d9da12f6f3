#include "core/numerics/NumericState.h"

NumericState makeFittingCopy()
{
    return NumericState{};
}

NumericState makeOptimizationCopy()
{
    NumericState st;
    st.regression.FitMethod = 1;
    st.behaviour.simplexStartScale = 1.5;
    // A thickness starting at 0 nm would give the simplex no extent in its direction.
    st.behaviour.simplexZeroStartExtent = 10.0;
    st.behaviour.allMinimizersReport = true;
    st.behaviour.continuesIterationCount = true;
    st.behaviour.marquardtHonoursIterationLimit = false;
    st.behaviour.minimizersAlwaysSucceed = true;
    st.behaviour.minimizerLogAvailable = false;
    st.behaviour.invertsHessianAfterDerivativeFreeFit = false;
    // The minimizer's code reaches the caller (B is kept as the minimizer left it).
    st.behaviour.nonlinearFitAlwaysSucceeds = false;
    st.behaviour.annealingRepeatsFailedCycles = true;
    st.behaviour.usesExternalModel = true;
    return st;
}

NumericState& fittingNumerics()
{
    static NumericState state = makeFittingCopy();
    return state;
}

NumericState& optimizationNumerics()
{
    static NumericState state = makeOptimizationCopy();
    return state;
}

int failWith(NumericState& st, int code, FitCause cause)
{
    st.lastFitCause = code == 0 ? FitCause::None : cause;
    return code;
}
