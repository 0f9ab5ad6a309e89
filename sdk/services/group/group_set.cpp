#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/err/err_guard.h"
#include "base/file/file_tmp_file.h"
#include "base/io/io_fd.h"
#include "base/io/vral_io.h"
#include "base/lock/lock_holder.h"
#include "base/string/heap_ptr.h"
#include "base/unicode/unicode_key_form.h"
#include "services/group/group_internal.h"
#include "services/share/share_rename.h"

namespace {

struct GroupDbOwner {
    VEXAGROUPDB *db = VEXAGroupDBOpen();
    ~GroupDbOwner() { VEXAGroupDBClose(db); }
};

// Opened only for a rename: no close of a NULL handle overwrites the
// failing step's code.
struct ShareDbOwner {
    VEXASHAREDB *db = nullptr;
    ~ShareDbOwner()
    {
        // a NULL close records a code of its own
        if (db != nullptr)
            VEXAShareDBClose(db);
    }
};

// One share's lists after the rename; the record as read stays for the rest.
struct Changed {
    vral::HeapPtr<VEXASHARE> share;
    std::string lists[3];
};

// The list with "@old" at an item's start renamed: 1 changed, 0, -1.
int replaced(const char *list, const char *oldGroup, const char *newGroup, std::string *out)
{
    const char *from = list != nullptr ? list : "";
    char *p = nullptr;
    const int r = ReplaceGrpInString(from, &p, oldGroup, newGroup);
    if (r < 0) {
        VRAL_LOG_ERR("ReplaceGrpInString fail VEXAErr=[0x%04X]", VRALErrGet());
        return -1;
    }
    *out = p;
    if (r == 1)
        free(p);
    return r;
}

// A group's rename as it reaches the shares: every share's three user
// lists read through the share cache opened before the group was written
// (built after it, the cache would have dropped every "@old" as an unknown
// group), and the shares whose lists change.
struct Carried {
    std::vector<Changed> changed;
    int seen = 0;
};

// Reads every share and works out its lists: nothing is stored yet.
int carryCollect(VEXASHAREDB *sdb, const char *oldGroup, const char *newGroup, Carried *out)
{
    VEXABDbCursorSetType(sdb->pShareDB, BDB_CURSOR_FIRST);
    for (;;) {
        VEXASHARE *s = nullptr;
        const int r = VEXAShareDBCursorGet(sdb, &s);
        VEXABDbCursorSetType(sdb->pShareDB, BDB_CURSOR_NEXT);
        vral::HeapPtr<VEXASHARE> own(s);
        if (r != 0) {
            if (VRALErrGet() == ERR_END_OF_RECORDS)
                break;
            return -1;
        }
        ++out->seen;
        Changed c;
        int n = 0;
        char *VEXASHARE::*const fields[3] = {&VEXASHARE::szInvalidUsers, &VEXASHARE::szWriteList,
                                             &VEXASHARE::szReadList};
        for (int i = 0; i < 3; ++i) {
            const int rr = replaced(s->*fields[i], oldGroup, newGroup, &c.lists[i]);
            if (rr < 0)
                return -1;
            n += rr;
        }
        if (n > 0) {
            c.share = std::move(own);
            out->changed.push_back(std::move(c));
        }
    }
    return 0;
}

// Stores what carryCollect found, renames the group in the kept sections
// and writes smb.conf.
int carryApply(VEXASHAREDB *sdb, Carried &carried, const char *oldGroup, const char *newGroup)
{
    for (Changed &c : carried.changed) {
        VEXASHARE t = *c.share;
        t.szInvalidUsers = c.lists[0].data();
        t.szWriteList = c.lists[1].data();
        t.szReadList = c.lists[2].data();
        if (VEXAShareDBSet(sdb, c.share->szName, &t) != 0) {
            VRAL_LOG_ERR("VEXAShareDBSet failed. vexaerr=0x%04X", VRALErrGet());
            return -1;
        }
    }
    // sections kept as read hold names too
    const int kept = vexashare::keptRenameGroup(sdb, oldGroup, newGroup);
    if (kept < 0) {
        VRAL_LOG_ERR("renaming the group in kept sections failed. vexaerr=0x%04X", VRALErrGet());
        return -1;
    }
    if ((carried.seen > 0 || kept > 0) && VEXAShareDBDump(sdb) != 0) {
        VRAL_LOG_ERR("VEXAShareDBDump failed. vexaerr=0x%04X", VRALErrGet());
        return -1;
    }
    return 0;
}

// The group files' bytes before a rename is written: should the shares not
// follow, the files are put back as they were (a dump of the old group
// would not give their bytes) and the cache is rebuilt from them.
class SavedGroupFiles {
public:
    int save()
    {
        for (int i = 0; i < 2; ++i) {
            // the file the restore would replace: a kept link is read through
            const char *path = vexagroup::kDumpFiles[i].target;
            vralio::Fd fd(open(vralfile::WriteTarget(path).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
            if (!fd.ok()) {
                if (errno == ENOENT)
                    continue;
                VRAL_ERR_SET(ERR_OPEN_FAILED);
                return -1;
            }
            struct stat st {};
            if (fstat(fd.get(), &st) != 0) {
                VRAL_ERR_SET(ERR_STAT_FAILED);
                return -1;
            }
            text_[i].resize(static_cast<size_t>(st.st_size));
            if (VRALIoReadAll(fd.get(), text_[i].data(), text_[i].size()) != st.st_size) {
                VRAL_ERR_SET(ERR_READ_FAILED);
                return -1;
            }
            present_[i] = true;
        }
        return 0;
    }
    // The first failure's code stays.
    void restore(VEXAGROUPDB *db)
    {
        const int code = VRALErrGet();
        vexabdb::cacheMarkStale(vexaaccounts::kGroupSet, db);
        for (int i = 0; i < 2; ++i) {
            const vexaaccounts::DumpFile &file = vexagroup::kDumpFiles[i];
            bool ok;
            if (present_[i]) {
                vralfile::TmpFile f(file.target, file.tmp, file.defaultMode);
                f.text() = std::move(text_[i]);
                ok = f.ok() && f.finish() == 0 && f.moveIn() == 0;
            } else {
                ok = unlink(file.target) == 0 || errno == ENOENT;
            }
            if (!ok)
                VRAL_LOG_ERR("cannot put %s back. vexaerr=0x%04X", file.target, VRALErrGet());
        }
        VRAL_ERR_SET(code);
    }

private:
    std::string text_[2];
    bool present_[2] = {false, false};
};

int setLocked(const char *oldName, VEXAGROUP *pGroup)
{
    GroupDbOwner g;
    if (g.db == nullptr) {
        vexabdb::cacheOpenFailed();
        return -1;
    }
    VEXAGROUPDB *db = g.db;
    char NAME[vexagroup::kLookupKeySize];
    const int len = vexaaccounts::keyForm(pGroup->szName, NAME, sizeof NAME);
    if (len < 0) {
        VRAL_LOG_ERR("VRALUnicodeUTF8StrUpper failed, str=%s.", pGroup->szName);
        VRAL_ERR_SET(pGroup->szName[0] == '\0' ? ERR_BAD_PARAMETERS : ERR_BAD_GROUP_NAME);
        return -1;
    }
    const bool exists = VEXAGroupDBCheckExists(db, NAME, len, nullptr, 0) == 1;
    const bool sameName = oldName != nullptr && vral::unicode::sameKey(oldName, pGroup->szName);
    if (!sameName && exists) {
        VRAL_ERR_SET(ERR_GROUP_EXISTS);
        return -1;
    }
    if (sameName && !exists) {
        VRAL_ERR_SET(ERR_GROUP_NOT_FOUND);
        return -1;
    }
    char OLDNAME[vexagroup::kLookupKeySize] = "";
    char storedOld[vexagroup::kLookupKeySize] = "";
    int oldLen = 0;
    if (oldName != nullptr) {
        oldLen = vexaaccounts::keyForm(oldName, OLDNAME, sizeof OLDNAME);
        if (oldLen < 0) {
            VRAL_LOG_ERR("VRALUnicodeUTF8StrUpper failed, str=%s.", oldName);
            VRAL_ERR_SET(oldName[0] == '\0' ? ERR_BAD_PARAMETERS : ERR_GROUP_NOT_FOUND);
            return -1;
        }
        if (VEXAGroupDBCheckExists(db, OLDNAME, oldLen, storedOld, sizeof storedOld) != 1) {
            VRAL_ERR_SET(ERR_GROUP_NOT_FOUND);
            return -1;
        }
    }
    // a change of name, of case too, goes into the shares' lists: worked
    // out before anything is written
    ShareDbOwner shares;
    const bool carried = oldName != nullptr && strcmp(storedOld, pGroup->szName) != 0;
    Carried toShares;
    SavedGroupFiles before;
    if (carried) {
        shares.db = VEXAShareDBOpen();
        if (shares.db == nullptr) {
            vexabdb::cacheOpenFailed();
            return -1;
        }
        if (carryCollect(shares.db, storedOld, pGroup->szName, &toShares) != 0 ||
            before.save() != 0) {
            VRAL_LOG_ERR("Rename group in smb.conf failed.");
            return -1;
        }
    }
    const bool allocated = pGroup->gid == -1;
    if (allocated) {
        pGroup->gid = VEXAGroupGetFreeGid(db);
        if (pGroup->gid < 0) {
            pGroup->gid = -1;
            VRAL_ERR_SET(ERR_BAD_PARAMETERS);
            return -1;
        }
    }
    if (VEXAGroupDBSet(db, oldName != nullptr ? OLDNAME : nullptr, oldLen, pGroup) != 0) {
        VRAL_LOG_ERR("VEXAGroupDBSet failed. vexaerr=0x%04X", VRALErrGet());
        return -1;
    }
    if (allocated && vexagroup::storeCurrentGid(db, pGroup->gid) != 0) {
        // the group is in the cache but not in the files: rebuilt at the next open
        vexabdb::cacheMarkStale(vexaaccounts::kGroupSet, db);
        return -1;
    }
    if (VEXAGroupDBDump(db) != 0) {
        VRAL_LOG_ERR("VEXAGroupDBDump failed. vexaerr=0x%04X", VRALErrGet());
        return -1;
    }
    if (carried && carryApply(shares.db, toShares, storedOld, pGroup->szName) != 0) {
        VRAL_LOG_ERR("Rename group in smb.conf failed.");
        // smb.conf is as it was: its cache is rebuilt from it
        vexabdb::cacheMarkStale(vexaaccounts::kShareSet, shares.db);
        before.restore(db);
        return -1;
    }
    return 0;
}

}  // namespace

extern "C" int VEXAGroupSet(const char *oldName, VEXAGROUP *pGroup)
{
    return vral::NoThrow(-1, [&] {
        if (pGroup == nullptr || pGroup->szName == nullptr || pGroup->ppszMember == nullptr) {
            VRAL_ERR_SET(ERR_BAD_PARAMETERS);
            return -1;
        }
        // only locks taken here are released: a caller's hold stays
        vral::LockHolder lock(LOCK_ID_PW | LOCK_ID_GR | LOCK_ID_SMB | LOCK_EX | LOCK_NB, 5);
        if (!lock.held())
            return -1;
        return lock.release(setLocked(oldName, pGroup));
    });
}
