// The module's lifetime inside the host: start-up at attach and the text released at detach.
#pragma once
#include "runtime/detach.h"
#include "runtime/texts.h"

extern Text RetainedWindowText;

Hook ModuleInit();
int StartupRoutine();
void ModuleCleanup();
