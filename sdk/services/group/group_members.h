// What a user change asks of the group service: the members of a stored
// group rewritten as they are, without a group write's checks.
#ifndef VEXA_GROUP_MEMBERS_H
#define VEXA_GROUP_MEMBERS_H

#include "services/group/vexa_group.h"

namespace vexagroup {

// Rewrites the members of the stored group NAME (len its length), its
// name, password and gid as they stand: a member rename is no group write,
// so neither the name rule nor the refusal of "users" applies.  0 or -1.
int setMembers(VEXAGROUPDB *db, const char *NAME, int len, char **members);

}  // namespace vexagroup

#endif
