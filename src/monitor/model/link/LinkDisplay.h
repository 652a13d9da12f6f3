#pragma once

#include <string>

// The monitor window's side of the link watchdog: the indicators it sets. The window implements it;
// tests record the calls.
class LinkDisplay
{
public:
    virtual ~LinkDisplay() = default;

    // The link indicator lime with "ON", or red with "OFF" (the machine panel red as well).
    virtual void showLinkUp() = 0;
    virtual void showLinkDown() = 0;
    // The state panel reads "Time Out" in red.
    virtual void showTimeOut() = 0;
    // The link is back: the state panel shows the controller's state again, in the same step as
    // the link indicator.
    virtual void showStateBack(const std::string& stateText) = 0;
    // The machine panel turns lime.
    virtual void showMachinePanelLinked() = 0;
    // The remote data source connected or disconnected (remote mode): the link indicator follows.
    virtual void showRemoteLink(bool up) = 0;
    // Why the link to the controller failed (a connection refused, closed by the server, a garbled
    // frame, no answer), once per failure.
    virtual void showLinkProblem(const std::string& text) = 0;
};
