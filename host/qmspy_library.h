// Loading Quillmar.dll from the folder of qmspy.exe.
#pragma once
#include <windows.h>
#include <string>
#include "quillmar.h"

// The functions of Quillmar.dll that the inspector calls; read-only once bound, so
// any thread may call them.
struct QuillmarExports {
    decltype(&QM_GetWindowTextW) GetWindowTextW;
    decltype(&QM_GetWindowCaptionW) GetWindowCaptionW;
    decltype(&QM_SetWindowTextW) SetWindowTextW;
    decltype(&QM_GetControlNameW) GetControlNameW;
    decltype(&QM_WindowFromPoint) WindowFromPoint;
};

// Binds the functions into `quillmar`. Empty when they are all there, else what went
// wrong, in words for the inspector's window.
std::wstring LoadQuillmar(QuillmarExports &quillmar);
