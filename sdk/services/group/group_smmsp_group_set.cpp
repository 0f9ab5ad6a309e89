/*
 * Adds, renames or removes one member of the SMMSP_GROUP group. Its current members are listed,
 * changed as op asks, and the whole group is written back through VEXAGroupSet with SMMSP_GID.
 * When the group is not found, the list starts as one entry named SMMSP_GROUP.
 */
#include <cstdlib>
#include <vector>

#include "base/err/err_guard.h"
#include "base/err/err_log.h"
#include "base/list/vral_list.h"
#include "base/unicode/unicode_key_form.h"
#include "services/group/vexa_group.h"

namespace {

struct List {
    // The list is freed at scope end; setMembers checks for a null allocation.
    VRALSzList *p = PslVRALSzListAlloc(512);
    ~List() { VRALSzListFree(p); }
};

int setMembers(const char *user, const char *newUser, int op)
{
    List list;
    if (list.p == nullptr) {
        VRAL_ERR_SET(ERR_OUT_OF_MEMORY);
        return -1;
    }
    if (VEXAGroupListMember(SMMSP_GROUP, &list.p) != 0) {
        if (VRALErrGet() != ERR_GROUP_NOT_FOUND) {
            VRAL_LOG_ERR("VEXAGroupListMember [%s] failed. vexaerr=0x%04X", SMMSP_GROUP, VRALErrGet());
            return -1;
        }
        // The list is cleared before the single seed entry, so nothing from the failed listing
        // remains.
        VRALSzListClear(list.p);
        if (VRALSzListPush(&list.p, SMMSP_GROUP) < 0)
            return -1;
    }
    if (user != nullptr) {
        // Walking backwards lets a removal leave the items still to be checked in place; every
        // entry whose key form matches user is changed, not only the first.
        for (int i = list.p->nItem - 1; i >= 0; --i) {
            if (!vral::unicode::sameKey(VRALSzListItem(list.p, i), user))
                continue;
            if (op == SMMSP_OP_RENAME && VRALSzListSet(&list.p, i, newUser) < 0)
                return -1;
            if (op == SMMSP_OP_REMOVE)
                SzVRALSzListRemove(list.p, i);
        }
    }
    // An add pushes newUser without looking for an existing entry, so adding a present name a
    // second time lists it twice.
    if (op == SMMSP_OP_ADD && VRALSzListPush(&list.p, newUser) < 0)
        return -1;
    std::vector<char *> members;
    for (int i = 0; i < list.p->nItem; ++i)
        members.push_back(VRALSzListItem(list.p, i));
    members.push_back(nullptr);
    // The name is copied into a writable array because the VEXAGROUP record takes a char pointer.
    char name[] = SMMSP_GROUP;
    VEXAGROUP g{name, SMMSP_GID, members.data(), 1, 0};
    // The old name equals the new one, so VEXAGroupSet rewrites the group under its own name.
    if (VEXAGroupSet(SMMSP_GROUP, &g) != 0) {
        VRAL_LOG_ERR("VEXAGroupSet [%s] failed. vexaerr=0x%04X", SMMSP_GROUP, VRALErrGet());
        return -1;
    }
    return 0;
}

}  // namespace

namespace {

int smmspGroupSet(const char *user, const char *newUser, int op)
{
    // Each op needs its own arguments; any other op value passes this check, and the members are
    // written back unchanged.
    if ((op == SMMSP_OP_ADD && newUser == nullptr) ||
        (op == SMMSP_OP_RENAME && (user == nullptr || newUser == nullptr)) ||
        (op == SMMSP_OP_REMOVE && user == nullptr)) {
        VRAL_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    return vral::NoThrow(-1, [&] { return setMembers(user, newUser, op); });
}

}  // namespace

extern "C" int VEXASmmspGroupSet(const char *user, const char *newUser, int op)
{
    return vral::NoThrow(-1, [&] { return smmspGroupSet(user, newUser, op); });
}
