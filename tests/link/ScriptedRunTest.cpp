// A scripted client runs layers on the simulator program without the monitor: it connects,
// uploads and starts as the monitor's command blocks do, ends optical layers, and rides out the
// simulator's faults.
#include "LayerUpload.h"
#include "support/SimulatorProcess.h"
#include "support/TempFolder.h"

#include "common/NumberFormat.h"
#include "link/OpcCatalogue.h"
#include "monitor/runtime/SocketOpcClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

namespace {

class ScriptedClient
{
public:
    explicit ScriptedClient(std::string socket) : m_socket(std::move(socket)) {}

    bool connect()
    {
        for (int attempt = 0; attempt < 50; ++attempt) {
            m_client = std::make_unique<SocketOpcClient>(OpcClientKind::Controller);
            m_client->setLocalSocketName(m_socket);
            bool connected = false;
            m_client->onConnect = [&connected] { connected = true; };
            m_client->onDisconnect = [this] { ++disconnects; };
            m_client->group(0).onDataChange = [this](int index, const std::string& value, ItemQuality quality,
                                                     ItemClock::time_point) { seen(index, value, quality); };
            m_client->connectToServer();
            waitUntil([&] { return connected || !m_client->isActive(); }, 2000);
            if (connected) {
                m_client->onConnect = nullptr;
                return true;
            }
            waitUntil([] { return false; }, 100);
        }
        return false;
    }
    bool connected() const { return m_client && m_client->isConnected(); }
    void write(int group, int index, const std::string& text)
    {
        m_client->group(group).writeItem(index, text);
    }
    void upload(const LayerSpec& l)
    {
        for (const auto& [g, i, text] : layerUploadWrites(l))
            write(g, i, text);
    }
    void start()
    {
        write(3, 3, "0");
        write(6, 59, "1");
        write(0, 41, "1");
        write(0, 26, "0");
        write(0, 27, "0");
    }
    std::string value(int index) const
    {
        const auto it = values.find(index);
        return it == values.end() ? std::string() : it->second;
    }
    double number(int index) const
    {
        double v = -1.0;
        parseNumber(value(index), v);
        return v;
    }
    bool waitFor(const std::function<bool()>& condition, int ms = 15000) { return waitUntil(condition, ms); }

    std::map<int, std::string> values;
    std::map<int, ItemQuality> qualities;
    std::vector<std::string> states;
    int layerEndEdges = 0;
    int disconnects = 0;

private:
    void seen(int index, const std::string& value, ItemQuality quality)
    {
        if (index == 24 && (states.empty() || states.back() != value))
            states.push_back(value);
        if (index == 44 && value == "True" && values[44] != "True")
            ++layerEndEdges;
        values[index] = value;
        qualities[index] = quality;
    }

    std::string m_socket;
    std::unique_ptr<SocketOpcClient> m_client;
};

class ScriptedRun : public testing::Test
{
protected:
    bool launch(QStringList extra = {})
    {
        m_socket = uniqueSocketName("run");
        QStringList args{"--socket",     m_socket,
                         "--state-dir",  QString::fromStdString(m_state.path().string()),
                         "--probe-port", "0",
                         "--time-scale", "10",
                         "--trace",      QString::fromStdString(tracePath().string())};
        m_sim = std::make_unique<SimulatorProcess>(args + extra);
        return m_sim->start();
    }
    std::filesystem::path tracePath() const { return m_state.path() / "trace.txt"; }
    std::vector<std::string> traceLines(const std::string& kind) const
    {
        std::ifstream in(tracePath());
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            if (line.rfind(kind + " ", 0) == 0)
                lines.push_back(line);
        return lines;
    }
    QString control(const QStringList& words) { return m_sim->control(words, m_socket).trimmed(); }

    TempFolder m_state{"simrun"};
    QString m_socket;
    std::unique_ptr<SimulatorProcess> m_sim;
};

// The road the monitor walks: START, three layers (optical, crystal, time and power) with a link
// drop in the second, then Process End; the trace lists each layer's true end thickness.
TEST_F(ScriptedRun, ThreeLayersAtTenTimesWithALinkDropInLayerTwo)
{
    ASSERT_TRUE(launch());
    ScriptedClient c(m_socket.toStdString());
    ASSERT_TRUE(c.connect());
    c.start();
    ASSERT_TRUE(c.waitFor([&] { return c.value(24) == "Process Started"; }));

    // Layer 1, optical: Rise 1, Soak 1, Deposit, ended by Delta Thickness "0". Each stage lasts
    // longer than the group's 300 ms update, so the client sees it.
    c.upload({1, "L", "Auto", 0.5, 5.0, 10, 10});
    ASSERT_TRUE(c.waitFor([&] { return c.value(24) == "Deposit" && c.number(25) >= 5000.0; }));
    EXPECT_EQ((std::vector<std::string>{"Standby", "Process Started", "Rise 1", "Soak 1", "Deposit"}),
              c.states);
    c.write(3, 6, "0");
    ASSERT_TRUE(c.waitFor([&] { return c.layerEndEdges == 1 && c.value(24) == "End of Layer"; }));
    EXPECT_EQ(c.value(32), "1");

    // Layer 2, crystal, with the link dropped for a second while it deposits.
    c.upload({2, "H", "Crystal", 0.1, 5.0, 1, 0});
    ASSERT_TRUE(c.waitFor([&] { return c.value(24) == "Deposit" && c.value(32) == "1"; }));
    EXPECT_EQ(control({"drop-link", "1"}), "ok");
    ASSERT_TRUE(c.waitFor([&] { return c.disconnects == 1; }));
    EXPECT_FALSE(c.connected());
    ASSERT_TRUE(c.connect());
    ASSERT_TRUE(c.waitFor([&] { return c.value(32) == "2" && c.value(44) == "True"; }));
    EXPECT_GE(c.number(36), 0.1);
    // One nominal step is 0.005 kA at 10x; a tick the loaded machine delays grows more.
    EXPECT_LT(c.number(36), 0.1 + 0.02);

    // Layer 3, time and power: 0.05 kA at 5 A/s is 10 s of deposit.
    c.upload({3, "L", "T&P", 0.05, 5.0, 0, 0});
    ASSERT_TRUE(c.waitFor([&] { return c.value(32) == "3" && c.value(44) == "True"; }));
    EXPECT_NEAR(c.number(34), 10000.0, 1.0);

    c.write(6, 60, "1");
    ASSERT_TRUE(c.waitFor([&] { return c.value(24) == "Process End"; }));
    EXPECT_EQ(c.value(41), "True");

    const auto layers = traceLines("layer");
    ASSERT_EQ(layers.size(), 3u);
    for (int n = 1; n <= 3; ++n)
        EXPECT_EQ(layers[static_cast<std::size_t>(n - 1)].rfind("layer " + std::to_string(n) + " ", 0), 0u);
    EXPECT_NE(layers[1].find("crystal-kA=0.10"), std::string::npos) << layers[1];
    EXPECT_NE(layers[2].find("crystal-kA=0.050000"), std::string::npos) << layers[2];
    const auto faults = traceLines("fault");
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_NE(faults[0].find("drop-link"), std::string::npos);
}

TEST_F(ScriptedRun, FaultsReachTheClientAsTheyWould)
{
    ASSERT_TRUE(launch({"--fault", "quality@0:VCX-20.Float.Chamber Pressure"}));
    ScriptedClient c(m_socket.toStdString());
    ASSERT_TRUE(c.connect());
    ASSERT_TRUE(c.waitFor([&] { return c.qualities.count(14) && c.qualities[14] == ItemQuality::Bad; }));
    EXPECT_EQ(c.qualities[13], ItemQuality::Good);
    EXPECT_EQ(control({"quality", "VCX-20.Float.Chamber Pressure", "192"}), "ok");
    ASSERT_TRUE(c.waitFor([&] { return c.qualities[14] == ItemQuality::Good; }));

    // A frozen heartbeat: item 5 stays as it was, then rises again. The client sees a change up to
    // an update interval late, longer on a loaded machine: the frozen value is read a second in.
    EXPECT_EQ(control({"freeze-heartbeat", "3"}), "ok");
    waitUntil([] { return false; }, 1000);
    const std::string frozen = c.value(5);
    waitUntil([] { return false; }, 800);
    EXPECT_EQ(c.value(5), frozen);
    EXPECT_TRUE(c.waitFor([&] { return c.value(5) != frozen; }, 4000));

    // A server restart in the middle of Deposit keeps the stamps and the layer's thickness.
    c.write(1, 64, "13.12.2026 05:00:00");
    c.write(2, 49, "13.12.2026 05:01:00");
    c.start();
    c.upload({1, "H", "Crystal", 2.0, 5.0, 0, 0});
    ASSERT_TRUE(c.waitFor([&] { return c.value(24) == "Deposit" && c.number(12) > 0.02; }));
    EXPECT_EQ(control({"restart", "2"}), "ok");
    ASSERT_TRUE(c.waitFor([&] { return c.disconnects == 1; }));
    const double before = c.number(12);
    c.values.clear();
    ASSERT_TRUE(c.connect());
    ASSERT_TRUE(c.waitFor([&] { return c.values.count(12) && c.values.count(3) && c.values.count(24); }));
    EXPECT_EQ(c.value(3), "13.12.2026 05:00:00");
    EXPECT_EQ(c.value(4), "13.12.2026 05:01:00");
    EXPECT_EQ(c.value(24), "Deposit");
    // The client's last value lags by up to one update; 2 s of downtime would have added 0.1 kA.
    EXPECT_GE(c.number(12), before);
    EXPECT_LT(c.number(12), before + 0.03);
    EXPECT_EQ(c.value(32), "0"); // the layer has not ended
    const auto faults = traceLines("fault");
    EXPECT_EQ(faults.size(), 4u); // quality 24, quality 192, freeze, restart
}

// The plant over the link: a carousel switch on sensor 1 reported on IN 1-3, a scripted sensor
// failure with the action "Stop" and RESUME to the layer's end, the gauge in counts and a gas flow.
TEST_F(ScriptedRun, CarouselSwitchSensorFailureAndResumeOverTheLink)
{
    ASSERT_TRUE(
        launch({"--base-pressure", "1e-6", "--start-pressure", "1e-6", "--sensor-switch-ms", "5000"}));
    ScriptedClient c(m_socket.toStdString());
    ASSERT_TRUE(c.connect());
    const auto input = [&](int n) {
        return c.value(opcItemIndex(OpcClientKind::Controller, 0, "VCX-20.Input.IN " + std::to_string(n)));
    };
    c.write(2, 36, "2"); // sensor 1 is a six-position carousel
    c.start();
    c.upload({1, "H", "Crystal", 0.2, 5.0, 0, 0});
    ASSERT_TRUE(c.waitFor([&] { return c.value(24) == "Deposit"; }));
    EXPECT_EQ(c.value(14), "2047.5");

    c.write(6, 11, "1");
    ASSERT_TRUE(c.waitFor([&] { return c.value(45) == "2"; }));
    EXPECT_EQ(input(1) + input(2) + input(3), "FalseFalseTrue");
    ASSERT_TRUE(c.waitFor([&] { return c.states.back() == "Deposit"; }));
    EXPECT_NE(std::find(c.states.begin(), c.states.end(), "Sensor Switching"), c.states.end());

    // 50 sccm of a 100 sccm flow controller is half its full scale.
    c.write(3, 57, "2047.5");
    c.write(6, 5, "1");
    ASSERT_TRUE(c.waitFor([&] { return std::abs(c.number(15) * 100.0 / 4095.0 - 50.0) < 0.05; }));

    EXPECT_NE(control({"sensor-fail", "9"}), "ok");
    EXPECT_EQ(control({"sensor-fail", "1"}), "ok");
    ASSERT_TRUE(c.waitFor([&] { return c.value(24) == "Process Stopped - Sensor Fail" && c.value(27) == "True"; }));
    const double held = c.number(12);
    EXPECT_LT(held, 0.2);
    c.write(0, 26, "0");
    c.write(0, 27, "0");
    c.write(3, 4, c.value(12));
    c.write(3, 59, "1");
    ASSERT_TRUE(c.waitFor([&] { return c.value(44) == "True"; }));
    EXPECT_GE(c.number(36), 0.2);
    EXPECT_LT(c.number(36), 0.2 + 0.02);
    const auto faults = traceLines("fault");
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_NE(faults[0].find("sensor-fail 1"), std::string::npos);
}

} // namespace
