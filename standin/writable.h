// Memory made writable for as long as a scope lasts, then given back the protection it had.
#pragma once

#include <windows.h>

class Writable {
public:
    // Makes [address, address + size) writable; `Ok` says whether it is, `Error` why not.
    Writable(void *address, SIZE_T size) : address_(address), size_(size)
    {
        if (!VirtualProtect(address_, size_, PAGE_READWRITE, &before_))
            error_ = GetLastError();
        else
            changed_ = true;
    }
    ~Writable() { Restore(); }
    Writable(const Writable &) = delete;
    Writable &operator=(const Writable &) = delete;

    bool Ok() const { return changed_; }
    DWORD Error() const { return error_; }

    // Puts the protection back, once; false, with `Error`, when it could not be.
    bool Restore()
    {
        if (!changed_)
            return error_ == 0;
        changed_ = false;
        DWORD ignored;
        if (!VirtualProtect(address_, size_, before_, &ignored)) {
            error_ = GetLastError();
            return false;
        }
        return true;
    }

private:
    void *address_;
    SIZE_T size_;
    DWORD before_ = 0;
    DWORD error_ = 0;
    bool changed_ = false;
};
