// The patch table: name lookups, filling from the flash directory and the
// package folder, and the moving of erase blocks between partitions.
#include "updt_patch.h"

#include "patch_internal.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>
#include <strings.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>

namespace {

// Partition names match without regard to case.
bool sameName(const char *a, const char *b)
{
    return strcasecmp(a, b) == 0;
}

// A directory name is only trusted up to its 16 bytes.
bool entryNamed(const FISDIRENTRY &e, const char *name)
{
    // The 16-byte field need not end in a NUL, so at most 16 bytes are compared. A name longer
    // than the field never matches, even when its first 16 bytes do.
    return strncasecmp(e.name, name, sizeof(e.name)) == 0 && std::strlen(name) <= sizeof(e.name);
}

uint32_t blocksFor(uint64_t bytes, uint32_t blockSize)
{
    // Rounds up: with 0x20000-byte blocks, 0x20001 bytes need 2 blocks and 0 bytes need none.
    return static_cast<uint32_t>((bytes + blockSize - 1) / blockSize);
}

// The boot loader only gives blocks away when the package replaces it.
bool mayDonate(const PATCHINFO &p)
{
    if (IsFixedPartition(p.part))
        return false;
    if (sameName(p.part, "RedBoot") || sameName(p.part, "RedBoot.msys"))
        return p.fneedupdate == 1;
    return true;
}

}  // namespace

// Looks the name up case-insensitively in the chosen device table. A null or unknown name is
// logged and gives null.
extern "C" const char *SzUPDTGetDeviceByName(const char *part)
{
    if (part == nullptr) {
        syslog(LOG_ERR, "%s(%d): parameter error", __func__, __LINE__);
        return nullptr;
    }
    // The walk ends at the first unnamed entry or after UPDT_TABLE_MAX entries.
    for (const PARTDEV *p = gPartDevTable; p < gPartDevTable + UPDT_TABLE_MAX && p->name != nullptr; ++p) {
        if (sameName(p->name, part))
            return p->device;
    }
    syslog(LOG_ERR, "%s(%d): unknown partition name [%s]", __func__, __LINE__, part);
    return nullptr;
}

// Gives the index of the first directory entry with that name, or -1 (logged) on a null argument
// or no match.
extern "C" int GetIdxByName(const char *name, FISDIRENTRY *directory, int count)
{
    if (name == nullptr || directory == nullptr) {
        syslog(LOG_ERR, "%s(%d): parameter error", __func__, __LINE__);
        return -1;
    }
    for (int i = 0; i < count; ++i) {
        if (entryNamed(directory[i], name))
            return i;
    }
    syslog(LOG_ERR, "%s(%d): unknown partition name [%s]", __func__, __LINE__, name);
    return -1;
}

// Gives 1 for the partitions that neither move nor change size, compared case-insensitively, and 0
// for any other name and for null.
extern "C" int IsFixedPartition(const char *part)
{
    if (part == nullptr)
        return 0;
    static const char *const fixed[] = {"vexacfg", "vendor", UPDT_BOOT_CONFIG_PART, UPDT_FIS_DIR_PART};
    for (const char *f : fixed) {
        if (sameName(part, f))
            return 1;
    }
    return 0;
}

// Gives 1 when any entry before the first unnamed one lacks blocks for its data (a negative
// balance), and 0 otherwise and for a null table.
extern "C" int UPDTNeedResize(PATCHINFO *table, int count)
{
    if (table == nullptr)
        return 0;
    for (int i = 0; i < count && table[i].part != nullptr; ++i) {
        if (table[i].balance < 0)
            return 1;
    }
    return 0;
}

namespace {

// The erase-block size of the directory's device into gEraseBlockSize.
bool readEraseBlockSize()
{
    const char *dirDevice = SzUPDTGetDeviceByName(UPDT_FIS_DIR_PART);
    // The directory's device is found by name in gPartDevTable, so UPDTSelectPartitionTables must
    // have filled it first.
    if (dirDevice == nullptr || !updtpatch::deviceInfo(dirDevice, nullptr, &gEraseBlockSize)) {
        syslog(LOG_ERR, "%s(%d): fail to get device info", "UPDTInitPatchInfo", __LINE__);
        return false;
    }
    // Every later block count divides by this size, so zero is refused here.
    if (gEraseBlockSize == 0) {
        syslog(LOG_ERR, "%s(%d): gEraseBlockSize == 0", "UPDTInitPatchInfo", __LINE__);
        return false;
    }
    return true;
}

// The flash from zImage to the end of the directory partition, in bytes;
// 0 when the directory does not say.
uint32_t usableFlash(const FISDIRENTRY *directory, int count)
{
    // A missing zImage entry leaves its base at 0, so the span then starts at the flash's start.
    uint32_t dirBase = 0, dirSize = 0, zImageBase = 0;
    for (int i = 0; i < count; ++i) {
        if (entryNamed(directory[i], UPDT_FIS_DIR_PART)) {
            dirBase = directory[i].flashBase;
            dirSize = directory[i].size;
        } else if (entryNamed(directory[i], "zImage")) {
            zImageBase = directory[i].flashBase;
        }
    }
    if (dirSize == 0 || dirBase <= zImageBase) {
        syslog(LOG_ERR, "%s(%d): ulAddrMtd7 = %lx, ulAddrMtd0 = %lx, ulSizeMtd7 = %lx", "UPDTInitPatchInfo",
               __LINE__, static_cast<unsigned long>(dirBase), static_cast<unsigned long>(zImageBase),
               static_cast<unsigned long>(dirSize));
        syslog(LOG_ERR, "%s(%d): flashsize == 0", "UPDTInitPatchInfo", __LINE__);
        return 0;
    }
    // Example: zImage at 0x40000 and the directory at 0x1FC0000 with 0x40000 bytes give 0x1FC0000
    // - 0x40000 + 0x40000 = 0x1FC0000 bytes. Whatever lies below zImage is not counted.
    const uint32_t flashsize = dirBase - zImageBase + dirSize;
    if (flashsize == 0)
        syslog(LOG_ERR, "%s(%d): flashsize == 0", "UPDTInitPatchInfo", __LINE__);
    return flashsize;
}

// What the package holds for one partition: -1 refused, 0 no image (also
// an empty one), 1 an image of size bytes.  The image is looked at without
// following a link: only a regular file of the package is written.
int examineImage(const char *file, uint64_t &size, const char *fn)
{
    struct stat st {};
    // A symbolic link is examined as itself, so it fails the regular-file test below.
    if (::fstatat(AT_FDCWD, file, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        // ENOENT or ENOTDIR means the package has no image here and the partition keeps its data.
        // Any other failure refuses the run.
        if (errno != ENOENT && errno != ENOTDIR) {
            syslog(LOG_ERR, "%s(%d): file [%s] cannot be examined, errno = %d", fn, __LINE__, file, errno);
            return -1;
        }
        syslog(LOG_ERR, "%s(%d): file [%s] not included in the patch package ", fn, __LINE__, file);
        return 0;
    }
    if (!S_ISREG(st.st_mode)) {
        syslog(LOG_ERR, "%s(%d): file [%s] is not a regular file", fn, __LINE__, file);
        return -1;
    }
    // Sizes are kept in 32-bit fields, so a larger image cannot be described.
    if (static_cast<uint64_t>(st.st_size) > UINT32_MAX) {
        syslog(LOG_ERR, "%s(%d): file [%s] is too large", fn, __LINE__, file);
        return -1;
    }
    if (st.st_size == 0) {
        // An empty image cannot be written; the partition keeps its data.
        syslog(LOG_ERR, "%s(%d): file [%s] is empty, ignored", fn, __LINE__, file);
        return 0;
    }
    size = static_cast<uint64_t>(st.st_size);
    return 1;
}

}  // namespace

namespace updtpatch {

// Fills table entry i from its directory entry and the package. Returns the blocks the partition's
// data needs, or -1 with the failure logged as fn's; label only tags the log line.
long long fillEntry(int i, FISDIRENTRY *directory, int count, const char *fn, const char *label)
{
    PATCHINFO &p = gPatchInfo[i];
    if (p.part == nullptr || p.file == nullptr) {
        syslog(LOG_ERR, "%s(%d): parameter error ", fn, __LINE__);
        return -1;
    }
    int idx = updtpatch::entryIndex(p.part, i, directory, count, fn, __LINE__);
    if (idx < 0)
        return -1;
    const FISDIRENTRY &e = directory[idx];
    const uint32_t ebs = gEraseBlockSize;

    uint64_t imageSize = 0;
    int present = examineImage(p.file, imageSize, fn);
    if (present < 0)
        return -1;
    // Kept per entry so that planEntry chooses between the package image and the partition's
    // backup copy.
    updtpatch::gHasImage[i] = present == 1;
    uint32_t nblock;
    if (present == 1) {
        p.datalen = static_cast<uint32_t>(imageSize);
        nblock = blocksFor(imageSize, ebs);
        p.fneedupdate = 1;
    } else {
        // Without an image the partition keeps its current data, which still needs its blocks. The
        // entry is left unmarked for writing here.
        p.datalen = e.dataLength;
        nblock = blocksFor(e.dataLength, ebs);
        p.fneedupdate = 0;
    }
    p.start = e.flashBase;
    p.size = e.size;
    // Whole blocks held minus blocks needed, so a negative value means the partition must grow.
    // Example with 0x20000-byte blocks: a size of 0x300000 is 24 blocks, an image of 0x2A0001
    // bytes needs 22, and the balance is 2.
    p.balance = static_cast<int>(e.size / ebs) - static_cast<int>(nblock);
    // nresize counts blocks gained (positive) or given (negative), starting from zero for
    // ErrUPDTAdjustPartitionSize.
    p.nresize = 0;
    syslog(LOG_ERR,
           "PATCHINFO: %s[%s] file[%s] start = [0x%08X] size = [0x%08X] datalen = [0x%08X] "
           "nblock = [%u] balance = [%d] fneedupdate = [%d]",
           label, p.part, p.file, p.start, p.size, p.datalen, nblock, p.balance, p.fneedupdate);
    return nblock;
}

}  // namespace updtpatch

extern "C" int UPDTInitPatchInfo(FISDIRENTRY *directory, int count)
try {
    if (directory == nullptr || count <= 0) {
        syslog(LOG_ERR, "%s(%d): parameter error ", __func__, __LINE__);
        return -1;
    }
    // The block size must be known before UPDTCheckDirectory, which refuses to run while it is
    // zero, and before any block count is made.
    if (!readEraseBlockSize())
        return -1;
    const uint32_t flashsize = usableFlash(directory, count);
    if (flashsize == 0)
        return -1;
    syslog(LOG_ERR, "flashsize = 0x%08X, eraseblock = 0x%08X", flashsize, gEraseBlockSize);
    // Whatever the table will need: a directory that is not sound is
    // never written to.
    if (UPDTCheckDirectory(directory, count) != 0)
        return -1;

    uint64_t total = 0;
    // Cleared first so that no entry keeps an image flag from an earlier run.
    std::fill(std::begin(updtpatch::gHasImage), std::end(updtpatch::gHasImage), false);
    // The first entry that fails ends the call with -1, and the entries filled before it stay as
    // they are.
    for (int i = 0; i < gPatchCount && i < UPDT_TABLE_MAX; ++i) {
        long long nblock = updtpatch::fillEntry(i, directory, count, __func__, "part");
        if (nblock < 0)
            return -1;
        total += static_cast<uint64_t>(nblock);
    }

    // The data of every partition must fit the blocks from zImage to the end of the directory. For
    // example, 0x1FC0000 bytes in 0x20000-byte blocks allow at most 254 blocks.
    if (total > flashsize / gEraseBlockSize) {
        syslog(LOG_ERR, "%s(%d): the binary size exceeds flash size limit(total = %d)", __func__, __LINE__,
               static_cast<int>(total));
        return -1;
    }
    return 0;
} catch (...) {
    // Nothing escapes to the C caller: a failed allocation fails the call.
    return updtpatch::outOfMemory(__func__);
}

// Gives every short, non-fixed partition blocks from the others, then moves each partition that
// follows a changed one. The table is changed in place, even when -1 is returned partway.
extern "C" int ErrUPDTAdjustPartitionSize(PATCHINFO *table, int count)
try {
    if (table == nullptr || count <= 0) {
        syslog(LOG_ERR, "%s(%d): parameter error", __func__, __LINE__);
        return -1;
    }
    for (int i = 0; i < count && table[i].part != nullptr; ++i) {
        if (table[i].balance >= 0)
            continue;
        if (IsFixedPartition(table[i].part)) {
            // A fixed partition never moves nor grows.
            syslog(LOG_ERR, "%s(%d): fixed partition [%s] is too small for its image", __func__, __LINE__,
                   table[i].part);
            return -1;
        }
        // Takes one block per round, always from the allowed donor with the largest balance; on a
        // tie the earliest in table order gives it.
        while (table[i].balance < 0) {
            int donor = -1;
            for (int j = 0; j < count && table[j].part != nullptr; ++j) {
                if (j == i || !mayDonate(table[j]))
                    continue;
                if (donor < 0 || table[j].balance > table[donor].balance)
                    donor = j;
            }
            // With no donor, or a best donor that has no spare block, the shortage cannot be met.
            if (donor < 0 || table[donor].balance <= 0) {
                syslog(LOG_ERR, "%s(%d): negative balance", __func__, __LINE__);
                return -1;
            }
            --table[donor].balance;
            --table[donor].nresize;
            ++table[i].balance;
            ++table[i].nresize;
        }
    }

    // shift holds the net blocks gained by the earlier non-fixed partitions. Fixed partitions
    // neither move nor add to it.
    long long shift = 0;
    for (PATCHINFO *p = table; p->part != nullptr; ++p) {
        if (IsFixedPartition(p->part))
            continue;
        // A partition that lies before any change keeps its place and is not rewritten.
        if (shift == 0 && p->nresize == 0)
            continue;
        // Example: zImage is short by 2 blocks and AllLib.tgz gives them. zImage grows by 2 blocks
        // (shift 2), rd.gz moves up 2 blocks, and AllLib.tgz moves up 2 and shrinks by 2 (shift
        // back to 0), so later partitions stay where they are.
        p->start = static_cast<uint32_t>(p->start + static_cast<long long>(gEraseBlockSize) * shift);
        p->size = static_cast<uint32_t>(p->size + static_cast<long long>(gEraseBlockSize) * p->nresize);
        // A moved partition that has no image is marked as well, and its data then comes from its
        // backup copy.
        p->fneedupdate = 1;
        shift += p->nresize;
    }
    return 0;
} catch (...) {
    // Nothing escapes to the C caller: a failed allocation fails the call.
    return updtpatch::outOfMemory(__func__);
}

namespace {

// One range of flash that must not overlap another.
struct Range {
    std::string name;
    uint64_t lo, hi;
};

std::string rangeName(const FISDIRENTRY &e)
{
    return updtpatch::entryName(e);
}

// The flash the directory describes: from its lowest partition to the end
// of the directory partition, which lies last; empty without it.
void flashSpan(const FISDIRENTRY *directory, int entries, uint64_t &lo, uint64_t &hi)
{
    lo = UINT64_MAX;
    hi = 0;
    for (int k = 0; k < entries; ++k) {
        lo = std::min<uint64_t>(lo, directory[k].flashBase);
        if (entryNamed(directory[k], UPDT_FIS_DIR_PART))
            hi = std::max<uint64_t>(hi, uint64_t{directory[k].flashBase} + directory[k].size);
    }
}

// Every range block-aligned, inside [spanLo, spanHi), none overlapping
// another; each fault logged as func's.  0 or -1.
int checkRanges(const std::vector<Range> &ranges, uint64_t spanLo, uint64_t spanHi, const char *func)
{
    const uint64_t ebs = gEraseBlockSize;
    int rc = 0;
    for (const Range &r : ranges) {
        // Both start and length must be whole blocks: with 0x20000-byte blocks, a range of
        // 0x40000+0x30000 fails on its length.
        if (r.lo % ebs != 0 || (r.hi - r.lo) % ebs != 0) {
            syslog(LOG_ERR, "%s(%d): partition [%s] 0x%08llX+0x%08llX is not erase-block aligned", func, __LINE__,
                   r.name.c_str(), static_cast<unsigned long long>(r.lo), static_cast<unsigned long long>(r.hi - r.lo));
            rc = -1;
        }
        if (r.lo < spanLo || r.hi > spanHi) {
            syslog(LOG_ERR, "%s(%d): partition [%s] 0x%08llX+0x%08llX lies outside the flash", func, __LINE__,
                   r.name.c_str(), static_cast<unsigned long long>(r.lo), static_cast<unsigned long long>(r.hi - r.lo));
            rc = -1;
        }
    }
    // Every pair is checked, and every fault is logged rather than stopping at the first.
    for (size_t a = 0; a < ranges.size(); ++a) {
        for (size_t b = a + 1; b < ranges.size(); ++b) {
            // Half-open ranges overlap when each starts before the other ends. [0x40000,0x80000)
            // and [0x60000,0xA0000) overlap; [0x40000,0x80000) and [0x80000,0xC0000) do not.
            if (ranges[a].lo < ranges[b].hi && ranges[b].lo < ranges[a].hi) {
                syslog(LOG_ERR, "%s(%d): partitions [%s] and [%s] overlap", func, __LINE__, ranges[a].name.c_str(),
                       ranges[b].name.c_str());
                rc = -1;
            }
        }
    }
    return rc;
}

}  // namespace

// Gives 0 when no name appears twice and every non-empty entry is block-aligned, inside the flash
// span and disjoint from the others; otherwise -1, with each fault logged. gEraseBlockSize must
// already be set.
extern "C" int UPDTCheckDirectory(const FISDIRENTRY *directory, int entries)
{
    if (directory == nullptr || entries <= 0 || gEraseBlockSize == 0) {
        syslog(LOG_ERR, "%s(%d): parameter error", __func__, __LINE__);
        return -1;
    }
    int rc = 0;
    std::vector<Range> ranges;
    for (int k = 0; k < entries; ++k) {
        const std::string name = rangeName(directory[k]);
        for (int j = 0; j < k; ++j) {
            if (entryNamed(directory[j], name.c_str())) {
                syslog(LOG_ERR, "%s(%d): partition [%s] is listed twice", __func__, __LINE__, name.c_str());
                rc = -1;
            }
        }
        // Empty entries take no flash and are left out of the range checks.
        if (directory[k].size > 0)
            ranges.push_back({name, directory[k].flashBase, uint64_t{directory[k].flashBase} + directory[k].size});
    }
    uint64_t spanLo, spanHi;
    flashSpan(directory, entries, spanLo, spanHi);
    if (checkRanges(ranges, spanLo, spanHi, __func__) != 0)
        rc = -1;
    return rc;
}

// Checks the layout the write would produce: the table's new ranges plus the untouched directory
// entries must meet the same range rules, and every entry must hold its data. Gives 0 or -1.
extern "C" int UPDTCheckLayout(const PATCHINFO *table, int count, const FISDIRENTRY *directory, int entries)
{
    if (table == nullptr || directory == nullptr || count <= 0 || entries <= 0 || gEraseBlockSize == 0) {
        syslog(LOG_ERR, "%s(%d): parameter error", __func__, __LINE__);
        return -1;
    }

    // Ranges that must not overlap: the table's new ones, and directory
    // entries the table does not hold, which stay where they are.
    std::vector<Range> ranges;
    for (int k = 0; k < entries; ++k) {
        bool inTable = false;
        for (int i = 0; i < count && table[i].part != nullptr; ++i)
            inTable = inTable || entryNamed(directory[k], table[i].part);
        if (!inTable && directory[k].size > 0)
            ranges.push_back({rangeName(directory[k]), directory[k].flashBase,
                              uint64_t{directory[k].flashBase} + directory[k].size});
    }

    int rc = 0;
    for (int i = 0; i < count && table[i].part != nullptr; ++i) {
        const PATCHINFO &p = table[i];
        // A datalen larger than size would cut the data when it is written.
        if (p.balance < 0 || p.datalen > p.size) {
            syslog(LOG_ERR, "%s(%d): partition [%s] is too small for its data", __func__, __LINE__, p.part);
            rc = -1;
        }
        if (p.size > 0)
            ranges.push_back({p.part, p.start, uint64_t{p.start} + p.size});
    }
    uint64_t spanLo, spanHi;
    flashSpan(directory, entries, spanLo, spanHi);
    if (checkRanges(ranges, spanLo, spanHi, __func__) != 0)
        rc = -1;
    return rc;
}
