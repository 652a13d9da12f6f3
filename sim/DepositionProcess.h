#pragma once

#include "OpticalScenario.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

class ControllerModel;

// The run's record for an end-to-end test's own reference: per layer the true thickness at its
// end, every state with its time, and the faults. Each entry is appended to the file, when one is
// given, as a whole line. Lines: "state T LAYER TEXT", "layer N material=M crystal-kA=X chip-nm=Y
// deposit-ms=Z", "fault T KIND ARGUMENT"; T is the simulated time in ms since the program started.
// With a file, every process step also appends a "sample" line of the published values (kept in
// the file only, as they are many). A trace already in the file is kept as FILE.N.
class RunTrace
{
public:
    explicit RunTrace(std::filesystem::path file = {});
    void add(const std::string& line);
    void sample(const std::string& line);
    bool writesFile() const { return m_out.is_open(); }
    const std::vector<std::string>& lines() const { return m_lines; }

private:
    void write(const std::string& line);

    std::ofstream m_out;
    std::vector<std::string> m_lines;
};

// The controller's deposition process over its items. Client writes come in through onWrite();
// advance() moves the process on by an interval of simulated time, the time of every clock the
// controller publishes. The upload's settling keeps real time: the time scale (simulated ms per
// real ms) says how much of it an interval holds.
class DepositionProcess
{
public:
    struct Options
    {
        double timeScale = 1.0;    // 1 to 20: simulated ms per real ms
        double stepMs = 100.0;     // the process step's real interval; a late step deposits in pieces of it
        double rateNoisePct = 0.0; // sigma of the rate in % of the set point
        double rateFactor = 1.0;   // the plant deposits at this many times the set point
        bool ignoreCrystalHandOver = false; // a fault: an optical layer's "Crystal" hand-over is not taken
        std::uint64_t seed = 1;
        const OpticalScenario* scenario = nullptr;
        double crystalStartHz = 6.0e6;
        double crystalAliveHz = 5.0e6;  // a crystal below this fails
        double sensorSwitchMs = 1500.0; // "Sensor Switching" after a head move
        double crucibleMoveMs = 3000.0; // a crucible or sweep move
        double pressureAdj = 11.0;      // the gauge's volts = log10(Torr) + this
        double basePressureTorr = 2.0e-6;
        double startPressureTorr = 2.0e-6; // the pump-down's start (equal to base: pumped)
        double pumpDownS = 30.0;           // the pump-down's time constant
        double gasLagS = 2.0;              // the flow controllers' time constant
        double manualRatePerPct = 0.1;     // A/s per % of manual source power
        // The trace samples' MONO stamp in ms; empty: the machine's monotonic clock.
        std::function<double()> monotonicMs;
    };
    enum class Phase
    {
        Standby,
        Started,
        Waiting, // AUTO-Deposition "0": the layer waits for RESUME
        Rise,
        Soak,
        Deposit,
        LayerEnded,
        Stopped,
        ProcessEnd,
        ChipChange, // "OM Chip Change": the monitor chip is changed before the layer goes on
    };

    DepositionProcess(ControllerModel& model, Options options, RunTrace* trace = nullptr);

    void onWrite(const std::string& id, const std::string& value);
    void advance(double simMs);

    // The process state kept in the model's state file, and its restoration after a restart.
    std::map<std::string, std::string> state() const;
    void restore(const std::map<std::string, std::string>& saved);

    // What a kill cannot take back from the plant: the film on the monitor chip (the layers ended
    // and the one in progress) and the crystals. A controller killed and started again from an older
    // state file finds them as they were.
    struct Physical
    {
        std::vector<ChipOptics::Deposited> chip;
        int openLayer = 0;   // the layer in progress (0: none)
        double openNm = 0.0; // its film on the chip
        std::map<int, double> headHz;
    };
    Physical physical() const;
    void keepPhysical(const Physical& physical);

    Phase phase() const { return m_phase; }
    std::string stateText() const;
    double crystalThicknessKA() const { return m_thicknessKA; }
    double chipThicknessNm() const { return m_chipNm; }
    double simulatedMs() const { return m_simMs; }
    void setTimeScale(double scale);
    double timeScale() const { return m_options.timeScale; }
    // An event for the trace from outside (faults).
    void note(const std::string& kind, const std::string& argument);
    // The trace's state line for the state the process is in now.
    void traceState();
    // Whether the process began as a new controller (no saved state), which traces its Standby.
    bool startedFresh() const { return m_startedFresh; }
    // Whether clients can reach the item server (for the trace's samples).
    void setLinkUp(bool up) { m_linkUp = up; }
    // A scripted failure of crystal sensor 1..4 (false: no such sensor).
    bool failSensor(int sensor);
    double pressureTorr() const;
    double gasFlowCounts(int gas) const { return m_gasCounts[gas - 1]; }

    static constexpr double kSettleMs = 500.0;
    // The most of one step's real time that counts towards the settling: a step that covers a stall
    // of this process would otherwise settle the upload before the writes queued meanwhile are read.
    static constexpr double kSettleCreditMs = 100.0;

private:
    void startOpticsOnChip();
    struct Layer
    {
        std::string material;
        int number = 0;
        double targetKA = 0.0, deltaKA = 0.0, rateSetPoint = 0.0, density = 1.0;
        std::string termination;
        double soakPower[3] = {0, 0, 0};
        double rampS[3] = {0, 0, 0};
        double soakS[3] = {0, 0, 0};
        double idlePower = 0.0;
        int source = 1;
        int crystal = 1;
        // Co-deposition: the second and third material (source 0: none), their set points and
        // soak powers, and the crystals of the roles (0: none).
        int coSource[2] = {0, 0};
        double coRate[2] = {0, 0};
        double coDensity[2] = {1, 1};
        double coSoakPower[2][3] = {{0, 0, 0}, {0, 0, 0}};
        int thicknessCrystal = 0;
        int rateCrystal[3] = {0, 0, 0};
        bool stopOnSensorFail = true;
        bool autoDeposition = true;
        // A monitor-chip change before the layer (pending until done) and its switch-over idle time.
        bool chipChange = false;
        double chipChangeS = 0.0;
        // An optical layer whose end the monitor handed to the crystal.
        bool handedToCrystal = false;
        bool optical() const { return deltaKA >= 999.0; }
    };

    void snapshotLayer();
    void beginLayer();
    void startAfterChipChange();
    bool m_startedFresh = false;
    void enterPhase(Phase phase, int step = 0);
    void endLayer();
    // The layer is in its ramps, soaks, Deposit or a stop: an end command may end it.
    bool layerUnderway() const;
    void stop();
    void publishAll();
    void publishReading();
    void step(double simMs);
    // One piece of Deposit: the rates, the growth, the reading and the layer's end by its rule.
    void depositStep(double dt);
    void traceSample();
    void setShutter(bool open);
    double gaussian(std::mt19937_64& random);
    void nextStage(int from);
    std::string item(const std::string& id) const;
    double numberItem(const std::string& id, double fallback = 0.0) const;
    void onPlantWrite(const std::string& id, const std::string& value);
    void advancePlant(double simMs);
    void publishPlant();
    void deposit(double grownKA, const double (&rates)[3]);
    void sensorFailed(int sensor);
    int headPositions(int sensor) const;
    double& crystalHz(int sensor);

    ControllerModel& m_model;
    Options m_options;
    RunTrace* m_trace;
    std::mt19937_64 m_rateRandom, m_noiseRandom;

    Phase m_phase = Phase::Standby;
    int m_step = 0; // 0..2: Rise n / Soak n
    double m_phaseMs = 0.0;
    double m_simMs = 0.0;
    bool m_uploading = false;
    double m_settleLeftMs = -1.0;
    bool m_layerPending = false;
    bool m_layerActive = false;
    Layer m_layer;
    double m_thicknessKA = 0.0;
    double m_chipNm = 0.0;
    double m_depositMs = 0.0;
    double m_rate = 0.0;
    double m_power = 0.0, m_rampFrom = 0.0;
    bool m_disturbance = false;
    std::vector<ChipOptics::Deposited> m_chip;
    // A layer left before its end (uploaded again, or the controller came back from an older state)
    // and its film: the same layer begun again grows on it.
    int m_openLayer = 0;
    double m_openNm = 0.0;
    ChipOptics m_optics;
    const ScenarioLayer* m_scene = nullptr;
    double m_signal = 0.0;
    bool m_linkUp = true;

    // Co-deposition: the power of the second and third source and the rates of all three.
    double m_coPower[2] = {0, 0}, m_coRampFrom[2] = {0, 0};
    double m_sourceRate[3] = {0, 0, 0};
    // Crystal heads: the crystal at each head position (frequency; failed when below the alive
    // limit), a head switch in progress and a scripted failure to act on.
    std::map<int, double> m_headHz; // sensor * 10 + position
    double m_switchLeftMs = -1.0;
    int m_failedSensor = 0;
    bool m_timeAndPowerFallback = false;
    // The manual panel: source power and its request, moves of crucibles and sweeps.
    bool m_manualPower = false;
    double m_manualRequest = 0.0;
    double m_manualRate = 0.0;
    double m_crucibleLeftMs[3] = {-1, -1, -1};
    int m_crucibleTarget[3] = {0, 0, 0};
    // Pressure and gas.
    double m_pumpMs = 0.0;
    double m_gasCounts[2] = {0, 0};
};
