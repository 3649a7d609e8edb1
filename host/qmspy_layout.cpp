// The inspector's controls in one table, rows of a label and cells, and the one
// function that places them, for WM_SIZE and WM_DPICHANGED alike.
#include "qmspy_layout.h"
#include "qmspy_facts.h"
#include <iterator>
#include <numeric>

namespace {

enum class Kind {
    Value,    // a read-only field of facts: selectable, copyable
    Status,   // read-only words over several lines
    Check,    // the freeze checkbox
    Input,    // the text to set
    Button,   // Set
    Finder,   // the crosshair
};

struct Cell {
    Kind kind;
    int id;
    int weight;           // share of the row's width; 0: a square, or a button's width
    const wchar_t *text;  // of a checkbox or button
};

struct Row {
    const wchar_t *label;
    int lines;            // height in rows
    Cell cells[2];
};

int FieldId(Field field)
{
    return FirstFieldId + field;
}

const Row Rows[] = {
    {L"Handle", 1, {{Kind::Value, FieldId(Handle), 1, nullptr}, {Kind::Value, FieldId(HandleHex), 1, nullptr}}},
    {L"Text", 1, {{Kind::Value, FieldId(Text), 1, nullptr}}},
    {L"Class", 1, {{Kind::Value, FieldId(ClassName), 3, nullptr}, {Kind::Value, FieldId(Charset), 1, nullptr}}},
    {L"Control name, ID", 1,
     {{Kind::Value, FieldId(ControlName), 1, nullptr}, {Kind::Value, FieldId(ControlId), 1, nullptr}}},
    {L"Top-level window", 1,
     {{Kind::Value, FieldId(TopHandle), 1, nullptr}, {Kind::Value, FieldId(TopTitle), 2, nullptr}}},
    {L"Process", 1, {{Kind::Value, FieldId(ProcessId), 1, nullptr}, {Kind::Value, FieldId(ProcessName), 2, nullptr}}},
    {L"Rectangle, size", 1,
     {{Kind::Value, FieldId(WindowRect), 2, nullptr}, {Kind::Value, FieldId(Size), 1, nullptr}}},
    {L"Client size", 1, {{Kind::Value, FieldId(ClientSize), 1, nullptr}}},
    {L"State", 1, {{Kind::Value, FieldId(Visible), 1, nullptr}, {Kind::Value, FieldId(Enabled), 1, nullptr}}},
    {L"Responding", 1, {{Kind::Value, FieldId(Responding), 1, nullptr}}},
    {L"Status", 3, {{Kind::Status, StatusId, 1, nullptr}}},
    {L"Finder", 2, {{Kind::Finder, FinderId, 0, nullptr}, {Kind::Check, FreezeId, 1, L"&Freeze (F5)"}}},
    {L"New text", 1, {{Kind::Input, NewTextId, 1, nullptr}, {Kind::Button, SetId, 0, L"&Set"}}},
};
const int RowCount = sizeof Rows / sizeof Rows[0];
const int FirstLabelId = 1200;

// Sizes at 96 DPI, scaled for the monitor's.
const int Margin = 8, Gap = 4, LabelWidth = 110, RowHeight = 23, ButtonWidth = 72, ClientWidth = 500;

int Scaled(int size, UINT dpi)
{
    return MulDiv(size, static_cast<int>(dpi), 96);
}

HWND Create(HWND parent, HINSTANCE instance, DWORD exStyle, const wchar_t *windowClass, const wchar_t *text,
            DWORD style, int id)
{
    return CreateWindowExW(exStyle, windowClass, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
}

void CreateCell(HWND inspector, HINSTANCE instance, const Cell &cell)
{
    switch (cell.kind) {
    case Kind::Value:
        Create(inspector, instance, WS_EX_CLIENTEDGE, L"EDIT", L"", WS_TABSTOP | ES_READONLY | ES_AUTOHSCROLL,
               cell.id);
        break;
    case Kind::Status:
        Create(inspector, instance, WS_EX_CLIENTEDGE, L"EDIT", L"", WS_TABSTOP | ES_READONLY | ES_MULTILINE,
               cell.id);
        break;
    case Kind::Check:
        Create(inspector, instance, 0, L"BUTTON", cell.text, WS_TABSTOP | BS_AUTOCHECKBOX, cell.id);
        break;
    case Kind::Input:
        Create(inspector, instance, WS_EX_CLIENTEDGE, L"EDIT", L"", WS_TABSTOP | ES_AUTOHSCROLL, cell.id);
        break;
    case Kind::Button:
        Create(inspector, instance, 0, L"BUTTON", cell.text, WS_TABSTOP | BS_PUSHBUTTON, cell.id);
        break;
    case Kind::Finder:
        Create(inspector, instance, 0, L"QuillmarSpyFinder", L"", 0, cell.id);
        break;
    }
    // No limit of its own on what a field shows or takes: titles have none.
    if (cell.kind == Kind::Value || cell.kind == Kind::Status || cell.kind == Kind::Input)
        SendDlgItemMessageW(inspector, cell.id, EM_SETLIMITTEXT, 0, 0);
}

BOOL CALLBACK SetFont(HWND control, LPARAM font)
{
    SendMessageW(control, WM_SETFONT, static_cast<WPARAM>(font), TRUE);
    return TRUE;
}

}  // namespace

void CreateControls(HWND inspector, HINSTANCE instance)
{
    for (int row = 0; row < RowCount; ++row) {
        Create(inspector, instance, 0, L"STATIC", Rows[row].label, SS_LEFT | SS_CENTERIMAGE, FirstLabelId + row);
        for (const Cell &cell : Rows[row].cells)
            if (cell.id)
                CreateCell(inspector, instance, cell);
    }
}

UINT WindowDpi(HWND window)
{
    // Windows 10 1607 and later tell each window's monitor; before, every window has the system's.
    using DpiForWindow = UINT(WINAPI *)(HWND);
    static const auto dpiForWindow = reinterpret_cast<DpiForWindow>(
        reinterpret_cast<void *>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (dpiForWindow)
        return dpiForWindow(window);
    const HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return static_cast<UINT>(dpi);
}

HFONT CreateInspectorFont(UINT dpi)
{
    NONCLIENTMETRICSW metrics = {};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    // The metrics are for the system's DPI, which a monitor may not have.
    const HDC screen = GetDC(nullptr);
    const int systemDpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    metrics.lfMessageFont.lfHeight = MulDiv(metrics.lfMessageFont.lfHeight, static_cast<int>(dpi), systemDpi);
    return CreateFontIndirectW(&metrics.lfMessageFont);
}

void ApplyFont(HWND inspector, HFONT font)
{
    EnumChildWindows(inspector, SetFont, reinterpret_cast<LPARAM>(font));
}

SIZE ClientSizeFor(UINT dpi)
{
    const int lines = std::accumulate(std::begin(Rows), std::end(Rows), 0,
                                      [](int sum, const Row &row) { return sum + row.lines; });
    const int height = 2 * Margin + lines * RowHeight + (lines - 1) * Gap;
    return SIZE{Scaled(ClientWidth, dpi), Scaled(height, dpi)};
}

void Layout(HWND inspector, UINT dpi)
{
    RECT client;
    GetClientRect(inspector, &client);
    const int margin = Scaled(Margin, dpi), gap = Scaled(Gap, dpi), line = Scaled(RowHeight, dpi);
    const int left = margin + Scaled(LabelWidth, dpi);
    const int width = client.right - margin - left;
    HDWP moves = BeginDeferWindowPos(RowCount * 3);
    int y = margin;
    for (int row = 0; row < RowCount; ++row) {
        const int height = line * Rows[row].lines + gap * (Rows[row].lines - 1);
        // A control of one line's height sits in the middle of a taller row.
        const auto place = [&](int id, int x, int w, int h) {
            if (moves)
                moves = DeferWindowPos(moves, GetDlgItem(inspector, id), nullptr, x, y + (height - h) / 2,
                                       w > 0 ? w : 0, h, SWP_NOZORDER | SWP_NOACTIVATE);
        };
        place(FirstLabelId + row, margin, left - margin - gap, line);
        const Cell *cells = Rows[row].cells;
        // Fixed cells first: a square as high as the row, a button's width; the rest share by weight.
        int fixed = 0, weights = 0;
        for (int i = 0; i < 2 && cells[i].id; ++i) {
            fixed += cells[i].weight ? 0 : cells[i].kind == Kind::Finder ? height : Scaled(ButtonWidth, dpi);
            weights += cells[i].weight;
            fixed += i ? gap : 0;
        }
        int x = left;
        for (int i = 0; i < 2 && cells[i].id; ++i) {
            const bool square = cells[i].kind == Kind::Finder;
            const int w = cells[i].weight ? (width - fixed) * cells[i].weight / weights
                          : square        ? height
                                          : Scaled(ButtonWidth, dpi);
            const int h = cells[i].kind == Kind::Check ? line : height;
            place(cells[i].id, x, w, h);
            x += w + gap;
        }
        y += height + gap;
    }
    if (moves)
        EndDeferWindowPos(moves);
}
