// Owners of Windows handles. Each owner closes its handle exactly once; owners
// move but never copy.
#pragma once

#include <windows.h>

#include <utility>

namespace sw {

// Owns one handle of type T. Traits gives the value meaning empty and the call that frees a
// handle. Every release leaves the empty value behind, so each handle is freed at most once.
template <typename T, typename Traits>
class UniqueHandle {
public:
    UniqueHandle() = default;
    explicit UniqueHandle(T handle) : handle_(handle) {}
    ~UniqueHandle() { Close(); }

    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    // Moving empties the source through Detach, so only the destination frees the handle.
    UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.Detach()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) Attach(other.Detach());
        return *this;
    }

    T Get() const { return handle_; }
    bool Valid() const { return handle_ != Traits::Invalid(); }
    explicit operator bool() const { return Valid(); }

    // Takes ownership of a handle, closing the one held before.
    void Attach(T handle) {
        // Attaching the handle already held does not close it; closing it would leave the owner
        // with a freed handle.
        if (handle_ != handle) Close();
        handle_ = handle;
    }
    // Gives up ownership without closing.
    T Detach() { return std::exchange(handle_, Traits::Invalid()); }
    void Close() {
        // The member is emptied before Traits::Close runs, so the owner never holds a freed
        // handle.
        if (Valid()) Traits::Close(std::exchange(handle_, Traits::Invalid()));
    }
    // For APIs that return a handle through a pointer.
    T* Receive() {
        // This closes first, so the handle the API writes does not replace, and leak, one still
        // owned.
        Close();
        return &handle_;
    }

private:
    T handle_ = Traits::Invalid();
};

struct KernelHandleTraits {
    static HANDLE Invalid() { return nullptr; }
    static void Close(HANDLE h) { ::CloseHandle(h); }
};
struct FileHandleTraits {
    // CreateFile and FindFirstFile report failure with INVALID_HANDLE_VALUE, so that is the empty
    // value here.
    static HANDLE Invalid() { return INVALID_HANDLE_VALUE; }
    static void Close(HANDLE h) { ::CloseHandle(h); }
};
struct FindHandleTraits {
    static HANDLE Invalid() { return INVALID_HANDLE_VALUE; }
    static void Close(HANDLE h) { ::FindClose(h); }
};
struct RegKeyTraits {
    static HKEY Invalid() { return nullptr; }
    static void Close(HKEY h) { ::RegCloseKey(h); }
};
struct WindowTraits {
    static HWND Invalid() { return nullptr; }
    // DestroyWindow works only on the thread that created the window, so a WindowHandle must be
    // closed there.
    static void Close(HWND h) { ::DestroyWindow(h); }
};
struct GdiObjectTraits {
    static HGDIOBJ Invalid() { return nullptr; }
    // DeleteObject fails for an object still selected into a device context, so a SelectedObject
    // using it must end first.
    static void Close(HGDIOBJ h) { ::DeleteObject(h); }
};
struct IconTraits {
    static HICON Invalid() { return nullptr; }
    static void Close(HICON h) { ::DestroyIcon(h); }
};
struct MenuTraits {
    static HMENU Invalid() { return nullptr; }
    static void Close(HMENU h) { ::DestroyMenu(h); }
};
struct MemoryDCTraits {
    static HDC Invalid() { return nullptr; }
    static void Close(HDC h) { ::DeleteDC(h); }
};

using KernelHandle = UniqueHandle<HANDLE, KernelHandleTraits>;
using FileHandle = UniqueHandle<HANDLE, FileHandleTraits>;
using FindHandle = UniqueHandle<HANDLE, FindHandleTraits>;
using RegKey = UniqueHandle<HKEY, RegKeyTraits>;
using WindowHandle = UniqueHandle<HWND, WindowTraits>;
using GdiObject = UniqueHandle<HGDIOBJ, GdiObjectTraits>;
using IconHandle = UniqueHandle<HICON, IconTraits>;
using MenuHandle = UniqueHandle<HMENU, MenuTraits>;
using MemoryDC = UniqueHandle<HDC, MemoryDCTraits>;

// A device context borrowed from a window (GetDC), released to that window.
class WindowDC {
public:
    // GetDC(nullptr) gives the screen's context. A failed GetDC leaves dc_ null, and then nothing
    // is released.
    explicit WindowDC(HWND window) : window_(window), dc_(::GetDC(window)) {}
    ~WindowDC() {
        if (dc_) ::ReleaseDC(window_, dc_);
    }
    WindowDC(const WindowDC&) = delete;
    WindowDC& operator=(const WindowDC&) = delete;
    HDC Get() const { return dc_; }
    explicit operator bool() const { return dc_ != nullptr; }

private:
    HWND window_;
    HDC dc_;
};

// Selects a GDI object into a device context for the life of the scope.
class SelectedObject {
public:
    SelectedObject(HDC dc, HGDIOBJ object) : dc_(dc), previous_(::SelectObject(dc, object)) {}
    ~SelectedObject() {
        // SelectObject returns the replaced object, or null on failure. Putting the replaced
        // object back frees the selected one for deletion.
        if (previous_) ::SelectObject(dc_, previous_);
    }
    SelectedObject(const SelectedObject&) = delete;
    SelectedObject& operator=(const SelectedObject&) = delete;

private:
    HDC dc_;
    HGDIOBJ previous_;
};

}  // namespace sw
