/*
 * Builds a group record in one heap block: the VEXAGROUP header, then a null-ended array of member
 * pointers, then copies of the name and of the kept members, placed by blockAlloc. The caller's
 * existing block is reused or grown, and VEXAGroupFree frees it whole.
 */
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "base/err/err_guard.h"
#include "services/accounts/account_block.h"
#include "services/group/group_internal.h"

namespace {

int groupAlloc2(VEXAGROUP **ppGroup, const char *name, int gid, char **ppszMember)
{
    if (ppGroup == nullptr || name == nullptr || ppszMember == nullptr) {
        VRAL_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    char *block = reinterpret_cast<char *>(*ppGroup);
    // An existing block is passed in with its recorded size so blockAlloc can reuse it; a null
    // *ppGroup starts from size 0.
    int cb = *ppGroup != nullptr ? (*ppGroup)->cbAlloc : 0;
    // the name, then the members the record keeps
    std::vector<std::string_view> strs{name};
    for (char **m = ppszMember; *m != nullptr; ++m) {
        // also one dropped: no string passed may lie in the block
        if (vexaaccounts::blockHolds(block, cb, *m)) {
            VRAL_ERR_SET(ERR_BAD_PARAMETERS);
            return -1;
        }
        // Empty names and "nobody" are left out of the record, but they still go through the block
        // check above.
        if ((*m)[0] == '\0' || strcmp(*m, "nobody") == 0)
            continue;
        strs.emplace_back(*m);
    }
    const size_t nKept = strs.size() - 1;
    std::vector<char *> at(strs.size());
    // Room is the header plus nKept+1 pointers. For example, two kept members give three pointer
    // slots, the last one for the terminating null.
    const int r = vexaaccounts::blockAlloc(&block, &cb, sizeof(VEXAGROUP) + (nKept + 1) * sizeof(char *), strs, at);
    *ppGroup = reinterpret_cast<VEXAGROUP *>(block);
    if (r == vexaaccounts::kBlockGrowFailed)
        VRAL_LOG_ERR("VEXACheckAndRealloc failed. vexaerr=0x%04X", VRALErrGet());
    if (r != vexaaccounts::kBlockPlaced)
        return -1;
    VEXAGROUP *g = *ppGroup;
    g->ppszMember = reinterpret_cast<char **>(block + sizeof(VEXAGROUP));
    g->szName = at[0];
    for (size_t i = 0; i < nKept; ++i)
        g->ppszMember[i] = at[i + 1];
    g->ppszMember[nKept] = nullptr;
    g->gid = gid;
    // A name containing a backslash gets type 2; every other name gets type 1.
    g->type = strchr(name, '\\') != nullptr ? 2 : 1;
    g->cbAlloc = cb;
    return 0;
}

}  // namespace

extern "C" int VEXAGroupAlloc2(VEXAGROUP **ppGroup, const char *name, int gid, char **ppszMember)
{
    return vral::NoThrow(-1, [&] { return groupAlloc2(ppGroup, name, gid, ppszMember); });
}

extern "C" void VEXAGroupFree(VEXAGROUP *pGroup)
{
    free(pGroup);
}
