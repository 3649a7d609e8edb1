// wait and watch: they look at the windows again every interval until their end.
#pragma once
#include "qmtitle_request.h"

int WaitForWindow(const Quillmar &quillmar, const Request &request);
int WatchTitle(const Quillmar &quillmar, const Request &request);
