// Length-prefixed wide strings: a 32-bit byte length, the characters, then a terminating null character.
// A BSTR points at the first character; the null BSTR is the empty string.
#include "quil/platform.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace {

using ByteLength = std::uint32_t;

// Larger strings are refused like a failed allocation.
constexpr UINT kMaxByteLength = 0x7FFFFFF0u;

// The calling thread's armed failure: the number of its allocations up to and including the one that
// fails, 0 when none is armed. Per thread, so that tests running side by side cannot fail each other's.
thread_local unsigned t_allocationsUntilFailure = 0;

// True when this allocation is the armed one; each call counts down towards it.
bool ArmedFailureStrikes() {
    if (t_allocationsUntilFailure == 0) {
        return false;
    }
    return --t_allocationsUntilFailure == 0;
}

char* Block(BSTR text) {
    return reinterpret_cast<char*>(text) - sizeof(ByteLength);
}

// Allocates a string of byteLength bytes (copied from source when given) and two terminating null bytes
// plus whatever completes the last character.
BSTR AllocateBytes(const void* source, UINT byteLength) {
    if (ArmedFailureStrikes() || byteLength > kMaxByteLength) {
        return nullptr;
    }
    const std::size_t blockSize = sizeof(ByteLength) + byteLength + sizeof(OLECHAR) * 2;
    char* block = static_cast<char*>(std::calloc(1, blockSize));
    if (block == nullptr) {
        return nullptr;
    }
    const ByteLength length = byteLength;
    std::memcpy(block, &length, sizeof(length));
    if (source != nullptr) {
        std::memcpy(block + sizeof(ByteLength), source, byteLength);
    }
    return reinterpret_cast<BSTR>(block + sizeof(ByteLength));
}

}  // namespace

extern "C" {

BSTR SysAllocString(const OLECHAR* psz) {
    if (psz == nullptr) {
        ArmedFailureStrikes();  // every call counts, whatever it allocates
        return nullptr;
    }
    const std::size_t length = std::wcslen(psz);
    if (length > kMaxByteLength / sizeof(OLECHAR)) {
        return nullptr;
    }
    return AllocateBytes(psz, static_cast<UINT>(length * sizeof(OLECHAR)));
}

BSTR SysAllocStringLen(const OLECHAR* strIn, UINT ui) {
    if (ui > kMaxByteLength / sizeof(OLECHAR)) {
        return nullptr;
    }
    return AllocateBytes(strIn, static_cast<UINT>(ui * sizeof(OLECHAR)));
}

BSTR SysAllocStringByteLen(LPCSTR psz, UINT len) {
    return AllocateBytes(psz, len);
}

void SysFreeString(BSTR bstrString) {
    if (bstrString != nullptr) {
        std::free(Block(bstrString));
    }
}

UINT SysStringByteLen(BSTR bstr) {
    if (bstr == nullptr) {
        return 0;
    }
    ByteLength length = 0;
    std::memcpy(&length, Block(bstr), sizeof(length));
    return length;
}

UINT SysStringLen(BSTR pbstr) {
    return static_cast<UINT>(SysStringByteLen(pbstr) / sizeof(OLECHAR));
}

}  // extern "C"

void ArmStringAllocationFailure(unsigned nth) {
    t_allocationsUntilFailure = nth;
}
