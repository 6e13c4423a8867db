// What the files of the dialog manager share: the record of each modal dialog that runs, the
// keyboard focus among its controls, the push button that holds the mouse, the window classes,
// and the colours of the 3D face that dialogs and buttons are drawn in.
#pragma once

#include <cstdint>

#include "platform/win32.h"

struct DialogRecord {
    HWND window;
    DLGPROC proc;  // may be null: the default handling alone
    LPARAM param;
    HFONT font;  // of the dialog's text, made from the template's and deleted with the dialog
    bool ended;
    INT_PTR result;
    HWND focus;      // the control that has the keyboard focus, or NULL
    bool shiftDown;  // as the dialog's key messages last told it
};

// Runs a modal dialog from a parsed template, as DialogBoxParamA does once it has read one:
// EndDialog's result, or -1 when the dialog cannot be made or ends without EndDialog.
struct DialogTemplate;
INT_PTR DialogRun(const DialogTemplate& parsed, HINSTANCE instance, HWND parent, DLGPROC proc, LPARAM param);
// The template's font and the dialog base units it gives: the average width of the letters A-Z
// and a-z, rounded as the platform rounds it, and the line height. False, with no font made,
// when it cannot be measured.
bool DialogMakeFont(const DialogTemplate& parsed, HFONT* font, int* baseX, int* baseY);

// The record of a dialog window, or of the dialog that a control belongs to; null for others.
DialogRecord* DialogFind(HWND dialog);
DialogRecord* DialogOfControl(HWND control);

// Moves the keyboard focus to a control of the dialog (NULL: to none), with WM_KILLFOCUS to the
// old one and WM_SETFOCUS to the new one.
void DialogSetFocus(DialogRecord* dialog, HWND control);

// The dialog's control with that id, or NULL.
HWND DialogControlWithId(HWND dialog, WORD id);

// WM_COMMAND with the control's id and BN_CLICKED, from the control (lParam; may be NULL).
void DialogSendCommand(HWND dialog, WORD id, HWND control);

// The dialog manager's keys (Tab, Shift+Tab, Enter, Esc) for a key message of the dialog or of
// one of its controls; true when the message was used up. Other key messages are addressed to
// the control with the focus, as the platform delivers keys to the focus window.
bool DialogHandleKey(DialogRecord* dialog, MSG* msg);

// Push buttons. The class procedure; the button that holds the mouse between a press on it and
// the release (NULL: none), to which the modal loop sends every mouse message meanwhile.
LRESULT CALLBACK DialogButtonProc(HWND button, UINT message, WPARAM wParam, LPARAM lParam);
HWND DialogMouseCapture(void);
bool DialogIsPushButton(HWND window);
// Drops the state of buttons that are gone without a destruction (after a reset of user32).
void DialogForgetButtons(void);

// The platform's dialog class and its button and static classes; registered on first use (and
// again after a reset of the classes).
constexpr char DIALOG_CLASS_NAME[] = "#32770";
constexpr char BUTTON_CLASS_NAME[] = "Button";
bool DialogRegisterClasses(void);

// The position of a window of ours on the screen (the sum of its positions up to the top).
POINT DialogScreenOrigin(HWND window);

// The classic 3D colours.
constexpr COLORREF DIALOG_FACE = RGB(212, 208, 200);
constexpr COLORREF DIALOG_HIGHLIGHT = RGB(255, 255, 255);
constexpr COLORREF DIALOG_SHADOW = RGB(128, 128, 128);
constexpr COLORREF DIALOG_DARK_SHADOW = RGB(64, 64, 64);
constexpr COLORREF DIALOG_TEXT = RGB(0, 0, 0);

// Fills a rectangle of a device context with a colour (a brush for this one fill).
void DialogFill(HDC dc, const RECT& rect, COLORREF color);

// Paints a control off screen and copies it to its window in one piece: draw gets a memory
// context that holds the dialog's font (the default font outside a dialog) and the text colour,
// and the control's whole client rectangle.
void DialogPaintOffScreen(HWND control, HDC dc, void (*draw)(HWND control, HDC memory, const RECT& whole));

// Static text controls: the text, left-aligned and broken at line feeds, on the 3D face.
constexpr char STATIC_CLASS_NAME[] = "Static";
LRESULT CALLBACK DialogStaticProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam);
