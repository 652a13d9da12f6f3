#pragma once

#include "monitor/model/config/MaterialLibrary.h"

class QWidget;

// Answers the material library's questions with the program's message boxes and the monitor's
// warning dialogs, filling their captions, texts and lists for the case at hand.
class MaterialDialogQuestions : public MaterialLibraryQuestions
{
public:
    explicit MaterialDialogQuestions(QWidget* parent = nullptr) : m_parent(parent) {}

    LibraryAnswer ask(const std::string& text) override;
    void tell(LibraryMessage kind, const std::string& text) override;
    int confirmRunSheets(bool deleting, const std::string& material,
                         const std::vector<std::string>& runSheets) override;
    int confirmDependentReset(bool deleting, const std::string& material,
                              const std::vector<std::string>& dependents) override;
    void noticeDependents(const std::string& material, const std::vector<std::string>& dependents) override;

private:
    QWidget* m_parent;
};
