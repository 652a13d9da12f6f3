/*
 * Turns a child kind into a reference to the design's matching link field, so callers can set a
 * link as well as read it; the const overload goes through here too.
 */
#include "ui/ChildWindowInterfaces.h"

#include <stdexcept>

int& DesignWindowInterface::link(ChildKind kind)
{
    switch (kind) {
    case ChildKind::Plot:
        return Edit2;
    case ChildKind::Optimization:
        return Edit3;
    case ChildKind::DepositionMonitor:
        return Edit4;
    case ChildKind::RunSheet:
        return Edit5;
    case ChildKind::MaterialManager:
        return Edit6;
    case ChildKind::Report:
        return Edit7;
    case ChildKind::MachineManager:
        return Edit8;
    // Leaves the switch for the throw below.
    case ChildKind::Design:
        break;
    }
    throw std::invalid_argument("a design window has no link to another design window");
}
