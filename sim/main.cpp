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
// on SIGTERM and on SIGINT. A control command that fails or is refused exits with status 1.
//
// The controller's faults, as control commands or scheduled with --fault (AT seconds after the
// start): "freeze-heartbeat SECONDS", "drop-link SECONDS", "restart [SECONDS]" (the item server
// quits and comes back from its state file), "quality ID 24|192", "sensor-fail SENSOR"; "time-scale X"
// sets the scale. The plant options (crystals, crucibles, pressure, gas) are listed in kPlantOptions.
#include "CompanionStore.h"
#include "ControllerModel.h"
#include "DepositionProcess.h"
#include "LinkServer.h"
#include "SerialEndpoint.h"

#include "common/DataFolders.h"
#include "common/NumberFormat.h"
#include "common/SettingsFile.h"
#include "link/socket/LinkControl.h"
#include "link/LinkEndpoint.h"
#include "link/LinkProtocol.h"
#include "link/LinkSettings.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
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

int g_signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const auto n = ::write(g_signalPipe[1], &c, 1);
}

// The plant's numeric options: name, the field they set, the smallest value taken.
struct PlantOption
{
    const char* name;
    double DepositionProcess::Options::*field;
    double minimum;
};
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
    double timeScale = 1.0;
    std::uint64_t seed = 1;
    double rateNoisePct = 0.0;
    DepositionProcess::Options plant;
    std::vector<std::string> badQuality;
    std::vector<std::string> faults;
    std::vector<std::string> control; // --ctl and its words
    std::string error;
};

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

Arguments parse(const QStringList& list)
{
    Arguments a;
    std::vector<std::string> words;
    for (qsizetype i = 1; i < list.size(); ++i)
        words.push_back(list[i].toStdString());
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& w = words[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= words.size()) {
                a.error = w + " needs a value";
                return false;
            }
            out = words[++i];
            return true;
        };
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
            if (!parseNumber(text, v) || !std::isfinite(v) || v < plant->minimum) {
                a.error = w + " needs a number of at least " + formatNumber(plant->minimum, "General");
                break;
            }
            a.plant.*(plant->field) = v;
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
            if (!parseNumber(text, v) || v < 0.0) {
                a.error = w + " needs a number";
                break;
            }
            (w == "--time-scale" ? a.timeScale : a.rateNoisePct) = v;
        } else if (w == "--seed") {
            if (!number(n))
                break;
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

void say(const std::string& line)
{
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

void complain(const std::string& line)
{
    std::fputs(("stratavue-sim: " + line + "\n").c_str(), stderr);
}

// Sends one control command to a running simulator and prints its answer: on standard output
// when the command succeeded, as a complaint with exit status 1 when it failed.
int runControl(const std::string& socketName, const std::vector<std::string>& words)
{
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
    if (!reply->text.empty() && reply->text.back() != '\n')
        std::fputs("\n", stdout);
    return 0;
}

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

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const Arguments args = parse(app.arguments());
    if (!args.error.empty()) {
        complain(args.error);
        return 2;
    }
    const std::string socketName = !args.socket.empty() ? args.socket
                                   : args.companion     ? svlink::kCompanionSocketName
                                                        : svlink::kControllerSocketName;
    if (!args.control.empty())
        return runControl(socketName, args.control);

    const DataFolders folders = deriveDataFolders(QCoreApplication::applicationDirPath().toStdString());

    // One server per socket name: the lock guards against a second start and lets a stale
    // socket file left by a crash be removed.
    QLockFile lock(QDir::temp().filePath(QString::fromStdString(socketName) + ".lock"));
    lock.setStaleLockTime(0);
    if (!lock.tryLock(0)) {
        complain("another server already uses " + socketName);
        return 3;
    }

    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0) {
        complain("cannot set up signal handling");
        return 4;
    }
    QSocketNotifier signalNotifier(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);

    std::unique_ptr<ItemStore> store;
    ControllerModel* controller = nullptr;
    std::unique_ptr<DepositionProcess> process;
    std::filesystem::path stateFile;
    std::optional<OpticalScenario> scenario;
    RunTrace trace(args.trace);
    LinkServer::Options options;
    options.localName = socketName;
    options.frameTimeoutMs = args.frameTimeoutMs;
    if (args.companion) {
        ::prctl(PR_SET_NAME, svlink::kCompanionProcessName, 0, 0, 0);
        store = std::make_unique<CompanionStore>();
        const std::filesystem::path settingsPath =
            !args.settings.empty() ? std::filesystem::path(args.settings)
                                   : std::filesystem::path(folders.SettingsFolder) / "Stvuinf.svx";
        const SettingsFile settings = readSettingsQuietly(settingsPath);
        options.accessKey = companionAccessKey(settings);
        if (options.accessKey.empty())
            options.tcpWriteRefusal = "no access key is set in settings slot 42";
        else if (isShippedCompanionAccessKey(options.accessKey))
            options.tcpWriteRefusal =
                "the access key in settings slot 42 is still the shipped one; set a key of your own";
        if (!options.tcpWriteRefusal.empty())
            complain("TCP clients may only read: " + options.tcpWriteRefusal);
        if (args.idleTimeoutMs)
            options.idleTimeoutMs = std::max(*args.idleTimeoutMs, 1);
        const std::string address = !args.listen.empty() ? args.listen : companionListenAddress(settings);
        QHostAddress host;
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
        std::filesystem::create_directories(stateDir, ec);
        stateFile = stateDir / "controller-state.json";
        if (!args.scenario.empty()) {
            try {
                scenario = readOpticalScenario(args.scenario);
            } catch (const std::exception& e) {
                complain(e.what());
                return 2;
            }
        }
    }

    // The controller's model and process, from the state file: at the start and after a restart.
    const auto makeController = [&] {
        auto model = std::make_unique<ControllerModel>(stateFile);
        if (const auto problem = model->load())
            complain(*problem);
        for (const std::string& id : args.badQuality)
            model->setQuality(id, svlink::Quality::Bad);
        DepositionProcess::Options po = args.plant;
        po.timeScale = args.timeScale;
        po.rateNoisePct = args.rateNoisePct;
        po.seed = args.seed;
        po.scenario = scenario ? &*scenario : nullptr;
        const double scale = process ? process->timeScale() : args.timeScale;
        process.reset();
        controller = model.get();
        store = std::move(model);
        process = std::make_unique<DepositionProcess>(*controller, po, &trace);
        process->setTimeScale(scale);
        process->restore(controller->processState);
        controller->onWrite = [&process](const std::string& id, const std::string& value) {
            if (process)
                process->onWrite(id, value);
        };
    };
    if (!args.companion)
        makeController();

    std::unique_ptr<LinkServer> server;
    SerialEndpoint serial;
    QTcpServer probe;
    QTimer heartbeat;
    QTimer processTimer;
    QElapsedTimer processClock;
    QDeadlineTimer heartbeatFrozen;
    bool serverDown = false;
    bool restarting = false; // the process pauses while its server restarts, not while the link is down

    const std::string tcpWrites = !args.companion                   ? std::string()
                                  : options.tcpWriteRefusal.empty() ? std::string("with the key")
                                                                    : "refused: " + options.tcpWriteRefusal;
    std::function<void(LinkServer&)> setHandler;
    // The link's faults: every connection closed and the socket shut for a while; and the
    // server's restart, which also rebuilds the model from its state file.
    const auto dropLink = [&](int ms, bool restart) {
        if (serverDown)
            return;
        serverDown = true;
        restarting = restart;
        if (process) {
            process->note(restart ? "restart" : "drop-link", std::to_string(ms) + "ms");
            process->setLinkUp(false);
        }
        if (restart && controller) {
            controller->processState = process->state();
            try {
                controller->save();
            } catch (const StratavueError& e) {
                complain(e.what());
            }
        }
        server->close();
        QTimer::singleShot(std::max(ms, 0), &app, [&, restart] {
            if (restart) {
                server.reset();
                makeController();
                server = std::make_unique<LinkServer>(*store, options);
                setHandler(*server);
            }
            if (!server->listen())
                complain(server->errorText());
            else if (process)
                process->setLinkUp(true);
            serverDown = false;
            if (restarting)
                processClock.restart();
            restarting = false;
        });
    };
    const auto seconds = [](const std::string& text, double fallback) {
        double v = fallback;
        if (!text.empty() && (!parseNumber(text, v) || v < 0.0 || v > 3600.0))
            return -1.0;
        return v;
    };
    // Runs one fault command; the reply's text.
    const auto fault = [&](const std::string& command, const std::string& a1,
                           const std::string& a2) -> std::optional<LinkControlReply> {
        if (command == "freeze-heartbeat" || command == "drop-link" || command == "restart") {
            if (!controller)
                return LinkControlReply{command + " is a controller fault", false};
            const double s = seconds(a1, command == "restart" ? 1.0 : -1.0);
            if (s < 0.0)
                return LinkControlReply{command + " needs seconds (0 to 3600)", false};
            const int ms = static_cast<int>(s * 1000.0);
            if (command == "freeze-heartbeat") {
                heartbeatFrozen.setRemainingTime(ms);
                process->note(command, std::to_string(ms) + "ms");
            } else {
                QTimer::singleShot(0, &app, [&, ms, command] { dropLink(ms, command == "restart"); });
            }
            return LinkControlReply{"ok", true};
        }
        if (command == "quality") {
            if (!controller || (a2 != "24" && a2 != "192"))
                return LinkControlReply{"quality needs an item and 24 or 192", false};
            if (!controller->setQuality(a1, a2 == "24" ? svlink::Quality::Bad : svlink::Quality::Good))
                return LinkControlReply{"unknown item " + a1, false};
            process->note("quality-" + a2, a1);
            return LinkControlReply{"ok", true};
        }
        if (command == "sensor-fail") {
            int sensor = 0;
            if (!process || !toInt(a1, sensor) || !process->failSensor(sensor))
                return LinkControlReply{"sensor-fail needs a sensor from 1 to 4", false};
            return LinkControlReply{"ok", true};
        }
        if (command == "time-scale") {
            double v = 0.0;
            if (!process || !parseNumber(a1, v) || v < 1.0 || v > 20.0)
                return LinkControlReply{"time-scale needs a number from 1 to 20", false};
            process->setTimeScale(v);
            return LinkControlReply{"ok", true};
        }
        return std::nullopt;
    };
    setHandler = [&](LinkServer& target) {
        target.setControlHandler([&](const std::string& command, const std::string& a1,
                                     const std::string& a2) -> LinkControlReply {
            if (command == "status") {
                std::string s = store->status() + "connections=" + std::to_string(server->connectionCount()) +
                                "\ndropped-connections=" + std::to_string(server->droppedConnections()) +
                                "\n";
                if (process)
                    s += "state=" + process->stateText() +
                         "\nthickness-ka=" + formatFixed(process->crystalThicknessKA(), 4) +
                         "\ntime-scale=" + formatNumber(process->timeScale(), "General") + "\n";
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
                QTimer::singleShot(0, &app, [] { QCoreApplication::quit(); });
                return {"ok", true};
            }
            if (command == "shutdown") {
                server->requestShutdown(a1);
                return {"ok", true};
            }
            if (command == "set") {
                if (store->write(a1, a2)) {
                    if (controller)
                        controller->holdUntilChanged(a1);
                    return {"ok", true};
                }
                return {"refused: " + a1 + " is unknown or does not take \"" + a2 + "\"", false};
            }
            if (command == "get") {
                const StoredItem item = store->item(a1);
                if (item.quality == svlink::Quality::Good)
                    return {item.value, true};
                return {"bad quality: unknown item " + a1, false};
            }
            if (const auto reply = fault(command, a1, a2))
                return *reply;
            return {"unknown command " + command, false};
        });
    };
    server = std::make_unique<LinkServer>(*store, options);
    setHandler(*server);

    if (!server->listen()) {
        complain(server->errorText());
        return 3;
    }
    if (args.companion)
        say("tcp-port=" + std::to_string(server->tcpPort()));

    if (controller) {
        QObject::connect(&heartbeat, &QTimer::timeout, &app, [&] {
            if (heartbeatFrozen.hasExpired() && controller)
                controller->tick();
        });
        heartbeat.start(std::max(args.heartbeatMs, 10));
        processClock.start();
        QObject::connect(&processTimer, &QTimer::timeout, &app, [&] {
            const qint64 elapsed = processClock.restart();
            if (process && !restarting)
                process->advance(static_cast<double>(elapsed));
        });
        processTimer.start(std::max(args.tickMs, 10));
        // Faults scheduled at the start: KIND@AT[:SECONDS] or quality@AT:ID.
        for (const std::string& spec : args.faults) {
            const auto at = spec.find('@');
            const auto colon = spec.find(':', at == std::string::npos ? 0 : at);
            const std::string kind = spec.substr(0, at);
            const std::string when =
                at == std::string::npos
                    ? std::string()
                    : spec.substr(at + 1, colon == std::string::npos ? colon : colon - at - 1);
            const std::string argument = colon == std::string::npos ? std::string() : spec.substr(colon + 1);
            const double atS = seconds(when, -1.0);
            const bool known = kind == "freeze-heartbeat" || kind == "drop-link" || kind == "restart" ||
                               kind == "quality" || kind == "sensor-fail";
            if (atS < 0.0 || !known) {
                complain("--fault " + spec + ": give KIND@SECONDS[:ARGUMENT]");
                return 2;
            }
            QTimer::singleShot(static_cast<int>(atS * 1000.0), &app, [&, kind, argument] {
                const auto reply =
                    kind == "quality" ? fault("quality", argument, "24") : fault(kind, argument, "");
                if (!reply || !reply->succeeded)
                    complain("fault " + kind + " not made: " + (reply ? reply->text : "unknown fault"));
            });
        }
        // The network check's probe: a connection accepted and closed at once.
        QObject::connect(&probe, &QTcpServer::newConnection, &app, [&probe] {
            while (QTcpSocket* s = probe.nextPendingConnection()) {
                s->abort();
                s->deleteLater();
            }
        });
        const QHostAddress probeAddress(args.listen.empty() ? QString("127.0.0.1")
                                                            : QString::fromStdString(args.listen));
        const int probePort = args.probePort.value_or(svlink::kControllerProbePort);
        if (probePort >= 0 && probe.listen(probeAddress, static_cast<quint16>(probePort)))
            say("probe-port=" + std::to_string(probe.serverPort()));
        else if (probePort >= 0)
            complain("network probe not available: " + probe.errorString().toStdString());
    }

    if (!args.serial.empty() && !serial.open(args.serial))
        complain(serial.errorText());

    say("ready");
    const int result = QCoreApplication::exec();
    server->close();
    if (controller) {
        controller->processState = process->state();
        try {
            controller->save();
        } catch (const StratavueError& e) {
            complain(e.what());
        }
    }
    return result;
}
