/*
 * Implements the list box and its Items. Each Items operation works on the saved_ list while there
 * is no window, and otherwise becomes a list-box message run through ListMessage. ListMessage
 * marks its message in inProcess_, and DefaultHandler hands only that message straight to the
 * class procedure recorded by CreatedWnd. A line holding a NUL is shown escaped, and the whole
 * line is kept in linesWithNul_ under a fresh item-data key. CreatedWnd moves the saved lines into
 * a new window, and DestroyWnd copies them back, so style setters can recreate the window without
 * losing lines.
 */
#include "ListBox.h"

#include <algorithm>
#include <utility>

#include "Exceptions.h"
#include "Handles.h"

namespace sw {

namespace {

[[noreturn]] void IndexError(int index) {
    throw EInvalidOperation("Listenindex überschreitet das Maximum (" + std::to_string(index) + ")");
}

// A list box ends a line's text at a NUL: such a line shows "\x00" there.
std::string ShownLine(const std::string& line) {
    std::string shown;
    shown.reserve(line.size() + 8);
    for (const char c : line) {
        if (c == '\0') shown += "\\x00";
        else shown += c;
    }
    return shown;
}

}  // namespace

// ============================================================= TListBoxStrings

int TListBoxStrings::Count() const {
    if (!listBox_.HandleAllocated()) return listBox_.saved_.Count();
    return static_cast<int>(listBox_.ListMessage(LB_GETCOUNT, 0, 0));
}

std::string TListBoxStrings::Get(int index) const {
    if (!listBox_.HandleAllocated()) return listBox_.saved_.Get(index);
    // LB_GETTEXT would give the escaped text that the list shows, so a kept line is returned from
    // the map instead.
    if (const std::string* line = listBox_.LineWithNul(index)) return *line;
    const LRESULT length = listBox_.ListMessage(LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
    // LB_GETTEXTLEN answers LB_ERR for an index outside the list, which becomes the exception
    // here.
    if (length == LB_ERR) IndexError(index);
    // One extra byte takes the terminator that LB_GETTEXT writes, and the resize to the copied
    // count drops it. For example, a length of 5 makes a 6-byte buffer, and 5 copied leaves
    // "hello".
    std::string text(static_cast<size_t>(length) + 1, '\0');
    const LRESULT copied =
        listBox_.ListMessage(LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    text.resize(copied == LB_ERR ? 0 : static_cast<size_t>(copied));
    return text;
}

void TListBoxStrings::Insert(int index, const std::string& text) {
    if (!listBox_.HandleAllocated()) {
        listBox_.saved_.Insert(index, text);
        return;
    }
    // An index equal to Count() appends. This asks the list for its count, which costs one more
    // message.
    if (index < 0 || index > Count()) IndexError(index);
    const bool nul = text.find('\0') != std::string::npos;
    const std::string shown = nul ? ShownLine(text) : std::string();
    const LRESULT result = listBox_.ListMessage(LB_INSERTSTRING, static_cast<WPARAM>(index),
                                                reinterpret_cast<LPARAM>(nul ? shown.c_str() : text.c_str()));
    // LB_ERR and LB_ERRSPACE are both negative.
    if (result < 0) throw EOutOfResources("Zeile kann nicht eingefügt werden");
    if (nul) listBox_.KeepLineWithNul(static_cast<int>(result), text);
}

int TListBoxStrings::Add(const std::string& text) {
    if (!listBox_.HandleAllocated()) return listBox_.saved_.Add(text);
    const bool nul = text.find('\0') != std::string::npos;
    const std::string shown = nul ? ShownLine(text) : std::string();
    const LRESULT result =
        listBox_.ListMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(nul ? shown.c_str() : text.c_str()));
    if (result < 0) throw EOutOfResources("Zeile kann nicht eingefügt werden");
    // The line is kept under the index the list reports. In a sorted list that is the line's
    // sorted place, not the end.
    if (nul) listBox_.KeepLineWithNul(static_cast<int>(result), text);
    return static_cast<int>(result);
}

void TListBoxStrings::Delete(int index) {
    if (!listBox_.HandleAllocated()) {
        listBox_.saved_.Delete(index);
        return;
    }
    // The list refuses an index outside it and says so; no count is asked
    // first (each message to a list on screen has its price under Wine).
    const LRESULT key = listBox_.linesWithNul_.empty() || index < 0
                            ? 0
                            : listBox_.ListMessage(LB_GETITEMDATA, static_cast<WPARAM>(index), 0);
    // The key is read before the delete, because the item data goes with the line. Keys start at 1
    // and a line's item data defaults to 0, so a line that was not kept erases nothing.
    if (index < 0 || listBox_.ListMessage(LB_DELETESTRING, static_cast<WPARAM>(index), 0) == LB_ERR)
        IndexError(index);
    // This is reached only after a successful delete, since IndexError throws.
    listBox_.linesWithNul_.erase(key);
}

void TListBoxStrings::Clear() {
    if (!listBox_.HandleAllocated()) {
        listBox_.saved_.Clear();
        return;
    }
    listBox_.ListMessage(LB_RESETCONTENT, 0, 0);
    // lastLineWithNul_ is not reset, so later keys keep growing.
    listBox_.linesWithNul_.clear();
}

void TListBoxStrings::SetUpdateState(bool updating) { listBox_.ItemsUpdating(updating); }

// ============================================================== TCustomListBox

TCustomListBox::TCustomListBox(TComponent* owner)
    : TWinControl(owner), items_(std::make_unique<TListBoxStrings>(*this)) {
    SetBounds(0, 0, 121, 97);
    SetTabStop(true);
    SetColor(clWindow);
}

TCustomListBox::~TCustomListBox() = default;

void TCustomListBox::CreateParams(TCreateParams& params) {
    TWinControl::CreateParams(params);
    params.SystemClassName = "LISTBOX";
    // The horizontal scroll bar style is what makes a horizontal extent work.
    params.Style |= WS_HSCROLL | WS_VSCROLL | LBS_NOTIFY | LBS_HASSTRINGS;
    // Without this style the list box trims its height to whole lines.
    if (!integralHeight_) params.Style |= LBS_NOINTEGRALHEIGHT;
    if (sorted_) params.Style |= LBS_SORT;
    // ExtendedSelect matters only together with MultiSelect.
    if (multiSelect_) params.Style |= extendedSelect_ ? LBS_EXTENDEDSEL : LBS_MULTIPLESEL;
    if (tabWidth_ != 0) params.Style |= LBS_USETABSTOPS;
    if (Ctl3D())
        params.ExStyle |= WS_EX_CLIENTEDGE;
    else
        params.Style |= WS_BORDER;
}

void TCustomListBox::CreatedWnd() {
    TWinControl::CreatedWnd();
    const HWND window = Handle();
    // The window is of the system class and subclassed by this control
    // alone, so the class's procedure is the one under the subclass.
    listProc_ = reinterpret_cast<WNDPROC>(::GetClassLongPtrA(window, GCLP_WNDPROC));
    // With a count of 1, LB_SETTABSTOPS puts a stop every tabWidth_ dialog units.
    if (tabWidth_ != 0) {
        int stop = tabWidth_;
        ::SendMessageA(window, LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&stop));
    }
    if (itemHeight_ > 0) ::SendMessageA(window, LB_SETITEMHEIGHT, 0, itemHeight_);
    // listProc_ is already set, and saved_ is emptied before the adds. With a window, Add goes to
    // the list, so saved_ would otherwise keep stale lines.
    const std::vector<std::string> lines = saved_.Lines();
    saved_.Clear();
    TStringsUpdate update(*items_);
    for (const auto& line : lines) items_->Add(line);
}

void TCustomListBox::DestroyWnd() {
    // The lines are read while the window still exists, before the base class destroys it. The
    // kept NUL lines are cleared because their item data dies with the window.
    saved_.Assign(items_->ToVector());
    linesWithNul_.clear();
    listProc_ = nullptr;
    TWinControl::DestroyWnd();
}

LRESULT TCustomListBox::ListMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // Before CreatedWnd records the class procedure, this falls back to an ordinary send.
    if (!listProc_) return ::SendMessageA(Handle(), message, wParam, lParam);
    TMessage m{message, wParam, lParam, 0};
    // The outer message is saved for a nested ListMessage made from a handler. Restore puts it
    // back even when WndProc throws.
    const TMessage* outer = std::exchange(inProcess_, &m);
    struct Restore {
        const TMessage*& current;
        const TMessage* outer;
        ~Restore() { current = outer; }
    } restore{inProcess_, outer};
    WndProc(m);
    return m.Result;
}

void TCustomListBox::KeepLineWithNul(int index, const std::string& line) {
    // Keys are never reused and never 0, so default item data never finds a kept line.
    const LRESULT key = ++lastLineWithNul_;
    if (ListMessage(LB_SETITEMDATA, static_cast<WPARAM>(index), key) != LB_ERR) linesWithNul_[key] = line;
}

const std::string* TCustomListBox::LineWithNul(int index) {
    if (linesWithNul_.empty()) return nullptr;
    const LRESULT key = ListMessage(LB_GETITEMDATA, static_cast<WPARAM>(index), 0);
    const auto found = linesWithNul_.find(key);
    return found == linesWithNul_.end() ? nullptr : &found->second;
}

void TCustomListBox::DefaultHandler(TMessage& message) {
    // Only the message that ListMessage runs goes past the subclass chain;
    // one sent meanwhile (a scroll, a notification) takes the usual way.
    if (&message == inProcess_ && listProc_ && HandleAllocated()) {
        // This calls the class procedure directly and skips the subclass chain.
        message.Result = ::CallWindowProcA(listProc_, Handle(), message.Msg, message.WParam, message.LParam);
        return;
    }
    TWinControl::DefaultHandler(message);
}

void TCustomListBox::ItemsUpdating(bool updating) {
    if (!HandleAllocated()) return;
    ::SendMessageA(Handle(), WM_SETREDRAW, updating ? FALSE : TRUE, 0);
    if (!updating) ::InvalidateRect(Handle(), nullptr, TRUE);
}

void TCustomListBox::WndProc(TMessage& message) {
    if (message.Msg == CN_COMMAND) {
        switch (HIWORD(message.WParam)) {
            case LBN_SELCHANGE:
                Click();
                return;
            case LBN_DBLCLK:
                DblClick();
                return;
            // Other notifications are dropped, not passed to the base class.
            default:
                return;
        }
    }
    TWinControl::WndProc(message);
}

void TCustomListBox::SetSorted(bool value) {
    if (value == sorted_) return;
    sorted_ = value;
    // These styles act only at creation. Recreating keeps the lines through DestroyWnd and
    // CreatedWnd.
    RecreateWnd();
}

void TCustomListBox::SetMultiSelect(bool value) {
    if (value == multiSelect_) return;
    multiSelect_ = value;
    RecreateWnd();
}

void TCustomListBox::SetExtendedSelect(bool value) {
    if (value == extendedSelect_) return;
    extendedSelect_ = value;
    RecreateWnd();
}

void TCustomListBox::SetIntegralHeight(bool value) {
    if (value == integralHeight_) return;
    integralHeight_ = value;
    RecreateWnd();
}

void TCustomListBox::SetItemHeight(int value) {
    // A value of 0 or below is ignored, so this setter cannot return to the list box's own height.
    if (value <= 0 || value == itemHeight_) return;
    itemHeight_ = value;
    if (HandleAllocated()) {
        ::SendMessageA(Handle(), LB_SETITEMHEIGHT, 0, value);
        Invalidate();
    }
}

void TCustomListBox::ChangeScale(int m, int d) {
    TWinControl::ChangeScale(m, d);
    // After the scaled font: a list box measures its lines anew at
    // WM_SETFONT, and this height is the design's for that font. Rounded,
    // the design's figure may fall a pixel short of the font's line (19 for
    // a line of 20 at 144 dpi); a line is never cut.
    if (itemHeight_ <= 0) return;
    TEXTMETRICA metrics{};
    {
        WindowDC screen(nullptr);
        // The scaled font is selected into the screen context, so the metrics are that font's.
        SelectedObject font(screen.Get(), Font().Handle());
        ::GetTextMetricsA(screen.Get(), &metrics);
    }
    // For example, a design height of 16 scaled from 120 to 144 dpi gives MulDiv 19. With a font
    // line of 20, the height becomes 20.
    itemHeight_ = std::max<int>(::MulDiv(itemHeight_, m, d), metrics.tmHeight);
    if (HandleAllocated()) {
        ::SendMessageA(Handle(), LB_SETITEMHEIGHT, 0, itemHeight_);
        Invalidate();
    }
}

void TCustomListBox::SetTabWidth(int value) {
    if (value < 0) value = 0;
    if (value == tabWidth_) return;
    tabWidth_ = value;
    RecreateWnd();
}

int TCustomListBox::ItemIndex() {
    // Without a window this answers -1, as LB_GETCURSEL does when there is no selection.
    if (!HandleAllocated()) return -1;
    return static_cast<int>(::SendMessageA(Handle(), LB_GETCURSEL, 0, 0));
}

void TCustomListBox::SetItemIndex(int index) {
    // Without a window the index is dropped, not stored.
    if (HandleAllocated()) ::SendMessageA(Handle(), LB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

}  // namespace sw
