// A failed allocation anywhere below a C entry of the account families is
// -1 (or NULL) with ERR_OUT_OF_MEMORY: no exception reaches the caller, no
// temporary file or build folder stays, no lock stays held, and a write
// that failed half-way leaves no set passing as current.  The probe
// of this folder lives here; the other files use its operations.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "base/err/vral_err.h"
#include "base/hash/vral_hash.h"
#include "base/list/vral_list.h"
#include "base/lock/vral_lock.h"
#include "cache_attacker.h"
#include "cacheguard_fixture.h"
#include "failcall.h"
#include "header_decls.h"
#include "services/bdb/vexa_bdb.h"
#include "services/group/vexa_group.h"
#include "services/share/vexa_share.h"
#include "services/user/vexa_user.h"
#include "services/user/vexa_user_list.h"
#include "services/user/vexa_user_query.h"
#include "services/user/vexa_user_set.h"

namespace {

using guardtest::Lines;
using vexatest::probe::result;
using vexatest::probe::say;

// Files an entry's run may change, put back before each attempt so that
// every attempt starts alike.
const char *const kSources[] = {"/etc/passwd", "/etc/shadow", "/etc/vexauser.conf",
                                "/usr/vexa/etc/private/smbpasswd", "/etc/group", "/etc/group_desc",
                                "/usr/vexa/etc/smb.conf"};

void PrintTo(const struct Sweep &s, std::ostream *os);

std::string slurp(const char *path)
{
    std::string s;
    FILE *fp = fopen(path, "re");
    if (fp == nullptr)
        return s;
    char b[4096];
    size_t n;
    while ((n = fread(b, 1, sizeof b, fp)) > 0)
        s.append(b, n);
    fclose(fp);
    return s;
}

void dropSet(const std::string &prefix)
{
    for (const guardtest::LiveFile &f : guardtest::liveFiles()) {
        if (std::string(f.path).rfind(prefix, 0) == 0)
            unlink(f.path);
    }
}

// Another process takes the three account locks exclusively at once.
bool othersCanLock()
{
    const pid_t pid = fork();
    if (pid == 0) {
        const std::string self = vexatest::probe::selfExe();
        execl("/usr/bin/env", "env", "VEXA_ROOT_PROBE=1", self.c_str(), "lockall", nullptr);
        _exit(127);
    }
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The user set answers for the users the entries add or rename as the files
// say: a write that failed half-way never passes as current.  "" when it
// does, else each name it answers wrongly for.  Leaves the error code as
// it was.
std::string cacheDisagrees()
{
    const int code = VRALErrGet();
    const std::string passwd = "\n" + slurp("/etc/passwd");
    std::string out;
    for (const char *name : {"Anna", "fresh", "fresh2"}) {
        const bool inFiles = passwd.find("\n" + std::string(name) + ":") != std::string::npos;
        VEXAUSER *u = nullptr;
        const int r = VEXAUserGet(name, &u);
        VEXAUserFree(u);
        if ((r == 0) != inFiles)
            out += std::string(" ") + name + (inFiles ? " in the files only" : " in the cache only");
    }
    VRALErrSetCode(code);
    return out;
}

// Puts back each source file an attempt changed: a rewrite makes every set
// stale.
void restoreSources(const std::vector<std::string> &saved)
{
    for (size_t i = 0; i < saved.size(); ++i)
        if (slurp(kSources[i]) != saved[i])
            vexatest::writeFile(kSources[i], saved[i], i == 1 || i == 3 ? 0600 : 0644);
}

std::vector<std::string> savedSources()
{
    std::vector<std::string> saved;
    for (const char *p : kSources)
        saved.push_back(slurp(p));
    return saved;
}

struct Sweep {
    const char *name;
    const char *cold;           // every attempt starts without this set ("" none)
    bool writes;                // every attempt starts from the fixture's files
    std::function<int()> call;  // the entry's result; a pointer as 0 or -1
};

void PrintTo(const Sweep &s, std::ostream *os)
{
    *os << s.name;
}

// The records and lists an entry is called with, made before the
// allocations are armed and freed after the call.
struct Args {
    VEXAUSER *fresh = nullptr;
    VEXAUSER *fresh2 = nullptr;
    VEXAUSER *anna = nullptr;
    VEXAGROUP *staff = nullptr;
    VRALSzList *list = nullptr;
    VRALSzHash *map = nullptr;

    Args()
    {
        VEXAUserAlloc(&fresh, "fresh", "pw", -1, -1, "", "/var/services/homes/x", "/bin/sh", 0, "", 0);
        VEXAUserAlloc(&fresh2, "fresh2", "pw", -1, -1, "", "/var/services/homes/y", "/bin/sh", 0, "", 0);
        VEXAUserAlloc(&anna, "Anna", "", 0, 0, "", "", "", 0, "", 0);
        char admin[] = "admin";
        char annaName[] = "Anna";
        char *members[] = {admin, annaName, nullptr};
        VEXAGroupAlloc2(&staff, "staff", 65540, members);
        list = PslVRALSzListAlloc(1024);
        map = VRALSzHashAlloc(512);
    }
    ~Args()
    {
        VEXAUserFree(fresh);
        VEXAUserFree(fresh2);
        VEXAUserFree(anna);
        VEXAGroupFree(staff);
        VRALSzListFree(list);
        VRALSzHashFree(map);
    }
};
Args *gArgs = nullptr;

template <typename Db, typename Open, typename Close, typename Body>
int onOpen(Open open, Close close, Body body)
{
    Db *db = nullptr;
    {
        // the handle is opened with allocations passing
        failcall::Paused paused;
        db = open();
    }
    return db == nullptr ? -2 : [&] {
        const int r = body(db);
        close(db);
        return r;
    }();
}

int userDb(const std::function<int(VEXAUSERDB *)> &body)
{
    return onOpen<VEXAUSERDB>(VEXAUserDBOpen, VEXAUserDBClose, body);
}

// Names of the recase rows: 156 bytes and 15 characters, at the names' limits,
// of letters whose upper case lies outside the table of the common scripts,
// and of Latin and Greek letters that grow when upper-cased.  Made when
// first asked for (allocations passing): the probe may run before this
// file's statics are.
std::string repeated(const char *unit, int n)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += unit;
    return s;
}
struct RecaseNames {
    std::string lower, upper;
};
const RecaseNames &longNames()
{
    failcall::Paused paused;
    static const RecaseNames n{repeated("\u2c65", 52), repeated("\u023a", 52)};  // a with stroke, 156 bytes
    return n;
}
const RecaseNames &latinNames()
{
    failcall::Paused paused;
    static const RecaseNames n{"anna" + repeated("\u00df", 28) + repeated("\u0390", 32),
                               "ANNA" + repeated("\u00df", 28) + repeated("\u0390", 32)};
    return n;
}
const RecaseNames &groupNames()
{
    failcall::Paused paused;
    static const RecaseNames n{repeated("\u2c65", 15), repeated("\u023a", 15)};
    return n;
}

// The account n.lower, added by alloc and set when the set lacks it
// (allocations passing): a recase row's call and its state view start
// from it.  The record, or nullptr.
template <typename Rec, typename Get, typename Alloc, typename Set, typename Free>
Rec *recased(const RecaseNames &n, Get get, Alloc alloc, Set set, Free free)
{
    failcall::Paused paused;
    Rec *rec = nullptr;
    if (get(n.lower.c_str(), &rec) == 0)
        return rec;
    alloc(&rec);
    if (set(nullptr, rec) != 0) {
        free(rec);
        return nullptr;
    }
    return rec;
}

VEXAUSER *recasedUser(const RecaseNames &n)
{
    return recased<VEXAUSER>(
        n, VEXAUserGet,
        [&](VEXAUSER **u) {
            VEXAUserAlloc(u, n.lower.c_str(), "pw", -1, -1, "", "/var/services/homes/z", "/bin/sh", 0, "", 0);
        },
        VEXAUserSet, VEXAUserFree);
}

VEXAGROUP *recasedGroup(const RecaseNames &n)
{
    return recased<VEXAGROUP>(
        n, VEXAGroupGet,
        [&](VEXAGROUP **g) {
            char *members[] = {nullptr};
            VEXAGroupAlloc2(g, n.lower.c_str(), 65541, members);
        },
        VEXAGroupSet, VEXAGroupFree);
}

// Renames the record of n.lower to n.upper: -2 when it could not be added.
template <typename Rec, typename Set, typename Free>
int recase(const RecaseNames &n, Rec *rec, Set set, Free free)
{
    if (rec == nullptr)
        return -2;
    std::string to;
    {
        failcall::Paused paused;
        to = n.upper;
    }
    char *saved = rec->szName;
    rec->szName = to.data();
    const int r = set(n.lower.c_str(), rec);
    rec->szName = saved;
    free(rec);
    return r;
}

int recaseUser(const RecaseNames &n)
{
    return recase(n, recasedUser(n), VEXAUserSet, VEXAUserFree);
}

int recaseGroup(const RecaseNames &n)
{
    return recase(n, recasedGroup(n), VEXAGroupSet, VEXAGroupFree);
}

// What a caller sees of a recase row's group: its stored name, and the file.
std::string recasedGroupView(const RecaseNames &n)
{
    VEXAGROUP *g = recasedGroup(n);
    const std::string out = std::string(g != nullptr ? g->szName : "(none)") + " | " + slurp("/etc/group");
    VEXAGroupFree(g);
    return out;
}

const std::vector<Sweep> &sweeps()
{
    static const std::vector<Sweep> all = {
        {"VEXAUserDBOpen", "/tmp/.db.user.", false, [] {
             VEXAUSERDB *db = VEXAUserDBOpen();
             VEXAUserDBClose(db);
             return db != nullptr ? 0 : -1;
         }},
        {"VEXAGroupDBOpen", "/tmp/.db.group.", false, [] {
             VEXAGROUPDB *db = VEXAGroupDBOpen();
             VEXAGroupDBClose(db);
             return db != nullptr ? 0 : -1;
         }},
        {"VEXAShareDBOpen", "/tmp/.db.vexashare.", false, [] {
             VEXASHAREDB *db = VEXAShareDBOpen();
             if (db != nullptr)
                 VEXAShareDBClose(db);
             return db != nullptr ? 0 : -1;
         }},
        {"VEXAUserDBOpenFile", "", false, [] {
             VEXAUSERDB *db = nullptr;
             const int r = VEXAUserDBOpenFile(&db, "/tmp/.db.user.other");
             VEXAUserDBClose(db);
             return r < 0 ? -1 : 0;
         }},
        {"VEXAGroupDBOpenFile", "", false, [] {
             VEXAGROUPDB *db = nullptr;
             const int r = VEXAGroupDBOpenFile(&db, "/tmp/.db.group.other");
             VEXAGroupDBClose(db);
             return r < 0 ? -1 : 0;
         }},
        {"VEXAShareDBOpenFile", "", false, [] {
             VEXASHAREDB *db = nullptr;
             const int r = VEXAShareDBOpenFile(&db, "/tmp/.db.vexashare.other");
             if (db != nullptr)
                 VEXAShareDBClose(db);
             return r < 0 ? -1 : 0;
         }},
        {"VEXAUserDBCheckAndRebuild", "", false, [] {
             return userDb([](VEXAUSERDB *db) { return VEXAUserDBCheckAndRebuild(&db) < 0 ? -1 : 0; });
         }},
        {"VEXAGroupDBCheckAndRebuild", "", false, [] {
             return onOpen<VEXAGROUPDB>(VEXAGroupDBOpen, VEXAGroupDBClose, [](VEXAGROUPDB *db) {
                 return VEXAGroupDBCheckAndRebuild(&db) < 0 ? -1 : 0;
             });
         }},
        {"VEXAShareDBCheckAndRebuild", "", false, [] {
             return onOpen<VEXASHAREDB>(VEXAShareDBOpen, VEXAShareDBClose, [](VEXASHAREDB *db) {
                 return VEXAShareDBCheckAndRebuild(&db) < 0 ? -1 : 0;
             });
         }},
        {"VEXAUserDBRebuild", "", false, [] { return VEXAUserDBRebuild(); }},
        {"VEXAGroupDBRebuild", "", false, [] { return VEXAGroupDBRebuild(); }},
        {"VEXAShareDBRebuild", "", false, [] { return VEXAShareDBRebuild(); }},
        {"VEXAUserDBSet", "", true, [] {
             gArgs->fresh->uid = 1600;
             gArgs->fresh->gid = 100;
             return userDb([](VEXAUSERDB *db) { return VEXAUserDBSet(db, nullptr, 0, gArgs->fresh); });
         }},
        {"VEXAUserDBDump", "", true, [] { return userDb([](VEXAUSERDB *db) { return VEXAUserDBDump(db); }); }},
        {"VEXAUserSetPasswd", "", true, [] {
             const char *h = "$1$ab$newhashnewhashnewhash0";
             const char *l = "55555555555555555555555555555555";
             const char *t = "66666666666666666666666666666666";
             return VEXAUserSetPasswd(&gArgs->anna, &h, &l, &t, 1);
         }},
        {"VEXAUserSet", "", true, [] { return VEXAUserSet(nullptr, gArgs->fresh); }},
        {"VEXAUserGet", "", false, [] {
             VEXAUSER *u = nullptr;
             const int r = VEXAUserGet("Anna", &u);
             VEXAUserFree(u);
             return r;
         }},
        {"VEXAUserDBGet", "", false, [] {
             return userDb([](VEXAUSERDB *db) {
                 VEXAUSER *u = nullptr;
                 const int r = VEXAUserDBGet(db, "ANNA", &u);
                 VEXAUserFree(u);
                 return r;
             });
         }},
        {"VEXAUserGetSmbPasswd", "", false, [] {
             char lm[33];
             char nt[33];
             return VEXAUserGetSmbPasswd("Anna", lm, sizeof lm, nt, sizeof nt) < 0 ? -1 : 0;
         }},
        {"VEXAUserAvailableNum", "", false, [] { return VEXAUserAvailableNum() < 0 ? -1 : 0; }},
        {"VEXAUserGetFreeUid", "", false, [] {
             return userDb([](VEXAUSERDB *db) { return VEXAUserGetFreeUid(db) < 0 ? -1 : 0; });
         }},
        {"VEXAGroupGetFreeGid", "", false, [] {
             return onOpen<VEXAGROUPDB>(VEXAGroupDBOpen, VEXAGroupDBClose,
                                        [](VEXAGROUPDB *db) { return VEXAGroupGetFreeGid(db) < 0 ? -1 : 0; });
         }},
        {"VEXAUserGetByUid", "", false, [] {
             VEXAUSER *u = nullptr;
             const int r = VEXAUserGetByUid(1026, &u);
             VEXAUserFree(u);
             return r;
         }},
        {"VEXAUserEnum", "", false, [] { return VEXAUserEnum(&gArgs->list, USER_KIND_LOCAL) < 0 ? -1 : 0; }},
        {"VEXAGroupGet", "", false, [] {
             VEXAGROUP *g = nullptr;
             const int r = VEXAGroupGet("staff", &g);
             VEXAGroupFree(g);
             return r;
         }},
        {"VEXAGroupSet", "", true, [] { return VEXAGroupSet("staff", gArgs->staff); }},
        {"VEXAGroupDBDump", "", true, [] {
             return onOpen<VEXAGROUPDB>(VEXAGroupDBOpen, VEXAGroupDBClose,
                                        [](VEXAGROUPDB *db) { return VEXAGroupDBDump(db); });
         }},
        {"VEXAUserDBDelete", "", true, [] {
             return userDb([](VEXAUSERDB *db) { return VEXAUserDBDelete(db, "GONE"); });
         }},
        {"VEXAGroupDBSet", "", true, [] {
             return onOpen<VEXAGROUPDB>(VEXAGroupDBOpen, VEXAGroupDBClose, [](VEXAGROUPDB *db) {
                 return VEXAGroupDBSet(db, "STAFF", 5, gArgs->staff);
             });
         }},
        {"VEXAGroupDBDelete", "", true, [] {
             return onOpen<VEXAGROUPDB>(VEXAGroupDBOpen, VEXAGroupDBClose,
                                        [](VEXAGROUPDB *db) { return VEXAGroupDBDelete(db, "STAFF", 5); });
         }},
        {"VEXAShareDBSet", "", true, [] {
             return onOpen<VEXASHAREDB>(VEXAShareDBOpen, VEXAShareDBClose, [](VEXASHAREDB *db) {
                 VEXASHARE *docs = nullptr;
                 int r;
                 {
                     failcall::Paused paused;
                     r = VEXAShareDBGet(db, "Docs", &docs);
                 }
                 if (r != 0)
                     return -2;
                 char comment[] = "swept";
                 docs->szComment = comment;
                 r = VEXAShareDBSet(db, "Docs", docs);
                 VEXAShareFree(docs);
                 return r;
             });
         }},
        {"VEXAShareDBDelete", "", true, [] {
             return onOpen<VEXASHAREDB>(VEXAShareDBOpen, VEXAShareDBClose,
                                        [](VEXASHAREDB *db) { return VEXAShareDBDelete(db, "Docs"); });
         }},
        {"VEXAUserTotalNum", "", false, [] { return VEXAUserTotalNum(USER_KIND_LOCAL) < 0 ? -1 : 0; }},
        {"VEXALocalUserInfoEnum", "", false, [] {
             VEXALOCALUSERINFO *head = nullptr;
             const int r = VEXALocalUserInfoEnum(&head);
             VEXALocalUserInfoFree(&head);
             return r < 0 ? -1 : 0;
         }},
        {"VEXAGroupListMember", "", false, [] { return VEXAGroupListMember("staff", &gArgs->list) < 0 ? -1 : 0; }},
        {"VEXAUserModifyGroup", "", true, [] {
             VRALSzHashSetValue(&gArgs->map, "ANNA", "Hanna");
             return VEXAUserModifyGroup(gArgs->map) < 0 ? -1 : 0;
         }},
        {"VEXAUserModifySmbConf", "", true, [] {
             VRALSzHashSetValue(&gArgs->map, "ADMIN", "root2");
             return VEXAUserModifySmbConf(gArgs->map) < 0 ? -1 : 0;
         }},
        {"VEXAShareGet", "", false, [] {
             VEXASHARE *s = nullptr;
             const int r = VEXAShareGet("Docs", &s);
             VEXAShareFree(s);
             return r;
         }},
        {"VEXAShareEnum", "", false, [] { return VEXAShareEnum(&gArgs->list, 0) < 0 ? -1 : 0; }},
        {"VEXAShareDBDump", "", true, [] {
             return onOpen<VEXASHAREDB>(VEXAShareDBOpen, VEXAShareDBClose,
                                        [](VEXASHAREDB *db) { return VEXAShareDBDump(db); });
         }},
        // the share build inside a lookup and a listing, and a group
        // rename carried into the shares: see states()
        {"VEXAShareGetBuilding", "/tmp/.db.vexashare.", false, [] {
             VEXASHARE *s = nullptr;
             const int r = VEXAShareGet("Docs", &s);
             VEXAShareFree(s);
             return r;
         }},
        {"VEXAShareEnumBuilding", "/tmp/.db.vexashare.", false,
         [] { return VEXAShareEnum(&gArgs->list, 0) < 0 ? -1 : 0; }},
        {"VEXAGroupSetRename", "", true, [] {
             char crew[] = "crew";
             char *saved = gArgs->staff->szName;
             gArgs->staff->szName = crew;
             const int r = VEXAGroupSet("staff", gArgs->staff);
             gArgs->staff->szName = saved;
             return r;
         }},
        // case-only renames of long names outside the upper-casing's
        // table: a key form that ran out of memory is no second name
        {"VEXAUserSetRecase", "", true, [] { return recaseUser(longNames()); }},
        {"VEXAUserSetRecaseLatin", "", true, [] { return recaseUser(latinNames()); }},
        {"VEXAGroupSetRecase", "", true, [] { return recaseGroup(groupNames()); }},
    };
    return all;
}

// What the shares look like to a caller: the listing and the share's record.
std::string shareView()
{
    std::string out = "enum";
    VRALSzList *l = PslVRALSzListAlloc(512);
    const int n = VEXAShareEnum(&l, 0);
    out += " " + std::to_string(n) + ":";
    for (int i = 0; n >= 0 && i < l->nItem; ++i)
        out += std::string(" ") + VRALSzListItem(l, i);
    VRALSzListFree(l);
    VEXASHARE *s = nullptr;
    const int r = VEXAShareGet("Docs", &s);
    out += " | " + result("get", r);
    if (r == 0)
        out += std::string(" ") + s->szPath + " w=" + s->szWriteList + " type=" + std::to_string(s->fType);
    VEXAShareFree(s);
    return out;
}

std::string groupView(const char *name)
{
    VEXAGROUP *g = nullptr;
    const int r = VEXAGroupGet(name, &g);
    std::string out = result(std::string("group ") + name, r);
    if (r == 0) {
        out += " " + std::to_string(g->gid);
        for (char **m = g->ppszMember; *m != nullptr; ++m)
            out += std::string(" ") + *m;
    }
    VEXAGroupFree(g);
    return out;
}

// For the entries named, what a caller sees afterwards (read with every
// allocation passing): after a call that returned 0 as after the call
// unfailed, after a -1 as before the call.
const std::map<std::string, std::function<std::string()>> &states()
{
    static const std::map<std::string, std::function<std::string()>> all = {
        {"VEXAShareGetBuilding", shareView},
        {"VEXAShareEnumBuilding", shareView},
        {"VEXAShareDBOpen", shareView},
        {"VEXAGroupSetRecase", [] { return recasedGroupView(groupNames()); }},
        {"VEXAGroupSetRename",
         [] {
             return groupView("staff") + " | " + groupView("crew") + " | " + shareView() + " | " +
                    slurp("/etc/group") + slurp("/etc/group_desc") + slurp("/usr/vexa/etc/smb.conf");
         }},
    };
    return all;
}

// Fails allocation n = 1, 2, ... of the entry until none fires.  Says
// "NAME N" (the allocations failed) or what went wrong at the first bad n:
// a result other than -1 with ERR_OUT_OF_MEMORY (or 0, where the failed
// step is one whose failure is only logged), something left behind, or a
// lock another process cannot take.
void sweep(const Sweep &s)
{
    const std::vector<std::string> saved = savedSources();
    auto reset = [&] {
        if (s.writes) {
            // and from sets built from them: a write that went through
            // before the failure stays in the set it was made to
            restoreSources(saved);
            dropSet("/tmp/.db.");
        }
        if (s.cold[0] != '\0')
            dropSet(s.cold);
    };
    const auto stateOf = states().find(s.name);
    const bool stated = stateOf != states().end();
    std::string before, after;
    if (stated) {
        reset();
        before = stateOf->second();
        reset();
        Args args;
        gArgs = &args;
        if (const int r = s.call(); r != 0) {
            say(std::string(s.name) + " fails unfailed: " + result("r", r));
            return;
        }
        after = stateOf->second();
    }
    for (int nth = 1; nth < 2000; ++nth) {
        reset();
        VRALErrSetCode(0);
        Args args;
        gArgs = &args;
        int r;
        int fired;
        {
            failcall::Armed armed({.call = failcall::Call::Alloc, .nth = nth});
            r = s.call();
            fired = failcall::Fired();
        }
        const std::string left = guardtest::leftovers();
        const bool locks = othersCanLock();
        if (fired == 0) {
            say(std::string(s.name) + (r == 0 && left.empty() && locks ? " " + std::to_string(nth - 1)
                                                                         : " passes with " + result("r", r) + left));
            return;
        }
        // 0: the allocation lay in a step whose failure is only logged
        const bool answered = r == 0 || (r == -1 && VRALErrGet() == ERR_OUT_OF_MEMORY);
        const std::string stale = s.writes && r == -1 ? cacheDisagrees() : "";
        if (!answered || !left.empty() || !locks || !stale.empty()) {
            say(std::string(s.name) + " n=" + std::to_string(nth) + " " + result("r", r) + " left=" + left +
                " locks=" + (locks ? "free" : "held") + stale);
            return;
        }
        const int code = VRALErrGet();
        const std::string now = stated ? stateOf->second() : "";
        if (stated && now != (r == 0 ? after : before)) {
            auto oneLine = [](std::string t) {
                std::replace(t.begin(), t.end(), '\n', '/');
                return t;
            };
            say(std::string(s.name) + " n=" + std::to_string(nth) + " r=" + std::to_string(r) + " " +
                vexatest::probe::hex(code) + " state " + oneLine(now) + " wanted " +
                oneLine(r == 0 ? after : before));
            return;
        }
    }
    say(std::string(s.name) + " never ends");
}

int probe(std::vector<std::string> ops)
{
    vexatest::probe::Ops next(std::move(ops));
    while (next.more()) {
        const std::string op = next();
        if (op == "lockall") {
            return VRALFileLock(LOCK_ID_PW | LOCK_ID_GR | LOCK_ID_SMB | LOCK_EX | LOCK_NB, 0) == 0 ? 0 : 1;
        } else if (op == "open") {
            // open user|group|share: "open SET ok" or the failure's code
            const std::string set = next();
            bool ok = false;
            if (set == "user") {
                VEXAUSERDB *db = VEXAUserDBOpen();
                ok = db != nullptr;
                VEXAUserDBClose(db);
            } else if (set == "group") {
                VEXAGROUPDB *db = VEXAGroupDBOpen();
                ok = db != nullptr;
                VEXAGroupDBClose(db);
            } else {
                VEXASHAREDB *db = VEXAShareDBOpen();
                ok = db != nullptr;
                if (ok)
                    VEXAShareDBClose(db);
            }
            say("open " + set + (ok ? " ok" : " null " + vexatest::probe::hex(VRALErrGet())));
        } else if (op == "rebuild") {
            // rebuild user|group|share none|fsync: the set rebuilt, the
            // first fsync of a file in its build folder failing with fsync
            const std::string set = next();
            const bool failSync = next() == "fsync";
            const std::string folder = set == "user" ? USER_DB_TMP_PREFIX
                                       : set == "group" ? GROUP_DB_TMP_PREFIX
                                                        : SHARE_DB_TMP_PREFIX;
            if (failSync)
                failcall::Arm({.call = failcall::Call::Fsync, .pathPrefix = folder});
            const int r =
                set == "user" ? VEXAUserDBRebuild() : set == "group" ? VEXAGroupDBRebuild() : VEXAShareDBRebuild();
            const int code = VRALErrGet();
            const bool fired = failcall::Fired() == 1;
            failcall::Disarm();
            VRALErrSetCode(code);
            say(result("rebuild " + set, r) + (failSync && !fired ? " (fsync never failed)" : ""));
        } else if (op == "stamp") {
            // stamp GIVEN REPLACED: with the group set open, streams of the
            // group files in GIVEN (group, desc, both, none) opened, those
            // in REPLACED replaced by a copy with one line more, the streams
            // handed to GroupDbConfSyncTimeSet, then a dump
            const std::string given = next();
            const std::string replaced = next();
            VEXAGROUPDB *db = VEXAGroupDBOpen();
            const auto has = [](const std::string &which, const char *file) {
                return which == "both" || which == file;
            };
            FILE *fp[2] = {nullptr, nullptr};
            const char *paths[2] = {GROUP_FILE, GROUP_FILE_DESC};
            const char *names[2] = {"group", "desc"};
            for (int i = 0; i < 2; ++i) {
                if (has(given, names[i]))
                    fp[i] = fopen(paths[i], "re");
                if (has(replaced, names[i])) {
                    const std::string copy = std::string(paths[i]) + ".new";
                    FILE *in = fopen(paths[i], "re");
                    FILE *out = fopen(copy.c_str(), "we");
                    char b[4096];
                    for (size_t n; (n = fread(b, 1, sizeof b, in)) > 0;)
                        fwrite(b, 1, n, out);
                    fputs("#stamped\n", out);
                    fclose(in);
                    fclose(out);
                    rename(copy.c_str(), paths[i]);
                }
            }
            const std::string stamped = result("stamp", GroupDbConfSyncTimeSet(db, fp[0], fp[1]));
            say(stamped + " " + result("dump", VEXAGroupDBDump(db)));
            for (FILE *f : fp) {
                if (f != nullptr)
                    fclose(f);
            }
            VEXAGroupDBClose(db);
        } else if (op == "get") {
            // get user|group|share NAME: the lookup's result
            const std::string set = next();
            const std::string name = next();
            int r;
            if (set == "user") {
                VEXAUSER *u = nullptr;
                r = VEXAUserGet(name.c_str(), &u);
                VEXAUserFree(u);
            } else if (set == "group") {
                VEXAGROUP *g = nullptr;
                r = VEXAGroupGet(name.c_str(), &g);
                VEXAGroupFree(g);
            } else {
                VEXASHARE *sh = nullptr;
                r = VEXAShareGet(name.c_str(), &sh);
                VEXAShareFree(sh);
            }
            say(result("get " + set + " " + name, r));
        } else if (op == "passwd") {
            // passwd NAME HASH: a user write that dumps
            VEXAUSER *u = nullptr;
            VEXAUserAlloc(&u, next().c_str(), "", 0, 0, "", "", "", 0, "", 0);
            const std::string hash = next();
            const char *h = hash.c_str();
            const char *l = "55555555555555555555555555555555";
            const char *t = "66666666666666666666666666666666";
            say(result("passwd", VEXAUserSetPasswd(&u, &h, &l, &t, 1)));
            VEXAUserFree(u);
        } else if (op == "forge") {
            // forge NAME LINE: the record of NAME in the shadow cache, as
            // whoever runs the probe can write it
            const std::string name = next();
            say(result("forge", vexatest::forgeShadowRecord(name, next())));
        } else if (op == "fsize") {
            // fsize BYTES: later writes beyond it fail with EFBIG
            signal(SIGXFSZ, SIG_IGN);
            const rlim_t n = static_cast<rlim_t>(vexatest::probe::num(next()));
            const struct rlimit rl = {n, n};
            say("fsize " + std::to_string(setrlimit(RLIMIT_FSIZE, &rl)));
        } else if (op == "work") {
            // work N: N rounds of opening, rebuilding and writing every set;
            // says what failed, once each
            const int rounds = vexatest::probe::num(next());
            std::vector<std::string> failed;
            auto check = [&](const std::string &what, int r) {
                const std::string line = result(what, r);
                if (r != 0 && std::find(failed.begin(), failed.end(), line) == failed.end())
                    failed.push_back(line);
            };
            for (int i = 0; i < rounds; ++i) {
                VEXAUSERDB *u = VEXAUserDBOpen();
                check("user open", u != nullptr ? 0 : -1);
                VEXAUserDBClose(u);
                VEXAGROUPDB *g = VEXAGroupDBOpen();
                check("group open", g != nullptr ? 0 : -1);
                VEXAGroupDBClose(g);
                check("user rebuild", VEXAUserDBRebuild());
                check("group rebuild", VEXAGroupDBRebuild());
                check("share rebuild", VEXAShareDBRebuild());
                Args args;
                const std::string hash = "$1$ab$round" + std::to_string(i);
                const char *h = hash.c_str();
                const char *l = "55555555555555555555555555555555";
                const char *t = "66666666666666666666666666666666";
                check("passwd", VEXAUserSetPasswd(&args.anna, &h, &l, &t, 1));
                check("group set", VEXAGroupSet("staff", args.staff));
                VEXASHAREDB *sh = VEXAShareDBOpen();
                check("share open", sh != nullptr ? 0 : -1);
                if (sh != nullptr) {
                    VEXASHARE *docs = nullptr;
                    check("share get", VEXAShareDBGet(sh, "Docs", &docs));
                    if (docs != nullptr) {
                        const std::string comment = "round " + std::to_string(i);
                        docs->szComment = const_cast<char *>(comment.c_str());
                        check("share set", VEXAShareDBSet(sh, "Docs", docs));
                        check("share dump", VEXAShareDBDump(sh));
                        VEXAShareFree(docs);
                    }
                    VEXAShareDBClose(sh);
                }
            }
            std::string out = "work";
            for (const std::string &f : failed)
                out += " [" + f + "]";
            say(out);
        } else if (op == "batch") {
            // batch: a batch renaming Anna to fresh and adding fresh2,
            // allocation n = 1, 2, ... failed until none fires; "batch N",
            // or the first n after which the user set passes what the
            // files lack as current
            const std::vector<std::string> saved = savedSources();
            for (int nth = 1;; ++nth) {
                restoreSources(saved);
                Args args;
                VEXAUSER *anna = nullptr;
                if (VEXAUserGet("Anna", &anna) != 0) {
                    say("batch: no Anna " + vexatest::probe::hex(VRALErrGet()));
                    break;
                }
                char *annaName = anna->szName;
                char renamed[] = "fresh";
                anna->szName = renamed;
                const char *old[] = {"Anna", nullptr};
                VEXAUSER *users[] = {anna, args.fresh2};
                int fired;
                {
                    failcall::Armed armed({.call = failcall::Call::Alloc, .nth = nth});
                    VEXAUserSetMulti(old, users, 2);
                    fired = failcall::Fired();
                }
                anna->szName = annaName;
                VEXAUserFree(anna);
                const std::string stale = cacheDisagrees();
                if (fired == 0 || !stale.empty()) {
                    say("batch " + (stale.empty() ? std::to_string(nth - 1) : "n=" + std::to_string(nth) + stale));
                    break;
                }
            }
        } else if (op == "sweep") {
            const std::string only = next.more() ? next() : "";
            for (const Sweep &s : sweeps())
                if (only.empty() || only == s.name)
                    sweep(s);
        } else {
            say("unknown " + op);
            return 2;
        }
    }
    return 0;
}

}  // namespace

VEXATEST_ROOT_PROBE(probe)

namespace {

class AllocSweep : public guardtest::GuardRoot, public ::testing::WithParamInterface<Sweep> {};
class CacheGuard : public guardtest::GuardRoot {};

TEST_P(AllocSweep, EveryFailedAllocationIsOutOfMemoryAndLeavesNothing)
{
    const std::string name = GetParam().name;
    app.writeFile("/etc.defaults/vexainfo.conf", "maxaccounts=\"2048\"\n");  // the number of accounts allowed
    const Lines said = vexatest::probe::run(app, {"sweep", name});
    ASSERT_EQ(said.size(), 1u);
    // "NAME N": N allocations failed, each as it should
    ASSERT_EQ(said[0].rfind(name + " ", 0), 0u) << said[0];
    const std::string n = said[0].substr(name.size() + 1);
    EXPECT_EQ(n.find_first_not_of("0123456789"), std::string::npos) << said[0];
}

// A batch goes on past a write that failed; one thrown out half-way (an
// allocation failed where only an exception can report it) leaves the
// user set marked for rebuild: no user the account files lack passes as
// there, whichever allocation failed.
TEST_F(CacheGuard, UserBatchFailingAnywhereLeavesNoHalfWrittenSetCurrent)
{
    const Lines said = vexatest::probe::run(app, {"batch"});
    ASSERT_EQ(said.size(), 1u);
    ASSERT_EQ(said[0].rfind("batch ", 0), 0u) << said[0];
    EXPECT_EQ(said[0].find_first_not_of("0123456789", 6), std::string::npos) << said[0];
}

// The public headers of the account, group, share and cache families.
const char *const kSweptHeaders[] = {
    "sdk/services/user/vexa_user.h",  "sdk/services/user/vexa_user_list.h", "sdk/services/user/vexa_user_query.h",
    "sdk/services/user/vexa_user_set.h", "sdk/services/group/vexa_group.h", "sdk/services/share/vexa_share.h",
    "sdk/services/bdb/vexa_bdb.h",    "sdk/services/account/vexa_account.h",
};

// The functions of those headers the sweep leaves out, and why.
const std::map<std::string, std::string> &leftOut()
{
    static const char kRecord[] = "allocates or frees one record: a failed allocation is its own result";
    static const char kText[] = "works in the caller's buffers and allocates nothing";
    static const char kClose[] = "releases only";
    static const char kBuildStep[] = "a step of a build: swept through the Open, CheckAndRebuild and Rebuild entries";
    static const char kCodec[] = "packs or unpacks one record: swept through the Get, Set and Enum entries";
    static const char kLookup[] = "a lookup in an open handle: swept through the Get and Enum entries";
    static const char kRaw[] = "the database library's own calls: swept through every entry of the sets";
    static const char kNotYet[] = "not swept yet: needs a fixture of its own";
    // Reasons, each with the functions it holds for.
    struct Reason {
        const char *why;
        std::vector<const char *> names;
    };
    static const Reason reasons[] = {
        {kRecord,
            {"VEXAUserAlloc", "VEXAUserFree", "VEXAGroupAlloc", "VEXAGroupAlloc2", "VEXAGroupFree",
             "VEXAShareAlloc", "VEXAShareFree", "VEXALocalUserInfoFree", "VEXABDbDataFree"}},
        {kText,
            {"VEXAUserNameIsValid", "VEXAGroupNameIsValid", "VEXAShareNameIsValid", "VEXAShareIsUsbName",
             "VEXAShareIsSataName", "VEXAShareSectionTypeGet", "VEXAShareParseSectionName",
             "VEXAUserIsPasswdMD5Encrypt", "UserDBSaltChar", "ShareFTypeGetFromConf", "ShareFTypeSetToConf",
             "VEXAShareEnumFilter"}},
        {kClose,
            {"VEXAUserDBClose", "VEXAGroupDBClose", "VEXAShareDBClose", "VEXABDbClose"}},
        {kBuildStep,
            {"VEXAUserDBBuild", "UserDBGetLineBuild", "UserDBDomainBuild", "UserDbConfSyncTimeSet",
             "VEXAGroupDBBuild", "GroupDBDomainBuild", "GroupDbConfSyncTimeSet", "GroupDBLoadHash",
             "VEXAShareDBBuild", "USERIRenameTmpFiles", "USERIRemoveTmpFiles", "GROUPIRenameTempFiles",
             "GROUPIRemoveTempFiles"}},
        {kCodec,
            {"VEXAUserDBPack", "VEXAUserDBUnpackPasswd", "VEXAUserDBUnpackShadow", "VEXAGroupDBUnpack",
             "VEXAGroupDBPackFromUnix", "VEXAGroupToUnixGroup", "VEXAShareDBPack", "VEXAShareDBUnPack",
             "ShareAllocFromConf", "SzSDKIWrapMD5Encrypt", "VEXAListDBPack", "VEXAListDBUnpack",
             "ReplaceGrpInString", "RemoveSameUsers", "UserPushDUser"}},
        {kLookup,
            {"VEXAUserDBCheckExists", "VEXAGroupDBCheckExists", "VEXAShareDBCheckExists",
             "VEXAGroupDBGetByCursor", "VEXAShareDBCursorGet", "VEXAShareDBGet", "VEXAShareDBEnumInternal",
             "VEXAShareDBEnumTypeMatched"}},
        {kRaw,
            {"VEXABDbOpen", "VEXABDbGet", "VEXABDbSet", "VEXABDbDelete", "VEXABDbDeleteDup",
             "VEXABDbCursorSetType", "VEXABDbCursorGet", "VEXABDbDBTSet", "VEXABDbDBTCopyOut",
             "VEXABDbConfSyncTimeSet", "VEXABDbConfSyncTimeGet", "VEXABDbIsNeedToRebuild",
             "VEXABDbDeprecatedSet", "VEXABDbDeprecatedGet", "VEXABDbDomainExpireTimeSet",
             "VEXABDbDomainExpireTimeGet", "VEXABDbDomainIsNeedToRebuild", "VEXAListDBSet"}},
        {kNotYet,
            {"VEXAUserGetValidUserListCore", "VEXAUserGetValidUserList", "VEXAUserGetValidUserList2",
             "VEXAUserModifyListConfig", "VEXAUserPushDUserUsed", "VEXASmmspGroupSet", "VEXAGuestSupportGet",
             "VEXARunSambaGet", "VEXAWinsQuery1"}},
        {"a batch goes on past a failed write and ends with the code of its last failed step: "
         "swept for its set by CacheGuard.UserBatchFailingAnywhereLeavesNoHalfWrittenSetCurrent",
         {"VEXAUserSetMulti"}},
    };
    static const std::map<std::string, std::string> all = [] {
        std::map<std::string, std::string> m;
        for (const Reason &r : reasons)
            for (const char *n : r.names)
                m[n] = r.why;
        return m;
    }();
    return all;
}

TEST(SweepList, EveryFunctionOfTheFamiliesIsSweptOrLeftOutWithItsReason)
{
    // an entry named after a function and a case ("VEXAShareGetBuilding")
    // sweeps that function in another state
    std::set<std::string> swept;
    for (const Sweep &s : sweeps())
        swept.insert(s.name);
    std::set<std::string> declared;
    for (const char *h : kSweptHeaders) {
        const std::set<std::string> names = vexatest::declaredIn(std::string(VEXA_SOURCE_DIR) + "/" + h);
        EXPECT_FALSE(names.empty()) << h;
        declared.insert(names.begin(), names.end());
    }
    for (const std::string &n : declared)
        EXPECT_TRUE(swept.count(n) == 1 || leftOut().count(n) == 1)
            << n << ": add it to sweeps() or to leftOut() with the reason";
    for (const auto &[n, why] : leftOut()) {
        EXPECT_EQ(declared.count(n), 1u) << n << " is left out but declared nowhere";
        EXPECT_EQ(swept.count(n), 0u) << n << " is swept and left out";
    }
    for (const std::string &n : swept)
        EXPECT_TRUE(std::any_of(declared.begin(), declared.end(),
                                [&](const std::string &d) { return n.rfind(d, 0) == 0; }))
            << n << " is swept but declared nowhere";
}

INSTANTIATE_TEST_SUITE_P(Entries, AllocSweep, ::testing::ValuesIn(sweeps()),
                         [](const ::testing::TestParamInfo<Sweep> &p) { return std::string(p.param.name); });

}  // namespace
