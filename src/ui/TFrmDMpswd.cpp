/*
 * Asks for a name and password and turns them into program-wide access flags. Each showing goes
 * through FormActivate(), which empties the edits and reloads the accounts. Each closing goes
 * through done(), which has FormClose() write the flags, closes the dialog and only then reports a
 * refusal. Callers learn the outcome from hardwareAccess(), as an accepted dialog does not by
 * itself mean that access was granted.
 */
#include "ui/TFrmDMpswd.h"

#include "common/AccessCodes.h"
#include "common/SettingsFile.h"
#include "common/SettingsSlots.h"
#include "ui/MessageHelper.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// One instance for the whole program, handed out by reference so that callers can also clear a
// flag in it.
HardwareAccess& hardwareAccess()
{
    static HardwareAccess access;
    return access;
}

AccountPairs accountPairs(const SettingsFile& settings)
{
    AccountPairs pairs;
    // Names and passwords alternate in the settings slots, so account i has its name 2 * i slots
    // after the first name: account 1 uses offset 2, account 3 offset 6.
    for (std::size_t i = 0; i < pairs.size(); ++i)
        pairs[i] = {QString::fromStdString(settings.text(SettingsSlot::DefaultAdminName + 2 * i)),
                    QString::fromStdString(settings.text(SettingsSlot::DefaultAdminPassword + 2 * i))};
    return pairs;
}

HardwareAccess accessFor(const AccountPairs& accounts, const QString& name, const QString& password)
{
    HardwareAccess access;
    if (name.isEmpty())
        return access;
    // The loop runs on after a match, so a pair stored for both account 0 and account 1 still
    // gains the administrator flag from the second. Both comparisons are case-sensitive.
    for (std::size_t i = 0; i < accounts.size(); ++i) {
        if (accounts[i].first != name || accounts[i].second != password)
            continue;
        access.DMUserAccess = true;
        if (i == 1) // slots 2 and 3: the ADMIN account
            access.DMAdminAccess = true;
    }
    return access;
}

TFrmDMpswd::TFrmDMpswd(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Hardware Configuration - Password Protected"));
    // The flags leave out a close button, so the dialog is left through its buttons or the
    // keyboard.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::CustomizeWindowHint | Qt::WindowStaysOnTopHint);
    auto* layout = new QVBoxLayout(this);
    JvgLabel1 = new QLabel(this);
    JvgLabel2 = new QLabel(this);
    for (QLabel* label : {JvgLabel1, JvgLabel2}) {
        label->setAlignment(Qt::AlignCenter);
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
        layout->addWidget(label);
    }
    auto* form = new QFormLayout;
    UserName = new QLineEdit(this);
    Password = new QLineEdit(this);
    Password->setEchoMode(QLineEdit::Password);
    // The password shows as one "x" a character, not the platform's dot.
    Password->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 120; }"));
    for (QLineEdit* edit : {UserName, Password})
        edit->setMaxLength(20);
    form->addRow(QStringLiteral("User name:"), UserName);
    form->addRow(QStringLiteral("Password:"), Password);
    layout->addLayout(form);
    auto* buttons = new QHBoxLayout;
    OkButton = new QPushButton(QStringLiteral("OK"), this);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    OkButton->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(OkButton);
    buttons->addWidget(CancelButton);
    layout->addLayout(buttons);
    setMinimumWidth(420);
    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void TFrmDMpswd::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormActivate();
}

void TFrmDMpswd::FormActivate()
{
    UserName->clear();
    Password->clear();
    // Emptied before the read, so that a settings file that fails to load leaves four empty pairs.
    // accessFor() then refuses every name, instead of matching accounts from an earlier showing.
    m_accounts = {};
    try {
        m_accounts = accountPairs(readSettingsFile(settingsFilePath()));
    } catch (const StratavueError& e) {
        showError(QString::fromStdString(e.what()), this);
    }
    UserName->setFocus();
}

void TFrmDMpswd::FormClose(bool accepted)
{
    // Worked out before the assignment below, which replaces the whole structure and would lose a
    // service flag granted earlier.
    const bool service = hardwareAccess().DMServiceAccess ||
                         (accepted && UserName->text().isEmpty() &&
                          Password->text() == QLatin1String(AccessCodes::ServiceMasterPassword));
    hardwareAccess() =
        accepted ? accessFor(m_accounts, UserName->text(), Password->text()) : HardwareAccess{};
    hardwareAccess().DMServiceAccess = service;
}

void TFrmDMpswd::done(int result)
{
    const bool servicePair = UserName->text().isEmpty() &&
                             Password->text() == QLatin1String(AccessCodes::ServiceMasterPassword);
    // The flags are written before the base class closes the dialog, so they are in place when its
    // signals go out and exec() returns.
    FormClose(result == QDialog::Accepted);
    QDialog::done(result);
    if (result != QDialog::Accepted)
        return;
    // OK with a pair that opens nothing says so; the caller then refuses its action. The service
    // password (with an empty name) opens its own door without a word.
    const HardwareAccess& access = hardwareAccess();
    // The dialog is already hidden here, so the messages take its parent as their owner.
    if (!access.DMUserAccess && !servicePair)
        showWarning(kRefusedCredentials, parentWidget());
    else if (adminRequired && access.DMUserAccess && !access.DMAdminAccess)
        showWarning(kAdminCredentialsNeeded, parentWidget());
}
