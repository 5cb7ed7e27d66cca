/*
 * Implements the two guarded values: the start page address and the extra start pages. Each keeps
 * its protected value in stored form, and Protect also builds the registry form of it once, with
 * the system ANSI code page, so Restore only writes that form back. The field methods reach the
 * window's controls through IGuardView. Loading from the settings or from the registry ends in
 * Protect, so the protected value and its registry form always change together.
 */
#include "GuardedValue.h"

#include "Guard.h"
#include "core/StoredAddress.h"
#include "framework/SystemCodePage.h"

namespace sw::guard {

void TStartPageValue::Protect(const std::string& stored) {
    protected_ = stored;
    registryText_ = AddressOfStored(stored, SystemAnsiCodePage());
}

void TStartPageValue::Read(const RegKey& key) { read_ = ReadStartPage(key); }

std::string TStartPageValue::ShownRejected() const { return DisplayedAddress(rejected_, SystemAnsiCodePage()); }

void TStartPageValue::Restore() const { WriteStartPageText(registryText_); }

bool TStartPageValue::FieldHoldsProtected(const IGuardView& view) const { return view.AddressText() == protected_; }

std::string TStartPageValue::ShownField(const IGuardView& view) const {
    return DisplayedAddress(view.AddressText(), SystemAnsiCodePage());
}

void TStartPageValue::ShowInField(IGuardView& view) const { view.SetAddressText(protected_); }

void TStartPageValue::ProtectField(const IGuardView& view) { Protect(view.AddressText()); }

void TStartPageValue::PutFieldIntoSettings(const IGuardView& view, std::vector<std::string>& lines) const {
    // The address is the settings' first line; an empty list first gets one empty line so that
    // lines[0] exists.
    if (lines.empty()) lines.emplace_back();
    lines[0] = view.AddressText();
}

bool TStartPageValue::LoadFromSettings(const std::vector<std::string>& lines, IGuardView& view) {
    // With no lines there is no address: false is returned, and neither the field nor the
    // protected value changes.
    if (lines.empty()) return false;
    view.SetAddressText(lines[0]);
    ProtectField(view);
    return true;
}

void TStartPageValue::ProtectRegistrysValue(IGuardView& view) {
    // Through the field, as the field's text is what the guard protects.
    try {
        // If the read throws, the field keeps its text, and ProtectField below protects that text
        // instead.
        view.SetAddressText(ReadStartPage());
    } catch (...) {
    }
    ProtectField(view);
}

void TExtraPagesValue::Protect(const TPages& pages) {
    protected_ = pages;
    // No pages become empty data rather than a multi-string built from an empty list.
    registryData_ = pages.empty() ? std::u16string() : MultiStringOf(PagesOfStored(pages, SystemAnsiCodePage()));
}

bool TExtraPagesValue::ReadIsRejected() const {
    // Presence and multi-string kind are compared too, so a value that matches only in its pages
    // still counts as a new foreign value.
    return read_.pages == rejected_.pages && read_.present == rejected_.present &&
           read_.multiString == rejected_.multiString;
}

std::string TExtraPagesValue::ShownRejected() const { return ShownPages(rejected_.pages, SystemAnsiCodePage()); }

void TExtraPagesValue::Restore() const { WriteSecondaryPagesData(registryData_); }

bool TExtraPagesValue::FieldHoldsProtected(const IGuardView& view) const { return view.PagesText() == protected_; }

std::string TExtraPagesValue::ShownField(const IGuardView& view) const {
    return ShownPages(view.PagesText(), SystemAnsiCodePage());
}

void TExtraPagesValue::ShowInField(IGuardView& view) const { view.SetPagesText(protected_); }

void TExtraPagesValue::ProtectField(const IGuardView& view) { Protect(view.PagesText()); }

void TExtraPagesValue::PutFieldIntoSettings(const IGuardView& view, std::vector<std::string>& lines) const {
    PutPagesIntoSettings(lines, view.PagesText());
}

bool TExtraPagesValue::LoadFromSettings(const std::vector<std::string>& lines, IGuardView& view) {
    const auto pages = PagesOfSettings(lines);
    // With no result, false is returned and nothing is protected or shown.
    if (!pages) return false;
    Protect(*pages);
    ShowInField(view);
    return true;
}

void TExtraPagesValue::ProtectRegistrysValue(IGuardView& view) {
    try {
        Protect(ReadSecondaryPages().pages);
    } catch (...) {
        // If the registry can't be read, the pages the field shows now become the protected ones.
        Protect(view.PagesText());
    }
    // Either way, the field then shows exactly the protected pages.
    view.SetPagesText(protected_);
}

}  // namespace sw::guard
