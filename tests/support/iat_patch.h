// Points one import of a loaded module at another function, and back when it goes out of scope.
#pragma once
#include <windows.h>

class IatPatch {
public:
    // Patches `module`'s import of `function` from `library` (case-insensitive name).
    IatPatch(HMODULE module, const char *library, const char *function, const void *replacement);
    ~IatPatch();
    IatPatch(const IatPatch &) = delete;
    IatPatch &operator=(const IatPatch &) = delete;

    bool Applied() const { return slot_ != nullptr; }
    // What the slot held before the patch.
    void *Original() const { return original_; }

private:
    void **slot_ = nullptr;
    void *original_ = nullptr;
};

// The address of the import slot, or null.
void **FindImportSlot(HMODULE module, const char *library, const char *function);
