/*
 * Writes the user cache back out to the four account files. header() reads the stored current uid
 * and writes the misc file's header line. fill() then walks the uid index in key order and appends
 * each local user's passwd, shadow, misc and smb lines. dumpSet decides whether the dump runs and
 * what is done with the filled texts.
 */
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>

#include "services/user/user_internal.h"

namespace {

// The position of each file's text in the span passed to fill.
enum { kSmb, kShadow, kPasswd, kVexauser };

// Owns the cursor's and getLine's buffers and frees them when the walk ends.
struct Walk {
    char *key = nullptr;
    char *data = nullptr;
    char *line = nullptr;
    int cbKey = 0;
    int cbData = 0;
    int cbLine = 0;
    ~Walk()
    {
        free(key);
        free(data);
        free(line);
    }
};

// Appends NAME's line of h and a newline; 1 written, 0 none, -1 failure.
int appendLine(VEXABDB *h, const char *NAME, int klen, Walk &w, std::string &out)
{
    // A missing line gives 0. Any other failure gives -1.
    if (vexaaccounts::getLine(h, NAME, klen, &w.line, &w.cbLine) != 0)
        return VRALErrGet() == ERR_NOT_FOUND ? 0 : -1;
    out.append(w.line);
    out.push_back('\n');
    return 1;
}

// Walks the uid index and fills the four files' texts in uid order.
int fill(VEXAUSERDB *db, std::span<std::string *const> files)
{
    Walk w;
    // The first record is read with CURSOR_FIRST. The type is then switched to NEXT so the loop's
    // later reads move forward.
    if (VEXABDbCursorSetType(db->pPWDUID, BDB_CURSOR_FIRST) != 0) {
        VRAL_LOG_ERR("VEXABDbCursorSetType() failed, vexaerr=0x%04X", VRALErrGet());
        return -1;
    }
    if (VEXABDbCursorGet(db->pPWDUID, 1, &w.key, &w.cbKey, &w.data, &w.cbData) != 0) {
        VRAL_LOG_ERR("VEXABDbCursorGet() failed! vexaerr=0x%04X", VRALErrGet());
        return -1;
    }
    if (VEXABDbCursorSetType(db->pPWDUID, BDB_CURSOR_NEXT) != 0) {
        VRAL_LOG_ERR("VEXABDbCursorSetType() failed. vexaerr=0x%04X", VRALErrGet());
        return -1;
    }
    do {
        // The index's data is a user name and must end in NUL.
        if (w.data[w.cbData - 1] != '\0') {
            VRAL_ERR_SET(ERR_BAD_FORMAT);
            return -1;
        }
        // Domain users are not written. Inside do-while, continue jumps to the condition, so the
        // cursor still advances.
        if (strchr(w.data, '\\') != nullptr)
            continue;
        // A user without a passwd line stops the dump.
        if (appendLine(db->pPWDName, w.data, w.cbData, w, *files[kPasswd]) != 1) {
            VRAL_LOG_ERR("VEXABDbGet(pUserDb->pPWDName) [%s] failed. vexaerr=0x%04X", w.data, VRALErrGet());
            return -1;
        }
        // a user without a shadow line is logged, not kept from the others
        const int shadow = appendLine(db->pPWDShadow, w.data, w.cbData, w, *files[kShadow]);
        if (shadow != 1)
            VRAL_LOG_ERR("VEXABDbGet(pUserDb->pPWDShadow) [%s] failed. vexaerr=0x%04X", w.data, VRALErrGet());
        if (shadow < 0)
            return -1;
        // Missing misc or smb lines are skipped silently. Only real read failures stop the dump.
        if (appendLine(db->pPWDVexaser, w.data, w.cbData, w, *files[kVexauser]) < 0 ||
            appendLine(db->pPWDSMB, w.data, w.cbData, w, *files[kSmb]) < 0)
            return -1;
    } while (VEXABDbCursorGet(db->pPWDUID, 1, &w.key, &w.cbKey, &w.data, &w.cbData) == 0);
    // The walk succeeds only when it ended because the index ran out of records.
    return VRALErrGet() == ERR_END_OF_RECORDS ? 0 : -1;
}

}  // namespace

namespace {

// The header line, then the users.
int header(VEXAUSERDB *db, std::span<std::string *const> files)
{
    int current = 0;
    char *p = nullptr;
    int cb = 0;
    // The counter must be exactly an int's size, as nextUidBuild stored it.
    if (VEXABDbGet(db->pPWDUID, USER_KEY_CURRENT_UID, USER_KEY_CURRENT_UID_LEN, &p, &cb) != 0 ||
        cb != static_cast<int>(sizeof current)) {
        free(p);
        VRAL_LOG_ERR("VEXABDbGet() failed, vexaerr=0x%04X", VRALErrGet());
        return -1;
    }
    memcpy(&current, p, sizeof current);
    free(p);
    *files[kVexauser] = vexauser::kUidHeader + std::to_string(current) +
                        "$\n# record user misc, format \"user_name:user_privilege:user_mail\"\n";
    // The misc file's text begins with the header and format comment. fill then appends the users
    // to it.
    return fill(db, files);
}

}  // namespace

extern "C" int VEXAUserDBDump(VEXAUSERDB *db)
{
    const vexaaccounts::DumpLog log = {VRAL_LOG_SITE, "user db does not mirror the account files, not dumped",
                                       nullptr, "UserDbConfSyncTimeSet() failed!"};
    // The smb and shadow tables must be open as well.
    const bool open = db != nullptr && db->pPWDSMB != nullptr && db->pPWDShadow != nullptr;
    return vexaaccounts::dumpSet(vexaaccounts::kUserSet, db, open, vexauser::kDumpFiles, log,
                                 [&](std::span<std::string *const> files) { return header(db, files); });
}
