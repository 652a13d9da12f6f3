#pragma once

#include "common/Errors.h"

#include <exception>
#include <string>

// A material or medium file that failed the material model's own record check. The text is the
// model's message; alreadyReported() is true when the model has shown it already through its
// refusal reporter, so the window does not show it a second time.
class MaterialFileRejected : public StratavueError
{
public:
    MaterialFileRejected(const std::string& message, bool alreadyReported)
        : StratavueError(message), m_alreadyReported(alreadyReported)
    {
    }
    bool alreadyReported() const { return m_alreadyReported; }

private:
    bool m_alreadyReported;
};

// Whether an error's message has been shown already (a refusal the material model reported).
inline bool errorAlreadyReported(const std::exception& error)
{
    const auto* rejected = dynamic_cast<const MaterialFileRejected*>(&error);
    return rejected != nullptr && rejected->alreadyReported();
}
