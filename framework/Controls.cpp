/*
 * Builds windowed and windowless controls over Win32. TWinControl creates its window lazily
 * through Handle(). The window is either of a class registered here, which StaticWndProc binds at
 * WM_NCCREATE, or a system class subclassed through SubclassProc; both paths go through
 * MainWndProc to the virtual WndProc. A window property maps an HWND back to its wrapper, so
 * notifications of child windows can be reflected to them. A parent window passes mouse messages
 * to the windowless child under the pointer, or to the one holding capture, in that child's own
 * coordinates. The global g_mouseControl turns pointer moves into CM_MOUSEENTER and CM_MOUSELEAVE.
 * Painting draws the window's own content first and then each visible TGraphicControl, offset and
 * clipped to its bounds.
 */
#include "Controls.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <optional>

#include "Application.h"
#include "Exceptions.h"

namespace sw {

namespace {

// The UTF-16 result has no more units than the input has bytes, so a buffer sized to the byte
// count is enough. A failed conversion returns 0 and leaves an empty string.
std::wstring WideOf(const std::string& ansi) {
    std::wstring wide(ansi.size(), L'\0');
    const int length = ::MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), wide.data(),
                                             static_cast<int>(wide.size()));
    wide.resize(static_cast<size_t>(std::max(0, length)));
    return wide;
}

// Converts a single byte; when the call writes no character, 0 is returned.
WPARAM WideCharOf(char ansi) {
    wchar_t wide = 0;
    ::MultiByteToWideChar(CP_ACP, 0, &ansi, 1, &wide, 1);
    return wide;
}

// Succeeds only when the conversion gives exactly one byte, uses no default character, applies no
// best-fit look-alike, and the byte converts back to the same character. A character that would
// fold to a plain Latin letter therefore gives nullopt.
std::optional<char> AnsiCharOf(wchar_t wide) {
    char ansi = 0;
    BOOL lost = FALSE;
    if (::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, &wide, 1, &ansi, 1, nullptr, &lost) != 1 || lost ||
        static_cast<wchar_t>(WideCharOf(ansi)) != wide)
        return std::nullopt;
    return ansi;
}

// The property under which every window of a TWinControl points back to its wrapper; FromHandle
// reads it.
constexpr char kControlProperty[] = "Startwacht.Control";
constexpr UINT_PTR kSubclassId = 1;

// The control under the pointer (main thread only).
TControl* g_mouseControl = nullptr;

// The previous control gets its leave before the new one gets its enter. Setting the same control
// again sends nothing.
void SetMouseControl(TControl* control) {
    if (control == g_mouseControl) return;
    TControl* previous = std::exchange(g_mouseControl, control);
    if (previous) previous->Perform(CM_MOUSELEAVE);
    // The leave handler may have moved on already.
    if (control && g_mouseControl == control) control->Perform(CM_MOUSEENTER);
}

// A function-local static, so the handler exists before first use regardless of initialization
// order.
std::function<void()>& BeepHandler() {
    static std::function<void()> handler;
    return handler;
}

bool IsMouseMessage(UINT message) {
    switch (message) {
        case WM_MOUSEMOVE:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
        case WM_RBUTTONDBLCLK:
        case WM_MBUTTONDOWN:
        case WM_MBUTTONUP:
        case WM_MBUTTONDBLCLK:
            return true;
        default:
            return false;
    }
}

// The mouse message's key flags do not carry Alt, so Alt is read from the keyboard state.
TShiftState MouseShiftState(WPARAM keys) {
    TShiftState shift = 0;
    if (keys & MK_SHIFT) shift |= ssShift;
    if (keys & MK_CONTROL) shift |= ssCtrl;
    if (::GetKeyState(VK_MENU) < 0) shift |= ssAlt;
    if (keys & MK_LBUTTON) shift |= ssLeft;
    if (keys & MK_RBUTTON) shift |= ssRight;
    if (keys & MK_MBUTTON) shift |= ssMiddle;
    return shift;
}

}  // namespace

// A negative GetKeyState value means the key's high bit is set: it was down when the current
// message was posted.
TShiftState KeyboardShiftState() {
    TShiftState shift = 0;
    if (::GetKeyState(VK_SHIFT) < 0) shift |= ssShift;
    if (::GetKeyState(VK_CONTROL) < 0) shift |= ssCtrl;
    if (::GetKeyState(VK_MENU) < 0) shift |= ssAlt;
    return shift;
}

// A handler set through SetBeepHandler replaces the system beep; with no handler, MessageBeep(0)
// plays.
void DefaultBeep() {
    if (BeepHandler())
        BeepHandler()();
    else
        ::MessageBeep(0);
}

void SetBeepHandler(std::function<void()> handler) { BeepHandler() = std::move(handler); }

// ===================================================================== TControl

TControl::TControl(TComponent* owner) : TComponent(owner) {
    // A font change that does not come from ParentFontChanged (which sets takingParentFont_) is
    // the control's own, so it ends inheritance of the parent's font.
    font_.OnChange = [this](TObject*) {
        if (!takingParentFont_) parentFont_ = false;
        FontChanged();
    };
}

// Clearing the global keeps a later leave message from reaching a destroyed control. Leaving the
// parent removes the control from its lists and capture.
TControl::~TControl() {
    if (g_mouseControl == this) g_mouseControl = nullptr;
    if (parent_) parent_->RemoveControl(this);
}

TControl* TControl::MouseControl() { return g_mouseControl; }

void TControl::SetParent(TWinControl* parent) {
    if (parent == parent_) return;
    if (parent == this) throw EInvalidOperation("Ein Steuerelement kann nicht sein eigenes übergeordnetes sein");
    if (parent_) parent_->RemoveControl(this);
    parent_ = parent;
    // The new parent's font and color apply at once to a control that inherits them.
    if (parent_) {
        parent_->InsertControl(this);
        ParentFontChanged();
        ParentColorChanged();
    }
}

// Records the bounds only, with no repaint or realignment. UpdateBoundsFromWindow uses it to take
// over what the window reports.
void TControl::StoreBounds(int left, int top, int width, int height) {
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
}

// The old rectangle and the new one are both invalidated, so the parent repaints the place the
// control left and the place it moved to. Siblings are then realigned if the control takes part in
// alignment.
void TControl::SetBounds(int left, int top, int width, int height) {
    if (left == left_ && top == top_ && width == width_ && height == height_) return;
    Invalidate();
    StoreBounds(left, top, width, height);
    Invalidate();
    BoundsChanged();
    if (parent_ && align_ != alNone) parent_->AlignControls();
}

// Adds this control's offset within its parent and passes the point up the chain. With no parent,
// the point comes back unchanged.
POINT TControl::ClientToScreen(POINT point) const {
    if (!parent_) return point;
    point.x += left_;
    point.y += top_;
    return parent_->ClientToScreen(point);
}

void TControl::SetAlign(TAlign align) {
    if (align == align_) return;
    align_ = align;
    if (parent_) parent_->AlignControls();
}

void TControl::SetVisible(bool visible) {
    if (visible == visible_) return;
    visible_ = visible;
    VisibleChanged();
}

// Showing only when this control and every ancestor are visible.
bool TControl::Showing() const {
    for (const TControl* c = this; c; c = c->parent_)
        if (!c->visible_) return false;
    return true;
}

void TControl::SetEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    EnabledChanged();
}

// Turning inheritance off keeps the font the control has now.
void TControl::SetParentFont(bool value) {
    parentFont_ = value;
    if (value) ParentFontChanged();
}

// The flag tells the font's OnChange that this change is inherited. It is reset on an exception
// too, so later changes still end inheritance.
void TControl::ParentFontChanged() {
    if (!parentFont_ || !parent_) return;
    takingParentFont_ = true;
    try {
        font_.Assign(parent_->Font());
    } catch (...) {
        takingParentFont_ = false;
        throw;
    }
    takingParentFont_ = false;
}

// Setting any color ends inheritance, even when it equals the current one.
void TControl::SetColor(TColor color) {
    parentColor_ = false;
    if (color == color_) return;
    color_ = color;
    ColorChanged();
}

void TControl::SetParentColor(bool value) {
    parentColor_ = value;
    if (value) ParentColorChanged();
}

// Nothing changes or repaints when the parent's color is already this control's.
void TControl::ParentColorChanged() {
    if (!parentColor_ || !parent_ || parent_->Color() == color_) return;
    color_ = parent_->Color();
    ColorChanged();
}

// Only a real change reaches ApplyText and TextChanged.
void TControl::SetText(const std::string& text) {
    if (GetText() == text) return;
    ApplyText(text);
    TextChanged();
}

void TControl::FontChanged() { Invalidate(); }

void TControl::ColorChanged() { Invalidate(); }

void TControl::EnabledChanged() { Invalidate(); }

void TControl::VisibleChanged() {
    // A windowless control appears or vanishes with its parent's next paint.
    if (parent_ && parent_->HandleAllocated()) {
        const RECT r = BoundsRect();
        ::InvalidateRect(parent_->Handle(), &r, TRUE);
    }
    if (parent_ && align_ != alNone) parent_->AlignControls();
}

// The right and bottom edges are scaled rather than the width and height, so controls that touch
// stay touching after rounding. For example, left 10 and width 15 at 3/2 give left 15 and width
// MulDiv(25,3,2)-15 = 38-15 = 23. A font inherited from the parent is left to follow the parent.
void TControl::ChangeScale(int m, int d) {
    const int left = ::MulDiv(left_, m, d);
    const int top = ::MulDiv(top_, m, d);
    const int width = ::MulDiv(left_ + width_, m, d) - left;
    const int height = ::MulDiv(top_ + height_, m, d) - top;
    if (!parentFont_) font_.SetHeight(::MulDiv(font_.Height(), m, d));
    SetBounds(left, top, width, height);
}

void TControl::SetCursor(TCursor cursor) {
    if (cursor == cursor_) return;
    cursor_ = cursor;
    // Under the pointer already: the new shape shows without waiting for a move.
    if (g_mouseControl != this) return;
    // A windowless control has no window of its own, so its parent's window is asked; ShowCursor
    // there finds the child with ControlAtPos.
    auto* windowed = dynamic_cast<TWinControl*>(this);
    TWinControl* owner = windowed ? windowed : parent_;
    if (owner && owner->HandleAllocated())
        ::SendMessageA(owner->Handle(), WM_SETCURSOR, reinterpret_cast<WPARAM>(owner->Handle()),
                       MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
}

// A windowed control with a window gets the message through its window procedure, subclass chain
// included. Any other control handles it directly and returns the result.
LRESULT TControl::Perform(UINT message, WPARAM wParam, LPARAM lParam) {
    if (auto* windowed = dynamic_cast<TWinControl*>(this); windowed && windowed->HandleAllocated())
        return ::SendMessageA(windowed->Handle(), message, wParam, lParam);
    TMessage m{message, wParam, lParam, 0};
    WndProc(m);
    return m.Result;
}

// Mouse messages go to HandleMouseMessage. CM_MOUSEENTER and CM_MOUSELEAVE end here. WM_CANCELMODE
// clears the click state and still reaches DefaultHandler.
void TControl::WndProc(TMessage& message) {
    if (IsMouseMessage(message.Msg)) {
        HandleMouseMessage(message);
        return;
    }
    switch (message.Msg) {
        case WM_CANCELMODE:
            ExcludeState(csClicked | csLButtonDown);
            break;
        case CM_MOUSEENTER:
            MouseEnter();
            return;
        case CM_MOUSELEAVE:
            MouseLeave();
            return;
        default:
            break;
    }
    DefaultHandler(message);
}

// A windowless control has no window procedure to defer to, so the result is 0.
void TControl::DefaultHandler(TMessage& message) { message.Result = 0; }

// The coordinates are local to this control; for a windowless child, DispatchToWindowless has
// already shifted them.
void TControl::HandleMouseMessage(TMessage& message) {
    const int x = GET_X_LPARAM(message.LParam);
    const int y = GET_Y_LPARAM(message.LParam);
    const TShiftState shift = MouseShiftState(message.WParam);
    switch (message.Msg) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: {
            // A double click counts as one only with csDoubleClicks; otherwise it is handled as a
            // plain press.
            const bool twice = message.Msg == WM_LBUTTONDBLCLK && (controlStyle_ & csDoubleClicks);
            IncludeState(csLButtonDown);
            DefaultHandler(message);
            if (controlStyle_ & csCaptureMouse) SetMouseCapture(true);
            if (controlStyle_ & csClickEvents) IncludeState(csClicked);
            // DblClick fires before MouseDown, and MouseDown then carries ssDouble.
            if (twice) DblClick();
            MouseDown(mbLeft, twice ? (shift | ssDouble) : shift, x, y);
            return;
        }
        case WM_RBUTTONDOWN:
        case WM_RBUTTONDBLCLK:
        case WM_MBUTTONDOWN:
        case WM_MBUTTONDBLCLK: {
            DefaultHandler(message);
            if (controlStyle_ & csCaptureMouse) SetMouseCapture(true);
            const bool right = message.Msg == WM_RBUTTONDOWN || message.Msg == WM_RBUTTONDBLCLK;
            MouseDown(right ? mbRight : mbMiddle, shift, x, y);
            return;
        }
        case WM_LBUTTONUP: {
            DefaultHandler(message);
            if (controlStyle_ & csCaptureMouse) SetMouseCapture(false);
            // A click needs the press to have started here (csClicked) and the release to fall
            // inside the client rectangle. Dragging off the control before releasing gives no
            // Click.
            const bool clicked = (controlState_ & csClicked) != 0;
            ExcludeState(csClicked | csLButtonDown);
            const RECT client = ClientRect();
            if (clicked && x >= client.left && x < client.right && y >= client.top && y < client.bottom) Click();
            MouseUp(mbLeft, shift, x, y);
            return;
        }
        case WM_RBUTTONUP:
        case WM_MBUTTONUP:
            DefaultHandler(message);
            if (controlStyle_ & csCaptureMouse) SetMouseCapture(false);
            MouseUp(message.Msg == WM_RBUTTONUP ? mbRight : mbMiddle, shift, x, y);
            return;
        case WM_MOUSEMOVE:
            DefaultHandler(message);
            MouseMove(shift, x, y);
            return;
        default:
            DefaultHandler(message);
    }
}

void TControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
}

void TControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    if (OnMouseUp) OnMouseUp(this, button, shift, x, y);
}

void TControl::MouseMove(TShiftState shift, int x, int y) {
    if (OnMouseMove) OnMouseMove(this, shift, x, y);
}

void TControl::Click() {
    if (OnClick) OnClick(this);
}

void TControl::DblClick() {
    if (OnDblClick) OnDblClick(this);
}

// A windowless control draws on its parent, so its rectangle there is invalidated. An opaque one
// does not have the background erased.
void TControl::Invalidate() {
    if (parent_ && parent_->HandleAllocated() && visible_) {
        const RECT r = BoundsRect();
        ::InvalidateRect(parent_->Handle(), &r, (controlStyle_ & csOpaque) ? FALSE : TRUE);
    }
}

// Forces any pending paint to happen now, in the control's own window or else in its parent's.
void TControl::Update() {
    if (auto* windowed = dynamic_cast<TWinControl*>(this)) {
        if (windowed->HandleAllocated()) ::UpdateWindow(windowed->Handle());
    } else if (parent_ && parent_->HandleAllocated()) {
        ::UpdateWindow(parent_->Handle());
    }
}

void TControl::Repaint() {
    Invalidate();
    Update();
}

// A windowless control holds the capture when its parent's window has it and the parent records
// this control as captureControl_.
bool TControl::MouseCapture() const {
    if (auto* windowed = dynamic_cast<const TWinControl*>(this))
        return windowed->HandleAllocated() && ::GetCapture() == windowed->handle_.Get();
    return parent_ && parent_->captureControl_ == this && parent_->HandleAllocated() &&
           ::GetCapture() == parent_->handle_.Get();
}

// Handle() may create the window first. For a windowless control, the parent's window takes the
// capture, and captureControl_ routes the mouse to this control in DispatchToWindowless.
void TControl::SetMouseCapture(bool value) {
    if (auto* windowed = dynamic_cast<TWinControl*>(this)) {
        if (value)
            ::SetCapture(windowed->Handle());
        else if (windowed->HandleAllocated() && ::GetCapture() == windowed->handle_.Get())
            ::ReleaseCapture();
        return;
    }
    if (!parent_) return;
    if (value) {
        parent_->captureControl_ = this;
        ::SetCapture(parent_->Handle());
    } else if (parent_->captureControl_ == this) {
        parent_->captureControl_ = nullptr;
        if (parent_->HandleAllocated() && ::GetCapture() == parent_->handle_.Get()) ::ReleaseCapture();
    }
}

// ================================================================== TWinControl

TWinControl::TWinControl(TComponent* owner) : TControl(owner) { brush_.SetColor(Color()); }

// destroying_ makes FromHandle return null and stops RemoveControl from destroying windows piece
// by piece during teardown.
TWinControl::~TWinControl() {
    destroying_ = true;
    // No notification of this window reaches the wrapper from here on.
    if (hwnd_) ::RemovePropA(hwnd_, kControlProperty);
    // Children go first, while this window still exists.
    while (!controls_.empty()) delete controls_.back();
    // Ancestors forget this control as their active one, so FocusArrived never calls DoExit on it
    // once it is gone.
    for (TWinControl* p = Parent(); p; p = p->Parent())
        if (p->activeControl_ == this) p->activeControl_ = nullptr;
    handle_.Close();
}

// Returns null for windows that are not ours and for wrappers being destroyed.
TWinControl* TWinControl::FromHandle(HWND window) {
    if (!window) return nullptr;
    auto* control = static_cast<TWinControl*>(::GetPropA(window, kControlProperty));
    return control && !control->destroying_ ? control : nullptr;
}

// Creates the window on first use. Through CreateParams, that can create the parent's window as
// well.
HWND TWinControl::Handle() {
    if (!handle_) CreateHandle();
    return handle_.Get();
}

// Built from the stored state, so a recreated window keeps its caption (saved by DestroyWnd),
// position, visibility, tab stop and enabled state.
void TWinControl::CreateParams(TCreateParams& params) {
    params.Caption = text_;
    params.Style = WS_CHILD | WS_CLIPSIBLINGS;
    if (Visible()) params.Style |= WS_VISIBLE;
    if (tabStop_) params.Style |= WS_TABSTOP;
    if (!Enabled()) params.Style |= WS_DISABLED;
    params.X = Left();
    params.Y = Top();
    params.Width = Width();
    params.Height = Height();
    params.WndParent = Parent() ? Parent()->Handle() : nullptr;
    params.WinClassName = "TWinControl";
    params.ControlId = controlId_;
}

void TWinControl::CreateWnd() {
    TCreateParams params;
    CreateParams(params);
    const HINSTANCE instance = ::GetModuleHandleA(nullptr);
    // CreateWindowEx takes a child's control ID in place of a menu.
    const HMENU id = (params.Style & WS_CHILD) ? reinterpret_cast<HMENU>(static_cast<INT_PTR>(params.ControlId)) : nullptr;
    // A child window needs a parent window; without one, creation stops with an exception.
    if ((params.Style & WS_CHILD) && !params.WndParent)
        throw EInvalidOperation("Steuerelement '" + Name() + "' hat kein übergeordnetes Fenster");
    // A system class keeps its own window procedure behind the subclass, and DefSubclassProc
    // reaches it. A Unicode window is created with the W call so that it receives UTF-16
    // characters.
    if (!params.SystemClassName.empty()) {
        HWND window = params.Unicode
                          ? ::CreateWindowExW(params.ExStyle, WideOf(params.SystemClassName).c_str(),
                                              WideOf(params.Caption).c_str(), params.Style, params.X, params.Y,
                                              params.Width, params.Height, params.WndParent, id, instance, nullptr)
                          : ::CreateWindowExA(params.ExStyle, params.SystemClassName.c_str(), params.Caption.c_str(),
                                              params.Style, params.X, params.Y, params.Width, params.Height,
                                              params.WndParent, id, instance, nullptr);
        if (!window) throw EOutOfResources("Fenster kann nicht erzeugt werden");
        handle_.Attach(window);
        hwnd_ = window;
        // The subclass's reference data carries this, which SubclassProc casts back. If
        // subclassing fails, the handle is closed and creation throws.
        subclassed_ = ::SetWindowSubclass(window, SubclassProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this)) != 0;
        if (!subclassed_) {
            handle_.Close();
            hwnd_ = nullptr;
            throw EOutOfResources("Fenster kann nicht erzeugt werden");
        }
    } else {
        WNDCLASSA existing{};
        // A class name is registered once. Later controls with the same name share the first
        // registration's ClassStyle.
        if (!::GetClassInfoA(instance, params.WinClassName.c_str(), &existing)) {
            WNDCLASSA wc{};
            wc.style = params.ClassStyle;
            wc.lpfnWndProc = StaticWndProc;
            wc.hInstance = instance;
            wc.hCursor = ::LoadCursorA(nullptr, IDC_ARROW);
            wc.lpszClassName = params.WinClassName.c_str();
            if (!::RegisterClassA(&wc)) throw EOutOfResources("Fensterklasse kann nicht registriert werden");
        }
        // this travels as the creation parameter, so StaticWndProc binds the window at
        // WM_NCCREATE, before CreateWindowEx returns.
        HWND window = ::CreateWindowExA(params.ExStyle, params.WinClassName.c_str(), params.Caption.c_str(),
                                        params.Style, params.X, params.Y, params.Width, params.Height,
                                        params.WndParent, id, instance, this);
        if (!window) {
            handle_.Detach();
            hwnd_ = nullptr;
            throw EOutOfResources("Fenster kann nicht erzeugt werden");
        }
    }
    ::SetPropA(hwnd_, kControlProperty, this);
}

// The order matters. The window comes first, then the bounds are read back as the window took
// them, then the font. Children follow, because their CreateParams need this handle. Then come
// CreatedWnd and alignment. Children are iterated over a copy, since handlers may change the list.
void TWinControl::CreateHandle() {
    if (handle_) return;
    CreateWnd();
    UpdateBoundsFromWindow();
    // The window takes the control's font at once; a control that measures
    // with its font sees this message first.
    ::SendMessageA(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(Font().Handle()), 0);
    for (TControl* child : std::vector<TControl*>(controls_))
        if (auto* windowed = dynamic_cast<TWinControl*>(child)) windowed->CreateHandle();
    CreatedWnd();
    AlignControls();
}

// The text is saved before the window goes, so the recreated window shows it again.
void TWinControl::DestroyWnd() {
    text_ = GetText();
    handle_.Close();
}

// Children's windows are destroyed before this one's.
void TWinControl::DestroyHandle() {
    if (!handle_) return;
    for (TControl* child : controls_)
        if (auto* windowed = dynamic_cast<TWinControl*>(child)) windowed->DestroyHandle();
    DestroyWnd();
}

// Does nothing without a window; otherwise rebuilds it, so that style changes such as SetCtl3D
// take effect.
void TWinControl::RecreateWnd() {
    if (!handle_) return;
    DestroyHandle();
    CreateHandle();
}

// Runs at WM_NCDESTROY. It unhooks property, subclass and user data so no later message reaches
// the wrapper, and it lets go of the handle without closing it, since the window is already going.
void TWinControl::WindowGone() {
    if (!hwnd_) return;
    ::RemovePropA(hwnd_, kControlProperty);
    if (subclassed_)
        ::RemoveWindowSubclass(hwnd_, SubclassProc, kSubclassId);
    else
        ::SetWindowLongPtrA(hwnd_, GWLP_USERDATA, 0);
    subclassed_ = false;
    handle_.Detach();
    hwnd_ = nullptr;
    captureControl_ = nullptr;
}

// Messages that arrive before WM_NCCREATE find no user data and go to DefWindowProcA.
LRESULT CALLBACK TWinControl::StaticWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* created = static_cast<TWinControl*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
        created->handle_.Attach(window);  // CreateWindowEx has not returned yet
        created->hwnd_ = window;
        ::SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created));
    }
    auto* self = reinterpret_cast<TWinControl*>(::GetWindowLongPtrA(window, GWLP_USERDATA));
    if (!self) return ::DefWindowProcA(window, message, wParam, lParam);
    const LRESULT result =
        GuardedWndProc(self, [&] { return self->MainWndProc(window, message, wParam, lParam); });
    // The wrapper is unbound only after WM_NCDESTROY has been handled.
    if (message == WM_NCDESTROY) self->WindowGone();
    return result;
}

LRESULT CALLBACK TWinControl::SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                           DWORD_PTR refData) {
    auto* self = reinterpret_cast<TWinControl*>(refData);
    const LRESULT result =
        GuardedWndProc(self, [&] { return self->MainWndProc(window, message, wParam, lParam); });
    if (message == WM_NCDESTROY) self->WindowGone();
    return result;
}

// Wraps the message so that overrides of WndProc can read and set its result.
LRESULT TWinControl::MainWndProc(HWND, UINT message, WPARAM wParam, LPARAM lParam) {
    TMessage m{message, wParam, lParam, 0};
    WndProc(m);
    return m.Result;
}

// After WindowGone there is no window, so the result is 0. A subclassed system window goes to its
// own procedure; a window of our class goes to DefWindowProcA.
void TWinControl::DefaultHandler(TMessage& message) {
    if (!hwnd_) {
        message.Result = 0;
    } else if (subclassed_) {
        message.Result = ::DefSubclassProc(hwnd_, message.Msg, message.WParam, message.LParam);
    } else {
        message.Result = ::DefWindowProcA(hwnd_, message.Msg, message.WParam, message.LParam);
    }
}

void TWinControl::WndProc(TMessage& message) {
    // The pointer is tracked first, so enter and leave are raised before the move itself is
    // handled.
    if (message.Msg == WM_MOUSEMOVE)
        TrackPointer(POINT{GET_X_LPARAM(message.LParam), GET_Y_LPARAM(message.LParam)});
    if (message.Msg == WM_MOUSELEAVE) {
        // Off this window: unless another of ours has taken over already.
        if (g_mouseControl == this || (g_mouseControl && g_mouseControl->Parent() == this &&
                                       !dynamic_cast<TWinControl*>(g_mouseControl)))
            SetMouseControl(nullptr);
        DefaultHandler(message);
        return;
    }
    // A windowless child under the pointer, or one holding capture, takes the mouse message; this
    // window's own handlers don't see it.
    if (IsMouseMessage(message.Msg) && DispatchToWindowless(message)) return;
    // Notifications from child windows go to the child that sent them.
    if (ReflectToChild(message)) return;
    switch (message.Msg) {
        case WM_WINDOWPOSCHANGED:
            // The stored bounds are right before WM_SIZE comes out of this.
            UpdateBoundsFromWindow();
            DefaultHandler(message);
            return;
        // The default handling runs first, then children are laid out in the new client area.
        case WM_SIZE:
            DefaultHandler(message);
            AlignControls();
            return;
        // A subclassed system window paints itself; a window of our class paints its content and
        // its windowless children.
        case WM_PAINT:
            if (subclassed_)
                DefaultHandler(message);
            else
                Paint(message);
            return;
        case WM_ERASEBKGND:
            if (subclassed_)
                DefaultHandler(message);
            else
                EraseBackground(message);
            return;
        // The top-level control learns which control has the focus, to raise enter and exit.
        case WM_SETFOCUS:
            DefaultHandler(message);
            if (TWinControl* root = FocusRoot(); root != this) root->FocusArrived(this);
            return;
        case WM_KEYDOWN:
        // KeyDown may change the key or zero it. Zero swallows the message; a changed key goes on
        // in place of the original.
        case WM_SYSKEYDOWN: {
            WORD key = static_cast<WORD>(message.WParam);
            KeyDown(key, KeyboardShiftState());
            if (key == 0) return;
            message.WParam = key;
            DefaultHandler(message);
            return;
        }
        case WM_KEYUP:
        case WM_SYSKEYUP: {
            WORD key = static_cast<WORD>(message.WParam);
            KeyUp(key, KeyboardShiftState());
            if (key == 0) return;
            message.WParam = key;
            DefaultHandler(message);
            return;
        }
        case WM_CHAR: {
            // A wide window's character is one of UTF-16: the handlers see
            // its ANSI byte, and one that the code page lacks goes on as it
            // came.
            const bool wide = ::IsWindowUnicode(hwnd_) != FALSE;
            const std::optional<char> ansi = wide ? AnsiCharOf(static_cast<wchar_t>(message.WParam))
                                                  : std::optional<char>(static_cast<char>(message.WParam));
            if (!ansi) {
                DefaultHandler(message);
                return;
            }
            char key = *ansi;
            KeyPress(key);
            if (key == 0) return;
            // A narrow window gets its byte back widened as unsigned, so bytes above 0x7F don't
            // sign-extend. A wide window keeps its original UTF-16 character unless the handler
            // changed it.
            if (key != *ansi || !wide) message.WParam = wide ? WideCharOf(key) : static_cast<unsigned char>(key);
            DefaultHandler(message);
            return;
        }
        case WM_SETCURSOR:
            // Only for the pointer over this window's client area; a child's
            // request passed up by DefWindowProc goes on unanswered.
            if (reinterpret_cast<HWND>(message.WParam) == hwnd_ && LOWORD(message.LParam) == HTCLIENT &&
                ShowCursor()) {
                message.Result = TRUE;
                return;
            }
            break;
        // The windowless child holding the capture ends its press, and the window gives the
        // capture up.
        case WM_CANCELMODE:
            if (TControl* captured = std::exchange(captureControl_, nullptr)) {
                captured->Perform(WM_CANCELMODE);
                if (::GetCapture() == hwnd_) ::ReleaseCapture();
            }
            break;
        case WM_CAPTURECHANGED:
            // Whoever took the capture ends a windowless child's drag.
            if (reinterpret_cast<HWND>(message.LParam) != hwnd_)
                if (TControl* captured = std::exchange(captureControl_, nullptr)) captured->Perform(WM_CANCELMODE);
            break;
        // The parent reflected a WM_CTLCOLOR message here. This control sets its own text and
        // background colors and returns its own brush, which ColorChanged keeps in step.
        case CN_CTLCOLOREDIT:
        case CN_CTLCOLORLISTBOX:
        case CN_CTLCOLORBTN:
        case CN_CTLCOLORSTATIC: {
            HDC dc = reinterpret_cast<HDC>(message.WParam);
            ::SetTextColor(dc, ColorToRGB(Font().Color()));
            ::SetBkColor(dc, ColorToRGB(Color()));
            message.Result = reinterpret_cast<LRESULT>(brush_.Handle());
            return;
        }
        default:
            break;
    }
    TControl::WndProc(message);
}

bool TWinControl::ShowCursor() {
    // The shape of the windowless child under the pointer, else this
    // control's own; crDefault leaves it to the window class.
    POINT point{};
    // Without a pointer position, false leaves the shape to the window class.
    if (!::GetCursorPos(&point) || !::ScreenToClient(hwnd_, &point)) return false;
    TCursor shape = crDefault;
    if (TControl* child = ControlAtPos(point)) shape = child->Cursor();
    if (shape == crDefault) shape = Cursor();
    if (shape == crDefault) return false;
    ::SetCursor(Screen().Cursors(shape));
    return true;
}

// A child holding the capture gets messages even outside its bounds. The coordinates are made
// local: a point (50,30) on a child at Left 40, Top 20 becomes (10,10), and negative values stay
// negative through GET_X_LPARAM.
bool TWinControl::DispatchToWindowless(TMessage& message) {
    TControl* target = nullptr;
    if (captureControl_ && ::GetCapture() == hwnd_) {
        target = captureControl_;
    } else {
        target = ControlAtPos(POINT{GET_X_LPARAM(message.LParam), GET_Y_LPARAM(message.LParam)});
    }
    if (!target) return false;
    const LPARAM local = MAKELPARAM(GET_X_LPARAM(message.LParam) - target->Left(),
                                    GET_Y_LPARAM(message.LParam) - target->Top());
    target->Perform(message.Msg, message.WParam, local);
    message.Result = 0;
    return true;
}

// For these messages, lParam is the child's window. A menu's WM_COMMAND has no such window, so
// FromHandle gives null and the message stays here.
bool TWinControl::ReflectToChild(TMessage& message) {
    switch (message.Msg) {
        case WM_COMMAND:
        case WM_HSCROLL:
        case WM_VSCROLL:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORSTATIC:
            break;
        default:
            return false;
    }
    TWinControl* child = FromHandle(reinterpret_cast<HWND>(message.LParam));
    if (!child || child == this) return false;
    // The child receives the message as CN_BASE plus its number, so it can tell its own
    // notification from one of its children.
    message.Result = child->Perform(CN_BASE + message.Msg, message.WParam, message.LParam);
    return true;
}

void TWinControl::TrackPointer(POINT point) {
    const RECT client = ClientRect();
    const bool inside =
        point.x >= client.left && point.x < client.right && point.y >= client.top && point.y < client.bottom;
    TControl* under = nullptr;
    if (inside) {
        under = ControlAtPos(point);
        // When no windowless child is under the pointer, this control itself is under it.
        if (!under) under = this;
        // Windows report the pointer's leaving only when asked each time.
        TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, hwnd_, 0};
        ::TrackMouseEvent(&track);
    }
    // Outside while the capture holds the pointer: it left whatever it was on.
    if (inside || g_mouseControl == this || (g_mouseControl && g_mouseControl->Parent() == this))
        SetMouseControl(under);
}

// Walks from the last inserted child backwards, so the topmost one wins. Windowed children get
// their own messages, and hidden or disabled ones are skipped.
TControl* TWinControl::ControlAtPos(POINT point) const {
    for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
        TControl* c = *it;
        if (dynamic_cast<TWinControl*>(c)) continue;
        if (!c->Visible() || !c->Enabled()) continue;
        if (point.x >= c->Left() && point.x < c->Left() + c->Width() && point.y >= c->Top() &&
            point.y < c->Top() + c->Height())
            return c;
    }
    return nullptr;
}

// A child's screen rectangle is mapped into its parent's client coordinates; a top-level window
// keeps screen coordinates.
void TWinControl::UpdateBoundsFromWindow() {
    if (!hwnd_) return;
    RECT r{};
    ::GetWindowRect(hwnd_, &r);
    if (::GetWindowLongA(hwnd_, GWL_STYLE) & WS_CHILD)
        ::MapWindowPoints(nullptr, ::GetParent(hwnd_), reinterpret_cast<POINT*>(&r), 2);
    StoreBounds(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

void TWinControl::SetBounds(int left, int top, int width, int height) {
    if (left == Left() && top == Top() && width == Width() && height == Height()) return;
    // The window may adjust the requested size, so the stored bounds are read back from it.
    if (hwnd_) {
        ::SetWindowPos(hwnd_, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
        UpdateBoundsFromWindow();
    } else {
        StoreBounds(left, top, width, height);
    }
    BoundsChanged();
    if (Parent() && Align() != alNone) Parent()->AlignControls();
}

// Without a window, the client area is the whole bounds from the origin.
RECT TWinControl::ClientRect() const {
    RECT r{0, 0, Width(), Height()};
    if (hwnd_) ::GetClientRect(hwnd_, &r);
    return r;
}

// aligning_ stops re-entry, since each child's SetBounds calls back here. Each pass takes a strip
// off the rest of the client area. With a 200x100 client, an alTop child 20 high and an alBottom
// child 10 high, the alClient child gets left 0, top 20, width 200, height 70 (if AdjustClientRect
// changes nothing).
void TWinControl::AlignControls() {
    if (aligning_) return;
    bool any = false;
    for (TControl* c : controls_) any = any || (c->Align() != alNone && c->Visible());
    if (!any) return;
    aligning_ = true;
    try {
        RECT r = ClientRect();
        AdjustClientRect(r);
        for (TAlign align : {alTop, alBottom, alLeft, alRight, alClient}) {
            for (TControl* c : std::vector<TControl*>(controls_)) {
                if (c->Align() != align || !c->Visible()) continue;
                switch (align) {
                    case alTop:
                        c->SetBounds(r.left, r.top, r.right - r.left, c->Height());
                        r.top += c->Height();
                        break;
                    case alBottom:
                        c->SetBounds(r.left, r.bottom - c->Height(), r.right - r.left, c->Height());
                        r.bottom -= c->Height();
                        break;
                    case alLeft:
                        c->SetBounds(r.left, r.top, c->Width(), r.bottom - r.top);
                        r.left += c->Width();
                        break;
                    case alRight:
                        c->SetBounds(r.right - c->Width(), r.top, c->Width(), r.bottom - r.top);
                        r.right -= c->Width();
                        break;
                    default:
                        // The client child gets zero rather than a negative size when the strips
                        // already fill the area.
                        c->SetBounds(r.left, r.top, std::max(0L, r.right - r.left), std::max(0L, r.bottom - r.top));
                        break;
                }
            }
        }
    } catch (...) {
        aligning_ = false;
        throw;
    }
    aligning_ = false;
}

// Windowed children join the tab order in the order they are inserted. If this control has a
// window, the child's window is moved under it or created.
void TWinControl::InsertControl(TControl* control) {
    controls_.push_back(control);
    auto* windowed = dynamic_cast<TWinControl*>(control);
    if (!windowed) {
        control->Invalidate();
        return;
    }
    tabList_.push_back(windowed);
    if (hwnd_) {
        if (windowed->hwnd_)
            ::SetParent(windowed->hwnd_, hwnd_);
        else
            windowed->CreateHandle();
    }
    if (control->Align() != alNone) AlignControls();
}

// Removing a child also releases a capture it held. Its window is destroyed unless it or this
// control is being destroyed, in which case the destructors take care of it.
void TWinControl::RemoveControl(TControl* control) {
    control->Invalidate();
    controls_.erase(std::remove(controls_.begin(), controls_.end(), control), controls_.end());
    tabList_.erase(std::remove(tabList_.begin(), tabList_.end(), control), tabList_.end());
    if (captureControl_ == control) {
        captureControl_ = nullptr;
        if (hwnd_ && ::GetCapture() == hwnd_) ::ReleaseCapture();
    }
    auto* windowed = dynamic_cast<TWinControl*>(control);
    if (windowed && !windowed->destroying_ && !destroying_) windowed->DestroyHandle();
}

// The live window's style follows, so the tab stop takes effect without recreating the window.
void TWinControl::SetTabStop(bool value) {
    if (value == tabStop_) return;
    tabStop_ = value;
    if (hwnd_) {
        LONG style = ::GetWindowLongA(hwnd_, GWL_STYLE);
        style = value ? (style | WS_TABSTOP) : (style & ~WS_TABSTOP);
        ::SetWindowLongA(hwnd_, GWL_STYLE, style);
    }
}

// The position in the parent's tab list, or -1 without a parent or when not listed.
int TWinControl::TabOrder() const {
    if (!Parent()) return -1;
    const auto& list = Parent()->tabList_;
    const auto it = std::find(list.begin(), list.end(), this);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

// The position is clamped: order 99 with three other controls in the list puts this one last, at
// index 3.
void TWinControl::SetTabOrder(int order) {
    if (!Parent()) return;
    auto& list = Parent()->tabList_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    order = std::clamp(order, 0, static_cast<int>(list.size()));
    list.insert(list.begin() + order, this);
}

bool TWinControl::Focused() const { return hwnd_ && ::GetFocus() == hwnd_; }

// Focusable only when this control and every ancestor are visible and enabled.
bool TWinControl::CanFocus() const {
    for (const TControl* c = this; c; c = c->Parent())
        if (!c->Visible() || !c->Enabled()) return false;
    return true;
}

// Handle() creates the window first if needed.
void TWinControl::SetFocus() { ::SetFocus(Handle()); }

void TWinControl::SetCtl3D(bool value) {
    if (value == ctl3D_) return;
    ctl3D_ = value;
    RecreateWnd();
}

TWinControl* TWinControl::FocusRoot() {
    TWinControl* root = this;
    while (root->Parent()) root = root->Parent();
    return root;
}

void TWinControl::FocusArrived(TWinControl* control) {
    // Enter and exit follow the focused control inside the window, not the
    // window's activation: focus that leaves for another program and comes
    // back to the same control raises neither.
    if (control == activeControl_) return;
    TWinControl* previous = std::exchange(activeControl_, control);
    if (previous) previous->DoExit();
    control->DoEnter();
}

void TWinControl::DoEnter() {
    if (OnEnter) OnEnter(this);
}

void TWinControl::DoExit() {
    if (OnExit) OnExit(this);
}

// The key is passed by reference, so a handler can change it or zero it to swallow it.
void TWinControl::KeyDown(WORD& key, TShiftState shift) {
    if (OnKeyDown) OnKeyDown(this, key, shift);
}

void TWinControl::KeyUp(WORD& key, TShiftState shift) {
    if (OnKeyUp) OnKeyUp(this, key, shift);
}

void TWinControl::KeyPress(char& key) {
    if (OnKeyPress) OnKeyPress(this, key);
}

// Without a window, the stored text is returned. The buffer is one longer for the terminator, and
// the string is cut to what was actually copied.
std::string TWinControl::GetText() const {
    if (!hwnd_) return text_;
    const int length = ::GetWindowTextLengthA(hwnd_);
    std::string text(static_cast<size_t>(length) + 1, '\0');
    const int copied = ::GetWindowTextA(hwnd_, text.data(), length + 1);
    text.resize(static_cast<size_t>(std::max(0, copied)));
    return text;
}

void TWinControl::ApplyText(const std::string& text) {
    text_ = text;
    if (hwnd_) ::SetWindowTextA(hwnd_, text.c_str());
}

void TWinControl::Paint(TMessage& message) {
    // A WM_PAINT that carries a DC in wParam is drawn into that DC without BeginPaint.
    if (message.WParam) {
        PaintWindow(reinterpret_cast<HDC>(message.WParam));
        PaintControls(reinterpret_cast<HDC>(message.WParam));
        return;
    }
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(hwnd_, &ps);
    try {
        // EndPaint must pair with BeginPaint even when painting throws.
        PaintWindow(dc);
        PaintControls(dc);
    } catch (...) {
        ::EndPaint(hwnd_, &ps);
        throw;
    }
    ::EndPaint(hwnd_, &ps);
}

// An opaque control skips filling. A result of 1 tells Windows the background is done.
void TWinControl::EraseBackground(TMessage& message) {
    if (!(ControlStyle() & csOpaque)) {
        RECT r;
        ::GetClientRect(hwnd_, &r);
        ::FillRect(reinterpret_cast<HDC>(message.WParam), &r, brush_.Handle());
    }
    message.Result = 1;
}

void TWinControl::PaintWindow(HDC) {}

// Each visible graphic child is drawn with its top-left as the origin and clipped to its size.
// Children outside the update region are skipped, and SaveDC and RestoreDC undo the offset and
// clip before the next child.
void TWinControl::PaintControls(HDC dc) {
    for (TControl* c : std::vector<TControl*>(controls_)) {
        auto* graphic = dynamic_cast<TGraphicControl*>(c);
        if (!graphic || !graphic->Visible()) continue;
        RECT r = graphic->BoundsRect();
        if (!::RectVisible(dc, &r)) continue;
        const int saved = ::SaveDC(dc);
        ::OffsetViewportOrgEx(dc, r.left, r.top, nullptr);
        ::IntersectClipRect(dc, 0, 0, graphic->Width(), graphic->Height());
        try {
            graphic->PaintOn(dc);
        } catch (...) {
            ::RestoreDC(dc, saved);
            throw;
        }
        ::RestoreDC(dc, saved);
    }
}

void TWinControl::Invalidate() {
    if (hwnd_) ::InvalidateRect(hwnd_, nullptr, (ControlStyle() & csOpaque) ? FALSE : TRUE);
}

// The window redraws with the new font, and children that inherit the font follow it.
void TWinControl::FontChanged() {
    if (hwnd_) ::SendMessageA(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(Font().Handle()), TRUE);
    for (TControl* c : std::vector<TControl*>(controls_)) c->ParentFontChanged();
    Invalidate();
}

// The brush returned for CTLCOLOR messages takes the new color, and children that inherit the
// color follow.
void TWinControl::ColorChanged() {
    brush_.SetColor(Color());
    for (TControl* c : std::vector<TControl*>(controls_)) c->ParentColorChanged();
    Invalidate();
}

void TWinControl::EnabledChanged() {
    if (hwnd_) ::EnableWindow(hwnd_, Enabled());
    Invalidate();
}

void TWinControl::VisibleChanged() {
    if (hwnd_) ::ShowWindow(hwnd_, Visible() ? SW_SHOWNOACTIVATE : SW_HIDE);
    if (Parent() && Align() != alNone) Parent()->AlignControls();
}

// Children are scaled from a copy of the list, since scaling may realign and change it.
void TWinControl::ChangeScale(int m, int d) {
    // Children first: the control's own resizing comes last, so the layout
    // it makes on WM_SIZE stands.
    for (TControl* c : std::vector<TControl*>(controls_)) c->ChangeScale(m, d);
    TControl::ChangeScale(m, d);
}

// ============================================================== TGraphicControl

TGraphicControl::TGraphicControl(TComponent* owner) : TControl(owner) {}

// The canvas is bound to the DC only while Paint runs, and unbound even when Paint throws.
void TGraphicControl::PaintOn(HDC dc) {
    canvas_.SetHandle(dc);
    try {
        Paint();
    } catch (...) {
        canvas_.SetHandle(nullptr);
        throw;
    }
    canvas_.SetHandle(nullptr);
}

// =============================================================== TCustomControl

TCustomControl::TCustomControl(TComponent* owner) : TWinControl(owner) {}

// A class name of its own keeps this class's registration apart from TWinControl's.
void TCustomControl::CreateParams(TCreateParams& params) {
    TWinControl::CreateParams(params);
    params.WinClassName = "TCustomControl";
}

void TCustomControl::Paint() {}

void TCustomControl::PaintWindow(HDC dc) {
    canvas_.SetHandle(dc);
    try {
        Paint();
    } catch (...) {
        canvas_.SetHandle(nullptr);
        throw;
    }
    canvas_.SetHandle(nullptr);
}

// =============================================================== TControlCanvas

void TControlCanvas::CreateHandle() {
    // Does nothing when the control has no window; it never creates one.
    if (!control_.HandleAllocated()) return;
    window_ = control_.Handle();
    dc_ = ::GetDC(window_);
    SetHandle(dc_);
}

// Objects selected into the DC are deselected before it goes back to the window.
void TControlCanvas::FreeHandle() {
    if (!dc_) return;
    DeselectHandles();
    ::ReleaseDC(window_, dc_);
    dc_ = nullptr;
    window_ = nullptr;
}

}  // namespace sw
