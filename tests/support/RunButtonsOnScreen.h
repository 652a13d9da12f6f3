#pragma once

// The monitor window's run buttons against the session's verdicts: what a test compares in any
// phase of a run.

#include "common/RunPhase.h"
#include "monitor/model/MonitorSession.h"
#include "monitor/process/TFrmDEPMO.h"

#include <QPushButton>

#include <gtest/gtest.h>

#include <array>
#include <functional>

// Sets each run button (START or RESUME, RESET, STOP) to the opposite of commandAllowed's verdict
// for the session, lets `draw` draw them anew as the window does, and expects each to show the
// verdict. START's caption is checked against the verdicts' caption when `caption` is set. Returns
// the verdicts.
inline std::array<bool, 3> expectRunButtonsShowVerdicts(TFrmDEPMO& window, const MonitorSession& session,
                                                        const std::function<void()>& draw, bool caption = true)
{
    const RunCommandContext context = session.commandContext();
    const std::array<bool, 3> verdict = {commandAllowed(context, startCommand(context)).allowed,
                                         commandAllowed(context, OperatorCommand::Reset).allowed,
                                         commandAllowed(context, OperatorCommand::Stop).allowed};
    QPushButton* const buttons[3] = {window.JvXPB5, window.JvXPB6, window.JvXPB7};
    for (int i = 0; i < 3; ++i)
        buttons[i]->setEnabled(!verdict[i]);
    draw();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(buttons[i]->isEnabled(), verdict[i]) << buttons[i]->text().toStdString();
    if (caption) {
        EXPECT_EQ(window.JvXPB5->text().toStdString(), runButtonsOf(context).startCaption);
    }
    return verdict;
}
