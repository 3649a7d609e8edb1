// Runs control_form.exe: a second process that owns a form of controls (see the
// top of control_form.cpp for the form and its commands).
#pragma once
#include <windows.h>
#include <string>
#include "support/piped_process.h"

class ControlForm {
public:
    // Starts `program` with `options` ("--at 200 150 --controls 50").
    ControlForm(const std::string &program, const std::string &options = "");

    HWND form() const { return form_; }
    // The control with `id`, found through the platform: a child of the form, or of its panel.
    HWND Control(int id) const;
    // Its thread serves nothing for `ms` milliseconds from the moment this returns.
    void Stall(DWORD ms);
    // How many times a button of the form was clicked.
    int Clicks();
    // The text of control `id`, as the form itself reads it, in UTF-8.
    std::string Text(int id);

private:
    PipedProcess process_;
    HWND form_ = nullptr;
};
