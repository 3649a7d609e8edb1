// The finder control and the outline window. The finder holds the mouse (SetCapture)
// from its button's press to its release and tells its parent where the pointer is;
// the parent decides what is under it.
#include "qmspy_finder.h"
#include <windowsx.h>

static const wchar_t FinderClass[] = L"QuillmarSpyFinder";
static const wchar_t OutlineClass[] = L"QuillmarSpyOutline";

// The finder's state, kept in its window's user data: 1 while a drag goes on.
static bool Dragging(HWND finder)
{
    return GetWindowLongPtrW(finder, GWLP_USERDATA) != 0;
}

static void SetDragging(HWND finder, bool dragging)
{
    SetWindowLongPtrW(finder, GWLP_USERDATA, dragging ? 1 : 0);
    InvalidateRect(finder, nullptr, TRUE);
}

static LPARAM ScreenPoint(HWND finder, LPARAM clientPoint)
{
    POINT point = {GET_X_LPARAM(clientPoint), GET_Y_LPARAM(clientPoint)};
    ClientToScreen(finder, &point);
    return MAKELPARAM(point.x, point.y);
}

// A sunken box with a crosshair in it, grey while the finder is disabled; while dragging, the crosshair is out on the
// screen as the pointer, and the box is empty.
static void PaintFinder(HWND finder)
{
    PAINTSTRUCT paint;
    const HDC dc = BeginPaint(finder, &paint);
    RECT box;
    GetClientRect(finder, &box);
    DrawEdge(dc, &box, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    if (!Dragging(finder)) {
        const int cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
        const int r = (box.right - box.left) * 3 / 10;
        const int color = IsWindowEnabled(finder) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT;
        const HPEN pen = CreatePen(PS_SOLID, r > 8 ? 2 : 1, GetSysColor(color));
        const HGDIOBJ oldPen = SelectObject(dc, pen);
        const HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
        Ellipse(dc, cx - r, cy - r, cx + r + 1, cy + r + 1);
        MoveToEx(dc, cx - r - r / 2, cy, nullptr);
        LineTo(dc, cx + r + r / 2 + 1, cy);
        MoveToEx(dc, cx, cy - r - r / 2, nullptr);
        LineTo(dc, cx, cy + r + r / 2 + 1);
        SelectObject(dc, oldBrush);
        SelectObject(dc, oldPen);
        DeleteObject(pen);
    }
    EndPaint(finder, &paint);
}

static LRESULT CALLBACK FinderProcedure(HWND finder, UINT message, WPARAM wParam, LPARAM lParam)
{
    const HWND parent = GetParent(finder);
    switch (message) {
    case WM_PAINT:
        PaintFinder(finder);
        return 0;
    case WM_ENABLE:
        InvalidateRect(finder, nullptr, TRUE);
        return 0;
    case WM_LBUTTONDOWN:
        SetCapture(finder);
        SetDragging(finder, true);
        SetCursor(LoadCursorW(nullptr, IDC_CROSS));
        SendMessageW(parent, FinderMoved, 0, ScreenPoint(finder, lParam));
        return 0;
    case WM_MOUSEMOVE:
        if (Dragging(finder)) {
            SetCursor(LoadCursorW(nullptr, IDC_CROSS));
            SendMessageW(parent, FinderMoved, 0, ScreenPoint(finder, lParam));
        }
        return 0;
    case WM_LBUTTONUP:
        if (Dragging(finder)) {
            SetDragging(finder, false);   // first: the release of the capture below is no loss
            ReleaseCapture();
            SendMessageW(parent, FinderDropped, 0, ScreenPoint(finder, lParam));
        }
        return 0;
    case WM_CAPTURECHANGED:
        if (Dragging(finder)) {
            SetDragging(finder, false);
            SendMessageW(parent, FinderCancelled, 0, 0);
        }
        return 0;
    }
    return DefWindowProcW(finder, message, wParam, lParam);
}

bool RegisterFinderClasses(HINSTANCE instance)
{
    WNDCLASSW finder = {};
    finder.lpfnWndProc = FinderProcedure;
    finder.hInstance = instance;
    finder.hCursor = LoadCursorW(nullptr, IDC_CROSS);
    finder.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    finder.lpszClassName = FinderClass;
    WNDCLASSW outline = {};
    outline.lpfnWndProc = DefWindowProcW;
    outline.hInstance = instance;
    outline.hbrBackground = CreateSolidBrush(RGB(230, 30, 30));
    outline.lpszClassName = OutlineClass;
    return RegisterClassW(&finder) && RegisterClassW(&outline);
}

HWND CreateOutline(HINSTANCE instance)
{
    // Layered and transparent: the platform's hit test passes through it, so the
    // window under the pointer is still the one found.
    const HWND outline =
        CreateWindowExW(WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE,
                        OutlineClass, L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, instance, nullptr);
    if (outline)
        SetLayeredWindowAttributes(outline, 0, 255, LWA_ALPHA);
    return outline;
}

void ShowOutline(HWND outline, const RECT &rect, int thickness)
{
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    // Only the frame is the window: what lies inside it shows through.
    const HRGN frame = CreateRectRgn(0, 0, width, height);
    if (width > 2 * thickness && height > 2 * thickness) {
        const HRGN inside = CreateRectRgn(thickness, thickness, width - thickness, height - thickness);
        CombineRgn(frame, frame, inside, RGN_DIFF);
        DeleteObject(inside);
    }
    SetWindowRgn(outline, frame, FALSE);   // the window owns the region from here on
    SetWindowPos(outline, HWND_TOPMOST, rect.left, rect.top, width, height, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    RedrawWindow(outline, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

void HideOutline(HWND outline)
{
    ShowWindow(outline, SW_HIDE);
}
