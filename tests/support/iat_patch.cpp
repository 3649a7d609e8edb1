/*
 * Finds the import address table slot through which a loaded module calls one named function of a
 * library, and IatPatch points that slot elsewhere for its lifetime. The constructor keeps the
 * slot's old value and the destructor writes it back, so two patches on one slot must end in
 * reverse order.
 */
#include "support/iat_patch.h"
#include <string.h>

void **FindImportSlot(HMODULE module, const char *library, const char *function)
{
    auto *base = reinterpret_cast<BYTE *>(module);
    auto *dos = reinterpret_cast<IMAGE_DOS_HEADER *>(base);
    auto *nt = reinterpret_cast<IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY &dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!dir.VirtualAddress)
        return nullptr;
    for (auto *desc = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR *>(base + dir.VirtualAddress);
         desc->Name; ++desc) {
        if (_stricmp(reinterpret_cast<char *>(base + desc->Name), library) != 0)
            continue;
        auto *names = reinterpret_cast<IMAGE_THUNK_DATA *>(base + desc->OriginalFirstThunk);
        auto *slots = reinterpret_cast<IMAGE_THUNK_DATA *>(base + desc->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            // Imports by ordinal carry no name to compare, so they are passed over while the slot
            // pointer still advances with them.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
                continue;
            auto *byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME *>(base + names->u1.AddressOfData);
            if (strcmp(reinterpret_cast<char *>(byName->Name), function) == 0)
                return reinterpret_cast<void **>(&slots->u1.Function);
        }
    }
    return nullptr;
}

static void WriteSlot(void **slot, void *value)
{
    DWORD old = 0;
    // The table may sit on a read-only page, so its protection is lifted only for the one write
    // and then put back.
    VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &old);
    *slot = value;
    VirtualProtect(slot, sizeof *slot, old, &old);
}

IatPatch::IatPatch(HMODULE module, const char *library, const char *function, const void *replacement)
{
    slot_ = FindImportSlot(module, library, function);
    if (slot_) {
        original_ = *slot_;
        WriteSlot(slot_, const_cast<void *>(replacement));
    }
}

IatPatch::~IatPatch()
{
    if (slot_)
        WriteSlot(slot_, original_);
}
