/*
 * Creates, renames or rewrites one user across the name, shadow, misc, smb and uid-index files of
 * the user database. VEXAUserDBSet runs userDBSet inside the cache's write guard. userDBSet checks
 * the record and its key form, reads the old user's four lines and smb hashes through readOld, and
 * fills defaults. composeRecords then builds every new line before storeRecords touches any file.
 * storeRecords removes the old records and writes the new ones in a fixed order; on a failure,
 * restore writes the old lines back and the set is marked stale. Password hashes come from
 * MD5-crypt, and the smb line carries LAN Manager and NT hashes in hex.
 */
#include <crypt.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "base/err/err_guard.h"
#include "base/list/vral_list.h"
#include "base/paths/vexa_paths.h"
#include "base/string/heap_ptr.h"
#include "base/string/vral_string.h"
#include "base/unicode/vral_unicode.h"
#include "services/smbhash/vexa_smbhash.h"
#include "services/user/user_internal.h"

namespace {

bool hasLineBreak(const char *s)
{
    // True for a non-null string that holds a carriage return or a newline; a null field counts as
    // having none.
    return s != nullptr && strpbrk(s, "\r\n") != nullptr;
}

// A field that would end its line early or add fields to it.
bool fieldsOk(const VEXAUSER *u)
{
    if (hasLineBreak(u->szGecos) || hasLineBreak(u->szHome) || hasLineBreak(u->szShell) || hasLineBreak(u->szMail))
        return false;
    // A colon in home or shell would split the passwd line; gecos is colon-encoded later in
    // composeRecords, so only line breaks are refused there.
    return (u->szHome == nullptr || strchr(u->szHome, ':') == nullptr) &&
           (u->szShell == nullptr || strchr(u->szShell, ':') == nullptr);
}

// A stored line, or none.
struct Stored {
    bool found = false;
    std::string text;
};

// A missing key is not an error: it returns 0 with found left false, while any other read failure
// returns -1. The line is copied into out->text so the buffer from getLine can be freed at once.
int fetch(VEXABDB *h, const char *key, int klen, Stored *out)
{
    char *p = nullptr;
    int cb = 0;
    if (vexaaccounts::getLine(h, key, klen, &p, &cb) != 0)
        return VRALErrGet() == ERR_NOT_FOUND ? 0 : -1;
    out->found = true;
    out->text = p;
    free(p);
    return 0;
}

int store(VEXABDB *h, const char *key, int klen, const std::string &line)
{
    // The stored value includes the terminating NUL, so a 10-character line is stored as 11 bytes.
    return VEXABDbSet(h, key, klen, line.c_str(), static_cast<int>(line.size()) + 1);
}

std::string hex(const unsigned char (&hash)[VEXA_SMB_HASH_SIZE])
{
    // Holds two upper-case hex digits per hash byte plus a terminator; each snprintf writes two
    // digits and a NUL that the next call overwrites.
    char b[2 * VEXA_SMB_HASH_SIZE + 1];
    for (int i = 0; i < VEXA_SMB_HASH_SIZE; ++i)
        snprintf(b + 2 * i, 3, "%02X", hash[i]);
    return b;
}

// The user as it stood before the write.
struct OldUser {
    VEXAUSER *user = nullptr;
    Stored passwd, shadow, misc, smb;
    std::string lm, nt;  // from a sound smbpasswd line
    // Set only when the stored smb line splits into exactly seven fields; lm and nt hold values
    // only in that case.
    bool smbSound = false;
    ~OldUser() { VEXAUserFree(user); }
};

// Fills old from the user's current state under OLDNAME: the parsed record, the raw line from each
// of the four files (an absent line is allowed), and the hashes from fields 2 and 3 of the smb
// line, each cut to 32 characters.
int readOld(VEXAUSERDB *db, const char *OLDNAME, int klen, OldUser *old)
{
    if (strchr(OLDNAME, '\\') != nullptr) {
        VRAL_ERR_SET(ERR_BAD_USER_NAME);
        return -1;
    }
    // Any failure of the record lookup is reported as ERR_USER_NOT_FOUND, whatever code the lookup
    // itself set.
    if (VEXAUserDBGet(db, OLDNAME, &old->user) != 0) {
        VRAL_ERR_SET(ERR_USER_NOT_FOUND);
        return -1;
    }
    if (fetch(db->pPWDName, OLDNAME, klen, &old->passwd) != 0 || fetch(db->pPWDShadow, OLDNAME, klen, &old->shadow) != 0 ||
        fetch(db->pPWDVexaser, OLDNAME, klen, &old->misc) != 0 || fetch(db->pPWDSMB, OLDNAME, klen, &old->smb) != 0)
        return -1;
    if (!old->smb.found)
        return 0;
    VRALSzList *f = PslVRALSzListAlloc(512);
    if (f == nullptr) {
        VRAL_ERR_SET(ERR_OUT_OF_MEMORY);
        return -1;
    }
    const int n = VRALStrSep(old->smb.text.c_str(), ":", &f);
    // A line as composeRecords writes it splits into name, uid, lm, nt, flags, LCT and the empty
    // text after the final colon, which makes seven fields.
    if (n == 7) {
        old->smbSound = true;
        old->lm = std::string(VRALSzListItem(f, 2)).substr(0, 32);
        old->nt = std::string(VRALSzListItem(f, 3)).substr(0, 32);
    }
    VRALSzListFree(f);
    // The list is freed before the format check, so both paths release it; a present but malformed
    // smb line fails the whole write.
    if (n != 7) {
        VRAL_ERR_SET(ERR_BAD_FORMAT);
        return -1;
    }
    return 0;
}

// Puts the old user's records back after a failed write.
void restore(VEXAUSERDB *db, const char *NAME, int klenName, const char *OLDNAME, int klenOld, const OldUser &old,
             bool restoreUid)
{
    // NAME is cleared from all four files whether or not the failed write got that far. When NAME
    // equals OLDNAME, the old lines are then written back below.
    for (VEXABDB *h : {db->pPWDName, db->pPWDSMB, db->pPWDVexaser, db->pPWDShadow})
        VEXABDbDelete(h, NAME, klenName);
    // A new user has nothing to put back.
    if (OLDNAME == nullptr)
        return;
    const std::pair<VEXABDB *, const Stored *> lines[] = {
        {db->pPWDName, &old.passwd}, {db->pPWDShadow, &old.shadow}, {db->pPWDVexaser, &old.misc}, {db->pPWDSMB, &old.smb}};
    for (const auto &[h, s] : lines) {
        // Only lines that existed before the write are put back.
        if (s->found)
            store(h, OLDNAME, klenOld, s->text);
    }
    if (restoreUid) {
        const vexaaccounts::UidKey k = vexaaccounts::uidKey(old.user->uid);
        // Deleting the exact uid-to-OLDNAME pair first keeps the uid index from holding OLDNAME
        // twice under the old uid.
        VEXABDbDeleteDup(db->pPWDUID, k.text, sizeof k.text, OLDNAME, klenOld);
        VEXABDbSet(db->pPWDUID, k.text, sizeof k.text, OLDNAME, klenOld);
    }
}

}  // namespace

// Maps any int onto the 64 characters allowed in a crypt salt. A negative x uses its magnitude,
// taken as long so INT_MIN does not overflow. For example, x = 70 gives 70 % 64 = 6, the character
// '6', and x = -1 gives '1'.
extern "C" char UserDBSaltChar(int x)
{
    static const char kAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz./";
    const long v = x < 0 ? -static_cast<long>(x) : x;
    return kAlphabet[v % 64];
}

namespace {

// Returns an MD5-crypt hash of password, building the crypt setting from salt in one of three
// ways.
const char *szSDKIWrapMD5Encrypt(const char *password, const char *salt)
{
    if (password == nullptr || salt == nullptr) {
        VRAL_ERR_SET(ERR_BAD_PARAMETERS);
        return nullptr;
    }
    char setting[32];
    // An empty salt gets two characters taken from the current time, t and t + 10, so two calls
    // within the same second get the same salt.
    if (salt[0] == '\0') {
        const int t = static_cast<int>(time(nullptr));
        snprintf(setting, sizeof setting, "$1$%c%c", UserDBSaltChar(t), UserDBSaltChar(t + 10));
    } else if (VEXAUserIsPasswdMD5Encrypt(salt)) {
        snprintf(setting, sizeof setting, "%s", salt);
    } else {
        // Any other text is treated as a bare salt and gets the $1$ prefix; snprintf cuts the
        // setting at 31 characters.
        snprintf(setting, sizeof setting, "$1$%s", salt);
    }
    const char *hash = crypt(password, setting);
    // anything but an MD5-crypt hash ("*0" and the like) is a failure, not
    // a password to store
    if (hash == nullptr || strncmp(hash, "$1$", 3) != 0) {
        VRAL_ERR_SET(ERR_CONVERSION_FAILED);
        return nullptr;
    }
    // The result points into crypt's static storage, so the next crypt call overwrites it;
    // composeRecords copies it at once.
    return hash;
}

}  // namespace

extern "C" const char *SzSDKIWrapMD5Encrypt(const char *password, const char *salt)
{
    // An exception becomes a null result.
    return vral::NoThrow(static_cast<const char *>(nullptr), [&] { return szSDKIWrapMD5Encrypt(password, salt); });
}

namespace {

// The lines of one user, one per file of the set; smb empty when none is
// written.
struct Records {
    std::string passwd, misc, shadow, smb;
};

// The user's four lines, composed from the record (defaults in place) and
// what stood before; nothing is stored.  0 or -1.
int composeRecords(const VEXAUSER *pUser, const OldUser &old, Records *out)
{
    // the default home only for this call
    const std::string home =
        pUser->szHome != nullptr ? pUser->szHome : std::string(VEXA_HOMES_DIR "/") + pUser->szName;
    {
        // A null gecos is written as empty. The encode buffer is twice the text's length plus one
        // for the terminator.
        const char *gecos = pUser->szGecos != nullptr ? pUser->szGecos : "";
        const size_t cbEnc = 2 * strlen(gecos) + 1;
        vral::HeapPtr<char> enc(static_cast<char *>(malloc(cbEnc)));
        if (!enc) {
            VRAL_ERR_SET(ERR_OUT_OF_MEMORY);
            return -1;
        }
        if (VRALStrEncodeColon(gecos, enc.get(), static_cast<int>(cbEnc)) < 0)
            return -1;
        // A shallow copy of the caller's record takes the encoded gecos and the defaulted home.
        // The caller's pointers stay as they were, and both buffers only need to live until the
        // pack.
        VEXAUSER u = *pUser;
        u.szGecos = enc.get();
        u.szHome = const_cast<char *>(home.c_str());
        char *buf = nullptr;
        int cb = 0;
        if (VEXAUserDBPack(&u, &buf, &cb) < 0)
            return -1;
        out->passwd = buf;
        free(buf);
    }
    // The misc line is name:privilege:mail; userDBSet has already given a null mail an empty
    // default.
    out->misc = std::string(pUser->szName) + ":" + std::to_string(pUser->privilege) + ":" + pUser->szMail;

    const char *password = pUser->szPasswd;
    std::string hash;
    bool changed = true;
    // A password equal to the stored hash means the caller passed the old record's password back
    // unchanged. The hash is then kept as is, and no smb hash can be derived from it.
    if (old.user != nullptr && strcmp(password, old.user->szPasswd) == 0) {
        hash = password;
        changed = false;
    } else {
        // an old hash that is no salt ("*", "!", a locked "!$1$...") gets a
        // fresh one
        const char *salt = old.user != nullptr && strncmp(old.user->szPasswd, "$1$", 3) == 0 &&
                                   VEXAUserIsPasswdMD5Encrypt(old.user->szPasswd)
                               ? old.user->szPasswd
                               : "";
        // Passing the old MD5 setting keeps the user's salt; an empty salt makes
        // szSDKIWrapMD5Encrypt pick a time-based one.
        const char *h = SzSDKIWrapMD5Encrypt(password, salt);
        if (h == nullptr) {
            VRAL_LOG_ERR("SzSDKIWrapMD5Encrypt failed. vexaerr=0x%04X", VRALErrGet());
            return -1;
        }
        // Copied at once, before any other crypt call can overwrite the static result.
        hash = h;
    }
    const time_t now = time(nullptr);
    // Whole days since the epoch: now = 172800 gives day 2, and every time within one day gives
    // the same number.
    const long day = static_cast<long>((now - now % 86400) / 86400);
    // An expire of 0 or less leaves the expiry field empty.
    out->shadow = vexauser::makeShadowLine(pUser->szName, hash, std::to_string(day),
                                           pUser->expire > 0 ? std::to_string(pUser->expire) : "");

    std::string lm;
    std::string nt;
    if (changed) {
        unsigned char lmHash[VEXA_SMB_HASH_SIZE];
        unsigned char ntHash[VEXA_SMB_HASH_SIZE];
        if (VEXAEncodingSmbLmHash(password, lmHash, 64) == 0) {
            lm = hex(lmHash);
        } else if (VRALErrGet() == ERR_CONVERSION_FAILED && VRALUnicodeUTF8StrCountChar(password) >= 0) {
            // text the code page cannot hold has no LAN Manager hash: samba's
            // field for none, so no other password's hash logs it in
            lm.assign(VEXA_SMB_HASH_SIZE * 2, 'X');
        } else {
            VRAL_LOG_ERR("file-sharing hash of %s failed. vexaerr=0x%04X", pUser->szName, VRALErrGet());
            return -1;
        }
        if (VEXAEncodingSmbMd4Hash(password, ntHash, 64) != 0) {
            VRAL_LOG_ERR("file-sharing hash of %s failed. vexaerr=0x%04X", pUser->szName, VRALErrGet());
            return -1;
        }
        nt = hex(ntHash);
    } else if (old.smbSound) {
        lm = old.lm;
        nt = old.nt;
    } else {
        // hashes of the stored hash text would become the password
        VRAL_LOG_ERR("no smbpasswd line of %s to keep, none written", pUser->szName);
    }
    // Both strings stay empty only on the branch that logs and writes nothing. rec.smb then stays
    // empty, and storeRecords skips the smb file.
    if (!lm.empty() || !nt.empty()) {
        char lct[16];
        // The last-change time as eight upper-case hex digits; for example, now = 4096 gives
        // 00001000.
        snprintf(lct, sizeof lct, "%08X", static_cast<unsigned int>(now));
        // The field order matches what readOld and userGetSmbPasswd parse back: lm at index 2 and
        // nt at index 3 of seven fields.
        out->smb = std::string(pUser->szName) + ":" + std::to_string(pUser->uid) + ":" + lm + ":" + nt +
                   ":[U          ]:LCT-" + lct + ":";
        if (out->smb.size() > vexauser::kSmbLineMax) {
            // a uid longer than the name rule leaves room for
            VRAL_LOG_ERR("smbpasswd line of %s too long for samba", pUser->szName);
            VRAL_ERR_SET(ERR_BAD_USER_NAME);
            return -1;
        }
    }
    return 0;
}

// Replaces the old user's records (none for a new one) by rec under NAME.
// A failure puts the old records back and leaves the set for rebuild, so
// no dump writes a half-done change.  0 or -1.
int storeRecords(VEXAUSERDB *db, const char *NAME, int klen, const char *OLDNAME, int klenOld, const OldUser &old,
                 bool keepUid, int uid, const Records &rec)
{
    // The writes run in order and each is skipped once r is nonzero. The order is: old records
    // removed, passwd line, uid index, misc, shadow, then smb when one was composed.
    int r = 0;
    if (old.user != nullptr)
        r = vexauser::removeRecords(db, OLDNAME, klenOld, old.user->uid, keepUid);
    if (r == 0 && store(db->pPWDName, NAME, klen, rec.passwd) != 0) {
        VRAL_LOG_ERR("VEXABDbSet pPWDName %s failed. vexaerr=0x%04X", NAME, VRALErrGet());
        r = -1;
    }
    // With keepUid, removeRecords kept the old uid-index record, so no new one is written.
    if (r == 0 && !keepUid) {
        const vexaaccounts::UidKey k = vexaaccounts::uidKey(uid);
        if (VEXABDbSet(db->pPWDUID, k.text, sizeof k.text, NAME, klen) != 0) {
            VRAL_LOG_ERR("VEXABDbSet pPWDUID failed. vexaerr=0x%04X", VRALErrGet());
            r = -1;
        }
    }
    if (r == 0 && store(db->pPWDVexaser, NAME, klen, rec.misc) != 0) {
        VRAL_LOG_ERR("VEXABDbSet pPWDVexaser failed. vexaerr=0x%04X", VRALErrGet());
        r = -1;
    }
    if (r == 0 && store(db->pPWDShadow, NAME, klen, rec.shadow) != 0) {
        VRAL_LOG_ERR("VEXABDbSet pPWDShadow failed. vexaerr=0x%04X", VRALErrGet());
        r = -1;
    }
    if (r == 0 && !rec.smb.empty() && store(db->pPWDSMB, NAME, klen, rec.smb) != 0) {
        VRAL_LOG_ERR("VEXABDbSet pPWDSMB failed. vexaerr=0x%04X", VRALErrGet());
        r = -1;
    }
    if (r != 0) {
        // The error code is saved first, because the cleanup calls below can overwrite it; it is
        // set again before -1 is returned.
        const int code = VRALErrGet();
        if (!keepUid) {
            const vexaaccounts::UidKey k = vexaaccounts::uidKey(uid);
            // Only the exact uid-to-NAME pair is deleted, so other names under the same uid stay
            // indexed.
            VEXABDbDeleteDup(db->pPWDUID, k.text, sizeof k.text, NAME, klen);
        }
        // The old uid record is written back only when removeRecords deleted it, that is when an
        // old user existed and keepUid was false.
        restore(db, NAME, klen, OLDNAME, klenOld, old, old.user != nullptr && !keepUid);
        vexabdb::cacheMarkStale(vexaaccounts::kUserSet, db);
        VRALErrSetCode(code);
    }
    return r;
}

int userDBSet(VEXAUSERDB *db, const char *OLDNAME, int lenOLDNAME, VEXAUSER *pUser)
{
    // An OLDNAME, when given, needs a positive length, because klenOld adds one to it for the
    // terminator.
    if (db == nullptr || pUser == nullptr || db->pPWDSMB == nullptr || db->pPWDShadow == nullptr ||
        (OLDNAME != nullptr && lenOLDNAME <= 0)) {
        VRAL_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    if (!VEXAUserNameIsValid(pUser->szName)) {
        VRAL_ERR_SET(ERR_BAD_USER_NAME);
        return -1;
    }
    if (!fieldsOk(pUser)) {
        VRAL_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    char NAME[USER_KEY_SIZE];
    // Builds the key form of the new name and returns its length; klen adds one below because keys
    // are stored with their terminating NUL.
    const int len = vexaaccounts::keyForm(pUser->szName, NAME, sizeof NAME);
    if (len < 0) {
        VRAL_LOG_ERR("VRALUnicodeUTF8StrUpper failed [%s]", pUser->szName);
        VRAL_ERR_SET(ERR_BAD_USER_NAME);
        return -1;
    }
    const int klen = len + 1;
    const int klenOld = lenOLDNAME + 1;

    OldUser old;
    bool keepUid = false;
    if (OLDNAME == nullptr) {
        // A new user must not collide with any existing key.
        if (VEXAUserDBCheckExists(db, NAME, len, nullptr, 0)) {
            VRAL_ERR_SET(ERR_USER_EXISTS);
            return -1;
        }
    } else {
        if (readOld(db, OLDNAME, klenOld, &old) != 0)
            return -1;
        // The comparison is unsigned, so a negative uid such as -1 becomes a very large value and
        // counts as above the floor.
        if (static_cast<unsigned int>(old.user->uid) <= vexauser::deleteFloor()) {
            // a system user is rewritten in place, never renamed
            if (strcmp(OLDNAME, NAME) != 0) {
                VRAL_ERR_SET(ERR_USER_UNDELETABLE);
                return -1;
            }
            // keepUid makes storeRecords leave the uid index untouched.
            keepUid = true;
        }
        // A rename needs the new name to be free; a rewrite under the same name skips this check.
        if (strcmp(OLDNAME, NAME) != 0 && VEXAUserDBCheckExists(db, NAME, len, nullptr, 0)) {
            VRAL_ERR_SET(ERR_USER_EXISTS);
            return -1;
        }
    }

    // Defaults: shell, password and mail stay in the caller's record (the
    // home's is the composer's, for this call only).
    static char kShell[] = "/bin/csh";
    // Both defaults are static, so the pointers written into the caller's record stay valid after
    // this call returns.
    static char kEmpty[] = "";
    if (pUser->szShell == nullptr)
        pUser->szShell = kShell;
    if (pUser->szPasswd == nullptr)
        pUser->szPasswd = kEmpty;
    if (pUser->szMail == nullptr)
        pUser->szMail = kEmpty;

    // Everything is computed before the cache is touched.
    Records rec;
    if (composeRecords(pUser, old, &rec) != 0)
        return -1;
    return storeRecords(db, NAME, klen, OLDNAME, klenOld, old, keepUid, pUser->uid, rec);
}

}  // namespace

extern "C" int VEXAUserDBSet(VEXAUSERDB *db, const char *OLDNAME, int lenOLDNAME, VEXAUSER *pUser)
{
    return vexabdb::cacheWriteGuarded(vexaaccounts::kUserSet, db,
                                      [&] { return userDBSet(db, OLDNAME, lenOLDNAME, pUser); });
}
