// Loading Quillmar.dll from the folder of qmtitle.exe.
#pragma once
#include "qmtitle_request.h"

// Binds the DLL's functions into `quillmar`; NoLibrary after saying why it could not.
int LoadQuillmar(Quillmar &quillmar);

// The folder of qmtitle.exe with its trailing backslash; empty when it cannot be told.
std::wstring OwnFolder();
