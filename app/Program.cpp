#include "Program.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

#include "BrowserQuery.h"
#include "core/Texts.h"
#include "Identity.h"
#include "Unit1.h"
#include "framework/Application.h"
#include "framework/Handles.h"
#include "framework/StrUtils.h"
#include "framework/SystemLibraries.h"

namespace sw {

namespace {

constexpr const char* kOpenRequestName = "Startwacht-4014747b-d2f5-4e23-bc07-5f81ef6b899c-Open";
// How long a second start waits for a running copy that is still starting,
// and for one answer of it.
constexpr DWORD kRunningCopyWait = 10000;
constexpr DWORD kAnswerWait = 5000;
// The message of a start whose running copy does not answer, and of one
// that found the mark held by no copy of this program; the user just
// started the program, so it may come to the front.
constexpr UINT kUnreachableStyle = MB_OK | MB_ICONEXCLAMATION | MB_SETFOREGROUND;
// The application window's message that shows the latter once the guard
// runs.
constexpr UINT kTellOfForeignMark = WM_APP + 0x54;

TAllowSetForegroundWindow& AllowForegroundCall() {
    static TAllowSetForegroundWindow call;
    return call;
}

BOOL AllowForeground(DWORD processId) {
    if (const TAllowSetForegroundWindow& call = AllowForegroundCall()) return call(processId);
    return ::AllowSetForegroundWindow(processId);
}

// Who may open the mark: the user who starts the program, and the
// Administrators group. An explicit DACL, so that a mark made by a copy
// with more rights ("Als Administrator ausführen": the elevated token's
// default DACL lets only Administrators and SYSTEM in) still opens for the
// same user's next start. Made with calls that Windows XP has.
class TMarkSecurity {
public:
    TMarkSecurity() {
        KernelHandle token;
        if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.Receive())) return;
        DWORD size = 0;
        ::GetTokenInformation(token.Get(), TokenUser, nullptr, 0, &size);
        if (size == 0) return;
        user_.resize(size);
        if (!::GetTokenInformation(token.Get(), TokenUser, user_.data(), size, &size)) return;
        const PSID user = reinterpret_cast<TOKEN_USER*>(user_.data())->User.Sid;
        SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
        if (!::AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                        &administrators_))
            return;
        const DWORD aclSize = sizeof(ACL) + 2 * (sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD)) + ::GetLengthSid(user) +
                              ::GetLengthSid(administrators_);
        acl_.resize(aclSize);
        const PACL acl = reinterpret_cast<PACL>(acl_.data());
        if (!::InitializeAcl(acl, aclSize, ACL_REVISION) ||
            !::AddAccessAllowedAce(acl, ACL_REVISION, MUTEX_ALL_ACCESS, user) ||
            !::AddAccessAllowedAce(acl, ACL_REVISION, MUTEX_ALL_ACCESS, administrators_) ||
            !::InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) ||
            !::SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE))
            return;
        attributes_ = {sizeof attributes_, &descriptor_, FALSE};
        made_ = true;
    }
    ~TMarkSecurity() {
        if (administrators_) ::FreeSid(administrators_);
    }
    TMarkSecurity(const TMarkSecurity&) = delete;
    TMarkSecurity& operator=(const TMarkSecurity&) = delete;

    // Null where the DACL could not be made: the mark then gets the default
    // security of this copy's token, as a mark always had.
    SECURITY_ATTRIBUTES* Attributes() { return made_ ? &attributes_ : nullptr; }

private:
    std::vector<BYTE> user_;
    PSID administrators_ = nullptr;
    std::vector<BYTE> acl_;
    SECURITY_DESCRIPTOR descriptor_{};
    SECURITY_ATTRIBUTES attributes_{};
    bool made_ = false;
};

// The session's mark of the running copy: a mutex that the copy owns while
// it runs and lets go last, after its files are written at its end. A start
// that finds it made already is a second one; when the copy that owns it
// ends, it is released (or, if that copy was killed, abandoned), and a
// second start waiting for it takes it over.
class TRunningCopyMark {
public:
    explicit TRunningCopyMark(const std::string& name) {
        TMarkSecurity security;
        // A mark that vanishes between the attempt to make it and the one to
        // open it is tried again a few times.
        for (int attempt = 0; attempt < 3; ++attempt) {
            const HANDLE mutex = ::CreateMutexA(security.Attributes(), TRUE, name.c_str());
            const DWORD error = ::GetLastError();
            if (mutex) {
                handle_.Attach(mutex);
                owned_ = error != ERROR_ALREADY_EXISTS;
                return;
            }
            // The name is taken and this start may not open it (a copy with
            // other rights made it, or anything else holds the name): a copy
            // may run, and the start looks for it. Wait on the mark where it
            // opens for that alone.
            if (const HANDLE waitable = ::OpenMutexA(SYNCHRONIZE, FALSE, name.c_str())) {
                handle_.Attach(waitable);
                return;
            }
            if (::GetLastError() != ERROR_FILE_NOT_FOUND) return;
        }
    }
    ~TRunningCopyMark() {
        if (owned_ && handle_) ::ReleaseMutex(handle_.Get());
    }
    TRunningCopyMark(const TRunningCopyMark&) = delete;
    TRunningCopyMark& operator=(const TRunningCopyMark&) = delete;

    bool Owned() const { return owned_; }
    // Waits up to `wait` ms for the copy that owns the mark to end; true
    // when it did, and the mark is this copy's now. A mark that this start
    // could not open at all is never taken over.
    bool TakeOver(DWORD wait) {
        if (!handle_) {
            ::Sleep(wait);
            return false;
        }
        const DWORD result = ::WaitForSingleObject(handle_.Get(), wait);
        owned_ = result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
        return owned_;
    }

private:
    KernelHandle handle_;
    bool owned_ = false;
};

// What a start does that found the mark made already.
enum class TSecondStart {
    Ends,            // the running copy opens its window, or was named to the user
    GuardsInPlace,   // the copy that owned the mark ended meanwhile
    GuardsBeside,    // no copy of this program holds the mark: something else does
};

// Asks the copies of this program among the windows of the running copy's
// class and caption on this session's desktop to open their window; true
// once one said it will. Windows of other programs and other users are
// never asked (their answer would end the start while nothing guards).
bool AskCopyToOpen(TCopiesOfThisProgram& copies) {
    const UINT request = OpenRequestMessage();
    if (request == 0) return false;
    for (HWND window = ::FindWindowExA(nullptr, nullptr, "TForm1", "Startwacht"); window;
         window = ::FindWindowExA(nullptr, window, "TForm1", "Startwacht")) {
        DWORD processId = 0;
        ::GetWindowThreadProcessId(window, &processId);
        if (!copies.IsCopy(processId)) continue;
        AllowForeground(processId);
        DWORD_PTR answer = 0;
        if (::SendMessageTimeoutA(window, request, 0, 0, SMTO_ABORTIFHUNG | SMTO_BLOCK, kAnswerWait, &answer) &&
            static_cast<LRESULT>(answer) == OpenRequestAnswer)
            return true;
    }
    return false;
}

// A start while the mark is made: asks the copy of this program that runs
// to open its window, for as long as it may still be starting. A copy that
// never answers (hung, on another desktop, or with rights that the request
// can't reach) is named to the user before this start ends. Where no copy
// of this program runs in the session for this user, the mark is held by
// something else, and this start guards.
TSecondStart WaitForRunningCopy(TRunningCopyMark& mark) {
    TCopiesOfThisProgram copies;
    const DWORD start = ::GetTickCount();
    for (;;) {
        if (AskCopyToOpen(copies)) return TSecondStart::Ends;
        // The copy that owned the mark lets it go last, at its very end.
        if (!copies.AnyRunning()) return mark.TakeOver(0) ? TSecondStart::GuardsInPlace : TSecondStart::GuardsBeside;
        const DWORD elapsed = ::GetTickCount() - start;
        if (elapsed >= kRunningCopyWait) {
            ::MessageBoxA(nullptr, guard::RunningCopyUnreachable, "Startwacht", kUnreachableStyle);
            return TSecondStart::Ends;
        }
        if (mark.TakeOver(std::min<DWORD>(100, kRunningCopyWait - elapsed))) return TSecondStart::GuardsInPlace;
    }
}

TUser32Function& User32FunctionLookup() {
    static TUser32Function lookup;
    return lookup;
}

FARPROC User32Function(const char* name) {
    if (const TUser32Function& lookup = User32FunctionLookup()) return lookup(name);
    const HMODULE user32 = LoadSystemLibrary("user32.dll");
    return user32 ? ::GetProcAddress(user32, name) : nullptr;
}

}  // namespace

bool LetLowerRightsSend(HWND window, UINT message) {
    // MSGFLT_ALLOW of ChangeWindowMessageFilterEx, MSGFLT_ADD of
    // ChangeWindowMessageFilter.
    constexpr DWORD kAllow = 1;
    constexpr DWORD kAdd = 1;
    using FilterForWindow = BOOL(WINAPI*)(HWND, UINT, DWORD, void*);
    using FilterForProcess = BOOL(WINAPI*)(UINT, DWORD);
    if (const FARPROC forWindow = User32Function("ChangeWindowMessageFilterEx"))
        return reinterpret_cast<FilterForWindow>(reinterpret_cast<void*>(forWindow))(window, message, kAllow,
                                                                                      nullptr) != FALSE;
    if (const FARPROC forProcess = User32Function("ChangeWindowMessageFilter"))
        return reinterpret_cast<FilterForProcess>(reinterpret_cast<void*>(forProcess))(message, kAdd) != FALSE;
    return true;
}

void SetUser32FunctionLookup(TUser32Function lookup) { User32FunctionLookup() = std::move(lookup); }

UINT OpenRequestMessage() {
    static const UINT message = ::RegisterWindowMessageA(kOpenRequestName);
    return message;
}

void SetAllowSetForegroundWindowCall(TAllowSetForegroundWindow call) { AllowForegroundCall() = std::move(call); }

bool AskRunningCopyToOpen() {
    TCopiesOfThisProgram copies;
    return AskCopyToOpen(copies);
}

int RunStartwacht(const std::function<void(TForm1&)>& started) {
    // First of all, before any window and before either file is read: is
    // this the user's one copy in the session? The mark goes last, once the
    // files are written at the end.
    TRunningCopyMark mark(RunningCopyMarkName(OwnTokenFacts().user));
    const TSecondStart second = mark.Owned() ? TSecondStart::GuardsInPlace : WaitForRunningCopy(mark);
    if (second == TSecondStart::Ends) return 0;

    // The modules start before any window: the DDE instance first. Without
    // it the program can't ask the browser, and it stops here.
    std::unique_ptr<guard::TDdeInstance> dde;
    try {
        dde = std::make_unique<guard::TDdeInstance>();
    } catch (const std::exception& e) {
        ::MessageBoxA(nullptr, WithFullStop(e.what()).c_str(), "Startwacht", MB_OK | MB_ICONERROR);
        return 1;
    }

    TApplication application;
    application.SetTitle("Startwacht");
    TForm1* form = nullptr;
    try {
        form = application.CreateForm<TForm1>();
    } catch (...) {
        // The main window could not be built; there is nothing to run.
        application.HandleException(&application);
        return 1;
    }
    if (started) started(*form);
    // From here another start's request to open the window is taken; it is
    // handled from the loop, after the start has parked the window.
    form->AcceptOpenRequests();
    if (second == TSecondStart::GuardsBeside) {
        // Told from the loop: the guard runs while the message is open.
        application.HookMainWindow([](UINT message, WPARAM, LPARAM, LRESULT& result) {
            if (message != kTellOfForeignMark) return false;
            ::MessageBoxA(nullptr, guard::ForeignRunningCopyMark, "Startwacht", kUnreachableStyle);
            result = 0;
            return true;
        });
        ::PostMessageA(application.Handle(), kTellOfForeignMark, 0, 0);
    }
    application.Run();
    // The application goes before the DDE instance: the main window and its
    // components first, then the instance.
    return 0;
}

}  // namespace sw
