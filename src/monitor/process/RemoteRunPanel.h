#pragma once

#include "monitor/model/link/ItemListRefresh.h"

#include <QFrame>

#include <array>

class QLabel;
class QResizeEvent;
class QLineEdit;
class QPushButton;

// A remote monitor's view of the driving monitor's run on its Process page: the run sheet, run
// number, plant and remote time, the run panels, pressure and gas flows; and the caption and
// enabling of the window's remote START, RESET and STOP buttons, which stay where the window has
// them.
class RemoteRunPanel : public QFrame
{
    Q_OBJECT
public:
    RemoteRunPanel(const std::array<QPushButton*, 3>& remoteButtons, QWidget* parent = nullptr);

    void showStatus(const RemoteRunStatus& status);
    QSize minimumSizeHint() const override;

    QLineEdit* JvEd26 = nullptr; // run sheet
    QLineEdit* RunNo2 = nullptr; // run number
    QLineEdit* JvEd28 = nullptr; // plant name
    QLabel* RemTime = nullptr;
    // Process Time, Layer Number, Source, Layer Material, State, State Time, Layer Time.
    std::array<QLabel*, 7> Panels{};
    QLabel* PressureRem = nullptr;
    QLabel* Gas1FRem = nullptr;
    QLabel* Gas2FRem = nullptr;
    // Why the remote buttons are disabled when they cannot send (blank otherwise).
    QLabel* RemoteCmdNote = nullptr;
    QPushButton* JvXPB5Rem = nullptr;
    QPushButton* JvXPB6Rem = nullptr;
    QPushButton* JvXPB7Rem = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;
};
