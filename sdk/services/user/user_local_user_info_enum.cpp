/*
 * Lists local users (uid, gid and name) from the user database's name file under a shared read
 * lock, and frees such lists. Domain records and users that hiddenUser leaves out are skipped.
 * Each node is a single malloc block with its name placed after it, so freeing the node frees the
 * name too. When the walk or the lock release fails, the nodes built so far are freed and *ppHead
 * is left null; otherwise the result is the node count.
 */
#include <cstdlib>
#include <span>
#include <string_view>

#include "base/err/err_guard.h"
#include "services/accounts/account_block.h"
#include "services/user/user_query_internal.h"

extern "C" void VEXALocalUserInfoFree(VEXALOCALUSERINFO **ppHead)
{
    if (ppHead == nullptr)
        return;
    VEXALOCALUSERINFO *p = *ppHead;
    while (p != nullptr) {
        VEXALOCALUSERINFO *next = p->pNext;
        free(p);  // its name lies in the same block
        p = next;
    }
    *ppHead = nullptr;
}

namespace {

int localUserInfoEnum(VEXALOCALUSERINFO **ppHead)
{
    if (ppHead == nullptr) {
        VRAL_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    *ppHead = nullptr;
    vexauser::SharedRead rd;
    if (rd.db() == nullptr)
        return rd.finish(-1);
    VEXALOCALUSERINFO *head = nullptr;
    // Appending through the last next pointer keeps the walk's order without a second pass.
    VEXALOCALUSERINFO **tail = &head;
    int n = 0;
    int r = vexauser::walkNames(rd.db(), [&](const vexauser::NameRecord &rec) {
        if (rec.domain || vexauser::hiddenUser(rec))
            return 0;
        // one block: the node, then its name
        const std::string_view name[1] = {std::string_view(rec.name, rec.nameLen)};
        auto *node = static_cast<VEXALOCALUSERINFO *>(
            malloc(vexaaccounts::blockSize(sizeof(VEXALOCALUSERINFO), name)));
        if (node == nullptr) {
            VRAL_ERR_SET(ERR_OUT_OF_MEMORY);
            return -1;
        }
        node->uid = static_cast<int>(rec.uid);
        node->gid = static_cast<int>(rec.gid);
        vexaaccounts::blockPlace(reinterpret_cast<char *>(node), sizeof(VEXALOCALUSERINFO), name,
                                 std::span<char *>(&node->szName, 1));
        node->pNext = nullptr;
        *tail = node;
        tail = &node->pNext;
        ++n;
        return 0;
    });
    // finish closes the database and releases the lock; a failed release turns even a complete
    // walk into -1.
    r = rd.finish(r == 0 ? n : -1);
    if (r < 0)
        VEXALocalUserInfoFree(&head);
    *ppHead = head;
    return r;
}

}  // namespace

extern "C" int VEXALocalUserInfoEnum(VEXALOCALUSERINFO **ppHead)
{
    return vral::NoThrow(-1, [&] { return localUserInfoEnum(ppHead); });
}
