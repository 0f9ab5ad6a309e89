// User lookups, listings, counts, free uids and group members inside the
// appliance root.
#include <gtest/gtest.h>
#include <sys/file.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../user/user_fixture.h"
#include "base/err/vral_err.h"
#include "base/list/vral_list.h"
#include "base/lock/vral_lock.h"
#include "services/group/vexa_group.h"
#include "services/user/vexa_user_query.h"

namespace {

using usertest::Lines;
using vexatest::probe::result;
using vexatest::probe::say;

// Converts an op argument with atoi, so an argument that is not a number reads as 0 instead of
// stopping the run.
int num(const std::string &s)
{
    return atoi(s.c_str());
}

// "op N: a,b,c" for a list the call filled.
std::string listed(const char *op, int r, const VRALSzList *l)
{
    std::string s = result(op, r) + ":";
    // The first item is preceded by a blank and each later one by a comma, so an empty list leaves
    // the line ending at the colon, as in the "enum 0:" that
    // ListsCountTheirNodesAndAnEmptyListIsNull expects.
    for (int i = 0; i < l->nItem; ++i)
        s += std::string(i == 0 ? " " : ",") + VRALSzListItem(l, i);
    return s;
}

// Reads op names and their arguments from next in order and says one or more lines per op. Each op
// takes a fixed number of arguments, so a wrong count shifts every later op. An unknown name ends
// the run with 92, and 0 means every op was read.
int probe(vexatest::probe::Ops next)
{
    while (next.more()) {
        const std::string op = next();
        if (op == "get") {
            VEXAUSER *u = nullptr;
            // The user is read only when the call returns 0; otherwise the line carries the result
            // and code as result() formats them.
            const int r = VEXAUserGet(next().c_str(), &u);
            say(r == 0 ? "get " + std::string(u->szName) + " " + std::to_string(u->uid) : result("get", r));
            VEXAUserFree(u);
        } else if (op == "smb") {
            const std::string name = next();
            // The same size is passed for both hash buffers. LookupsAndHashes expects 33, room for
            // 32 characters and a NUL, to succeed, and 32 and 34 to fail; 40 bytes keep every size
            // it tries inside the arrays.
            const int cb = num(next());
            char lm[40] = "", nt[40] = "";
            const int r = VEXAUserGetSmbPasswd(name.c_str(), lm, cb, nt, cb);
            say(result("smb", r) + (r == 0 ? std::string(" ") + lm + " " + nt : ""));
        } else if (op == "local") {
            VEXALOCALUSERINFO *head = nullptr;
            const int r = VEXALocalUserInfoEnum(&head);
            std::string s = result("local", r) + ":";
            // Nodes are followed through pNext until null, printing name/uid/gid in the order the
            // call linked them.
            for (VEXALOCALUSERINFO *p = head; p != nullptr; p = p->pNext)
                s += " " + std::string(p->szName) + "/" + std::to_string(p->uid) + "/" + std::to_string(p->gid);
            // A null head, the form an empty result takes in
            // ListsCountTheirNodesAndAnEmptyListIsNull, adds " (null)" after the count.
            say(s + (head == nullptr ? " (null)" : ""));
            VEXALocalUserInfoFree(&head);
            // VEXALocalUserInfoFree gets the head's address, and the next line reports whether the
            // call left head null.
            say(head == nullptr ? "freed" : "kept");
        } else if (op == "enum") {
            VRALSzList *l = PslVRALSzListAlloc(512);
            // The mask picks the sources as the tests expect them: 1 gives local names, 2 the
            // domain name file, and 3 both merged in case-blind order (admin, Anna, Beth, DOM\bob
            // ...), while mask 8 is refused. The call gets the list's address, so l is read again
            // afterwards.
            const int r = VEXAUserEnum(&l, num(next()));
            say(listed("enum", r, l));
            VRALSzListFree(l);
        } else if (op == "total") {
            say(result("total", VEXAUserTotalNum(num(next()))));
        } else if (op == "avail") {
            say(result("avail", VEXAUserAvailableNum()));
        } else if (op == "setcur") {
            // Writes the current-uid marker straight into the uid store as the raw bytes of an
            // int, sizeof v of them; a failed open gives -1 without a call.
            VEXAUSERDB *db = VEXAUserDBOpen();
            const int v = num(next());
            say(result("setcur", db == nullptr ? -1
                                               : VEXABDbSet(db->pPWDUID, USER_KEY_CURRENT_UID,
                                                            USER_KEY_CURRENT_UID_LEN, &v, sizeof v)));
            VEXAUserDBClose(db);
        } else if (op == "dropcur") {
            // Removing the marker makes the next freeuid search without it; FreeUidFromTheMarker
            // expects 2001 then, one above Beth's 2000.
            VEXAUSERDB *db = VEXAUserDBOpen();
            say(result("dropcur", db == nullptr ? -1
                                                : VEXABDbDelete(db->pPWDUID, USER_KEY_CURRENT_UID,
                                                                USER_KEY_CURRENT_UID_LEN)));
            VEXAUserDBClose(db);
        } else if (op == "freeuid") {
            VEXAUSERDB *db = VEXAUserDBOpen();
            // The free uid comes back as the call's result and is printed like any other result.
            say(result("freeuid", VEXAUserGetFreeUid(db)));
            VEXAUserDBClose(db);
        } else if (op == "members") {
            VRALSzList *l = PslVRALSzListAlloc(512);
            // The list starts with "kept" so the output shows members are appended after what the
            // list already held, and that a failed lookup leaves that item in place.
            VRALSzListPush(&l, "kept");
            const int r = VEXAGroupListMember(next().c_str(), &l);
            say(listed("members", r, l));
            VRALSzListFree(l);
        } else if (op == "putname") {
            // a record of the name file as stored, its NUL only with "nul"
            VEXAUSERDB *db = VEXAUserDBOpen();
            const std::string key = next();
            const std::string value = next();
            // Arguments are read as key, value, then the NUL flag. Any flag but "nul" stores the
            // value's bytes without a terminator, which is how
            // WalksSkipRecordsTheyCannotReadAndFailOnABrokenFile plants an unreadable record.
            const int cb = static_cast<int>(value.size()) + (next() == "nul" ? 1 : 0);
            // The key always carries its NUL, so only the value's form differs between planted
            // records.
            const int klen = static_cast<int>(key.size()) + 1;
            say(result("putname", db == nullptr ? -1 : VEXABDbSet(db->pPWDName, key.c_str(), klen, value.c_str(), cb)));
            VEXAUserDBClose(db);
        } else if (op == "holdpw") {
            // The caller's own hold survives the readers, also failed ones.
            say(result("holdpw", VRALFileLock(LOCK_ID_PW | LOCK_EX | LOCK_NB, 0)));
        } else if (op == "pwref") {
            // The table ends at the first entry whose bit is 0. For the passwd lock the reference
            // count is printed, which ReadersLeaveTheCallersLockHeld expects to be back at 1 after
            // the readers ran.
            for (int k = 0; gLockFileTable[k].bit != 0; ++k)
                if (gLockFileTable[k].bit == LOCK_ID_PW)
                    say("pwref " + std::to_string(gLockFileTable[k].refcount));
        } else {
            return 92;
        }
    }
    return 0;
}

VEXATEST_ROOT_PROBE(probe)

class UserQuery : public usertest::UserRoot {
protected:
    // Hidden-user candidates: a second uid-0 name, root, 1024, 1025, a
    // domain user; names out of key order to show the listing's order.
    void SetUp() override
    {
        UserRoot::SetUp();
        usertest::Accounts a = usertest::baseAccounts();
        // toor has a second uid 0 and sys has uid 999, and neither appears in any expected
        // listing, while Beth, with uid 2000 and gid 101, does. Each passwd line has a matching
        // shadow line.
        a.passwd += "toor:x:0:0::/root:/bin/sh\nsys:x:999:100::/:/bin/false\nBeth:x:2000:101::/h:/bin/sh\n";
        a.shadow += "toor:!:19000:0:99999:7:::\nsys:!:19000:0:99999:7:::\nBeth:!:19000:0:99999:7:::\n";
        writeAccounts(a);
        // The domain name file holds one name, the one entry that mask 2 lists and that total 2
        // counts.
        app.writeFile("/usr/vexa/etc/private/domain_user", "DOM\\bob:S-1-5\n");
        domainMode();
        // staff lists nobody twice along with ghost and gone; GroupMembers expects only Anna and
        // gone back from this line.
        app.writeFile("/etc/group",
                      "root:x:0:\nusers:x:100:root\nsmmsp:x:25:\n"
                      "staff:x:65536:nobody,Anna,ghost,gone,nobody\n");
        app.writeFile("/etc/group_desc", "");
    }
    void guestSupport(const char *value)
    {
        // maxaccounts of 10 sets what avail reports. The expected avail is 10 less the mask-3
        // total: 10 - 6 = 4 with guest support off and 10 - 7 = 3 with it on.
        app.writeFile("/etc.defaults/vexainfo.conf", std::string("guestsupport=\"") + value +
                                                         "\"\nmaxaccounts=\"10\"\n");
    }
};

TEST_F(UserQuery, HiddenUsersLeftOutOfListsAndCounts)
{
    struct Case {
        const char *name;
        const char *guest;
        Lines want;
    };
    const Case cases[] = {
        {.name = "guest support off",
         .guest = "no",
         .want = {"local 5: admin/1024/100 Anna/1026/100 Beth/2000/101 gone/1500/100 nomisc/1028/100", "freed",
                  "enum 5: admin,Anna,Beth,gone,nomisc", "enum 1: DOM\\bob",
                  "enum 6: admin,Anna,Beth,DOM\\bob,gone,nomisc", "total 6", "total 1", "avail 4"}},
        {.name = "guest support on",
         .guest = "yes",
         .want = {"local 6: admin/1024/100 Anna/1026/100 Beth/2000/101 gone/1500/100 guest/1025/100 "
                  "nomisc/1028/100",
                  "freed", "enum 6: admin,Anna,Beth,gone,guest,nomisc", "enum 1: DOM\\bob",
                  "enum 7: admin,Anna,Beth,DOM\\bob,gone,guest,nomisc", "total 7", "total 1", "avail 3"}},
    };
    for (const Case &c : cases) {
        guestSupport(c.guest);
        // With guest support off, guest is left out like root, toor and sys, so the local walk and
        // mask 1 give five names and mask 3 adds DOM\bob for six. Turning support on adds
        // guest/1025 to each.
        EXPECT_EQ(run({"local", "enum", "1", "enum", "2", "enum", "3", "total", "3", "total", "2", "avail"}), c.want)
            << c.name;
    }
}

TEST_F(UserQuery, ListsCountTheirNodesAndAnEmptyListIsNull)
{
    guestSupport("no");
    usertest::Accounts a;
    a.passwd = "root:x:0:0::/root:/bin/sh\nguest:x:1025:100::/:/bin/false\n";
    a.shadow = "root:!:1:0:99999:7:::\nguest:!:1:0:99999:7:::\n";
    writeAccounts(a);
    app.writeFile("/usr/vexa/etc/smb.conf", "[global]\n\tsecurity = user\n");
    // Only hidden accounts remain, so the local walk yields no node and head stays null, mask 1
    // lists nothing with count 0, and both total 0 and enum 8 fail with the same code.
    EXPECT_EQ(run({"local", "enum", "1", "total", "0", "enum", "8"}),
              (Lines{"local 0: (null)", "freed", "enum 0:", "total -1 0x0D00", "enum -1 0x0D00:"}));
}

TEST_F(UserQuery, LookupsAndHashes)
{
    // The lookups ignore case: ANNA and anna both find the stored spelling Anna. nomisc, which has
    // an account, fails the hash lookup with the same code as the unknown nobody.
    EXPECT_EQ(run({"get", "ANNA", "get", "nobody", "smb", "anna", "33", "smb", "nomisc", "33", "smb", "Anna", "32",
                   "smb", "Anna", "34"}),
              (Lines{"get Anna 1026", "get -1 0x1D00",
                     "smb 0 11111111111111111111111111111111 22222222222222222222222222222222", "smb -1 0x1D00",
                     "smb -1 0x0D00", "smb -1 0x0D00"}));
}

TEST_F(UserQuery, NamesWithoutKeyFormAreNotFound)
{
    // Every name from keylessNames() must miss both the account lookup and the hash lookup; the
    // failure message carries only the name's length.
    for (const std::string &name : usertest::keylessNames())
        EXPECT_EQ(run({"get", name, "smb", name, "33"}), (Lines{"get -1 0x1D00", "smb -1 0x1D00"})) << name.size();
}

TEST_F(UserQuery, ReadersLeaveTheCallersLockHeld)
{
    guestSupport("no");
    // The probe takes the passwd lock first. The lookup, the walk and the smb lookup refused for
    // its size of 32 all run while it is held, and pwref must still show one reference afterwards.
    EXPECT_EQ(run({"holdpw", "get", "Anna", "local", "smb", "x", "32", "pwref"}),
              (Lines{"holdpw 0", "get Anna 1026", "local 5: admin/1024/100 Anna/1026/100 Beth/2000/101 "
                                                  "gone/1500/100 nomisc/1028/100",
                     "freed", "smb -1 0x0D00", "pwref 1"}));
}

TEST_F(UserQuery, FreeUidFromTheMarker)
{
    // In the first run the base accounts plus the fixture's Beth hold 1024, 1025, 1026, 1028, 1500
    // and 2000. Markers 3072, 500 and 1026 all lead to 1027, and with the marker dropped the
    // expected answer is 2001, one above the highest uid.
    usertest::Accounts a = usertest::baseAccounts();
    std::string allTaken = a.passwd;
    // Every uid from 1024 to 3072 ends up taken: the loop adds a u<uid> account for each one the
    // base accounts do not already hold, those being 1024, 1025, 1026, 1028 and 1500. allTaken is
    // written only at the last step.
    for (int uid = 1024; uid <= 3072; ++uid)
        if (uid != 1024 && uid != 1025 && uid != 1026 && uid != 1028 && uid != 1500)
            allTaken += "u" + std::to_string(uid) + ":x:" + std::to_string(uid) + ":100::/:/bin/sh\n";
    // 3072 wraps to 1024, taken, so 1025 (taken), 1026 (taken), then 1027
    EXPECT_EQ(run({"setcur", "3072", "freeuid", "setcur", "500", "freeuid", "setcur", "1026", "freeuid", "dropcur",
                   "freeuid"}),
              (Lines{"setcur 0", "freeuid 1027", "setcur 0", "freeuid 1027", "setcur 0", "freeuid 1027",
                     "dropcur 0", "freeuid 2001"}));
    // Only root and uid 1025 are left, so 1024 is free, and both the wrapped marker 3072 and the
    // marker 500, below the range, give it. Shadow is emptied for this step and the later ones.
    a.passwd = "root:x:0:0::/root:/bin/sh\nx:x:1025:100::/:/bin/sh\n";
    a.shadow = "";
    writeAccounts(a);
    EXPECT_EQ(run({"setcur", "3072", "freeuid", "setcur", "500", "freeuid"}),
              (Lines{"setcur 0", "freeuid 1024", "setcur 0", "freeuid 1024"}));
    // With only 1024 taken, the search from the wrapped marker passes it and stops at 1025.
    a.passwd = "x:x:1024:100::/:/bin/sh\n";
    writeAccounts(a);
    EXPECT_EQ(run({"setcur", "3072", "freeuid"}), (Lines{"setcur 0", "freeuid 1025"}));
    a.passwd = allTaken;
    writeAccounts(a);
    // With every uid from 1024 to 3072 taken, the search fails with the same code whether it
    // starts from the wrapped 3072 or from 2000.
    EXPECT_EQ(run({"setcur", "3072", "freeuid", "setcur", "2000", "freeuid"}),
              (Lines{"setcur 0", "freeuid -1 0x1F00", "setcur 0", "freeuid -1 0x1F00"}));
}

TEST_F(UserQuery, DomainUsersTheSharesName)
{
    guestSupport("no");
    app.writeFile("/usr/vexa/etc/private/domain_user", "DOM\\bob:S-1-5\nDOM\\eve:S-1-6\n");
    // Share a also names admin and @staff, and share b repeats DOM\bob; mask 4 is expected to give
    // DOM\bob once, with neither admin nor the group entry.
    app.writeFile("/usr/vexa/etc/smb.conf",
                  "[global]\n\tsecurity = domain\n\tworkgroup = DOM\n"
                  "[a]\n\tpath = /a\n\twrite list = DOM\\bob,admin,@staff\n"
                  "[b]\n\tpath = /b\n\twrite list = DOM\\bob\n");
    // once each, and the names of the name file again for mask 2
    EXPECT_EQ(run({"enum", "4", "enum", "6"}), (Lines{"enum 1: DOM\\bob", "enum 3: DOM\\bob,DOM\\bob,DOM\\eve"}));
}

TEST_F(UserQuery, GroupMembers)
{
    guestSupport("no");
    // The group name is matched without regard to case, each list keeps its preset "kept" item
    // first, and the unknown nogroup fails yet still prints that item.
    EXPECT_EQ(run({"members", "USERS", "members", "staff", "members", "nogroup"}),
              (Lines{"members 0: kept,admin,Anna,Beth,gone,nomisc", "members 0: kept,Anna,gone",
                     "members -1 0x1800: kept"}));
}

TEST_F(UserQuery, WalksSkipRecordsTheyCannotReadAndFailOnABrokenFile)
{
    // ZED is stored without its NUL and YAN's value has no fields, so only XAV, uid 2600, joins
    // the five accounts listed, making six.
    guestSupport("no");
    // a value without its NUL and one without its colons are passed over
    EXPECT_EQ(run({"putname", "ZED", "zed:x:2500:100::/z:/bin/sh", "-", "putname", "YAN", "yan", "nul", "putname",
                   "XAV", "xav:x:2600:100::/x:/bin/sh", "nul", "local", "enum", "1", "total", "1"}),
              (Lines{"putname 0", "putname 0", "putname 0",
                     "local 6: admin/1024/100 Anna/1026/100 Beth/2000/101 gone/1500/100 nomisc/1028/100 "
                     "xav/2600/100",
                     "freed", "enum 6: admin,Anna,Beth,gone,nomisc,xav", "total 6"}));

    // a leaf the library cannot find (the file cut short) ends every walk
    // with ERR_ENUM_FAILED
    usertest::Accounts a = usertest::baseAccounts();
    // Adds 3000 accounts, u10000 to u12999, with uids 3000 to 5999. writeAccounts replaces the
    // fixture's Beth, so mask 1 counts the four base names plus these: 4 + 3000 = 3004.
    for (int i = 0; i < 3000; ++i)
        a.passwd += "u" + std::to_string(10000 + i) + ":x:" + std::to_string(3000 + i) + ":100::/u:/bin/sh\n";
    writeAccounts(a);
    EXPECT_EQ(run({"total", "1"}), (Lines{"total 3004"}));
    // The shell cuts the last 16384 bytes off the name cache file in /tmp and must exit 0 for the
    // checks after it to mean anything.
    const approot::RunResult r =
        app.run({"/bin/sh", "-c",
                 "f=/tmp/.db.user.name.0832; truncate -s $(( $(stat -c %s $f) - 16384 )) $f"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The walks now fail: local gives the error with a null head and still frees, and both totals
    // give the same code. The keyed lookup of anna still finds Anna 1026.
    EXPECT_EQ(run({"local", "total", "1", "total", "3", "get", "anna"}),
              (Lines{"local -1 0x9800: (null)", "freed", "total -1 0x9800", "total -1 0x9800", "get Anna 1026"}));
}

}  // namespace
