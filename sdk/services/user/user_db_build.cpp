/*
 * Builds the user cache's tables from the account files. passwdBuild reads the passwd file and
 * gathers each line under its name. It also writes the uid index, which maps each uid key to a
 * name. nextUidBuild stores the current uid counter. The domain users then join the gathered names
 * before the name table is written. Finally, the shadow, misc and smb files are each keyed by
 * their lines' leading name. SortedPuts gathers puts and writes them when flushed, which is why
 * the names table can wait for the domain step.
 */
#include <cstdlib>
#include <cstring>

#include "base/err/err_guard.h"
#include "services/bdb/bdb_sorted_puts.h"
#include "services/user/user_internal.h"

namespace {

using vexaaccounts::badName;
using vexaaccounts::LineReader;
using vexaaccounts::readEnd;

// Puts what was gathered: 0, or -1 (logged).
int putAll(vexabdb::SortedPuts &puts)
{
    // Writes everything gathered so far. A failure is logged together with the current error code.
    if (puts.flush() == 0)
        return 0;
    VRAL_LOG_ERR("VEXABDbSet() failed! vexaerr=0x%04X", VRALErrGet());
    return -1;
}

// Gathers the name file's records into names (put once the domain users
// have joined them) and puts the uid index's, in key order.
int passwdBuild(VEXAUSERDB *db, vexabdb::SortedPuts &names)
{
    if (db->pPWDName == nullptr || db->pPWDUID == nullptr) {
        VRAL_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // Each passwd line goes through idLine, which yields its key form, the key's length and the
    // uid.
    LineReader in(USER_FILE_PASSWD);
    if (!in.ok()) {
        VRAL_ERR_SET(ERR_OPEN_FAILED);
        return -1;
    }
    vexabdb::SortedPuts uids(db->pPWDUID);
    // seen rejects a second line whose name has the same key form as an earlier one.
    vexaaccounts::KeyForms seen("user");
    char name[USER_KEY_SIZE + 1];
    while (char *line = in.next()) {
        vexaaccounts::IdLine f;
        const int r = vexaaccounts::idLine(in, line, name, sizeof name, &f);
        // A negative result fails the build, 0 skips the line, and a positive result keeps it.
        if (r < 0)
            return -1;
        if (r == 0)
            continue;
        if (seen.add(in, name, f.len, line) != 0)
            return -1;
        const vexaaccounts::UidKey k = vexaaccounts::uidKey(f.id);
        const int len = f.len;
        // The name table's key and data both include their NULs (len + 1 and strlen + 1). The uid
        // index stores the name under the uid key's fixed-size text.
        if (names.add(name, len + 1, line, static_cast<int>(strlen(line)) + 1) != 0 ||
            uids.add(k.text, sizeof k.text, name, len + 1) != 0)
            return -1;
    }
    if (readEnd(in, "feof failed", VRAL_LOG_SITE) != 0)
        return -1;
    // Only the uid index is written here. names is written by the caller once the domain users
    // have been added.
    return putAll(uids);
}

// The current uid comes from the misc file's header. A value outside 1024 to 3072 is replaced by
// the uid of the index's last key.
int nextUidBuild(VEXAUSERDB *db)
{
    if (db->pPWDUID == nullptr) {
        VRAL_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    LineReader in(USER_FILE_VEXAUSER);
    if (!in.ok()) {
        VRAL_ERR_SET(ERR_OPEN_FAILED);
        return -1;
    }
    long value = vexaaccounts::headerId(in, vexauser::kUidHeader);
    if (value < 1024 || value > 3072) {
        // the highest uid in the index
        char *key = nullptr;
        char *data = nullptr;
        int cbKey = 0;
        int cbData = 0;
        VEXABDbCursorSetType(db->pPWDUID, BDB_CURSOR_LAST);
        const int r = VEXABDbCursorGet(db->pPWDUID, 1, &key, &cbKey, &data, &cbData);
        // A key without a NUL at its end is not parsed and counts as 0.
        value = r == 0 && key[cbKey - 1] == '\0' ? atoi(key) : 0;
        free(key);
        free(data);
        if (r != 0) {
            VRAL_ERR_SET(ERR_DB_GET_FAILED);
            return -1;
        }
    }
    const int current = static_cast<int>(value);
    // The counter is stored as the raw bytes of an int, which is what header() in the dump reads
    // back.
    if (VEXABDbSet(db->pPWDUID, USER_KEY_CURRENT_UID, USER_KEY_CURRENT_UID_LEN, &current, sizeof current) != 0) {
        VRAL_ERR_SET(ERR_DB_PUT_FAILED);
        return -1;
    }
    return 0;
}

}  // namespace

namespace {

// Keys every line of path that does not start with '#' by the text before its first delims
// character. The whole line is stored under that key. Returns 0 or -1.
int userDBGetLineBuild(VEXABDB *h, const char *path, const char *delims)
{
    if (h == nullptr || path == nullptr || delims == nullptr) {
        VRAL_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    LineReader in(path);
    if (!in.ok()) {
        VRAL_ERR_SET(ERR_OPEN_FAILED);
        return -1;
    }
    vexabdb::SortedPuts puts(h);
    vexaaccounts::KeyForms seen("user");
    char name[USER_KEY_SIZE];
    while (char *line = in.next()) {
        if (line[0] == '#')
            continue;
        const size_t n = strcspn(line, delims);
        // A line without a delimiter is logged by its line number and skipped.
        if (line[n] == '\0') {
            // the line itself may be a password hash: only its place is logged
            VRAL_LOG_ERR("%s format error, line %d", path, in.lineNo());
            continue;
        }
        const char saved = line[n];
        // The name is cut off only long enough to build its key and then restored, so the stored
        // line stays whole.
        line[n] = '\0';
        const int len = vexaaccounts::buildKey(line, name, sizeof name);
        line[n] = saved;
        // -2 is a hard failure. Any other negative result is a bad name, which badName reports.
        if (len == -2)
            return -1;
        if (len < 0)
            return badName(in);
        if (seen.add(in, name, len, line) != 0)
            return -1;
        if (puts.add(name, len + 1, line, static_cast<int>(strlen(line)) + 1) != 0)
            return -1;
    }
    if (readEnd(in, "Fail to read the end of the file", VRAL_LOG_SITE) != 0)
        return -1;
    return puts.flush();
}

}  // namespace

extern "C" int UserDBGetLineBuild(VEXABDB *h, const char *path, const char *delims)
{
    return vral::NoThrow(-1, [&] { return userDBGetLineBuild(h, path, delims); });
}

namespace {

// The shadow, misc and smb files, each keyed by the name its lines begin
// with.
int lineFilesBuild(VEXAUSERDB *db)
{
    // The files are built in this order, and the first one that fails stops the rest.
    return UserDBGetLineBuild(db->pPWDShadow, USER_FILE_SHADOW, ":") != 0 ||
                   UserDBGetLineBuild(db->pPWDVexaser, USER_FILE_VEXAUSER, ":") != 0 ||
                   UserDBGetLineBuild(db->pPWDSMB, USER_FILE_SMBPASSWD, ":") != 0
               ? -1
               : 0;
}

int userDBBuild(VEXAUSERDB *db)
{
    if (db == nullptr) {
        VRAL_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // the domain users join the local ones, and the name file is put whole
    // (what a failed domain step gathered stays, as it would have been put)
    vexabdb::SortedPuts names(db->pPWDName);
    // The steps are listed in order. names must be filled by passwdBuild and the domain step
    // before putAll writes it. It is declared outside the lambdas so that it lives through all of
    // them.
    return vexaaccounts::buildSet(
        vexaaccounts::kUserSet, db,
        {
            {[&] { return passwdBuild(db, names); }, "UserDBPasswdBuild() failed!"},
            {[&] { return nextUidBuild(db); }, "UserDBNextUidBuild() failed!"},
            {[&] { return vexaaccounts::domainListBuild(db->pPWDName, vexauser::kDomainUsers, &names); },
             "UserDBDomainBuild() failed!", true},
            {[&] { return putAll(names); }, "UserDBPasswdBuild() failed!"},
            {[&] { return lineFilesBuild(db); }, "UserDBGetLineBuild() failed!"},
        },
        VRAL_LOG_SITE, "UserDbConfSyncTimeSet() failed!");
}

}  // namespace

extern "C" int VEXAUserDBBuild(VEXAUSERDB *db)
{
    return vral::NoThrow(-1, [&] { return userDBBuild(db); });
}
