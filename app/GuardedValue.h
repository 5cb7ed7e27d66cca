// A value under the guarded key that the guard keeps as the user chose it:
// how the registry's value is read and compared with the protected one, how
// the protected one is written back, how a foreign one is shown in the log
// line and the report, its place in the settings file and its field in the
// window, and what it falls back to when the start stops before it was
// loaded. The guard's list of them is in Guard.h.
#pragma once

#include <string>
#include <vector>

#include "StartPage.h"
#include "core/SecondaryPages.h"
#include "framework/Handles.h"

namespace sw::guard {

class IGuardView;

class TGuardedValue {
public:
    virtual ~TGuardedValue() = default;

    // The cycle: takes the value as the registry holds it now from the
    // guarded key open for reading, and compares it with the protected one
    // and with the foreign value that a failing write last met.
    virtual void Read(const RegKey& key) = 0;
    virtual bool Holds() const = 0;
    virtual bool ReadIsRejected() const = 0;
    // The value read becomes the rejected one, shown as a log line shows it.
    virtual void TakeReadAsRejected() = 0;
    virtual std::string ShownRejected() const = 0;
    // Writes the protected value back; ERegistryException when it can't.
    virtual void Restore() const = 0;

    // The window's field: whether it shows the protected value, how a
    // foreign text in it is shown, the protected value put back into it, and
    // its text made the protected value. The field's text as the settings
    // file keeps it.
    virtual bool FieldHoldsProtected(const IGuardView& view) const = 0;
    virtual std::string ShownField(const IGuardView& view) const = 0;
    virtual void ShowInField(IGuardView& view) const = 0;
    virtual void ProtectField(const IGuardView& view) = 0;
    virtual void PutFieldIntoSettings(const IGuardView& view, std::vector<std::string>& lines) const = 0;

    // The start: the value that the settings lines (read and repaired)
    // hold becomes the protected one and goes into the field; false when
    // they hold none (a file of an earlier version).
    virtual bool LoadFromSettings(const std::vector<std::string>& lines, IGuardView& view) = 0;
    // What the registry holds now becomes the protected value and goes into
    // the field (what the field holds where it can't be read): at the first
    // start of a version that guards it, and for a start that stopped before
    // it was loaded.
    virtual void ProtectRegistrysValue(IGuardView& view) = 0;

    // The value was loaded by the start.
    bool loaded = false;
    // The restoring write failed and the same foreign value still stands.
    bool writeFailing = false;
};

// "Start Page": an address in its stored form, kept as the settings file's
// first line and in the address field (Edit1).
class TStartPageValue : public TGuardedValue {
public:
    const std::string& Protected() const { return protected_; }
    const std::string& Rejected() const { return rejected_; }
    // The address becomes the protected one; its registry form is made here,
    // once, not at every write.
    void Protect(const std::string& stored);

    void Read(const RegKey& key) override;
    bool Holds() const override { return read_ == protected_; }
    bool ReadIsRejected() const override { return read_ == rejected_; }
    void TakeReadAsRejected() override { rejected_ = read_; }
    std::string ShownRejected() const override;
    void Restore() const override;
    bool FieldHoldsProtected(const IGuardView& view) const override;
    std::string ShownField(const IGuardView& view) const override;
    void ShowInField(IGuardView& view) const override;
    void ProtectField(const IGuardView& view) override;
    void PutFieldIntoSettings(const IGuardView& view, std::vector<std::string>& lines) const override;
    bool LoadFromSettings(const std::vector<std::string>& lines, IGuardView& view) override;
    void ProtectRegistrysValue(IGuardView& view) override;

private:
    std::string protected_;
    std::u16string registryText_;
    std::string read_;
    std::string rejected_;
};

// "Secondary Start Pages": the extra start pages in their stored forms, kept
// in the settings file's block and in the field of extra pages (Edit2).
class TExtraPagesValue : public TGuardedValue {
public:
    const TPages& Protected() const { return protected_; }
    void Protect(const TPages& pages);

    void Read(const RegKey& key) override { read_ = ReadSecondaryPages(key); }
    bool Holds() const override { return HoldsPages(read_, protected_); }
    bool ReadIsRejected() const override;
    void TakeReadAsRejected() override { rejected_ = read_; }
    std::string ShownRejected() const override;
    void Restore() const override;
    bool FieldHoldsProtected(const IGuardView& view) const override;
    std::string ShownField(const IGuardView& view) const override;
    void ShowInField(IGuardView& view) const override;
    void ProtectField(const IGuardView& view) override;
    void PutFieldIntoSettings(const IGuardView& view, std::vector<std::string>& lines) const override;
    bool LoadFromSettings(const std::vector<std::string>& lines, IGuardView& view) override;
    void ProtectRegistrysValue(IGuardView& view) override;

private:
    TPages protected_;
    // The REG_MULTI_SZ data of the protected pages; empty for none.
    std::u16string registryData_;
    TPagesValue read_;
    TPagesValue rejected_;
};

}  // namespace sw::guard
