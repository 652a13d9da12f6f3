// The controller simulator and companion server program.
//
//   stratavue-sim [--socket NAME] [--state-dir DIR] [--probe-port N] [--serial DEVICE] [--scenario FILE]
//                 [--trace FILE] [--time-scale X] [--seed N] [--rate-noise PCT] [--tick-ms N]
//                 [--bad-quality ID]... [--fault KIND@AT[:SECONDS]]... [--PLANT-OPTION VALUE]...
//   stratavue-sim --companion [--socket NAME] [--settings FILE] [--listen ADDRESS] [--port N]
//   stratavue-sim [--companion] [--socket NAME] --ctl status | quit | get ID | set ID VALUE | shutdown REASON
//
// Both modes also take --frame-timeout-ms N; the companion also --idle-timeout-ms N (how long a TCP
// client without the key may stay silent). Once listening the program prints "ready" (after
// "tcp-port=N" and "probe-port=N" where it listens on TCP). It stops on the control command "quit",
// on SIGTERM and on SIGINT. A control command that fails or is refused exits with status 1; a
// socket name or port the program needs that is taken ends it with a message and status 3.
//
// The controller's faults, as control commands or scheduled with --fault (AT seconds after the
// start): "freeze-heartbeat SECONDS", "drop-link SECONDS", "restart [SECONDS]" (the item server
// quits and comes back from its state file), "ignore-writes SECONDS" (writes answered as written
// and dropped), "quality ID 24|192", "sensor-fail SENSOR"; "time-scale X"
// sets the scale. The plant options (crystals, crucibles, pressure, gas) are listed in kPlantOptions.
#include "CompanionStore.h"
#include "ControllerSimulator.h"
#include "LinkServer.h"
#include "SerialEndpoint.h"

#include "common/Clock.h"
#include "common/DataFolders.h"
#include "common/NumberFormat.h"
#include "common/SettingsFile.h"
#include "link/socket/LinkControl.h"
#include "link/LinkEndpoint.h"
#include "link/LinkProtocol.h"
#include "link/LinkSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QLockFile>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

// A pair of connected sockets that carries a signal into the event loop: onSignal writes to index
// 1, and main() watches index 0. -1 marks ends that are not open yet.
int g_signalPipe[2] = {-1, -1};

// Runs in signal context, where POSIX allows few calls; write() is one of them, Qt calls and
// memory allocation are not. So it sends a byte and leaves the quitting to the event loop.
void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const auto n = ::write(g_signalPipe[1], &c, 1);
}

// The plant's numeric options: name, the field they set, the smallest value taken.
struct PlantOption
{
    const char* name;
    // A pointer to the member lets parse() set any of these options with one assignment. It fits
    // double fields; an option of another type needs its own branch there.
    double DepositionProcess::Options::*field;
    double minimum;
};
// parse() looks here before its own option names. The minimum itself is accepted, and the tiny
// ones keep pressures and time constants above zero. A new row also needs its line in kUsage,
// which is written by hand.
constexpr PlantOption kPlantOptions[] = {
    {"--crystal-start-hz", &DepositionProcess::Options::crystalStartHz, 1.0},
    {"--crystal-alive-hz", &DepositionProcess::Options::crystalAliveHz, 0.0},
    {"--sensor-switch-ms", &DepositionProcess::Options::sensorSwitchMs, 0.0},
    {"--crucible-move-ms", &DepositionProcess::Options::crucibleMoveMs, 0.0},
    {"--pressure-adj", &DepositionProcess::Options::pressureAdj, -100.0},
    {"--base-pressure", &DepositionProcess::Options::basePressureTorr, 1e-12},
    {"--start-pressure", &DepositionProcess::Options::startPressureTorr, 1e-12},
    {"--pump-down-s", &DepositionProcess::Options::pumpDownS, 1e-3},
    {"--gas-lag-s", &DepositionProcess::Options::gasLagS, 1e-3},
    {"--manual-rate-per-pct", &DepositionProcess::Options::manualRatePerPct, 0.0},
};

// What --help prints.
constexpr const char* kUsage =
    R"(Usage:
  stratavue-sim [OPTION]...                 the process controller's simulator
  stratavue-sim --companion [OPTION]...     the companion server for remote monitors
  stratavue-sim [--companion] [--socket NAME] --ctl COMMAND [ARGUMENT]...
  stratavue-sim --help

Both servers:
  --socket NAME             the local socket's name
  --frame-timeout-ms N      how long a frame may take to arrive whole (default 5000)
  --heartbeat-ms N          one heartbeat count per N ms of real time (default 100)

Controller:
  --state-dir DIR           where controller-state.json is kept (default the program's OPC data folder)
  --probe-port N            the network probe's TCP port; -1 for none (default 47104)
  --listen ADDRESS          the probe's address (default 127.0.0.1)
  --serial DEVICE           also answer the serial heartbeat on DEVICE
  --scenario FILE           the run's optical truth; without it no optical reading is published
  --trace FILE              write the run's trace to FILE (an earlier trace there is kept as FILE.N)
  --time-scale X            1 to 20: simulated time runs X times real time (default 1)
  --seed N                  the seed of the rate noise and of the reading noise (default 1)
  --rate-noise PCT          Gaussian rate noise, sigma in % of the set point (default 0)
  --tick-ms N               the process step's real interval, at least 1 (default 100)
  --bad-quality ID          serve item ID with bad quality from the start (repeatable)
  --fault KIND@AT[:ARG]     a fault AT seconds after the start (repeatable): freeze-heartbeat@5:3,
                            drop-link@12:2, restart@20:1, kill@20:1, ignore-writes@8:2,
                            quality@0:ID, sensor-fail@30:1
  --crystal-start-hz HZ     a fresh crystal's frequency (default 6000000)
  --crystal-alive-hz HZ     a crystal below this frequency fails (default 5000000)
  --sensor-switch-ms MS     how long "Sensor Switching" lasts after a head move (default 1500)
  --crucible-move-ms MS     how long a crucible takes to reach its position (default 3000)
  --pressure-adj V          the gauge's offset: volts = log10(Torr) + V (default 11)
  --base-pressure TORR, --start-pressure TORR, --pump-down-s S
                            the pump-down curve (defaults 2e-6, 2e-6, 30)
  --gas-lag-s S             the flow controllers' time constant (default 2)
  --manual-rate-per-pct R   the rate, A/s, per % of source power set by hand (default 0.1)

Companion server:
  --settings FILE           the settings file with the access key and address (default the program's)
  --listen ADDRESS          the TCP address (default settings slot 43, else the loopback address)
  --port N                  the TCP port (default 47107)
  --idle-timeout-ms N       how long a TCP client without the key may stay silent

Control commands (--ctl): status, quit, get ID, set ID VALUE, shutdown REASON; for the controller
also freeze-heartbeat S, drop-link S, restart [S], kill [S], ignore-writes S, quality ID 24|192, time-scale X,
sensor-fail SENSOR. A command that fails or is refused exits with status 1.

The optical reading and the monitor's calibration must agree: the scenario's min=, max= and offset=
are the percent the monitor's Calibrate tab maps 0 V and 10 V to (its "Minimum OM Signal [%]" and
"Maximum OM Signal [%]") and the settings file's OM offset. The simulator turns the true signal into
counts with them and the monitor turns counts back into percent with its own; when they differ, every
reading the monitor shows is wrong (min=0 max=100 against the monitor's 50 to 100 shows a true 20.5 %
as about 60 %). Both ranges must also hold the run's whole signal: a signal outside them is clipped to
0 or 10 V. See README.md beside the program's sources.
)";

// Filled by parse() and read by main(). The optional fields tell "not given" from any value,
// because their defaults are chosen later, where the mode is known.
struct Arguments
{
    bool companion = false;
    std::string socket;
    std::string stateDir;
    std::string settings;
    std::string listen;
    std::optional<int> port;
    std::optional<int> probePort;
    std::string serial;
    int frameTimeoutMs = 5000;
    std::optional<int> idleTimeoutMs;
    int heartbeatMs = 100;
    int tickMs = 100;
    std::string scenario;
    std::string trace;
    // Kept as typed; main() brings it into the range 1 to 20.
    double timeScale = 1.0;
    std::uint64_t seed = 1;
    double rateNoisePct = 0.0;
    DepositionProcess::Options plant;
    std::vector<std::string> badQuality;
    std::vector<std::string> faults;
    std::vector<std::string> control; // --ctl and its words
    bool help = false;
    // Empty when the command line was accepted. Parsing stops at the first error, so the other
    // fields are then incomplete.
    std::string error;
};

// stoi stops at the first character that does not fit: "12ms" gives 12 with 2 of 4 characters
// used, and the comparison refuses it. Text without digits and numbers too large for an int throw
// and are refused as well. value may already be overwritten when the result is false.
bool toInt(const std::string& text, int& value)
{
    try {
        std::size_t used = 0;
        value = std::stoi(text, &used);
        return used == text.size();
    } catch (const std::exception&) {
        return false;
    }
}

// Walks the words once, with each option taking its value from the word after it. A repeated
// option overwrites its earlier value, except --bad-quality and --fault, which collect. A break in
// the branches below leaves the whole loop, not just the branch.
Arguments parse(const QStringList& list)
{
    Arguments a;
    std::vector<std::string> words;
    // Word 0 is the program's own name.
    for (qsizetype i = 1; i < list.size(); ++i)
        words.push_back(list[i].toStdString());
    for (std::size_t i = 0; i < words.size(); ++i) {
        // Bound to the option before i moves on, so messages still name the option after value()
        // has stepped to the next word.
        const std::string& w = words[i];
        // Takes the next word whatever it looks like, which is what lets --probe-port accept -1.
        // It moves i itself: for "--tick-ms 50" at 0 and 1, i becomes 1 here and the loop goes on
        // at 2.
        auto value = [&](std::string& out) {
            if (i + 1 >= words.size()) {
                a.error = w + " needs a value";
                return false;
            }
            out = words[++i];
            return true;
        };
        // On false the error is already set, so the caller has only to break.
        auto number = [&](int& out) {
            std::string text;
            if (!value(text))
                return false;
            if (!toInt(text, out)) {
                a.error = w + " needs a number";
                return false;
            }
            return true;
        };
        int n = 0;
        const PlantOption* plant = nullptr;
        for (const PlantOption& o : kPlantOptions)
            if (w == o.name)
                plant = &o;
        if (plant) {
            std::string text;
            double v = 0.0;
            if (!value(text))
                break;
            // NaN compares false with everything and would slip past the minimum, hence the
            // separate test for a finite value.
            if (!parseNumber(text, v) || !std::isfinite(v) || v < plant->minimum) {
                a.error = w + " needs a number of at least " + formatNumber(plant->minimum, "General");
                break;
            }
            a.plant.*(plant->field) = v;
        } else if (w == "--help" || w == "-h") {
            a.help = true;
        } else if (w == "--companion") {
            a.companion = true;
        } else if (w == "--socket") {
            if (!value(a.socket))
                break;
        } else if (w == "--state-dir") {
            if (!value(a.stateDir))
                break;
        } else if (w == "--settings") {
            if (!value(a.settings))
                break;
        } else if (w == "--listen") {
            if (!value(a.listen))
                break;
        } else if (w == "--serial") {
            if (!value(a.serial))
                break;
        } else if (w == "--port") {
            if (!number(n))
                break;
            a.port = n;
        } else if (w == "--probe-port") {
            if (!number(n))
                break;
            a.probePort = n;
        } else if (w == "--frame-timeout-ms") {
            if (!number(a.frameTimeoutMs))
                break;
        } else if (w == "--idle-timeout-ms") {
            if (!number(n))
                break;
            a.idleTimeoutMs = n;
        } else if (w == "--heartbeat-ms") {
            if (!number(a.heartbeatMs))
                break;
        } else if (w == "--tick-ms") {
            if (!number(a.tickMs))
                break;
        } else if (w == "--scenario") {
            if (!value(a.scenario))
                break;
        } else if (w == "--trace") {
            if (!value(a.trace))
                break;
        } else if (w == "--time-scale" || w == "--rate-noise") {
            std::string text;
            double v = 0.0;
            if (!value(text))
                break;
            // Zero is accepted for both options: no noise for the one, while main() raises a time
            // scale of 0 to 1.
            if (!parseNumber(text, v) || v < 0.0) {
                a.error = w + " needs a number";
                break;
            }
            (w == "--time-scale" ? a.timeScale : a.rateNoisePct) = v;
        } else if (w == "--seed") {
            if (!number(n))
                break;
            // A negative number wraps round to a large seed: -1 becomes 18446744073709551615,
            // still the same seed on each run.
            a.seed = static_cast<std::uint64_t>(n);
        } else if (w == "--bad-quality") {
            std::string id;
            if (!value(id))
                break;
            a.badQuality.push_back(id);
        } else if (w == "--fault") {
            std::string spec;
            if (!value(spec))
                break;
            a.faults.push_back(spec);
        } else if (w == "--ctl") {
            // Everything after --ctl belongs to the command, so --socket and --companion must
            // stand before it: "--socket x --ctl set 12 5" leaves the words set, 12 and 5.
            a.control.assign(words.begin() + static_cast<std::ptrdiff_t>(i) + 1, words.end());
            if (a.control.empty())
                a.error = "--ctl needs a command";
            break;
        } else {
            a.error = "unknown argument " + w;
            break;
        }
    }
    return a;
}

// Flushed at once: into a pipe, standard output is buffered, and a program waiting for "ready"
// would not see it.
void say(const std::string& line)
{
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

// Goes to standard error, so complaints never mix with the port and "ready" lines that other
// programs read.
void complain(const std::string& line)
{
    std::fputs(("stratavue-sim: " + line + "\n").c_str(), stderr);
}

// Sends one control command to a running simulator and prints its answer: on standard output
// when the command succeeded, as a complaint with exit status 1 when it failed.
int runControl(const std::string& socketName, const std::vector<std::string>& words)
{
    // An empty result means that no reply came; a reply can still report a failure. Both end with
    // status 1 and differ in the message.
    const auto reply = sendLinkControl(socketName, words);
    if (!reply) {
        complain("no answer on " + socketName);
        return 1;
    }
    if (!reply->succeeded) {
        complain(reply->text);
        return 1;
    }
    std::fputs(reply->text.c_str(), stdout);
    // Adds the line end only where it is missing: a status text already has one, a single value
    // does not, and an empty value prints nothing.
    if (!reply->text.empty() && reply->text.back() != '\n')
        std::fputs("\n", stdout);
    return 0;
}

// Settings that cannot be read do not stop the companion: it complains and goes on with a default
// SettingsFile. Exceptions of types not derived from StratavueError pass through.
SettingsFile readSettingsQuietly(const std::filesystem::path& path)
{
    try {
        return readSettingsFile(path);
    } catch (const StratavueError& e) {
        complain(std::string("settings not read (") + e.what() + "); TCP clients cannot write");
        return SettingsFile();
    }
}

} // namespace

// A control command is handled and returns before anything is locked or opened. Otherwise the
// order is lock, signals, store, server, then the controller's timer, faults and probe, and last
// the event loop. Status 2 means bad arguments or a bad scenario, 3 a name or port that is taken,
// 4 that signal handling could not be set up.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const Arguments args = parse(app.arguments());
    // Tested before the error, so --help still prints the usage when a later word is wrong.
    if (args.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (!args.error.empty()) {
        complain(args.error + " (--help lists the options)");
        return 2;
    }
    // A name given with --socket wins; otherwise the mode chooses, so --ctl reaches the controller
    // by default and the companion when --companion stands before it.
    const std::string socketName = !args.socket.empty() ? args.socket
                                   : args.companion     ? svlink::kCompanionSocketName
                                                        : svlink::kControllerSocketName;
    // Must come before the lock, which the server being addressed already holds.
    if (!args.control.empty())
        return runControl(socketName, args.control);

    const DataFolders folders = deriveDataFolders(QCoreApplication::applicationDirPath().toStdString());

    // One server per socket name: the lock guards against a second start and lets a stale
    // socket file left by a crash be removed.
    QLockFile lock(QDir::temp().filePath(QString::fromStdString(socketName) + ".lock"));
    // Zero turns off ageing: the server holds the lock for its whole run, longer than Qt's default
    // limit of 30 seconds. A lock left by a process that has died is still recognised by its
    // process id.
    lock.setStaleLockTime(0);
    if (!lock.tryLock(0)) {
        complain("another server already uses " + socketName);
        return 3;
    }

    // Made before the handlers are installed, so onSignal never finds the pair unopened.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0) {
        complain("cannot set up signal handling");
        return 4;
    }
    QSocketNotifier signalNotifier(g_signalPipe[0], QSocketNotifier::Read);
    // quit() makes exec() return normally, so the closing and saving at the end of main() still
    // happen. The byte itself is not read, since its arrival is the whole message.
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);

    std::unique_ptr<ItemStore> companionStore;
    std::unique_ptr<ControllerSimulator> controller;
    // Points to whichever of the two stores the mode creates; the server and the control handler
    // work through it without knowing the mode.
    ItemStore* store = nullptr;
    std::filesystem::path stateFile;
    std::optional<OpticalScenario> scenario;
    RunTrace trace(args.trace);
    // The controller's time: the wall clock run time-scale times faster.
    ScaledWallClock clock(std::clamp(args.timeScale, 1.0, 20.0));
    LinkServer::Options options;
    options.localName = socketName;
    options.frameTimeoutMs = args.frameTimeoutMs;
    // Passed as a function and not as a number, because the time-scale command can change the rate
    // while the server runs.
    options.clockRate = [&clock] { return clock.rate(); };
    if (args.companion) {
        ::prctl(PR_SET_NAME, svlink::kCompanionProcessName, 0, 0, 0);
        companionStore = std::make_unique<CompanionStore>();
        store = companionStore.get();
        const std::filesystem::path settingsPath =
            !args.settings.empty() ? std::filesystem::path(args.settings)
                                   : std::filesystem::path(folders.SettingsFolder) / "Stvuinf.svx";
        const SettingsFile settings = readSettingsQuietly(settingsPath);
        options.accessKey = companionAccessKey(settings);
        // A text in tcpWriteRefusal is the reason why TCP clients may only read. It is printed at
        // the start and again in the status answer. An absent key and the shipped one are both
        // grounds for it.
        if (options.accessKey.empty())
            options.tcpWriteRefusal = "no access key is set in settings slot 42";
        else if (isShippedCompanionAccessKey(options.accessKey))
            options.tcpWriteRefusal =
                "the access key in settings slot 42 is still the shipped one; set a key of your own";
        if (!options.tcpWriteRefusal.empty())
            complain("TCP clients may only read: " + options.tcpWriteRefusal);
        // Set only when given, so the server's own default stays otherwise; zero and negative
        // values become 1 ms.
        if (args.idleTimeoutMs)
            options.idleTimeoutMs = std::max(*args.idleTimeoutMs, 1);
        const std::string address = !args.listen.empty() ? args.listen : companionListenAddress(settings);
        QHostAddress host;
        // setAddress() takes a literal IP address and resolves no host names, so a name such as
        // "localhost" ends the program here with status 2.
        if (!host.setAddress(QString::fromStdString(address))) {
            complain("not an address to listen on: " + address);
            return 2;
        }
        options.tcpAddress = host;
        options.tcpPort = static_cast<quint16>(args.port.value_or(svlink::kCompanionTcpPort));
    } else {
        const std::filesystem::path stateDir = !args.stateDir.empty()
                                                   ? std::filesystem::path(args.stateDir)
                                                   : std::filesystem::path(folders.OpcServerFolder);
        std::error_code ec;
        // With the error code the call does not throw, and a folder that already exists is no
        // error. A failure here does not end the program.
        std::filesystem::create_directories(stateDir, ec);
        stateFile = stateDir / "controller-state.json";
        if (!args.scenario.empty()) {
            // A scenario that was asked for but cannot be used ends the program before anything
            // listens; running on without it would silently leave out the optical reading.
            try {
                scenario = readOpticalScenario(args.scenario);
            } catch (const std::exception& e) {
                complain(e.what());
                return 2;
            }
        }
        // The controller's model and process, from the state file at the start and after a restart.
        ControllerSimulator::Options co;
        co.stateFile = stateFile;
        co.plant = args.plant;
        co.plant.rateNoisePct = args.rateNoisePct;
        co.plant.seed = args.seed;
        // Points into main()'s own scenario object, which must not be reset while the controller
        // uses it. Null stands for a run without a scenario.
        co.plant.scenario = scenario ? &*scenario : nullptr;
        co.badQuality = args.badQuality;
        // A fast plant needs a short step: a crystal layer ends up to one step's growth past its target.
        co.stepMs = std::max(args.tickMs, 1);
        // The floor of 10 ms keeps a zero or negative interval away from the controller.
        co.heartbeatMs = std::max(args.heartbeatMs, 10);
        co.onProblem = [](const std::string& text) { complain(text); };
        controller = std::make_unique<ControllerSimulator>(clock, co, &trace);
        store = controller.get();
    }

    // Declared after the stores, so it is destroyed before them.
    std::unique_ptr<LinkServer> server;
    SerialEndpoint serial;
    QTcpServer probe;
    // Runs the controller's steps, beats and faults at their times on the scaled clock.
    QTimer controllerTimer;
    // Fires once per arming: the next due time differs from event to event, so the wait is worked
    // out afresh each time.
    controllerTimer.setSingleShot(true);
    // Qt's default coarse timer may be off by about 5 %, which would show in the steps and beats.
    controllerTimer.setTimerType(Qt::PreciseTimer);
    const auto armController = [&] {
        if (!controller)
            return;
        // Due times are in simulated milliseconds and the timer runs in real ones: 100 ms ahead at
        // 20 times speed is a wait of 5 ms. At 3 times it is 33.3, rounded up to 34 so that the
        // timer does not fire before the event is due.
        const double wait = std::ceil(static_cast<double>((controller->nextDue() - clock.now()).count()) / clock.rate());
        // An overdue event gives a negative wait, raised to 0 so that it runs at once. The ceiling
        // of one hour keeps the value within int; if the timer then wakes too early, its handler
        // simply arms it again.
        controllerTimer.start(static_cast<int>(std::clamp(wait, 0.0, 3600.0 * 1000.0)));
    };

    // Worked out once, as the refusal does not change after the start. It stays blank for the
    // controller, whose status has no such line.
    const std::string tcpWrites = !args.companion                   ? std::string()
                                  : options.tcpWriteRefusal.empty() ? std::string("with the key")
                                                                    : "refused: " + options.tcpWriteRefusal;
    server = std::make_unique<LinkServer>(*store, options);
    // Answers with a text and whether the command succeeded. Commands known to both modes come
    // first, and what is left goes to the controller. The captures are references to main()'s
    // locals, so the handler must not be called after main() has returned.
    server->setControlHandler([&](const std::string& command, const std::string& a1,
                                  const std::string& a2) -> LinkControlReply {
        if (command == "status") {
            std::string s = store->status() + "connections=" + std::to_string(server->connectionCount()) +
                            "\ndropped-connections=" + std::to_string(server->droppedConnections()) +
                            "\npid=" + std::to_string(::getpid()) + "\n";
            if (controller)
                s += "state=" + controller->process().stateText() +
                     "\nthickness-ka=" + formatFixed(controller->process().crystalThicknessKA(), 4) +
                     "\ntime-scale=" + formatNumber(clock.rate(), "General") + "\n";
            if (args.companion)
                s += "tcp-connections=" + std::to_string(server->tcpConnectionCount()) +
                     "\nidle-dropped=" + std::to_string(server->idleDropped()) +
                     "\nevicted-connections=" + std::to_string(server->evictedConnections()) +
                     "\nrefused-connections=" + std::to_string(server->refusedConnections()) +
                     "\ntcp-writes=" + tcpWrites + "\n";
            if (!args.serial.empty())
                s += serial.status();
            return {s, true};
        }
        if (command == "quit") {
            // Quitting is put off to the next turn of the event loop, so that this handler can
            // still return its "ok".
            QTimer::singleShot(0, &app, [] { QCoreApplication::quit(); });
            return {"ok", true};
        }
        if (command == "shutdown") {
            server->requestShutdown(a1);
            return {"ok", true};
        }
        if (command == "set") {
            if (store->write(a1, a2)) {
                // Reached only after the store has taken the write; a refused one leaves the
                // controller untouched.
                if (controller)
                    controller->holdUntilChanged(a1);
                return {"ok", true};
            }
            return {"refused: " + a1 + " is unknown or does not take \"" + a2 + "\"", false};
        }
        if (command == "get") {
            const StoredItem item = store->item(a1);
            // A value is given out only with good quality. Any other quality fails the command, so
            // a script cannot take a doubtful value for a reading.
            if (item.quality == svlink::Quality::Good)
                return {item.value, true};
            return {"bad quality: unknown item " + a1, false};
        }
        if (command == "time-scale") {
            double v = 0.0;
            // The range is that of --time-scale at the start, but a value outside it is refused
            // here and not clamped. The companion, which has no controller, gets the same refusal.
            if (!controller || !parseNumber(a1, v) || v < 1.0 || v > 20.0)
                return {"time-scale needs a number from 1 to 20", false};
            clock.setRate(v);
            // The running timer was set for the old rate and must be set again: an event 1000
            // simulated ms ahead needs 1000 ms at 1 times speed but 100 ms at 10 times.
            armController();
            return {"ok", true};
        }
        if (controller) {
            // An empty reply means the controller does not know the command, which then falls
            // through to "unknown command".
            if (const auto reply = controller->command(command, a1, a2))
                return *reply;
        } else if (command == "freeze-heartbeat" || command == "drop-link" || command == "restart" ||
                   command == "kill" || command == "ignore-writes" || command == "quality" ||
                   command == "sensor-fail") {
            // Names the fault commands in companion mode, so a command sent to the wrong server is
            // not reported as misspelt. A new controller fault must be added to this list by hand.
            return {command + " is a controller fault", false};
        }
        return {"unknown command " + command, false};
    });

    // Listening starts after the control handler is set, so no client can connect before commands
    // can be answered.
    if (!server->listen()) {
        complain(server->errorText());
        return 3;
    }
    if (args.companion)
        say("tcp-port=" + std::to_string(server->tcpPort()));

    if (controller) {
        // The link's faults: every connection closed and the socket shut for a while (a restart
        // also rebuilds the model behind the same store from its state file).
        controller->onServerDown = [&](bool) { server->close(); };
        // The result tells the controller whether the link is back; a failure to listen again is
        // reported but does not end the program.
        controller->onServerUp = [&](bool) {
            if (server->listen())
                return true;
            complain(server->errorText());
            return false;
        };
        // Arms the timer again when the schedule changes between two timeouts; otherwise a new,
        // earlier event would wait for the old due time.
        controller->onScheduleChanged = armController;
        QObject::connect(&controllerTimer, &QTimer::timeout, &app, [&] {
            controller->runDue();
            armController();
        });
        // Faults scheduled at the start: KIND@AT[:SECONDS] or quality@AT:ID.
        for (const std::string& spec : args.faults)
            if (!controller->scheduleFault(spec)) {
                // The program ends here although the server already listens; "ready" has not been
                // printed yet, so a waiting starter is not misled.
                complain("--fault " + spec + ": give KIND@SECONDS[:ARGUMENT]");
                return 2;
            }
        // The first arming: later ones follow from the timeout, a changed schedule or a new time
        // scale.
        armController();
        // The network check's probe: a connection accepted and closed at once.
        QObject::connect(&probe, &QTcpServer::newConnection, &app, [&probe] {
            // One signal may stand for several waiting connections, so they are taken until none
            // is left. Sockets belong to the probe server as children and would pile up until its
            // end without deleteLater().
            while (QTcpSocket* s = probe.nextPendingConnection()) {
                s->abort();
                s->deleteLater();
            }
        });
        const QHostAddress probeAddress(args.listen.empty() ? QString("127.0.0.1")
                                                            : QString::fromStdString(args.listen));
        // Any negative number switches the probe off, not just -1.
        const int probePort = args.probePort.value_or(svlink::kControllerProbePort);
        // Without its probe the monitor would take the controller for unplugged: a port that is
        // taken ends the program.
        if (probePort >= 0) {
            if (!probe.listen(probeAddress, static_cast<quint16>(probePort))) {
                complain("the network probe port " + std::to_string(probePort) +
                         " cannot be used: " + probe.errorString().toStdString());
                return 3;
            }
            // Asks the server for its port instead of repeating the option: with port 0 the system
            // picks one, and this line is where a caller learns it.
            say("probe-port=" + std::to_string(probe.serverPort()));
        }
    }

    // A serial device that cannot be opened is reported but not fatal; the program runs on, and
    // the status answer shows serial-open=0.
    if (!args.serial.empty() && !serial.open(args.serial))
        complain(serial.errorText());

    // Comes after everything that listens has been set up, so whoever waits for this line can
    // connect at once.
    say("ready");
    const int result = QCoreApplication::exec();
    // Connections are closed first, so the state file is written when clients can no longer change
    // the items. The companion has no state to save here.
    server->close();
    if (controller)
        controller->saveState();
    return result;
}
