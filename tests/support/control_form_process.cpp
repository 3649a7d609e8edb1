/*
 * Drives the control_form child through lines on its stdin and stdout. The constructor starts the
 * child and reads the form handle from its first line. Each call then writes one command and reads
 * the single line that answers it, so calls must run one at a time and in order.
 */
#include "support/control_form_process.h"
#include <stdlib.h>

ControlForm::ControlForm(const std::string &program, const std::string &options)
    : process_(L"\"" + Widened(program) + L"\" " + Widened(options))
{
    if (process_.running())
        form_ = reinterpret_cast<HWND>(static_cast<UINT_PTR>(strtoul(process_.ReadLine().c_str(), nullptr, 10)));
}

HWND ControlForm::Control(int id) const
{
    HWND control = GetDlgItem(form_, id);
    // Same lookup as the child's FindControl: a direct child first, then one inside panel 104.
    return control ? control : GetDlgItem(GetDlgItem(form_, 104), id);
}

void ControlForm::Stall(DWORD ms)
{
    process_.WriteLine("stall " + std::to_string(ms));
    process_.ReadLine();   // "stalled": from here on its thread sleeps
}

int ControlForm::Clicks()
{
    process_.WriteLine("clicks");
    const std::string line = process_.ReadLine();
    return line.compare(0, 7, "clicks ") == 0 ? atoi(line.c_str() + 7) : -1;
}

std::string ControlForm::Text(int id)
{
    process_.WriteLine("text " + std::to_string(id));
    return process_.ReadLine();
}
