/*
 * Gives the edit its spin behaviour. The arrow button and the Up and Down keys both go through
 * StepUp and StepDown, which read the text with Value, add the increment with wrap-around and
 * write the result back through SetValue, which clamps it. Change counts its nesting in
 * changeDepth_, so that SetValue, when called from a change handler while a window exists, can put
 * the caret where the rewrite leaves it. Every WM_SIZE enforces MinimumHeight, then places the
 * arrows at the right edge and narrows the formatting rectangle so the text stays clear of them.
 */
#include "SpinEdit.h"

#include <algorithm>

#include "ControlRules.h"
#include "framework/StrUtils.h"

namespace sw {

namespace {

// Only the first character of the user's locale decimal separator is used; when the call fails or
// returns an empty string, '.' is used instead.
char UserDecimalSeparator() {
    char buffer[8] = {};
    if (::GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, buffer, sizeof buffer) > 0 && buffer[0])
        return buffer[0];
    return '.';
}

}  // namespace

TSpinEdit::TSpinEdit(TComponent* owner) : TCustomEdit(owner) {
    arrows_ = new TSpinButton(this);
    arrows_->SetBounds(0, 0, 15, 17);
    arrows_->SetVisible(true);
    arrows_->SetParent(this);
    arrows_->SetFocusControl(this);
    // Arrow clicks take the same path as the Up and Down keys, so read-only beeping and OnDone
    // behave the same for both.
    arrows_->OnUpClick = [this](TObject*) { StepUp(); };
    arrows_->OnDownClick = [this](TObject*) { StepDown(); };
    SetText("0");
    increment_ = 1;
    editorEnabled_ = true;
}

TSpinEdit::~TSpinEdit() = default;

void TSpinEdit::CreateParams(TCreateParams& params) {
    TCustomEdit::CreateParams(params);
    // The edit honours a formatting rectangle only as a multi-line edit.
    params.Style |= ES_MULTILINE | WS_CLIPCHILDREN;
    params.Style &= ~ES_AUTOVSCROLL;
}

void TSpinEdit::CreatedWnd() {
    TCustomEdit::CreatedWnd();
    // As after any size change: at least the minimum height, arrows in
    // place, text kept clear of them.
    const RECT client = ClientRect();
    Perform(WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
}

int32_t TSpinEdit::ClampToRange(int32_t value) const { return controls::ClampToRange(value, minValue_, maxValue_); }

int32_t TSpinEdit::Value() { return controls::SpinValueOf(Text(), minValue_); }

void TSpinEdit::SetValue(int32_t value) {
    const std::string text = IntToStr(ClampToRange(value));
    // Outside a change handler, or before the window exists, there is no caret to keep, so the
    // text is simply replaced.
    if (changeDepth_ == 0 || !HandleAllocated()) {
        SetText(text);
        return;
    }
    // Written back while the text changes: where the caret goes follows
    // what was rewritten, not the edit's habit of putting it at the start.
    const std::string before = Text();
    // Identical text returns early and leaves the caret and selection as they are.
    if (text == before) return;
    DWORD end = 0;
    ::SendMessageA(Handle(), EM_GETSEL, 0, reinterpret_cast<LPARAM>(&end));
    SetText(text);
    const controls::SelectionRange selection =
        controls::SelectionAfterRewrite(before, Text(), static_cast<int32_t>(end));
    // SetSelection takes a start and a length, so the range's end is turned into a length; for
    // example, start 3 and end 3 give a bare caret at 3.
    SetSelection(selection.start, selection.end - selection.start);
}

void TSpinEdit::Change() {
    // A counter rather than a flag keeps the depth above zero through nested changes until the
    // outermost Change returns; the catch restores it so that an exception from a handler does not
    // leave SetValue thinking it is still inside one.
    ++changeDepth_;
    try {
        TCustomEdit::Change();
    } catch (...) {
        --changeDepth_;
        throw;
    }
    --changeDepth_;
}

bool TSpinEdit::IsAcceptedChar(char key) {
    return controls::IsAcceptedSpinChar(key, UserDecimalSeparator(), editorEnabled_);
}

void TSpinEdit::StepUp() {
    // A read-only field beeps instead of stepping, and OnDone is not raised.
    if (ReadOnly()) {
        DefaultBeep();
        return;
    }
    SetValue(controls::WrappingAdd(Value(), increment_));
    if (OnDone) OnDone(this);
}

void TSpinEdit::StepDown() {
    if (ReadOnly()) {
        DefaultBeep();
        return;
    }
    // The increment is negated in unsigned arithmetic so that INT32_MIN does not overflow: 0u
    // minus 0x80000000 is 0x80000000 again, so stepping down by INT32_MIN adds INT32_MIN.
    SetValue(controls::WrappingAdd(Value(), static_cast<int32_t>(0u - static_cast<uint32_t>(increment_))));
    if (OnDone) OnDone(this);
}

void TSpinEdit::KeyDown(WORD& key, TShiftState shift) {
    // The arrow keys step first, and the key still goes on to the base handler afterwards.
    if (key == VK_UP)
        StepUp();
    else if (key == VK_DOWN)
        StepDown();
    else if (key == VK_RETURN && OnDone)
        OnDone(this);
    TCustomEdit::KeyDown(key, shift);
    // The edit deletes on Delete and pastes on Shift+Insert by itself.
    if (!editorEnabled_ && (key == VK_DELETE || (key == VK_INSERT && (shift & ssShift)))) key = 0;
}

void TSpinEdit::KeyPress(char& key) {
    // A refused character is set to zero, so the base KeyPress is skipped and the edit never
    // receives it.
    if (!IsAcceptedChar(key)) {
        key = 0;
        DefaultBeep();
    }
    if (key != 0) TCustomEdit::KeyPress(key);
}

void TSpinEdit::DoEnter() {
    // Selection is skipped while the left button is down, so a click that brings the focus keeps
    // the caret where the user clicked.
    if (AutoSelect() && !(ControlState() & csLButtonDown)) SelectAll();
    TWinControl::DoEnter();
}

void TSpinEdit::DoExit() {
    TCustomEdit::DoExit();
    // Leaving the field is where typed text gets clamped: with range 0..100, a text of 150 is
    // rewritten as 100. Text that does not convert reads as MinValue, which clamps to itself, so
    // that text is left as it is.
    const int32_t value = Value();
    if (ClampToRange(value) != value) SetValue(value);
    if (OnDone) OnDone(this);
}

int TSpinEdit::MinimumHeight() {
    WindowDC screen(nullptr);
    TEXTMETRICA system{};
    TEXTMETRICA own{};
    ::GetTextMetricsA(screen.Get(), &system);
    {
        SelectedObject font(screen.Get(), Font().Handle());
        ::GetTextMetricsA(screen.Get(), &own);
    }
    const int hf = own.tmHeight;
    const int hs = system.tmHeight;
    // This is the font height plus a quarter of the smaller of that height and the system font's
    // height, plus four borders and two pixels. With 16-pixel fonts and 1-pixel borders: 16 + 4 +
    // 4 + 2 = 26.
    return hf + std::min(hs, hf) / 4 + 4 * ::GetSystemMetrics(SM_CYBORDER) + 2;
}

void TSpinEdit::PlaceArrows() {
    const int w = Width();
    const int h = Height();
    const int aw = arrows_->Width();
    // For a control 100 wide and 26 high with arrows 15 wide, Ctl3D places the arrows at x 80 with
    // height 21; otherwise they go at x 85, y 1, with height 23.
    if (Ctl3D())
        arrows_->SetBounds(w - aw - 5, 0, aw, h - 5);
    else
        arrows_->SetBounds(w - aw, 1, aw, h - 3);
}

void TSpinEdit::LayoutTextArea() {
    // Without a window there is no edit to receive the rectangle; CreatedWnd sends WM_SIZE later
    // so the layout still happens.
    if (!HandleAllocated()) return;
    const RECT client = ClientRect();
    // The rectangle ends two pixels left of the arrows and one pixel below the client area;
    // EM_SETRECTNP sets it without repainting.
    RECT r{0, 0, client.right - arrows_->Width() - 2, client.bottom + 1};
    ::SendMessageA(Handle(), EM_SETRECTNP, 0, reinterpret_cast<LPARAM>(&r));
}

void TSpinEdit::WndProc(TMessage& message) {
    switch (message.Msg) {
        case WM_SIZE: {
            TCustomEdit::WndProc(message);
            const int minimum = MinimumHeight();
            // Returning here leaves the arrows and the text area to the WM_SIZE that SetHeight
            // brings about.
            if (Height() < minimum) {
                SetHeight(minimum);  // sizes the control again
                return;
            }
            PlaceArrows();
            LayoutTextArea();
            return;
        }
        case WM_PASTE:
        case WM_CUT:
            // Dropped without a sound when the text may not be edited.
            if (EditorEnabled() && !ReadOnly()) TCustomEdit::WndProc(message);
            return;
        case WM_CLEAR:
        case WM_UNDO:
        case EM_UNDO:
            // Also from the edit's context menu: only stepping changes the
            // text while the editor is disabled.
            if (EditorEnabled()) TCustomEdit::WndProc(message);
            return;
        default:
            TCustomEdit::WndProc(message);
    }
}

}  // namespace sw
