#pragma once

#include <optional>
#include <string>
#include <string_view>

// The event log's records of a link lost in a run, one outage at a time: "Link Lost" while the link
// is down, "Link Back" while the returned controller's reports are not yet known to be the run's,
// then the way on the operator took, each filed under the layer that ran when the link went. The
// run's recovery tells it of a new check and of the way taken; the event log makes the moves as it
// begins its records; the status decoding and the run buttons ask whether the controller still
// reports the older state the way was taken in.
class OutageRecords
{
public:
    // The outage's link records: none being written, the link down, the link back.
    enum class Link { Quiet, Lost, Back };
    // The way on: none, taken and waiting for its record, recorded (the older state's records are
    // then held until the controller leaves that state).
    enum class Way { None, Taken, Recorded };

    Link link() const { return m_link; }
    Way way() const { return m_way; }
    const std::string& wayText() const { return m_wayText; }
    // The layer the way belongs to.
    int wayLayer() const { return m_wayLayer; }

    // The recovery's moves: a check begins (an earlier way is done with once its records are given),
    // and the way taken with its record's text, the controller's state then, its layer and whether it
    // ended that layer.
    void checkBegun();
    void wayTaken(std::string text, std::string olderState, int layer, bool endedLayer);
    // Whether the controller reports the older state a way on was taken in: it is not the run's.
    bool olderState(std::string_view controllerState) const;
    // Whether a way on was taken whose older state the controller has not yet left.
    bool holdsOlderState() const { return m_way != Way::None && !m_olderState.empty(); }

    // The event log's moves. Outside a run nothing of an outage is kept.
    void runLeft();
    // The link is down: the layer "Link Lost" is filed under (the layer given when the outage began).
    int linkDown(int layer);
    // The link is up: the layer "Link Back" is filed under while that record is due (the first
    // time, and while the check is pending); otherwise the outage's link records are over.
    std::optional<int> linkUp(bool checkPending);
    // Takes the way's record: the layer it is filed under (the outage's it was taken in, else the
    // way's own).
    int recordWay();
    // Whether the way ended its layer and that layer's "End of Layer" is still to be given (once).
    bool takeEndedLayer();
    // The controller left the older state: its states are the run's again.
    void controllerMovedOn();
    // The run's layer has ended: whatever the controller reports now is the run's, even a state
    // that reads as the older one.
    void olderStateLeft() { m_olderState.clear(); }

private:
    void clearWay();

    Link m_link = Link::Quiet;
    int m_outageLayer = 0;
    Way m_way = Way::None;
    std::string m_wayText;
    std::string m_olderState;
    int m_wayLayer = 0;
    // The layer of the outage the way was taken in (0: none).
    int m_wayOutageLayer = 0;
    bool m_wayEndedLayer = false;
};
