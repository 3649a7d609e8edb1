// What the Unicode exports cost over the platform's own Unicode calls.
#pragma once
#include <string>

// Loads the DLL at `path` and compares its Unicode reads and writes on a
// Unicode window of the calling thread with the platform calls they replace.
void MeasureUnicode(const std::string &path);
