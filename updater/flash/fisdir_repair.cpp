// Rewrites the flash directory of one model from a built-in image.
#include "updt_patch.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <syslog.h>
#include <unistd.h>

#include "base/err/vral_err.h"
#include "base/io/io_fail_text.h"
#include "base/io/vral_io.h"
#include "patch_internal.h"

namespace {

// One directory entry as the table below lists it; buildImage lays each entry out in its own
// FIS_ENTRY_SIZE-byte slot.
struct Entry {
    const char *name;
    uint32_t flashBase, memBase, size, dataLength;
};

constexpr Entry kEntries[] = {
    {"RedBoot", 0xFFF00000u, 0xFFF00000u, 0x00040000u, 0x0003A448u},
    {"zImage", 0xFFE00000u, 0xFFE00000u, 0x000D0000u, 0x000C5EDAu},
    {"rd.gz", 0xFFF40000u, 0xFFF40000u, 0x000B0000u, 0x000AEE2Cu},
    {"vendor", 0xFFED0000u, 0xFFED0000u, 0x00010000u, 0x00010000u},
    {UPDT_BOOT_CONFIG_PART, 0xFFEE0000u, 0xFFEE0000u, 0x00010000u, 0x00010000u},
    {UPDT_FIS_DIR_PART, 0xFFFF0000u, 0xFFFF0000u, 0x00010000u, 0x00000600u},
};
// The entries must fill the image exactly, so adding or removing one stops the build until
// UPDT_FIS_IMAGE_SIZE agrees.
static_assert(sizeof(kEntries) / sizeof(kEntries[0]) * FIS_ENTRY_SIZE == UPDT_FIS_IMAGE_SIZE);

// Low byte first: v = 0x12345678 stored at at gives 78 56 34 12.
constexpr void putLE(std::array<unsigned char, UPDT_FIS_IMAGE_SIZE> &img, size_t at, uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        img[at + k] = static_cast<unsigned char>(v >> (8 * k));
}

constexpr std::array<unsigned char, UPDT_FIS_IMAGE_SIZE> buildImage()
{
    std::array<unsigned char, UPDT_FIS_IMAGE_SIZE> img{};
    size_t at = 0;
    // Each slot holds the name from byte 0 without its terminator, then the flash base at 16,
    // memory base at 20, size at 24 and data length at 32; bytes left untouched, such as 28 to 31,
    // stay zero from img{}.
    for (const Entry &e : kEntries) {
        for (size_t k = 0; e.name[k] != '\0'; ++k)
            img[at + k] = static_cast<unsigned char>(e.name[k]);
        putLE(img, at + 16, e.flashBase);
        putLE(img, at + 20, e.memBase);
        putLE(img, at + 24, e.size);
        putLE(img, at + 32, e.dataLength);
        at += FIS_ENTRY_SIZE;
    }
    return img;
}

// Evaluated at compile time, so the image needs no set-up when the updater runs.
constexpr auto kImage = buildImage();

using vexamtd::Fd;

// Every message speaks for the exported function, whichever helper logs it.
constexpr const char *kFn = "RecoverFISDirTable_Q80ZPlus_V284";

// Opens device; a failure is logged and recorded as ERR_OPEN_FAILED.
Fd openDevice(const char *device, int flags)
{
    Fd fd(device, flags);
    if (!fd.ok()) {
        PATCH_LOG(kFn, "open(%s) fail", device);
        VRALErrSetCode(ERR_OPEN_FAILED);
    }
    return fd;
}

// All n bytes of data onto the start of device; 0 or -1.
int writeAll(const char *device, const unsigned char *data, size_t n)
{
    Fd fd = openDevice(device, O_WRONLY);
    if (!fd.ok())
        return -1;
    // A short write and a failed one are both refused; TransferFailText tells the log which it
    // was.
    ssize_t put = VRALIoWriteAll(fd.get(), data, n);
    if (put != static_cast<ssize_t>(n)) {
        PATCH_LOG(kFn, "write(%s) fail: %s", device, vralio::TransferFailText(put, n, "write").c_str());
        VRALErrSetCode(ERR_WRITE_FAILED);
        return -1;
    }
    return 0;
}

// The first n bytes of device into buf; 0 or -1.
int readAll(const char *device, unsigned char *buf, size_t n)
{
    Fd fd = openDevice(device, O_RDONLY);
    if (!fd.ok())
        return -1;
    ssize_t got = VRALIoReadAll(fd.get(), buf, n);
    // Unlike writeAll, a failed read records no error code.
    if (got != static_cast<ssize_t>(n)) {
        PATCH_LOG(kFn, "read(%s) fail: %s", device, vralio::TransferFailText(got, n, "read").c_str());
        return -1;
    }
    return 0;
}

int repair(const char *device)
{
    // The present directory is kept, to be put back if the new one fails.
    uint32_t size = 0;
    if (!updtpatch::deviceInfo(device, &size, nullptr)) {
        PATCH_LOG(kFn, "VEXAMTDGetDeviceInfo(%s) fail", device);
        return -1;
    }
    // A partition smaller than the image could never hold it, so the run stops before anything is
    // read or unlocked.
    if (size < UPDT_FIS_IMAGE_SIZE) {
        PATCH_LOG(kFn, "%s is too small (0x%08X)", device, size);
        return -1;
    }
    // The whole partition is saved, not just the image's bytes, so the fallback puts back
    // everything an erase wipes; a failed allocation returns -1 without a message.
    std::unique_ptr<unsigned char[]> saved(new (std::nothrow) unsigned char[size]);
    if (!saved || readAll(device, saved.get(), size) != 0)
        return -1;

    if (VEXAMTDUnlockPartition(device) < 0) {
        PATCH_LOG(kFn, "VEXAMTDUnlockPartition(%s) fail", device);
        return -1;
    }
    // Each round starts with a fresh erase, so a half-written or mismatched image from the round
    // before is wiped; after UPDT_ATTEMPTS failed rounds the saved contents are written back.
    for (int round = 0; round < UPDT_ATTEMPTS; ++round) {
        if (VEXAMTDErasePartition(device) < 0) {
            PATCH_LOG(kFn, "VEXAMTDErasePartition(%s) fail", device);
            continue;
        }
        if (writeAll(device, gFisImageQ80ZPlus, UPDT_FIS_IMAGE_SIZE) != 0)
            continue;
        unsigned char back[UPDT_FIS_IMAGE_SIZE];
        if (readAll(device, back, sizeof(back)) != 0)
            continue;
        // The read-back catches a write that was reported whole but that the flash did not keep.
        if (std::memcmp(back, gFisImageQ80ZPlus, sizeof(back)) != 0) {
            PATCH_LOG(kFn, "%s reads back differently", device);
            continue;
        }
        return 0;
    }
    PATCH_LOG(kFn, "the directory could not be rewritten; putting the old one back");
    // Best effort only: the call fails with -1 even when the old directory went back.
    if (VEXAMTDErasePartition(device) < 0 || writeAll(device, saved.get(), size) != 0)
        PATCH_LOG(kFn, "the old directory could not be put back on %s", device);
    return -1;
}

}  // namespace

extern "C" {

// A std::array cannot initialise a C array, so the macros spell out each element: R256(i) expands
// to kImage[i] through kImage[i + 255], and the six of them cover bytes 0 to 1535.
const unsigned char gFisImageQ80ZPlus[UPDT_FIS_IMAGE_SIZE] = {
#define B(i) kImage[i]
#define R16(i) B(i), B(i + 1), B(i + 2), B(i + 3), B(i + 4), B(i + 5), B(i + 6), B(i + 7), B(i + 8), \
    B(i + 9), B(i + 10), B(i + 11), B(i + 12), B(i + 13), B(i + 14), B(i + 15)
#define R256(i) R16(i), R16(i + 16), R16(i + 32), R16(i + 48), R16(i + 64), R16(i + 80), R16(i + 96), \
    R16(i + 112), R16(i + 128), R16(i + 144), R16(i + 160), R16(i + 176), R16(i + 192), R16(i + 208), \
    R16(i + 224), R16(i + 240)
    R256(0), R256(256), R256(512), R256(768), R256(1024), R256(1280),
#undef R256
#undef R16
#undef B
};

int RecoverFISDirTable_Q80ZPlus_V284(void)
{
    const char *device = gszDevMtdPartition;
    // 0 only when the new directory read back exactly as written; the partition is unlocked only
    // inside repair, after its size and contents were read.
    int rc = repair(device);
    VEXAMTDLockPartition(device);  // locked again whatever happened
    return rc;
}

}  // extern "C"
