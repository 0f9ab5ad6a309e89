// The group database inside the appliance root: the record, its build from
// the group files and the domain list, the lookups and the walk.  The probe
// of this folder lives here; the other files use its operations.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/err/vral_err.h"
#include "base/hash/vral_hash.h"
#include "base/lock/vral_lock.h"
#include "base/unicode/vral_unicode.h"
#include "failcall.h"
#include "group_fixture.h"
#include "services/group/vexa_group.h"
#include "services/share/vexa_share.h"
#include "services/user/vexa_user_list.h"

namespace {

using grouptest::Lines;
using vexatest::probe::hex;
using vexatest::probe::num;
using vexatest::probe::orNull;
using vexatest::probe::result;
using vexatest::probe::say;

// The handle is shared by all ops in one probe run. "db" replaces it, "close" clears it, and the
// end of probe closes it. Ops that read gDb->... assume a "db" came first.
VEXAGROUPDB *gDb = nullptr;

// The key form is the UTF-8 upper-case of the name, made in a 512-byte buffer. A name that cannot
// be converted gives an empty key, so lookups of such names find nothing.
std::string key(const std::string &name)
{
    char b[512];
    return VRALUnicodeUTF8StrUpper(name.c_str(), b, sizeof b) > 0 ? b : "";
}

// Gives name|gid|members|type with members joined by commas. The member array ends at a null
// pointer; for example, staff gives "staff|65540|Anna,admin|1".
std::string fields(const VEXAGROUP *g)
{
    std::string s = std::string(g->szName) + "|" + std::to_string(g->gid) + "|";
    for (char **m = g->ppszMember; *m != nullptr; ++m)
        s += std::string(m == g->ppszMember ? "" : ",") + *m;
    return s + "|" + std::to_string(g->type);
}

// "-" is no list; otherwise the comma-separated items.
std::vector<std::string> items(const std::string &s)
{
    std::vector<std::string> v;
    if (s == "-")
        return v;
    size_t p = 0;
    for (;;) {
        const size_t c = s.find(',', p);
        v.push_back(s.substr(p, c == std::string::npos ? std::string::npos : c - p));
        if (c == std::string::npos)
            return v;
        p = c + 1;
    }
}

// A record of the caller's own: name, gid and members.
struct Record {
    // argv points into these strings' buffers, so members must not grow or be reassigned after
    // construction.
    std::vector<std::string> members;
    std::vector<char *> argv;
    // No strings are copied: szName points into the name argument and ppszMember into argv.
    VEXAGROUP g{};
    Record(const std::string &name, int gid, const std::string &list) : members(items(list))
    {
        for (std::string &m : members)
            argv.push_back(m.data());
        argv.push_back(nullptr);
        g.szName = const_cast<char *>(name.c_str());
        g.gid = gid;
        g.ppszMember = argv.data();
    }
};

int probe(vexatest::probe::Ops next)
{
    while (next.more()) {
        const std::string op = next();
        // The old handle is closed before reopening, so each "db" opens afresh and a walk after it
        // starts from the first key.
        if (op == "db") {
            VEXAGroupDBClose(gDb);
            gDb = VEXAGroupDBOpen();
            say(gDb != nullptr ? "db ok" : "db null " + hex(VRALErrGet()));
        } else if (op == "close") {
            VEXAGroupDBClose(gDb);
            gDb = nullptr;
        } else if (op == "get") {
            const std::string k = key(next());
            char *line = nullptr;
            int cb = 0;
            VEXAGROUP *g = nullptr;
            // The key length counts the terminating NUL, which the stored name keys include. The
            // value is a group-file line that Unpack parses into a record.
            if (VEXABDbGet(gDb->pGRPName, k.c_str(), static_cast<int>(k.size()) + 1, &line, &cb) != 0)
                say(result("get", -1));
            else if (VEXAGroupDBUnpack(line, &g) != 0)
                say(result("unpack", -1));
            else
                say("get " + std::string(line) + " = " + fields(g));
            // Both frees run on every path; line is null after a failed get, and free(nullptr)
            // does nothing.
            free(line);
            VEXAGroupFree(g);
        } else if (op == "walk") {
            // In the tests, mask 1 selects appliance groups, 2 domain groups and 3 both, and all =
            // 1 adds groups such as root and smmsp that otherwise stay hidden.
            const int mask = num(next());
            const int all = num(next());
            std::string s = "walk";
            VEXAGROUP *g = nullptr;
            // The walk ends at the first non-zero return, and the error code printed after the
            // names tells why; the tests expect 0xB500 at the end.
            while (VEXAGroupDBGetByCursor(gDb, &g, mask, all) == 0)
                s += " " + std::string(g->szName);
            say(s + " " + hex(VRALErrGet()));
            VEXAGroupFree(g);
        } else if (op == "exists") {
            const std::string k = key(next());
            const int cb = num(next());
            char buf[256] = "";
            // Unlike get, the key length here leaves out the NUL, and cb is the room in buf for
            // the stored name.
            const int r = VEXAGroupDBCheckExists(gDb, k.c_str(), static_cast<int>(k.size()), buf, cb);
            say("exists " + std::to_string(r) + " " + (r == 1 ? buf : ""));
        } else if (op == "curgid") {
            char *p = nullptr;
            int cb = 0;
            int v = 0;
            // The current gid is stored as four raw bytes and is printed only when exactly four
            // come back; memcpy avoids reading an unaligned int.
            if (VEXABDbGet(gDb->pGRPGID, GROUP_KEY_CURRENT_GID, GROUP_KEY_CURRENT_GID_LEN, &p, &cb) == 0 && cb == 4) {
                memcpy(&v, p, 4);
                say("curgid " + std::to_string(v));
            } else {
                say("curgid none");
            }
            free(p);
        } else if (op == "setcurgid") {
            const int v = num(next());
            say(result("setcurgid", VEXABDbSet(gDb->pGRPGID, GROUP_KEY_CURRENT_GID, GROUP_KEY_CURRENT_GID_LEN, &v, 4)));
        } else if (op == "take") {
            // gid-index entries from..to naming a group "X"
            const int from = num(next());
            const int to = num(next());
            int r = 0;
            for (int gid = from; gid <= to && r == 0; ++gid) {
                char k[16];
                // Keys are six-digit zero-padded gids with their NUL, so 70000 gives "070000" and
                // seven bytes. The loop stops at the first failed store.
                snprintf(k, sizeof k, "%06d", gid);
                r = VEXABDbSet(gDb->pGRPGID, k, 7, "X", 2);
            }
            say(result("take", r));
        } else if (op == "free") {
            say(result("free", VEXAGroupGetFreeGid(gDb)));
        } else if (op == "set") {
            const std::string old = next();
            const std::string name = next();
            const int gid = num(next());
            Record rec(name, gid, next());
            // "-" as the old name gives a null key of length 0; otherwise the old name's key form
            // is passed.
            const std::string k = old == "-" ? "" : key(old);
            say(result("set", VEXAGroupDBSet(gDb, old == "-" ? nullptr : k.c_str(), static_cast<int>(k.size()), &rec.g)));
        } else if (op == "del") {
            const std::string k = key(next());
            say(result("del", VEXAGroupDBDelete(gDb, k.c_str(), static_cast<int>(k.size()))));
        } else if (op == "dump") {
            say(result("dump", VEXAGroupDBDump(gDb)));
        } else if (op == "dumpfull") {
            // the disk fills while the description file is written
            failcall::Armed armed({.call = failcall::Call::Write, .pathPrefix = "/etc/group_desc", .err = ENOSPC});
            const int r = VEXAGroupDBDump(gDb);
            // fired shows whether the armed ENOSPC was actually raised during the dump.
            say(result("dumpfull", r) + " fired=" + std::to_string(failcall::Fired()));
        } else if (op == "valid") {
            // the cleaned list, with the group database when one is open
            VEXAUSERDB *u = VEXAUserDBOpen();
            char *buf = nullptr;
            int cb = 0;
            const int r = VEXAUserGetValidUserList2(next().c_str(), &buf, &cb, gDb, u);
            // buf is read only on success; on failure only the result is printed.
            say(r == 0 ? "valid [" + std::string(buf) + "]" : result("valid", r));
            free(buf);
            VEXAUserDBClose(u);
        } else if (op == "valid1") {
            // The C array ends with a null pointer, and "-" gives an array holding only that
            // pointer.
            std::vector<std::string> v = items(next());
            std::vector<const char *> argv;
            for (const std::string &s : v)
                argv.push_back(s.c_str());
            argv.push_back(nullptr);
            char *buf = nullptr;
            int cb = 0;
            const int r = VEXAUserGetValidUserList(argv.data(), &buf, &cb);
            say(r == 0 ? "valid1 [" + std::string(buf) + "]" : result("valid1", r));
            free(buf);
        } else if (op == "modify") {
            const std::string list = next();
            VRALSzHash *map = VRALSzHashAlloc(512);
            for (const std::string &pair : items(next())) {
                const size_t eq = pair.find('=');
                // The map's keys are the key form of the text before '=' and its values are the
                // text after it, so "staff=crew" maps STAFF to crew.
                VRALSzHashSetValue(&map, key(pair.substr(0, eq)).c_str(), pair.substr(eq + 1).c_str());
            }
            char *out = nullptr;
            int cb = 0;
            const int r = VEXAUserModifyListConfig(list.c_str(), &out, &cb, map);
            // A result of 0 with out still pointing at the input prints " same", meaning the call
            // handed back the caller's own string. The closing number is the size the call
            // reported.
            say(result("modify", r) + " [" + (r >= 0 ? out : "") + "]" + (r == 0 && out == list.c_str() ? " same" : "") +
                " " + std::to_string(cb));
            // Only a result of 1 gives a buffer the caller owns and must free; 0 returns the input
            // itself.
            if (r == 1)
                free(out);
            VRALSzHashFree(map);
        } else if (op == "gget") {
            VEXAGROUP *g = nullptr;
            const int r = VEXAGroupGet(next().c_str(), &g);
            say(r == 0 ? "gget " + fields(g) : result("gget", r));
            VEXAGroupFree(g);
        } else if (op == "gset") {
            const std::string old = next();
            const std::string name = next();
            const int gid = num(next());
            Record rec(name, gid, next());
            const int r = VEXAGroupSet(orNull(old), &rec.g);
            // The gid is read back from the record after the call, so a gid the call stores into
            // it shows here.
            say(result("gset", r) + " gid=" + std::to_string(rec.g.gid));
        } else if (op == "namevalid") {
            const std::string n = next();
            say("namevalid " + std::to_string(VEXAGroupNameIsValid(n.c_str())));
        } else if (op == "alloc2") {
            // members dropped by the packer, then a name inside the block
            Record rec("grp", 70000, "nobody,,alice");
            VEXAGROUP *g = nullptr;
            // In the tests the packed record keeps only alice: the empty member and nobody are
            // dropped.
            const int r = VEXAGroupAlloc2(&g, "grp", 70000, rec.argv.data());
            say(r == 0 ? "alloc2 " + fields(g) : result("alloc2", r));
            // This passes the record's own name, which points inside the block being replaced, and
            // the tests expect it to be refused with 0x0D00.
            say(result("alloc2", VEXAGroupAlloc2(&g, g->szName, 1, rec.argv.data())));
            VEXAGroupFree(g);
        } else if (op == "replace") {
            const std::string list = next();
            const std::string from = next();
            const std::string to = next();
            char *out = nullptr;
            // Same ownership rule as modify: 1 means a new buffer to free, and 0 means out is the
            // input string.
            const int r = ReplaceGrpInString(list.c_str(), &out, from.c_str(), to.c_str());
            say(result("replace", r) + " [" + (r >= 0 ? out : "") + "]" + (r == 0 && out == list.c_str() ? " same" : ""));
            if (r == 1)
                free(out);
        } else if (op == "sdb") {
            // Opening the share database also builds its cache, which the rename test uses as the
            // "cache held" start.
            VEXASHAREDB *s = VEXAShareDBOpen();
            say(s != nullptr ? "sdb ok" : "sdb null " + hex(VRALErrGet()));
            VEXAShareDBClose(s);
        } else if (op == "corruptshare") {
            // a stored share record its reader refuses
            const std::string k = key(next());
            VEXASHAREDB *s = VEXAShareDBOpen();
            // The key includes its NUL as with group names, and the value is three bytes that the
            // share reader refuses. A database that will not open reports -1.
            const int r = s != nullptr ? VEXABDbSet(s->pShareDB, k.c_str(), static_cast<int>(k.size()) + 1, "bad", 3) : -1;
            say(result("corruptshare", r));
            VEXAShareDBClose(s);
        } else if (op == "share") {
            VEXASHARE *s = nullptr;
            const int r = VEXAShareGet(next().c_str(), &s);
            // Unset share lists print as empty rather than passing null to std::string.
            auto str = [](const char *p) { return std::string(p != nullptr ? p : ""); };
            say(r == 0 ? "share " + str(s->szName) + " i=" + str(s->szInvalidUsers) + " w=" + str(s->szWriteList) +
                             " r=" + str(s->szReadList)
                       : result("share", r));
            VEXAShareFree(s);
        } else if (op == "lock") {
            say(result("lock", VRALFileLock(num(next()), 0)));
        } else if (op == "unlock") {
            say(result("unlock", VRALFileUnlock(num(next()))));
        } else if (op == "flocktry") {
            // whether a second process can take the lock file exclusively
            const std::string path = next();
            // Flushing before fork keeps buffered output from being written twice, once by each
            // process.
            fflush(stdout);
            const pid_t pid = fork();
            if (pid == 0) {
                FILE *f = fopen(path.c_str(), "r");
                // The child exits 2 when the file won't open, 0 when it gets the exclusive lock
                // without waiting, and 1 when the lock is already held. _exit skips the child's
                // flushing of stdio buffers.
                _exit(f == nullptr ? 2 : flock(fileno(f), LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
            }
            int status = -1;
            waitpid(pid, &status, 0);
            // -1 stands for a child that did not exit normally.
            say("flocktry " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1));
        } else {
            // An unknown op ends the probe with 92 and leaves the remaining ops unread.
            return 92;
        }
    }
    VEXAGroupDBClose(gDb);
    return 0;
}

VEXATEST_ROOT_PROBE(probe)

using GroupDb = grouptest::GroupRoot;

TEST_F(GroupDb, BuildFiltersMembersAndKeepsTheFileFields)
{
    // Lookups ignore case, as SMMSP finds smmsp. Each get shows the stored group-file line and the
    // parsed fields, and a missing name gives 0x2000.
    EXPECT_EQ(run({"db", "get", "staff", "get", "SMMSP", "get", "users", "get", "root", "get", "nope", "curgid"}),
              (Lines{"db ok", "get staff:x:65540:Anna,admin = staff|65540|Anna,admin|1",
                     "get smmsp:x:25:admin = smmsp|25|admin|1", "get users:x:100:admin,Anna = users|100|admin,Anna|1",
                     "get root:x:0: = root|0||1", "get -1 0x2000", "curgid 70000"}));
    // The build leaves three cache files in /tmp, each with mode 644 and owned by uid 0.
    EXPECT_EQ(sh("stat -c '%n %a %u' /tmp/.db.group.*.0832"),
              "/tmp/.db.group.desc.0832 644 0\n/tmp/.db.group.id.0832 644 0\n/tmp/.db.group.name.0832 644 0\n");
}

TEST_F(GroupDb, WalkYieldsApplianceGroupsUsersAndDomainGroups)
{
    domainMode();
    app.writeFile("/usr/vexa/etc/private/domain_user", "DOM\\bob:S-1-5\n");
    // Of these domain lines only DOM\admins is loaded. A line with no colon, one with two colons,
    // a #-line and a 300-character name are all left out.
    app.writeFile("/usr/vexa/etc/private/domain_group",
                  "DOM\\admins:S-1-5-21\nno colon\nDOM\\a:b:S-1\n#hidden:S-1\nDOM\\" + std::string(300, 'x') + ":S\n");
    // a walk starts at the first key of a freshly opened handle
    EXPECT_EQ(run({"db", "walk", "3", "0", "db", "walk", "1", "1", "db", "walk", "2", "0", "get", "DOM\\admins"}),
              (Lines{"db ok", "walk DOM\\admins staff users 0xB500", "db ok", "walk root smmsp staff users 0xB500",
                     "db ok", "walk DOM\\admins 0xB500", "get DOM\\admins:x:-1: = DOM\\admins|-1||2"}));
    // No log-args file means loading the domain list recorded no event.
    EXPECT_FALSE(app.exists("/var/log/vexalogset1.args"));

    // without the list the local groups load, and the event is recorded
    sh("rm -f /tmp/.db.group.* /usr/vexa/etc/private/domain_group");
    EXPECT_EQ(run({"db", "walk", "3", "0"}), (Lines{"db ok", "walk staff users 0xB500"}));
    EXPECT_EQ(app.readFile("/var/log/vexalogset1.args"), "sys err 0x1180050A\n");
}

TEST_F(GroupDb, NamesWithoutKeyFormAreNotFound)
{
    for (const std::string &name : usertest::keylessNames())
        EXPECT_EQ(run({"gget", name}), (std::vector<std::string>{"gget -1 0x1800"})) << name.size();
}

TEST_F(GroupDb, BuildRefusesBadLines)
{
    struct Case {
        const char *name;
        std::string group;
        std::string desc;
        const char *want;
    };
    const Case cases[] = {
        {.name = "short line skipped", .group = grouptest::baseGroup() + "odd:x\n", .desc = "", .want = "db ok"},
        {.name = "gid 0 accepted", .group = grouptest::baseGroup() + "wheel:x:0:\n", .desc = "", .want = "db ok"},
        {.name = "empty gid", .group = grouptest::baseGroup() + "bad:x::\n", .desc = "", .want = "db null 0x0900"},
        {.name = "gid no number", .group = grouptest::baseGroup() + "bad:x:ab:\n", .desc = "", .want = "db null 0x0900"},
        {.name = "name without key form", .group = grouptest::baseGroup() + "b\xff:x:70001:\n", .desc = "",
         .want = "db null 0x0900"},
        {.name = "group member", .group = grouptest::baseGroup() + "g:x:70001:@users\n", .desc = "",
         .want = "db null 0x0900"},
        {.name = "no gid anywhere", .group = "#$_@GID__INDEX@_$5000$\n", .desc = "", .want = "db null 0x0900"},
        {.name = "desc without colon", .group = grouptest::baseGroup(), .desc = "nocolon\nstaff:x\n", .want = "db ok"},
    };
    for (const Case &c : cases) {
        writeGroups(c.group, c.desc);
        // Removing the cache forces each open to build from the files again.
        sh("rm -f /tmp/.db.group.*");
        EXPECT_EQ(run({"db"}), (Lines{c.want})) << c.name;
        // nothing half-built is left for the next open
        if (std::string(c.want) != "db ok") {
            // After a failed build no db.group file other than the lock remains in /tmp. The
            // trailing true keeps grep's no-match status from failing the command.
            EXPECT_EQ(sh("ls -a /tmp | grep db.group | grep -v lock; true"), "") << c.name;
        }
    }
    // a missing description file fails the build
    sh("rm -f /tmp/.db.group.* /etc/group_desc");
    EXPECT_EQ(run({"db"}), (Lines{"db null 0x0900"}));
}

TEST_F(GroupDb, CurrentGidFromTheHeaderOrTheHighestGid)
{
    struct Case {
        const char *name;
        std::string header;
        const char *want;
    };
    const Case cases[] = {
        {.name = "in range", .header = "#$_@GID__INDEX@_$70000$\n", .want = "curgid 70000"},
        {.name = "out of range", .header = "#$_@GID__INDEX@_$5000$\n", .want = "curgid 65540"},
        {.name = "none", .header = "", .want = "curgid 65540"},
    };
    for (const Case &c : cases) {
        std::string g = grouptest::baseGroup();
        // The base group file's first line is dropped and the case's header (or nothing) put in
        // its place. A header gid outside the range is ignored in favour of the highest gid in the
        // file, 65540.
        g = c.header + g.substr(g.find('\n') + 1);
        writeGroups(g, grouptest::baseDesc());
        sh("rm -f /tmp/.db.group.*");
        EXPECT_EQ(run({"db", "curgid"}), (Lines{"db ok", c.want})) << c.name;
    }
}

TEST_F(GroupDb, NameRuleAndPacking)
{
    struct Case {
        const char *name;
        const char *want;
    };
    // The cases trace the name rule: at most fifteen bytes, no leading '-' or space, no trailing
    // space, no '@' or ':', not empty, with UTF-8 letters allowed.
    const Case cases[] = {
        {.name = "fifteen_chars_x", .want = "namevalid 1"}, {.name = "sixteen_chars_xx", .want = "namevalid 0"},
        {.name = "-lead", .want = "namevalid 0"},         {.name = " lead", .want = "namevalid 0"},
        {.name = "trail ", .want = "namevalid 0"},        {.name = "a b.c-d_e", .want = "namevalid 1"},
        {.name = "a@b", .want = "namevalid 0"},           {.name = "a:b", .want = "namevalid 0"},
        {.name = "", .want = "namevalid 0"},              {.name = "gr\xc3\xbcne", .want = "namevalid 1"},
    };
    Lines ops;
    Lines want;
    for (const Case &c : cases) {
        ops.insert(ops.end(), {"namevalid", c.name});
        want.push_back(c.want);
    }
    ops.push_back("alloc2");
    want.insert(want.end(), {"alloc2 grp|70000|alice|1", "alloc2 -1 0x0D00"});
    EXPECT_EQ(run(ops), want);
}

TEST_F(GroupDb, ExistsCopiesTheStoredName)
{
    // A buffer of 6 holds "staff" and its NUL, so the stored lower-case name is copied. With 5 the
    // call returns 0 and leaves buf empty, as it does for an unknown name.
    EXPECT_EQ(run({"db", "exists", "STAFF", "6", "exists", "staff", "5", "exists", "nope", "64"}),
              (Lines{"db ok", "exists 1 staff", "exists 0 ", "exists 0 "}));
}

TEST_F(GroupDb, SetIsRebuiltWhenAFileChanges)
{
    EXPECT_EQ(run({"db", "get", "crew"}), (Lines{"db ok", "get -1 0x2000"}));
    // Changing /etc/group makes the next open rebuild, so crew appears where before it did not.
    app.writeFile("/etc/group", grouptest::baseGroup() + "crew:x:70002:gone\n", 0644);
    EXPECT_EQ(run({"db", "get", "crew"}), (Lines{"db ok", "get crew:x:70002:gone = crew|70002|gone|1"}));
    app.writeFile("/etc/group_desc", "crew:the crew\n", 0644);
    EXPECT_EQ(run({"db", "dump"}), (Lines{"db ok", "dump 0"}));
    // The dump leaves a description file that was written from outside as it is.
    EXPECT_EQ(app.readFile("/etc/group_desc"), "crew:the crew\n");
}

}  // namespace
