#include "monitor/model/OutageRecords.h"

#include <utility>

void OutageRecords::checkBegun()
{
    // The earlier way's older state is done with, but records of it still due (the way's own, the
    // ended layer's "End of Layer") are given once the link is back.
    m_olderState.clear();
    if (m_way == Way::Recorded && !m_wayEndedLayer)
        clearWay();
}

void OutageRecords::wayTaken(std::string text, std::string olderState, int layer, bool endedLayer)
{
    m_way = Way::Taken;
    m_wayText = std::move(text);
    m_olderState = std::move(olderState);
    m_wayLayer = layer;
    m_wayOutageLayer = m_outageLayer;
    m_wayEndedLayer = endedLayer;
}

bool OutageRecords::olderState(std::string_view controllerState) const
{
    return holdsOlderState() && controllerState == m_olderState;
}

void OutageRecords::runLeft()
{
    clearWay();
    m_wayEndedLayer = false;
    m_link = Link::Quiet;
    m_outageLayer = 0;
    m_wayOutageLayer = 0;
}

int OutageRecords::linkDown(int layer)
{
    // A loss after the link came back is a new outage, in the layer running now.
    if (m_link != Link::Lost)
        m_outageLayer = layer;
    m_link = Link::Lost;
    return m_outageLayer;
}

std::optional<int> OutageRecords::linkUp(bool checkPending)
{
    if (m_link == Link::Lost || (m_link == Link::Back && checkPending)) {
        m_link = Link::Back;
        return m_outageLayer;
    }
    m_link = Link::Quiet;
    return std::nullopt;
}

int OutageRecords::recordWay()
{
    m_way = Way::Recorded;
    return m_wayOutageLayer > 0 ? m_wayOutageLayer : m_wayLayer;
}

bool OutageRecords::takeEndedLayer()
{
    return std::exchange(m_wayEndedLayer, false);
}

void OutageRecords::controllerMovedOn()
{
    clearWay();
}

void OutageRecords::clearWay()
{
    m_way = Way::None;
    m_wayText.clear();
    m_olderState.clear();
}
