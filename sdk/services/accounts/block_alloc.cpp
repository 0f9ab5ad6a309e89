/*
 * Lays out an account record in one heap block: a fixed head followed by the record's strings,
 * each with its NUL. blockSize counts the bytes, and blockPlace copies the strings and points at[]
 * to them. blockAlloc first refuses strings lying in the block, then grows the block, zeroes the
 * head and the slack, and places the strings.
 */
#include <climits>
#include <cstdint>
#include <cstring>

#include "base/err/vral_err.h"
#include "base/string/vral_string.h"
#include "services/accounts/account_block.h"

namespace vexaaccounts {

size_t blockSize(size_t cbHead, std::span<const std::string_view> strs)
{
    size_t need = cbHead;
    // Missing strings take no bytes, e.g. a head of 16 with "ab", missing, "c" needs 16+3+2 = 21
    // bytes.
    for (std::string_view s : strs)
        need += s.data() != nullptr ? s.size() + 1 : 0;
    return need;
}

void blockPlace(char *block, size_t cbHead, std::span<const std::string_view> strs, std::span<char *> at)
{
    char *next = block + cbHead;
    char *lastNul = nullptr;
    for (size_t i = 0; i < strs.size(); ++i) {
        if (strs[i].data() == nullptr)
            continue;
        const size_t n = strs[i].size() + 1;
        memcpy(next, strs[i].data(), n);
        at[i] = next;
        next += n;
        lastNul = next - 1;
    }
    // Missing strings are filled in a second pass, because the last present NUL is known only
    // after every copy.
    for (size_t i = 0; i < strs.size(); ++i) {
        if (strs[i].data() == nullptr)
            at[i] = lastNul;
    }
}

bool blockHolds(const char *block, int cb, const void *p)
{
    if (block == nullptr || cb <= 0 || p == nullptr)
        return false;
    const auto b = reinterpret_cast<uintptr_t>(block);
    const auto q = reinterpret_cast<uintptr_t>(p);
    // The <= also counts a pointer just past the end, which a growth may likewise move or free.
    return q >= b && q <= b + static_cast<uintptr_t>(cb);
}

int blockAlloc(char **pBlock, int *pcb, size_t cbHead, std::span<const std::string_view> strs, std::span<char *> at)
{
    // the block may move when it grows: nothing copied may lie in it
    for (std::string_view s : strs) {
        if (blockHolds(*pBlock, *pcb, s.data())) {
            VRAL_ERR_SET(ERR_BAD_PARAMETERS);
            return kBlockRefused;
        }
    }
    const size_t need = blockSize(cbHead, strs);
    if (need > INT_MAX) {
        VRAL_ERR_SET(ERR_BAD_PARAMETERS);
        return kBlockGrowFailed;
    }
    if (VEXACheckAndRealloc(pBlock, pcb, static_cast<unsigned int>(need)) != 0)
        return kBlockGrowFailed;
    memset(*pBlock, 0, cbHead);
    blockPlace(*pBlock, cbHead, strs, at);
    // a reused block's slack: its last byte stays a NUL
    memset(*pBlock + need, 0, static_cast<size_t>(*pcb) - need);
    return kBlockPlaced;
}

}  // namespace vexaaccounts
