// A record of the account families in one heap block: its struct (and a
// pointer table where it has one), then its strings, each with its NUL, in
// the record's own order.  The user, group and share records and the
// forms they are unpacked into are laid out so; one free() releases them.
#ifndef VEXA_ACCOUNT_BLOCK_H
#define VEXA_ACCOUNT_BLOCK_H

#include <cstddef>
#include <span>
#include <string_view>

namespace vexaaccounts {

// A string of a record: its bytes, which the NUL that ends them follows in
// memory (a C string, or a stored area ending in one).  A view without
// data is a missing string.
inline std::string_view blockString(const char *s)
{
    return s != nullptr ? std::string_view(s) : std::string_view();
}

// The bytes of a block: cbHead, then each present string with its NUL.
size_t blockSize(size_t cbHead, std::span<const std::string_view> strs);

// Copies the present strings after the head of block (blockSize bytes),
// in their order: at[i] is the copy of strs[i]; a missing one is the empty
// text at the NUL of the last present string (nullptr when none is).
void blockPlace(char *block, size_t cbHead, std::span<const std::string_view> strs, std::span<char *> at);

// Whether p lies in the block of cb bytes or just past its end: what a
// growth of the block may move or free.
bool blockHolds(const char *block, int cb, const void *p);

// What blockAlloc gives.
constexpr int kBlockPlaced = 0;
constexpr int kBlockRefused = -1;     // nothing done (ERR_BAD_PARAMETERS)
constexpr int kBlockGrowFailed = -2;  // the caller logs it

// Grows *pBlock (*pcb bytes, or nullptr for a new block) to blockSize
// with VEXACheckAndRealloc, zeroes the head and the bytes past the
// strings and places them: kBlockPlaced; kBlockRefused when a string lies
// in the block (blockHolds); kBlockGrowFailed with the growth's code, or
// ERR_BAD_PARAMETERS for a size beyond INT_MAX, *pBlock and *pcb as the
// growth left them (nullptr when it freed the block).
int blockAlloc(char **pBlock, int *pcb, size_t cbHead, std::span<const std::string_view> strs, std::span<char *> at);

}  // namespace vexaaccounts

#endif
