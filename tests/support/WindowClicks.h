#pragma once

// Real mouse and key events for the window tests: a click on a page's tab or on a control's
// centre, and a password dialog answered by typing a user pair and clicking OK.
#include "ui/ModalDialog.h"
#include "ui/TFrmDMpswd.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <algorithm>
#include <utility>
#include <vector>

inline void clickTab(QTabWidget* pages, int index)
{
    QTabBar* bar = pages->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
}

inline void clickButton(QWidget* button)
{
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}

// The operator's user pair of the program folder's access file.
inline const std::pair<QString, QString> kUserPair{"USER1", "user1"};

// While it lives, answers every password dialog with the pairs in turn (the last one repeats; none
// gives empty fields) and counts the dialogs shown.
struct PasswordAnswers
{
    std::vector<std::pair<QString, QString>> pairs;
    int shown = 0;
    ModalRunnerScope scope{[this](QDialog& dialog) {
        auto* password = dynamic_cast<TFrmDMpswd*>(&dialog);
        if (password == nullptr)
            return int(QDialog::Rejected);
        dialog.show();
        const auto pair = pairs.empty() ? std::pair<QString, QString>()
                                        : pairs[std::min<std::size_t>(std::size_t(shown), pairs.size() - 1)];
        ++shown;
        QTest::keyClicks(password->UserName, pair.first);
        QTest::keyClicks(password->Password, pair.second);
        QTest::mouseClick(password->OkButton, Qt::LeftButton);
        return dialog.result();
    }};
};
