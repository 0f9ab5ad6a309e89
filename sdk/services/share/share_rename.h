// What a user or group rename asks of the share service beyond the shares'
// own records: the sections kept as read name accounts too.
#ifndef VEXA_SHARE_RENAME_H
#define VEXA_SHARE_RENAME_H

#include "base/hash/vral_hash.h"
#include "services/share/vexa_share.h"

namespace vexashare {

// A rename map of users (key form of the old name to the new name, ""
// removes) applied to the items of the four list lines of every kept
// section: the number of sections changed, or -1.
int keptRenameUsers(VEXASHAREDB *db, VRALSzHash *map);
// A group's rename ("@old" and its "+", "&" forms) applied alike.
int keptRenameGroup(VEXASHAREDB *db, const char *oldGroup, const char *newGroup);

}  // namespace vexashare

#endif
