/*
 * Plays the user's part in recording alerts: requests are logged and answered with the next
 * scripted button, or 0 once the script runs out.
 */
#pragma once

#include "ZEQQueue.h"
#include "ZEQRecordingAlert.h"

#include <vector>

// Answers the sharing helpers' alerts with scripted buttons and keeps what was shown.
class ScriptedAlerts {
public:
    explicit ScriptedAlerts(std::vector<int> buttons = {})
        : m_buttons(std::move(buttons))
    {
        ZEQRecordingAlerts::setPresenter([this](const ZEQAlertRequest& request, ZEQAlertAnswer answer) {
            shown.push_back(request);
            int button = m_next < m_buttons.size() ? m_buttons[m_next++] : 0;
            // Queued rather than called here, so the answer does not run inside the request.
            ZEQQueue::main().async([answer, button] { answer(button); });
        });
    }
    ~ScriptedAlerts() { ZEQRecordingAlerts::setPresenter(nullptr); }

    std::vector<ZEQAlertRequest> shown;

private:
    std::vector<int> m_buttons;
    std::size_t m_next = 0;
};
