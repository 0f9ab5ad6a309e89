/*
 * Turns a share's stored record into a VEXASHARE block. The record opens with twelve 32-bit words,
 * followed by the string area, whose last byte is a NUL. sound() checks the words before any
 * offset is trusted. shareDBUnPack then copies the area into a block after the VEXASHARE header
 * and points the six string fields into it. Words 1 to 6 are string offsets counted from
 * SHARE_STORED_HEADER, in kStoredOrder. Words 7 to 9 are the type and flags, word 10 repeats the
 * record's size, and word 11 marks where the strings end.
 */
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "base/err/err_guard.h"
#include "services/accounts/account_block.h"
#include "services/share/share_internal.h"

namespace {

// The number of 32-bit words at the front of every stored record.
constexpr int kWords = 12;
// A stored type must carry at least one of these three bits.
constexpr int kTypeBits = SHARE_TYPE_DENIED | SHARE_TYPE_GUEST_WRITE | SHARE_TYPE_GUEST_READ;

// The words describe a record of exactly cb stored bytes whose strings all
// end inside it.
bool sound(const int32_t (&w)[kWords], const char *stored, int cb)
{
    // cbArea is the number of bytes in the string area, counted from SHARE_STORED_HEADER to the
    // record's end.
    const int cbArea = cb - 4 - SHARE_STORED_HEADER;
    // Word 10 must equal cb and the record's last byte must be NUL. Together with the offset
    // checks below, this means every string found at an offset ends inside the record.
    if (w[0] != 0 || w[10] != cb || cbArea < 1 || stored[cb - 1] != '\0')
        return false;
    // Each of the six string offsets must fall inside the area. For example, with cbArea 10 an
    // offset may run from SHARE_STORED_HEADER up to SHARE_STORED_HEADER + 9.
    for (int i = 1; i <= 6; ++i) {
        if (w[i] < SHARE_STORED_HEADER || w[i] >= SHARE_STORED_HEADER + cbArea)
            return false;
    }
    // The type must be positive and hold a known bit. Both flags must not be negative. The
    // strings' end, word 11, must lie past the header and no further than the area's end.
    return (w[7] & kTypeBits) != 0 && w[7] > 0 && w[8] >= 0 && w[9] >= 0 && w[11] > SHARE_STORED_HEADER &&
           w[11] <= SHARE_STORED_HEADER + cbArea;
}

}  // namespace

namespace {

// Reuses or grows the caller's block of (*ppShare)->cbAlloc bytes, or makes a new one when
// *ppShare is null. Returns 0 or -1.
int shareDBUnPack(const void *pStored, int cb, VEXASHARE **ppShare)
{
    if (pStored == nullptr || ppShare == nullptr) {
        VRAL_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    const auto *stored = static_cast<const char *>(pStored);
    int32_t w[kWords] = {};
    // cb must hold the twelve words plus at least the final NUL before memcpy reads them. The
    // comma expression copies the words first and then checks them.
    if (cb < static_cast<int>(sizeof w) + 1 || (memcpy(w, stored, sizeof w), !sound(w, stored, cb))) {
        VRAL_ERR_SET(ERR_BAD_FORMAT);
        return -1;
    }
    const int cbArea = cb - static_cast<int>(sizeof w);
    // the string area as stored: its strings in their order, the last NUL
    // ending the record
    const std::string_view strs[1] = {std::string_view(stored + sizeof w, static_cast<size_t>(cbArea) - 1)};
    char *area = nullptr;
    char *block = reinterpret_cast<char *>(*ppShare);
    // A null block has size 0, so blockAlloc makes a new one rather than growing.
    int cbBlock = block != nullptr ? (*ppShare)->cbAlloc : 0;
    // Copies the area after a VEXASHARE-sized header and sets area to where the copy begins.
    const int r = vexaaccounts::blockAlloc(&block, &cbBlock, sizeof(VEXASHARE), strs, std::span<char *>(&area, 1));
    // A failed grow sets the caller's pointer to null.
    if (r == vexaaccounts::kBlockGrowFailed) {
        VRAL_LOG_ERR("VEXACheckAndRealloc failed. vexaerr=0x%04X", VRALErrGet());
        *ppShare = nullptr;
    }
    // Any result other than kBlockPlaced fails with -1.
    if (r != vexaaccounts::kBlockPlaced)
        return -1;
    auto *rec = reinterpret_cast<VEXASHARE *>(block);
    int i = 1;
    // Word i is an offset into the stored record, so subtracting the header turns it into a
    // position in the copy. For example, word 1 equal to SHARE_STORED_HEADER points szName at the
    // area's first byte.
    for (char *VEXASHARE::*f : vexashare::kStoredOrder)
        rec->*f = area + (w[i++] - SHARE_STORED_HEADER);
    rec->fType = w[7];
    rec->fBrowseable = w[8];
    rec->fFtpWriteOnly = w[9];
    rec->cbAlloc = cbBlock;
    // cbRecord is the header's size plus the string bytes up to word 11's end.
    rec->cbRecord = static_cast<int>(sizeof(VEXASHARE)) + (w[11] - SHARE_STORED_HEADER);
    *ppShare = rec;
    return 0;
}

}  // namespace

extern "C" int VEXAShareDBUnPack(const void *pStored, int cb, VEXASHARE **ppShare)
{
    // Any exception thrown inside becomes -1.
    return vral::NoThrow(-1, [&] { return shareDBUnPack(pStored, cb, ppShare); });
}
