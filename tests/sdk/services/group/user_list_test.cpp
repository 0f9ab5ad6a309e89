// Cleaning user lists against the user and group caches, and renaming
// names inside one list.
#include <gtest/gtest.h>

#include <string>

#include "group_fixture.h"

namespace {

using grouptest::Lines;
using UserList = grouptest::GroupRoot;

// All five lists run in one probe after a single "db", so each is checked against the same caches.
// Names that differ only in case collapse to the first match, in the spelling the cache stores:
// "anna,ANNA" gives "Anna". Unknown names and empty items are dropped, and the kept names stay in
// their first order.
TEST_F(UserList, KeepsKnownNamesOnceInTheirStoredSpelling)
{
    // One list case: a label, the raw comma-separated input, and the exact line the probe must
    // print for it.
    struct Case {
        const char *name;
        std::string list;
        std::string want;
    };
    const Case cases[] = {
        {.name = "users", .list = "anna,ANNA,nobody,,ghost,admin,NOBODY", .want = "valid [Anna,admin]"},
        {.name = "groups", .list = "@users,@USERS,@nope,@,@staff2", .want = "valid [@users]"},
        {.name = "no key form", .list = "admin,b\xff," + std::string(600, 'x') + ",@\xfe,Anna", .want = "valid [admin,Anna]"},
        {.name = "domain items outside domain mode", .list = "DOM\\bob,gone", .want = "valid [gone]"},
        {.name = "empty", .list = "", .want = "valid []"},
    };
    // "db" goes first and its reply "db ok" heads the expected lines; every "valid" after it runs
    // in that same process.
    Lines ops = {"db"};
    Lines want = {"db ok"};
    // Each case adds two operations and one expected line, in the same order. The single
    // comparison below therefore fails as a whole if any case differs, without naming the case.
    for (const Case &c : cases) {
        ops.insert(ops.end(), {"valid", c.list});
        want.push_back(c.want);
    }
    EXPECT_EQ(run(ops), want);
}

// Without "db", "valid" on a list holding a group item fails with "-1 0x4000". "valid1" on users
// alone still collapses admin/Admin and drops nobody, but it fails in the same way once a group
// item appears.
TEST_F(UserList, GroupItemsNeedAGroupDatabase)
{
    EXPECT_EQ(run({"valid", "admin,@users", "valid1", "admin,Admin,nobody", "valid1", "admin,@users"}),
              (Lines{"valid -1 0x4000", "valid1 [admin]", "valid1 -1 0x4000"}));
}

TEST_F(UserList, DomainUsersOnlyWhenTheCacheHoldsThem)
{
    domainMode();
    // The domain user and group caches, one "name:id" line each.
    app.writeFile("/usr/vexa/etc/private/domain_user", "DOM\\bob:S-1-5\n");
    app.writeFile("/usr/vexa/etc/private/domain_group", "DOM\\admins:S-1-5\n");
    EXPECT_EQ(run({"db", "valid", "dom\\BOB,DOM\\eve,@DOM\\ADMINS,@DOM\\nope,admin"}),
              (Lines{"db ok", "valid [DOM\\bob,@DOM\\admins,admin]"}));
}

// A domain item is dropped only when smb.conf makes the appliance no
// domain member, read as samba reads it; a member whose file server is
// off has no domain list loaded and keeps its items as they stand.
TEST_F(UserList, DomainItemsDroppedOnlyOutsideMembership)
{
    // One membership case: the lines under [global] in smb.conf, the runsamba value, and the
    // expected reply.
    struct Case {
        const char *name;
        const char *global;  // nullptr: no smb.conf
        const char *runsamba;
        const char *want;
    };
    const Case cases[] = {
        {.name = "ADS_as_testparm_prints_it",
         .global = "\tsecurity = ADS\n\trealm = DOM.EXAMPLE.COM\n\tworkgroup = DOM\n",
         .runsamba = "yes",
         .want = "valid [DOM\\bob,admin]"},
        {.name = "Domain_key_in_capitals",
         .global = "\tSECURITY = Domain\n\tworkgroup = DOM\n",
         .runsamba = "yes",
         .want = "valid [DOM\\bob,admin]"},
        {.name = "continued_line",
         .global = "\tsecurity = \\\n\t\tdomain\n\tworkgroup = DOM\n",
         .runsamba = "yes",
         .want = "valid [DOM\\bob,admin]"},
        {.name = "member_file_server_off",
         .global = "\tsecurity = domain\n\tworkgroup = DOM\n",
         .runsamba = "no",
         .want = "valid [dom\\BOB,DOM\\eve,admin]"},
        {.name = "server_role_member_off",
         .global = "\tserver role = member server\n\tworkgroup = DOM\n",
         .runsamba = "no",
         .want = "valid [dom\\BOB,DOM\\eve,admin]"},
        // a member, but with no domain list loaded
        {.name = "server_role_member_on",
         .global = "\tserver role = member server\n\tworkgroup = DOM\n",
         .runsamba = "yes",
         .want = "valid [dom\\BOB,DOM\\eve,admin]"},
        {.name = "user", .global = "\tsecurity = user\n\tworkgroup = WG\n", .runsamba = "no", .want = "valid [admin]"},
        {.name = "no_security_key", .global = "\tworkgroup = WG\n", .runsamba = "yes", .want = "valid [admin]"},
        {.name = "no_smb_conf", .global = nullptr, .runsamba = "yes", .want = "valid [admin]"},
    };
    // Only DOM\bob is cached as a domain user; no domain group cache is written here.
    app.writeFile("/usr/vexa/etc/private/domain_user", "DOM\\bob:S-1-5\n");
    for (const Case &c : cases) {
        // Clears the /tmp/.db.* files and smb.conf, so nothing a previous case produced is seen by
        // the next one.
        sh("rm -f /tmp/.db.* /usr/vexa/etc/smb.conf");
        if (c.global != nullptr)
            app.writeFile("/usr/vexa/etc/smb.conf", std::string("[global]\n") + c.global);
        // The runsamba switch each case sets, next to the codepage line.
        app.writeFile("/etc/vexainfo.conf", std::string("codepage=\"utf8\"\nrunsamba=\"") + c.runsamba + "\"\n");
        // In the member cases that have a list loaded, DOM\bob is kept in its stored spelling and
        // DOM\eve is dropped. With no list loaded, both are kept as given. Outside membership,
        // both are dropped and only admin survives.
        EXPECT_EQ(run({"db", "valid", "dom\\BOB,DOM\\eve,admin"}), (Lines{"db ok", c.want})) << c.name;
    }
}

// Map keys match names without regard to case (ANNA=Hanna renames anna), and an empty value drops
// the name. The first number is 1 when anything changed, and "same" appears when nothing did. The
// last number is one more than the length of the joined list: "admin,Hanna" is 11 characters and
// 12 is expected.
TEST_F(UserList, RenameMapChangesOrDropsNames)
{
    struct Case {
        const char *name;
        const char *list;
        const char *map;
        const char *want;
    };
    const Case cases[] = {
        {.name = "rename second", .list = "admin,anna", .map = "ANNA=Hanna", .want = "modify 1 [admin,Hanna] 12"},
        {.name = "drop second", .list = "admin,Anna", .map = "anna=", .want = "modify 1 [admin] 6"},
        {.name = "drop both", .list = "admin,Anna", .map = "anna=,admin=", .want = "modify 1 [] 1"},
        {.name = "none", .list = "admin,Anna", .map = "bob=x", .want = "modify 0 [admin,Anna] same 11"},
        {.name = "empty list", .list = "", .map = "bob=x", .want = "modify 0 [] same 1"},
    };
    // Each case runs in its own probe, with its name attached to a failure.
    for (const Case &c : cases)
        EXPECT_EQ(run({"modify", c.list, c.map}), (Lines{c.want})) << c.name;
}

}  // namespace
