// at and pick: the window at a point of the screen, and the window a click lands on.
#pragma once
#include "qmtitle_request.h"

int WindowAtPoint(const Quillmar &quillmar, const Request &request);
int PickWindow(const Quillmar &quillmar, const Request &request);
