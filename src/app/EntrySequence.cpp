/*
 * Takes the program from its command line to the running message loop. startProgram first decides
 * whether this process continues at all, then builds the main form behind a splash and hands the
 * results back in a StartedProgram. runProgram keeps that object on its stack while the loop runs,
 * so the form and the instance server live until the loop ends.
 */
#include "app/EntrySequence.h"

#include "app/MainGlobals.h"
#include "app/TAboutBox.h"
#include "app/TFrmSplash.h"
#include "app/TMainForm.h"
#include "ui/ProgramMaterials.h"
#include "ui/MessageHelper.h"

#include <QApplication>
#include <QScreen>

void EntryOptions::SplashPauseDefault()
{
    SplashPause();
}

namespace {

// The forms created after a successful start-up, each after a pause and a progress step. Only the
// about box belongs to the shell; the other forms are created by their windows' code.
void createRunDialogs(TMainForm& mainForm, TFrmSplash& splash, const std::function<void()>& pause)
{
    // The nine names here and the three unnamed rounds below make twelve progress steps, each
    // after a pause. Only the first name creates a form in this function.
    const char* const forms[] = {"TAboutBox",   "TrvActionsResource", "TFrmInsert",
                                 "TFrmFormula", "TFrmPlotCh1",        "TFrm_INC",
                                 "TFrmRS_Dlg",  "TFrmBrowse",         "TFrmOpenLOG"};
    for (const char* form : forms) {
        pause();
        splash.StepProgress(QStringLiteral("Loading"));
        // The string_view makes this a comparison of characters; comparing the two plain pointers
        // would not be reliable.
        if (std::string_view(form) == "TAboutBox")
            mainForm.setAboutBox(new TAboutBox(&mainForm));
    }
    for (int i = 0; i < 3; ++i) {
        pause();
        splash.StepProgress(QStringLiteral("Loading"));
    }
}

} // namespace

void installMaterialRefusalReporter()
{
    setMaterialRefusalReporter([](const std::string& text) { showError(QString::fromStdString(text)); });
}

StartedProgram startProgram(const EntryOptions& options)
{
    StartedProgram started;
    InstanceDecision decision =
        IsFirstInstance(options.arguments, options.instanceName, options.handOverTimeoutMs);
    // A start that was handed over leaves before any window exists, with mainForm null and
    // splashSteps 0.
    if (!decision.runAsProgram) {
        started.runAsProgram = false;
        return started;
    }
    started.server = std::move(decision.server);
    installMaterialRefusalReporter();

    auto splash = std::make_unique<TFrmSplash>();
    splash->hide();
    QCoreApplication::processEvents();
    splash->show();
    splash->setPanelColor(Qt::white);
    // The message loop is not running yet, so the splash is painted at once instead of waiting for
    // a paint event.
    splash->repaint();
    splash->StepProgress(QStringLiteral("Loading"));
    splash->show();

    MainFormEnvironment environment;
    environment.arguments = options.arguments;
    environment.programFolder = options.programFolder;
    environment.splash = splash.get();
    environment.pixelsPerInch = options.pixelsPerInch;
    started.mainForm = std::make_unique<TMainForm>(environment);
    // The program can run without a server; it then has no receivers for a later start.
    if (started.server) {
        TMainForm* form = started.mainForm.get();
        started.server->setReceivers(
            [form](quint32 tag, const QByteArray& block) { return form->WMCopyData(tag, block); },
            [form] { form->WMRestoreInstance(); });
    }

    // A constructor returns no result, so the outcome is read from the global state, and only
    // after the form has been built.
    const bool failed = mainGlobals().StartupFailed;
    if (!failed)
        createRunDialogs(*started.mainForm, *splash, options.pause);
    else {
        // The server goes before the form because its receivers hold a bare pointer to that form.
        started.server.reset();
        started.mainForm.reset();
    }

    started.splashSteps = splash->StepCount();
    splash->hide();
    // The main form was given this pointer in its environment and must not use it from here on.
    splash.reset();
    return started;
}

int runProgram(const EntryOptions& options)
{
    StartedProgram started = startProgram(options);
    // A handed-over start and a failed start-up both end with exit code 0.
    if (!started.runAsProgram || !started.mainForm)
        return 0;
    // Without a window manager a maximize request is not honoured: cover the screen first.
    if (const QScreen* screen = started.mainForm->screen())
        started.mainForm->setGeometry(screen->availableGeometry());
    started.mainForm->showMaximized();
    return QApplication::exec();
}
