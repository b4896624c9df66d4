#pragma once

// Window messages, keys and mouse states as the controls' handlers receive
// them. The codes keep their customary values, so code written against them
// reads the same here.

#include "host/sets.h"

#include <cstdint>

#pragma GCC visibility push(default)
namespace ivo {

enum : uint32_t {
    WM_SIZE = 0x0005,
    WM_SETFOCUS = 0x0007,
    WM_KILLFOCUS = 0x0008,
    WM_PAINT = 0x000F,
    WM_CLOSE = 0x0010,
    WM_ERASEBKGND = 0x0014,
    WM_GETDLGCODE = 0x0087,
    WM_KEYDOWN = 0x0100,
    WM_HSCROLL = 0x0114,
    WM_VSCROLL = 0x0115,
    WM_USER = 0x0400,
    // The host's own: a child control's bounds, alignment or visibility
    // changed (LParam is the child).
    CM_CHILDCHANGED = 0xB000,
};

// Scroll actions of WM_HSCROLL and WM_VSCROLL (the low word of WParam; the
// position of SB_THUMBPOSITION and SB_THUMBTRACK is LParam here).
enum : int {
    SB_LINEUP = 0, SB_LINELEFT = 0, SB_LINEDOWN = 1, SB_LINERIGHT = 1, SB_PAGEUP = 2, SB_PAGELEFT = 2,
    SB_PAGEDOWN = 3, SB_PAGERIGHT = 3, SB_THUMBPOSITION = 4, SB_THUMBTRACK = 5, SB_TOP = 6, SB_LEFT = 6,
    SB_BOTTOM = 7, SB_RIGHT = 7, SB_ENDSCROLL = 8,
};

// Answers to WM_GETDLGCODE.
enum : int { DLGC_WANTARROWS = 0x0001, DLGC_WANTTAB = 0x0002, DLGC_WANTALLKEYS = 0x0004, DLGC_WANTCHARS = 0x0080 };

// Virtual key codes.
enum : uint16_t {
    VK_BACK = 0x08, VK_TAB = 0x09, VK_RETURN = 0x0D, VK_SHIFT = 0x10, VK_CONTROL = 0x11, VK_MENU = 0x12,
    VK_ESCAPE = 0x1B, VK_SPACE = 0x20, VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_END = 0x23, VK_HOME = 0x24,
    VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27, VK_DOWN = 0x28, VK_INSERT = 0x2D, VK_DELETE = 0x2E,
    VK_F1 = 0x70, VK_F3 = 0x72,
};

// A message sent to a control: Perform fills Result.
struct TMessage {
    uint32_t Msg = 0;
    intptr_t WParam = 0;
    intptr_t LParam = 0;
    intptr_t Result = 0;
};

enum TShiftStateItem : uint8_t { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };
using TShiftState = TSet<TShiftStateItem>;

enum TMouseButton : uint8_t { mbLeft, mbRight, mbMiddle };

// Mouse pointer shapes, with their customary numbers.
enum TCursor : int16_t {
    crDefault = 0, crArrow = -2, crCross = -3, crIBeam = -4, crSizeWE = -9, crHourGlass = -11,
    crHSplit = -14, crVSplit = -15, crHandPoint = -21,
};

}  // namespace ivo
#pragma GCC visibility pop
