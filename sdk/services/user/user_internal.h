// Pieces the user database's functions share; what the group and share
// services share with them is in the accounts module.
#ifndef VEXA_USER_INTERNAL_H
#define VEXA_USER_INTERNAL_H

#include <sys/types.h>
#include <syslog.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "base/err/vral_err.h"
#include "services/accounts/account_dump.h"
#include "services/accounts/accounts.h"
#include "services/user/vexa_user.h"

#include "base/err/err_log.h"

namespace vexauser {

// An open user database, closed on every path out.
struct UserDbClose {
    void operator()(VEXAUSERDB *db) const { VEXAUserDBClose(db); }
};
using UserDb = std::unique_ptr<VEXAUSERDB, UserDbClose>;

// samba reads an smbpasswd line of at most 256 bytes (its newline aside);
// past that it loses the fields at the end.  Beside the name a line holds
// 95 bytes and the uid: a name of 156 bytes leaves room for five digits,
// which every uid the appliance hands out fits in.
constexpr size_t kSmbLineMax = 256;
constexpr size_t kNameMaxBytes = kSmbLineMax - 95 - 5;

// The header comment of vexauser.conf that records the next uid: this
// text, the number and "$".
inline constexpr char kUidHeader[] = "#$_@UID__INDEX@_$";

// The domain users' list: stored in the name file as "%s:x:-1:-1:::".
extern const vexaaccounts::DomainList kDomainUsers;

// Removes a local user's records: its own uid-index record (unless
// keepUid), then NAME from the name, smb, misc and shadow files.  Absent
// records pass; 0 or -1.
int removeRecords(VEXAUSERDB *db, const char *NAME, int klen, int uid, bool keepUid);

// The lowest uid that may be deleted is above this one.
unsigned int deleteFloor();

// The dump's files in the order they are moved in: smbpasswd, shadow,
// passwd, vexauser.conf.
extern const vexaaccounts::DumpFile kDumpFiles[4];

// A shadow line as the SDK writes one: the last change in days since the
// epoch, the aging every account gets (no minimum, 99999 days, a week's
// warning, no inactive days), the expiry ("" for none), an empty last field.
inline std::string makeShadowLine(const std::string &name, const std::string &hash, const std::string &lastChange,
                                  const std::string &expire)
{
    return name + ":" + hash + ":" + lastChange + ":0:99999:7::" + expire + ":";
}

}  // namespace vexauser

#endif
