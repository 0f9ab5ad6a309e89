/*
 * Models a flash chip seen through partition windows, reaching its bytes only through the Chip's
 * read and write callbacks with its ctx. A partition's window starts at its start minus the
 * state's base and must end within chipsize. Partitions marked fromdir get their start and size
 * from entries in the directory partition's window: the name is in the first 16 bytes, a
 * little-endian start at 16, size at 24 and data length at 32. Lock bits are one character per
 * erase block in st.locks and apply only in MODE_NOR, where programming can only clear bits and
 * erasing fills blocks with 0xff.
 */
#include "nor_model.h"

#include <errno.h>
#include <string.h>
#include <strings.h>

namespace sk {

uint32_t le32(const unsigned char *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void put32(unsigned char *p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// False for fromdir parts, whose start is not yet known, and for windows that begin before base or
// run past the chip's end.
bool windowOff(const State &st, const Part &p, uint64_t *off) {
    if (p.fromdir || p.start < st.base) return false;
    uint64_t o = uint64_t(p.start) - st.base;
    if (o + p.size > st.chipsize) return false;
    *off = o;
    return true;
}

// Returns true only if some entry updated a part. A read failure or an entry whose first byte is
// 0xff ends the scan. A part takes the first entry matching its name, since clearing fromdir makes
// later entries skip it.
bool resolveWindows(State &st, const Chip &chip) {
    bool need = false;
    for (const Part &p : st.part) need |= p.present && p.fromdir;
    if (!need || st.dirdev < 0 || !st.part[st.dirdev].present) return false;
    uint64_t doff;
    const Part &dir = st.part[st.dirdev];
    if (!windowOff(st, dir, &doff)) return false;
    bool changed = false;
    unsigned char e[kEntrySize];
    for (uint32_t i = 0; (i + 1) * kEntrySize <= dir.size; ++i) {
        if (!chip.read(chip.ctx, doff + i * kEntrySize, e, sizeof e) || e[0] == 0xff) break;
        for (Part &p : st.part) {
            if (!p.present || !p.fromdir) continue;
            if (strncasecmp(reinterpret_cast<const char *>(e), p.name, 16) != 0) continue;
            p.start = le32(e + 16);
            p.size = le32(e + 24);
            p.fromdir = 0;
            changed = true;
        }
    }
    return changed;
}

bool anyLocked(const State &st, uint64_t chipOff, uint64_t len) {
    if (st.mode != MODE_NOR || len == 0) return false;
    // With erasesize 0x10000, chipOff 0x1F000 and len 0x2000, b0 is 1 and b1 is 2, so both blocks
    // the range touches are checked; blocks past the end of locks count as unlocked.
    uint64_t b0 = chipOff / st.erasesize;
    uint64_t b1 = (chipOff + len - 1) / st.erasesize;
    size_t nl = strlen(st.locks);
    for (uint64_t b = b0; b <= b1; ++b)
        if (b < nl && st.locks[b] == 'L') return true;
    return false;
}

void setLocks(State &st, uint64_t chipOff, uint64_t len, bool lock) {
    if (st.mode != MODE_NOR) return;  // MSys flash has no lock bits
    uint64_t b0 = chipOff / st.erasesize;
    // Only whole blocks count, so a len under one erasesize changes nothing; blocks past the end
    // of locks are left as they are.
    uint64_t nb = len / st.erasesize;
    size_t nl = strlen(st.locks);
    for (uint64_t b = b0; b < b0 + nb && b < nl; ++b) st.locks[b] = lock ? 'L' : 'U';
}

bool blockRangeOk(const State &st, uint32_t start, uint32_t len, uint64_t windowSize) {
    uint32_t es = st.erasesize;
    return len > 0 && start % es == 0 && len % es == 0 && uint64_t(start) + len <= windowSize;
}

void program(const State &st, unsigned char *cells, const unsigned char *data, size_t n) {
    for (size_t j = 0; j < n; ++j) {
        if (st.mode == MODE_NOR) cells[j] &= data[j];  // flash only clears bits
        else cells[j] = data[j];
    }
}

bool fillErased(const Chip &chip, uint64_t chipOff, uint64_t len) {
    unsigned char ones[4096];
    memset(ones, 0xff, sizeof ones);
    for (uint64_t o = 0; o < len; o += sizeof ones) {
        // The last chunk is the remainder: len 10000 writes 4096, 4096, then 1808 bytes.
        size_t k = len - o < sizeof ones ? size_t(len - o) : sizeof ones;
        if (!chip.write(chip.ctx, chipOff + o, ones, k)) return false;
    }
    return true;
}

bool eraseBlocks(const State &st, const Chip &chip, uint64_t chipOff, uint64_t len, long keep) {
    uint64_t nblocks = len / st.erasesize;
    for (uint64_t b = 0; b < nblocks; ++b) {
        // keep is a block index counted from chipOff and left intact; a negative keep erases every
        // block.
        if (keep >= 0 && uint64_t(keep) == b) continue;
        if (!fillErased(chip, chipOff + b * st.erasesize, st.erasesize)) return false;
    }
    return true;
}

bool windowFits(const State &st, int dev, uint32_t start, uint32_t size) {
    uint32_t es = st.erasesize;
    uint64_t off = uint64_t(start) - st.base;
    // A window of no bytes is taken: an emptied partition reaches nothing.
    return start >= st.base && off % es == 0 && size % es == 0 && off + size <= st.chipsize &&
           st.part[dev].present;
}

void moveWindow(State &st, int dev, uint32_t start, uint32_t size) {
    st.part[dev].start = start;
    st.part[dev].size = size;
    // Clearing fromdir keeps a later resolveWindows from overwriting the window just set.
    st.part[dev].fromdir = 0;
}

// Returns 0 once the entry is rewritten and EIO when that write fails. It returns ENOENT when no
// entry matches, including when a read failure ends the scan.
int rewriteEntry(const Chip &chip, uint64_t dirOff, uint64_t dirSize, const char *name, uint32_t base,
                 uint32_t size, uint32_t datalen) {
    unsigned char e[kEntrySize];
    for (uint64_t i = 0; (i + 1) * kEntrySize <= dirSize; ++i) {
        if (!chip.read(chip.ctx, dirOff + i * kEntrySize, e, sizeof e)) break;
        if (e[0] == 0xff) break;
        if (strncasecmp(reinterpret_cast<const char *>(e), name, 16) != 0) continue;
        // The driver rewrites the entry itself: place, size and data length.
        put32(e + 16, base);
        put32(e + 24, size);
        put32(e + 32, datalen);
        return chip.write(chip.ctx, dirOff + i * kEntrySize, e, sizeof e) ? 0 : EIO;
    }
    return ENOENT;
}

}  // namespace sk
