#pragma once

#include <QDialog>
#include <QString>

#include <array>
#include <utility>

class QLabel;
class QLineEdit;
class QPushButton;
class SettingsFile;

// The access the hardware password dialog granted at its last closing.
struct HardwareAccess
{
    bool DMUserAccess = false;  // the name and password of one of the four accounts
    bool DMAdminAccess = false; // the ADMIN account's
    // An empty name with the service master password; kept until the control that uses it clears
    // it (the dialog never clears it once created).
    bool DMServiceAccess = false;
};

HardwareAccess& hardwareAccess();

// The four accounts of the settings file (default ADMIN, ADMIN, user 1, user 2) as name/password
// pairs.
using AccountPairs = std::array<std::pair<QString, QString>, 4>;
AccountPairs accountPairs(const SettingsFile& settings);
// The access a typed name and password grant. An empty name grants nothing, so an account whose
// slots are empty stays closed.
HardwareAccess accessFor(const AccountPairs& accounts, const QString& name, const QString& password);

// What OK with a refused pair shows (the dialog stays closed; the caller refuses its action).
inline const QString kRefusedCredentials =
    QStringLiteral("The user name and password match no account. Access is refused.");
inline const QString kAdminCredentialsNeeded =
    QStringLiteral("Only the administrator's user name and password give access here. Access is refused.");

// The hardware user/password dialog. The caller sets the two prompt lines and shows it modally;
// each showing reloads the accounts from the settings file and clears the edits; OK sets
// hardwareAccess() from what was typed, Cancel or closing otherwise clears the user and
// administrator flags. The service flag starts cleared with the program, is set by OK with an empty
// name and the master password and is otherwise left as it is (a dialog is made for each use).
class TFrmDMpswd : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmDMpswd(QWidget* parent = nullptr);

    void FormActivate();
    void FormClose(bool accepted);

    QLabel* JvgLabel1;
    QLabel* JvgLabel2;
    QLineEdit* UserName;
    QLineEdit* Password;
    QPushButton* OkButton;
    QPushButton* CancelButton;
    // Set by callers that need the administrator's pair: another account's pair is refused with
    // its own message.
    bool adminRequired = false;

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    AccountPairs m_accounts;
};
