// Reads every set of a backup-set file into records.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "base/err/err_guard.h"
#include "base/err/vral_err.h"
#include "base/file/file_line_reader.h"
#include "base/file/vral_file.h"
#include "base/list/vral_list.h"
#include "base/string/vral_string.h"
#include "services/backup/backup_internal.h"
#include "services/share/vexa_share.h"

namespace {

// Deleters that let unique_ptr free the hash, list and file on every early return.
struct HashFree {
    void operator()(VRALSzHash *p) const { VRALSzHashFree(p); }
};
struct ListFree {
    void operator()(VRALSzList *p) const { VRALSzListFree(p); }
};
struct FileClose {
    void operator()(FILE *p) const { fclose(p); }
};

// The records made so far, freed unless handed to the caller.
struct Records {
    void **slots = nullptr;
    int made = 0;
    // Kept for the destructor: any type but BACKUP_TYPE_NETBKP is freed as local.
    int type = 0;
    // When records were made, hands the array and count to VEXABackupConfFreeAll; when none were,
    // it frees only the bare array.
    ~Records()
    {
        if (slots == nullptr)
            return;
        if (made > 0)
            VEXABackupConfFreeAll(slots, made, type == BACKUP_TYPE_NETBKP ? BACKUP_TYPE_NETBKP : BACKUP_TYPE_LOCALBKP);
        else
            free(slots);
    }
};

// Counts the sections first to size the record array, then reads the file once. Each header closes
// the previous set into a record, and end of file closes the last. Returns the count, 0 with
// *pppConf untouched when there is nothing, or -1; on any failure Records frees what was made.
int GetAll(void ***pppConf, int type)
{
    const char *path = type == BACKUP_TYPE_NETBKP ? VEXA_NETBKP_CONF : VEXA_LOCALBKP_CONF;
    const int cBkpset = VEXABackupConfSectionCount(path);
    if (cBkpset < 0) {
        VRAL_LOG_ERR("VEXABackupConfSectionCount() failed!! errno=[0x%04X]", VRALErrGet());
        return -1;
    }
    // With no sections, returns before allocating; the wrapper has already set *pppConf to NULL.
    if (cBkpset == 0)
        return 0;

    Records rec;
    rec.type = type;
    rec.slots = static_cast<void **>(calloc(static_cast<size_t>(cBkpset), sizeof(void *)));
    std::unique_ptr<VRALSzList, ListFree> list(PslVRALSzListAlloc(512));
    std::unique_ptr<VRALSzHash, HashFree> hash(VRALSzHashAlloc(1024));
    if (rec.slots == nullptr || !list || !hash) {
        VRAL_LOG_ERR("out of memory!!");
        VRAL_ERR_SET(ERR_OUT_OF_MEMORY);
        return -1;
    }
    std::unique_ptr<FILE, FileClose> fp(fopen(path, "re"));
    if (!fp) {
        VRAL_ERR_SET(ERR_OPEN_FAILED);
        return -1;
    }

    // An empty name means no set is open, so lines before the first header, or after a header
    // whose name failed to parse, are skipped.
    char szCurSetName[VEXA_BKPSET_NAME_MAX + 1] = "";
    // Makes the record of the set read so far, if one is open.
    auto finish = [&]() {
        if (szCurSetName[0] == '\0')
            return true;
        void *p = nullptr;
        if (type == BACKUP_TYPE_NETBKP) {
            p = VEXANetBkpConfAlloc(szCurSetName, hash.get());
            if (p == nullptr)
                VRAL_LOG_ERR("VEXANetBkpConfAlloc() failed!! szCurSetName=[%s], idx=[%d], errno=[0x%04X]", szCurSetName,
                             rec.made, VRALErrGet());
        } else {
            p = VEXALocalBkpConfAlloc(szCurSetName, hash.get());
            if (p == nullptr)
                VRAL_LOG_ERR("VEXALocalBkpConfAlloc() failed!! szCurSetName=[%s], idx=[%d], errno=[0x%04X]", szCurSetName,
                             rec.made, VRALErrGet());
        }
        if (p == nullptr)
            return false;
        rec.slots[rec.made++] = p;
        return true;
    };
    // The file gained sets since they were counted.
    auto full = [&]() {
        // Checked before each finish so slots is never written past cBkpset. With two sets counted
        // and a third header added since, the third header still finishes set two (made 2), and at
        // end of file made is 2, so the call fails.
        if (rec.made < cBkpset)
            return false;
        VRAL_LOG_ERR("iCount [%d] >= cBkpset [%d].", rec.made, cBkpset);
        return true;
    };

    vralfile::LineReader line(fp.get());
    while (line.Next()) {
        const ssize_t len = static_cast<ssize_t>(line.Length());
        if (VRALFileIsSectionLine(line.Data(), static_cast<int>(len)) == 1) {
            if (full() || !finish())
                return -1;
            if (VEXAShareParseSectionName(line.Data(), szCurSetName, sizeof szCurSetName) != 0) {
                VRAL_LOG_ERR("Failed to parse section name[%s], errno=[0x%04X]", line.Data(), VRALErrGet());
                // A header whose name fails to parse still closes the previous set but opens none,
                // so the lines under it are dropped.
                szCurSetName[0] = '\0';
            } else {
                // The hash holds one set's pairs at a time and is cleared only when a new named
                // set starts.
                VRALSzHashClear(hash.get());
            }
            continue;
        }
        if (szCurSetName[0] == '\0')
            continue;
        // SetLinePair may replace the list through the pointer, so ownership is handed over and
        // taken back; a null list afterwards means it could not allocate.
        VRALSzList *raw = list.release();
        const int split = vexabkp::SetLinePair(line.Data(), &raw);
        list.reset(raw);
        if (split < 0) {
            VRAL_LOG_ERR("VRALStrTrimSpace() failed! szInput[%s], errno=[0x%04X]", line.Data(), VRALErrGet());
            return -1;
        }
        if (!list) {
            VRAL_ERR_SET(ERR_OUT_OF_MEMORY);
            return -1;
        }
        // 0 is a line with no pair and is skipped quietly; 1 is logged and skipped; any other
        // result stores items 0 and 1 as key and value.
        if (split == 0)
            continue;
        if (split == 1) {
            VRAL_LOG_ERR("VRALStrSepPair [%s] failed!! errno=[0x%04X]", line.Data(), VRALErrGet());
            continue;
        }
        // The hash is handed over and taken back the same way, since VRALSzHashSetValue works
        // through a pointer to it.
        VRALSzHash *map = hash.release();
        const int set = VRALSzHashSetValue(&map, VRALSzListItem(list.get(), 0), VRALSzListItem(list.get(), 1));
        hash.reset(map);
        if (set < 0) {
            VRAL_LOG_ERR("VRALSzHashSetValue() failed. errno=[0x%04X]", VRALErrGet());
            return -1;
        }
    }
    // A read error anywhere fails the whole call instead of returning the sets read so far.
    if (line.Failed()) {
        VRAL_ERR_SET(ERR_READ_FAILED);
        return -1;
    }
    // End of file closes the last set, subject to the same count check as a header.
    if (full() || !finish())
        return -1;
    // Headers that name no set give no records: nothing to hand out.
    if (rec.made == 0)
        return 0;
    *pppConf = rec.slots;
    // Nulled so the Records destructor leaves the handed-out array to the caller.
    rec.slots = nullptr;
    return rec.made;
}

}  // namespace

extern "C" int VEXABackupConfGetAll(void ***pppConf, int type)
{
    if (pppConf == nullptr) {
        VRAL_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    *pppConf = nullptr;
    // *pppConf was cleared above, so it is NULL on every failure and on 0; NoThrow turns any
    // exception into -1.
    return vral::NoThrow(-1, [&] { return GetAll(pppConf, type); });
}
