/*
 * Writes the group database back to the group files. load copies the name and description tables
 * into hashes and starts the group text with the current-gid header. fill then walks the gid index
 * so that groups come out in gid order, and dumpSet writes both texts to their temporary files.
 */
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "base/err/err_guard.h"
#include "services/accounts/account_dump.h"
#include "services/group/group_internal.h"

namespace {

struct HashOwner {
    VRALSzHash *p = VRALSzHashAlloc(0x1400);
    ~HashOwner() { VRALSzHashFree(p); }
};

// The line as the dump writes it: a group of the appliance's own gets its
// members between "nobody" entries, also one the build took from the file.
std::string dumpLine(const char *line)
{
    std::vector<std::string> fields;
    const char *p = line;
    // Splits off at most three fields; p is left at the members field.
    for (const char *colon; fields.size() < 3 && (colon = strchr(p, ':')) != nullptr; p = colon + 1)
        fields.emplace_back(p, static_cast<size_t>(colon - p));
    const int gid = fields.size() == 3 ? atoi(fields[2].c_str()) : 0;
    // Lines with fewer than three colons, and groups whose gid is not the appliance's own, are
    // written back unchanged.
    if (fields.size() != 3 || !vexagroup::isApplianceGid(gid))
        return line;
    std::string members;
    // For example, "staff:x:100:a,nobody,,b" keeps "a,b" for groupLine when 100 is an appliance
    // gid.
    for (const std::string &m : vexaaccounts::splitList(p)) {
        if (m.empty() || m == "nobody")
            continue;
        if (!members.empty())
            members.push_back(',');
        members += m;
    }
    return vexagroup::groupLine(fields[0], fields[1], fields[2], gid, members);
}

// Walks the gid index and fills both texts in gid order.
int fill(VEXAGROUPDB *db, VRALSzHash *names, VRALSzHash *descs, std::string &group, std::string &desc)
{
    vexagroup::Buf key;
    vexagroup::Buf data;
    if (VEXABDbCursorSetType(db->pGRPGID, BDB_CURSOR_FIRST) != 0)
        return -1;
    int r = VEXABDbCursorGet(db->pGRPGID, 1, &key.p, &key.cb, &data.p, &data.cb);
    VEXABDbCursorSetType(db->pGRPGID, BDB_CURSOR_NEXT);
    for (; r == 0; r = VEXABDbCursorGet(db->pGRPGID, 1, &key.p, &key.cb, &data.p, &data.cb)) {
        // Each index record must hold a NUL-ended name; anything else stops the dump.
        if (data.cb <= 0 || data.p[data.cb - 1] != '\0') {
            VRAL_ERR_SET(ERR_BAD_FORMAT);
            return -1;
        }
        // Names containing a backslash are skipped and not written to the files.
        if (strchr(data.p, '\\') != nullptr)
            continue;
        const char *line = SzVRALSzHashGetValue(names, data.p);
        // A name in the gid index with no line in the name table is an error, not a skipped group.
        if (line == nullptr) {
            VRAL_LOG_ERR("SzVRALSzHashGetValue(%s) failed", data.p);
            VRAL_ERR_SET(ERR_NOT_FOUND);
            return -1;
        }
        group += dumpLine(line);
        group.push_back('\n');
        // The description is optional; a group without one adds nothing to the description text.
        if (const char *d = SzVRALSzHashGetValue(descs, data.p)) {
            desc += d;
            desc.push_back('\n');
        }
    }
    // The loop stops at any cursor error, and only end-of-records counts as success.
    return VRALErrGet() == ERR_END_OF_RECORDS ? 0 : -1;
}

}  // namespace

namespace {

int groupDBLoadHash(VEXABDB *h, VRALSzHash **ppHash)
{
    // *ppHash must already be allocated, because VRALSzHashSetValue is given its address to fill.
    if (h == nullptr || ppHash == nullptr || *ppHash == nullptr) {
        VRAL_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    vexagroup::Buf key;
    vexagroup::Buf data;
    if (VEXABDbCursorSetType(h, BDB_CURSOR_FIRST) != 0)
        return -1;
    int r = VEXABDbCursorGet(h, 1, &key.p, &key.cb, &data.p, &data.cb);
    VEXABDbCursorSetType(h, BDB_CURSOR_NEXT);
    for (; r == 0; r = VEXABDbCursorGet(h, 1, &key.p, &key.cb, &data.p, &data.cb)) {
        // Both key and data must be NUL-ended strings to go into the hash.
        if (key.cb <= 0 || key.p[key.cb - 1] != '\0' || data.cb <= 0 || data.p[data.cb - 1] != '\0') {
            VRAL_ERR_SET(ERR_BAD_FORMAT);
            return -1;
        }
        if (VRALSzHashSetValue(ppHash, key.p, data.p) < 0)
            return -1;
    }
    return VRALErrGet() == ERR_END_OF_RECORDS ? 0 : -1;
}

}  // namespace

extern "C" int GroupDBLoadHash(VEXABDB *h, VRALSzHash **ppHash)
{
    return vral::NoThrow(-1, [&] { return groupDBLoadHash(h, ppHash); });
}

namespace vexagroup {

// Each group file is paired with its temporary file and mode, group file first, which is the order
// load reads as files[0] and files[1].
const vexaaccounts::DumpFile kDumpFiles[2] = {
    {GROUP_FILE, GROUP_FILE_TMP, 0644},
    {GROUP_FILE_DESC, GROUP_FILE_DESC_TMP, 0644},
};

}  // namespace vexagroup

namespace {

// Both databases into hashes, the header line, then the groups.
int load(VEXAGROUPDB *db, std::string &group, std::string &desc)
{
    HashOwner names;
    HashOwner descs;
    if (names.p == nullptr || descs.p == nullptr) {
        VRAL_ERR_SET(ERR_OUT_OF_MEMORY);
        return -1;
    }
    if (GroupDBLoadHash(db->pGRPName, &names.p) != 0 || GroupDBLoadHash(db->pGRPDesc, &descs.p) != 0) {
        VRAL_LOG_ERR("GroupDBLoadHash() failed! vexaerr=0x%04X", VRALErrGet());
        return -1;
    }
    int current = 0;
    if (vexagroup::currentGid(db, &current) != 0)
        return -1;
    // The header is the gid prefix, the current gid and a "$", and it is the first line of the
    // group text.
    group = vexagroup::gidHeaderPrefix() + std::to_string(current) + "$\n";
    return fill(db, names.p, descs.p, group, desc);
}

}  // namespace

extern "C" int VEXAGroupDBDump(VEXAGROUPDB *db)
{
    const vexaaccounts::DumpLog log = {VRAL_LOG_SITE, "group db does not mirror the group files, not dumped",
                                       "GROUPIRenameTempFiles() failed!!", "GroupDbConfSyncTimeSet() failed!"};
    // Whether all three tables are open is passed on to dumpSet rather than refused here.
    const bool open = db != nullptr && db->pGRPName != nullptr && db->pGRPGID != nullptr && db->pGRPDesc != nullptr;
    return vexaaccounts::dumpSet(vexaaccounts::kGroupSet, db, open, vexagroup::kDumpFiles, log,
                                 [&](std::span<std::string *const> files) { return load(db, *files[0], *files[1]); });
}
