// The controller simulator and companion server program.
//
//   stratavue-sim [--socket NAME] [--state-dir DIR] [--probe-port N] [--serial DEVICE]
//   stratavue-sim --companion [--socket NAME] [--settings FILE] [--listen ADDRESS] [--port N]
//   stratavue-sim [--companion] [--socket NAME] --ctl status | quit | get ID | set ID VALUE | shutdown REASON
//
// Both modes also take --frame-timeout-ms N; the companion also --idle-timeout-ms N (how long a TCP
// client without the key may stay silent). Once listening the program prints "ready" (after
// "tcp-port=N" and "probe-port=N" where it listens on TCP). It stops on the control command "quit",
// on SIGTERM and on SIGINT. A control command that fails or is refused exits with status 1.
#include "CompanionStore.h"
#include "ControllerModel.h"
#include "LinkServer.h"
#include "SerialEndpoint.h"

#include "common/DataFolders.h"
#include "common/SettingsFile.h"
#include "monitor/runtime/LinkControl.h"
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
        if (w == "--companion") {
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
        auto model = std::make_unique<ControllerModel>(stateDir / "controller-state.json");
        if (const auto problem = model->load())
            complain(*problem);
        controller = model.get();
        store = std::move(model);
    }

    LinkServer server(*store, options);
    SerialEndpoint serial;
    QTcpServer probe;
    QTimer heartbeat;

    const std::string tcpWrites = !args.companion                      ? std::string()
                                  : options.tcpWriteRefusal.empty() ? std::string("with the key")
                                                                    : "refused: " + options.tcpWriteRefusal;
    server.setControlHandler([&](const std::string& command, const std::string& a1,
                                 const std::string& a2) -> LinkControlReply {
        if (command == "status") {
            std::string s = store->status() + "connections=" + std::to_string(server.connectionCount()) +
                            "\ndropped-connections=" + std::to_string(server.droppedConnections()) + "\n";
            if (args.companion)
                s += "tcp-connections=" + std::to_string(server.tcpConnectionCount()) +
                     "\nidle-dropped=" + std::to_string(server.idleDropped()) +
                     "\nevicted-connections=" + std::to_string(server.evictedConnections()) +
                     "\nrefused-connections=" + std::to_string(server.refusedConnections()) +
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
            server.requestShutdown(a1);
            return {"ok", true};
        }
        if (command == "set") {
            if (store->write(a1, a2))
                return {"ok", true};
            return {"refused: " + a1 + " is unknown or does not take \"" + a2 + "\"", false};
        }
        if (command == "get") {
            const StoredItem item = store->item(a1);
            if (item.quality == svlink::Quality::Good)
                return {item.value, true};
            return {"bad quality: unknown item " + a1, false};
        }
        return {"unknown command " + command, false};
    });

    if (!server.listen()) {
        complain(server.errorText());
        return 3;
    }
    if (args.companion)
        say("tcp-port=" + std::to_string(server.tcpPort()));

    if (controller) {
        QObject::connect(&heartbeat, &QTimer::timeout, &app, [controller] { controller->tick(); });
        heartbeat.start(std::max(args.heartbeatMs, 10));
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
    server.close();
    if (controller) {
        try {
            controller->save();
        } catch (const StratavueError& e) {
            complain(e.what());
        }
    }
    return result;
}
