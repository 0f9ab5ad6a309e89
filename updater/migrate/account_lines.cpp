/*
 * Shared helpers for the account steps: adding a fixed line at the head of an account file,
 * deciding whether a user or group name is free or held by asking the system's database first and
 * the SDK's lookup second, picking the first free numbered name, and rewriting an account file
 * through a temporary file beside it. The two name checks differ on an SDK error other than
 * not-found: the Free pair counts the name as taken, the Held pair counts it as not held.
 */
#include "account_lines.h"

#include <grp.h>
#include <pwd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/err/err_guard.h"
#include "base/err/vral_err.h"
#include "base/file/file_tmp_file.h"
#include "base/file/vral_file.h"
#include "base/string/vral_string.h"
#include "services/group/vexa_group.h"
#include "services/user/vexa_user_query.h"
#include "updt_log.h"

namespace updt::migrate {

bool AddFirstLine(const char *path, const char *line)
{
    return VRALFileAddLine(path, nullptr, line, 0) >= 1;
}

const char *AddFixedUser(const FixedUser &user)
{
    if (UserNameHeld(user.name))
        return nullptr;
    // A failed shadow addition leaves the passwd line in place; the file is returned as the
    // constant itself, so callers compare it by address.
    if (!AddFirstLine(kPasswdFile, user.passwd))
        return kPasswdFile;
    if (!AddFirstLine(kShadowFile, user.shadow))
        return kShadowFile;
    return nullptr;
}

namespace {

// Free when the SDK's lookup says the name is unknown, nothing else.
template <typename Record>
bool unknownToSdk(const char *name, int (*get)(const char *, Record **), void (*release)(Record *), int notFound)
{
    Record *rec = nullptr;
    const int r = get(name, &rec);
    release(rec);
    // Only a failed lookup whose error is exactly notFound means free; success or any other error
    // counts as taken.
    return r != 0 && VRALErrGet() == notFound;
}

// Held when the SDK knows the name in any letter case; the holder of
// another case is named in the log.
template <typename Record>
bool heldInSdk(const char *kind, const char *name, int (*get)(const char *, Record **), void (*release)(Record *),
               int notFound)
{
    Record *rec = nullptr;
    const int r = get(name, &rec);
    bool held = true;
    if (r == 0) {
        // A match in another letter case still counts as held.
        if (rec != nullptr && rec->szName != nullptr && std::strcmp(rec->szName, name) != 0)
            UPDT_LOG_SPACED("%s [%s] holds the name [%s], no line added.", kind, rec->szName, name);
    } else if (VRALErrGet() == notFound) {
        held = false;
    } else {
        // The system's database has the last word, as it had before.
        UPDT_LOG_SPACED("the SDK cannot tell whether the %s [%s] exists in other letters. vexaerr=[0x%04X]", kind, name,
                        VRALErrGet());
        held = false;
    }
    release(rec);
    return held;
}

}  // namespace

bool UserNameFree(const char *name)
{
    // The SDK is asked only when getpwnam does not know the name.
    return getpwnam(name) == nullptr && unknownToSdk(name, VEXAUserGet, VEXAUserFree, ERR_USER_NOT_FOUND);
}

bool GroupNameFree(const char *name)
{
    return getgrnam(name) == nullptr && unknownToSdk(name, VEXAGroupGet, VEXAGroupFree, ERR_GROUP_NOT_FOUND);
}

bool UserNameHeld(const char *name)
{
    return getpwnam(name) != nullptr || heldInSdk("user", name, VEXAUserGet, VEXAUserFree, ERR_USER_NOT_FOUND);
}

bool GroupNameHeld(const char *name)
{
    return getgrnam(name) != nullptr || heldInSdk("group", name, VEXAGroupGet, VEXAGroupFree, ERR_GROUP_NOT_FOUND);
}

namespace {

bool replace(const char *path, const char *what, const std::function<bool(std::string &)> &fill)
{
    char tmpPath[128];
    // The temporary name starts with path and a dot, which keeps the copy in the same directory
    // for the rename in moveIn.
    if (VRALFileTempNameGet((std::string(path) + ".").c_str(), tmpPath, sizeof tmpPath) != 0) {
        UPDT_LOG("mkstemp %s tmpfile failed. errno:%d, message:%m", what, errno);
        return false;
    }
    vralfile::TmpFile tmp(path, tmpPath, 0644);
    if (!tmp.ok()) {
        UPDT_LOG("open %s tmpfile failed. errno:%d, message:%m", what, errno);
        return false;
    }
    // When fill returns false, nothing is synced or renamed over path.
    if (!fill(tmp.text()))
        return false;
    if (tmp.setMode(0644) != 0) {
        UPDT_LOG("fchmod failed. errno:%d, message:%m", errno);
        return false;
    }
    if (tmp.finish() != 0) {
        UPDT_LOG("fsync failed. errno:%d, message:%m", errno);
        return false;
    }
    if (tmp.moveIn() != 0) {
        UPDT_LOG("rename %s failed. errno:%d, message:%m", what, errno);
        return false;
    }
    return true;
}

}  // namespace

bool ReplaceAccountFile(const char *path, const char *what, const std::function<bool(std::string &)> &fill)
{
    return vral::NoThrow(false, [&] { return replace(path, what, fill); });
}

bool FirstFreeName(const char *base, int last, bool (*isFree)(const char *), char *out, size_t cb)
{
    // n runs from 1 to last inclusive, and a result cut short by cb is skipped untested: with base
    // "ftp" and cb 8, "ftp1" to "ftp63" all fit.
    for (int i = 1; i <= last; ++i) {
        const int n = snprintf(out, cb, "%s%d", base, i);
        if (n > 0 && static_cast<size_t>(n) < cb && isFree(out))
            return true;
    }
    return false;
}

}  // namespace updt::migrate
