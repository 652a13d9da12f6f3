#pragma once

// How the optical-monitor test of a run sheet ended.
enum class RunSheetTestResult
{
    Passed,
    Failed,
    Cancelled
};
