// help --open: the help page beside qmtitle.exe, opened through the DLL's OpenHelp.
#pragma once
#include "qmtitle_request.h"

int OpenHelpPage(const Quillmar &quillmar);
