#pragma once

#include "monitor/model/run/RunRecovery.h"

#include <QDialog>

#include <functional>
#include <vector>

class QLabel;
class QPushButton;
class QVBoxLayout;

// The question after the controller came back without the run's layer: what was found, and one
// button per sound way on. It stays beside the monitor window (which keeps STOP and RESET at hand)
// until a way is taken; closing it is refused, as the run cannot go on without an answer.
class WaysOnDialog : public QDialog, public RunRecoveryDisplay
{
    Q_OBJECT
public:
    explicit WaysOnDialog(QWidget* parent = nullptr);

    void offerWaysOn(const std::string& finding, const std::vector<WayOn>& ways,
                     const std::vector<std::string>& captions) override;
    void updateWaysOn(const std::string& finding, const std::vector<std::string>& captions) override;
    void withdrawWaysOn() override;

    // The operator's choice.
    std::function<void(WayOn)> onChoice;

    QLabel* finding() const { return m_finding; }
    const std::vector<QPushButton*>& buttons() const { return m_buttons; }

    static constexpr const char* kTitle = "Stratavue - The controller came back";

protected:
    void reject() override {}

private:
    QLabel* m_finding = nullptr;
    QVBoxLayout* m_buttonRows = nullptr;
    std::vector<QPushButton*> m_buttons;
};
