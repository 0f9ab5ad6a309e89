// Accounts, groups and memberships kept whole through every change: domain
// lists beside local records, dumps with a shadow line missing, locked
// hashes, renames through refused groups and in chains, and the home
// folders on a volume that another user can write.  Where the fixture is
// sound, shadow's pwck and grpck read copies of what was written.
#include <gtest/gtest.h>

#include <crypt.h>

#include <cstdlib>
#include <cstring>

#include <string>
#include <vector>

#include "../user/user_fixture.h"

namespace {

using usertest::Lines;

const std::string kNobodyPasswd = "nobody:x:65534:100::/nonexist:/bin/false\n";
const std::string kNobodyShadow = "nobody:*:19000:0:99999:7:::\n";

std::string groups(const std::string &extra = "")
{
    return "#$_@GID__INDEX@_$65536$\n"
           "root:x:0:\n"
           "users:x:100:admin,Anna\n"
           "staff:x:65536:nobody,Anna,nobody\n" +
           extra;
}

// The share's write list repeats nobody around Anna, so a rename can be checked for changing only
// the middle item. When rewritten, the line loses the spaces around '=', as in "\twrite
// list=nobody,Bea,nobody".
const char kSmbConf[] =
    "[global]\n"
    "\tsecurity = user\n"
    "\tworkgroup = WG\n"
    "[docs]\n"
    "\tpath = /volume1/docs\n"
    "\twrite list = nobody,Anna,nobody\n"
    "[homes]\n"
    "\tpath = /volume1/homes\n";

// The account files as the fixture writes them, with nobody for the
// members grpck looks up.
usertest::Accounts accounts()
{
    usertest::Accounts a = usertest::baseAccounts();
    a.passwd += kNobodyPasswd;
    a.shadow += kNobodyShadow;
    return a;
}

std::string replaced(std::string s, const std::string &from, const std::string &to)
{
    // The search resumes after the inserted text, so a replacement that contains the searched text
    // is not scanned again. For example, replaced("a,Anna,Anna", "Anna", "Anne") gives
    // "a,Anne,Anne".
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

// Every test starts from the same accounts, groups, group description and user-security smb.conf,
// and from a bound volume that holds homes/Anna.
class Whole : public usertest::UserRoot {
protected:
    void SetUp() override
    {
        // The base setup runs first, and the volume is bound before volumeDir creates the home
        // folder on it.
        UserRoot::SetUp();
        bindVolume();
        volumeDir("homes/Anna");
        writeAccounts(accounts());
        app.writeFile("/etc/group", groups(), 0644);
        app.writeFile("/etc/group_desc", "staff:the staff\n", 0644);
        app.writeFile("/usr/vexa/etc/smb.conf", kSmbConf, 0644);
        app.writeFile("/etc.defaults/vexainfo.conf", "support_download=\"no\"\n");
    }
    void domain(std::string conf = kSmbConf)
    {
        // This replaces only the first "security = user". If conf lacks that text, find returns
        // npos and std::string::replace throws std::out_of_range.
        conf.replace(conf.find("security = user"), strlen("security = user"), "security = domain");
        app.writeFile("/usr/vexa/etc/smb.conf", conf, 0644);
    }
    bool logged(const std::string &text)
    {
        // This is a substring match over every syslog line, and it returns on the first hit.
        for (const std::string &l : app.syslog())
            if (l.find(text) != std::string::npos)
                return true;
        return false;
    }
    // shadow's checks on copies: pwck finds nothing, grpck only the gid
    // header line ("" when both pass so).
    std::string oracles()
    {
        // The checks run on copies in a temporary directory, with -r for read-only mode and stderr
        // merged into the output. Each exit code is echoed, so the expected text holds both the
        // messages and the statuses.
        const std::string out = sh(
            "d=$(mktemp -d) && cp /etc/passwd /etc/shadow /etc/group \"$d\" && "
            "{ pwck -r -q \"$d/passwd\" \"$d/shadow\"; echo \"pwck $?\"; grpck -r \"$d/group\"; echo \"grpck $?\"; } "
            "2>&1; rm -r \"$d\"");
        const std::string want = "pwck 0\ninvalid group file entry\ndelete line '#$_@GID__INDEX@_$65536$'? No\n"
                                 "grpck: no changes\ngrpck 2\n";
        // On a mismatch the whole output is returned, so the failing assertion shows what pwck or
        // grpck said.
        return out == want ? "" : out;
    }
    // The result is the file type, octal mode, owner uid and gid, with stat's trailing newline,
    // e.g. "directory 755 0 0\n".
    std::string stat(const std::string &path) { return sh("stat -c '%F %a %u %g' " + vexatest::shellQuote(path)); }
};

TEST_F(Whole, DomainListsNeverReplaceLocalRecords)
{
    domain();
    // admin clashes with a local user, and the second and third lines are logged as unusable
    // names. DOM\bob is listed but is still not found by get.
    app.writeFile("/usr/vexa/etc/private/domain_user", "admin:1\n#vexa@deprecated:2\nDOM\\a:b:S-1\nDOM\\bob:S-1\n");
    app.writeFile("/usr/vexa/etc/private/domain_group", "staff:S-1\nDOM\\admins:S-1\n");
    // The batch adds newbie and renames Anna to Anne with a new hash. Only "go" commits, and each
    // queued user then reports its name, uid, gid and home state.
    EXPECT_EQ(run({"user", "-", "newbie", "pw", "user", "Anna", "Anne", "$1$ab$x", "go", "get", "DOM\\bob"}),
              (Lines{"go 0", "newbie 1031 100 home kept", "Anne 1026 100 home kept", "get DOM\\bob -1"}))
        << app.syslog().back();
    usertest::Accounts a = accounts();
    // The expected passwd edits the base file. Anna's line becomes Anne's, with an empty comment
    // field and a home path under the new name. newbie is inserted just before the line that
    // starts with "gone:", because the pattern is anchored to the start of a line.
    EXPECT_EQ(app.readFile("/etc/passwd"),
              replaced(replaced(a.passwd, "Anna:x:1026:100:Anna;,B;;:/var/services/homes/Anna:/bin/sh\n",
                                "Anne:x:1026:100::/var/services/homes/Anne:/bin/sh\n"),
                       "\ngone:", "\nnewbie:x:1031:100::/caller/home:/bin/sh\ngone:"));
    // The rename reaches both member lists and keeps staff's duplicate nobody entries, and the
    // header line stays first.
    EXPECT_EQ(app.readFile("/etc/group"), "#$_@GID__INDEX@_$65536$\nroot:x:0:\nusers:x:100:admin,Anne\n"
                                          "staff:x:65536:nobody,Anne,nobody\n");
    EXPECT_EQ(app.readFile("/etc/group_desc"), "staff:the staff\n");
    // The index header moves to newbie's uid 1031, and Anne keeps Anna's place in the record
    // order.
    EXPECT_EQ(app.readFile("/etc/vexauser.conf"),
              "#$_@UID__INDEX@_$1031$\n# record user misc, format \"user_name:user_privilege:user_mail\"\n"
              "admin:0:admin@x\nguest:1:\nAnne:0:\nnewbie:0:\ngone:0:\n");
    EXPECT_EQ(oracles(), "");
    EXPECT_TRUE(logged("domain_user line 1: user admin already stored, skipped"));
    EXPECT_TRUE(logged("domain_user line 2: unusable user name, skipped"));
    EXPECT_TRUE(logged("domain_user line 3: unusable user name, skipped"));
    EXPECT_TRUE(logged("domain_group line 1: group staff already stored, skipped"));
    // both lists' lines go by the user domain build's file, as they always have
    for (const char *text : {"/usr/vexa/etc/private/domain_user line 1: user admin already stored, skipped",
                             "/usr/vexa/etc/private/domain_group line 1: group staff already stored, skipped"})
        EXPECT_TRUE(loggedFrom("user_db_domain_build.cpp", text)) << text;
}

TEST_F(Whole, AUserWithoutShadowLineKeepsNoChangeOut)
{
    usertest::Accounts a = accounts();
    // svc gets a passwd line but deliberately no shadow line.
    a.passwd += "svc:x:200:100::/h:/bin/sh\n";
    writeAccounts(a);
    EXPECT_EQ(run({"user", "-", "newbie", "pw", "go"}), (Lines{"go 0", "newbie 1031 100 home kept"}));
    // uid order: svc after root, newbie before gone
    const std::string base = accounts().passwd;
    const size_t admin = base.find("admin:");
    const size_t gone = base.find("gone:");
    EXPECT_EQ(app.readFile("/etc/passwd"), base.substr(0, admin) + "svc:x:200:100::/h:/bin/sh\n" +
                                               base.substr(admin, gone - admin) +
                                               "newbie:x:1031:100::/caller/home:/bin/sh\n" + base.substr(gone));
    const std::string shadow = app.readFile("/etc/shadow");
    // A commit for another user must not invent a shadow line for svc. It must still write
    // newbie's MD5-crypt hash, and the failed shadow lookup for svc is only logged.
    EXPECT_EQ(shadow.find("svc:"), std::string::npos) << shadow;
    EXPECT_NE(shadow.find("\nnewbie:$1$"), std::string::npos) << shadow;
    EXPECT_TRUE(logged("VEXABDbGet(pUserDb->pPWDShadow) [SVC] failed. vexaerr=0x2000"));
}

TEST_F(Whole, LockedHashIsNoSalt)
{
    usertest::Accounts a = accounts();
    a.passwd += "locked:x:1600:100::/h:/bin/sh\n";
    // The '!' in front of the MD5 hash marks the stored password as locked, so the old field is
    // not a plain crypt string.
    a.shadow += "locked:!" + usertest::md5("old", "ab") + ":19000:0:99999:7:::\n";
    writeAccounts(a);
    EXPECT_EQ(run({"user", "locked", "locked", "n3w", "go"}), (Lines{"go 0", "locked 1600 100 home kept"}));
    const std::string shadow = app.readFile("/etc/shadow");
    const size_t at = shadow.find("\nlocked:");
    ASSERT_NE(at, std::string::npos) << shadow;
    // The offset 8 is the length of "\nlocked:" (1 + 6 + 1), so hash is the second shadow field up
    // to the next colon.
    const std::string hash = shadow.substr(at + 8, shadow.find(':', at + 8) - at - 8);
    // rfind with position 0 is a starts-with test.
    ASSERT_EQ(hash.rfind("$1$", 0), 0u) << hash;
    // crypt with the stored hash as its setting reuses that hash's own salt. Getting the hash back
    // proves it is a well-formed MD5-crypt string and that it matches "n3w".
    EXPECT_EQ(std::string(crypt("n3w", hash.c_str())), hash);
    EXPECT_EQ(oracles(), "");
}

TEST_F(Whole, EmptyNamesAreMissesNotFailures)
{
    const std::string lm(32, 'A');
    const std::string nt(32, 'B');
    const std::string hash = usertest::md5("n3w", "zz");
    // passwd2 gets an empty second name first and an empty first name second, and both still
    // succeed for Anna. A get of the empty name reports a miss, -1 0x1D00, rather than a failure.
    EXPECT_EQ(run({"passwd2", "Anna", "", hash, lm, nt, "passwd2", "", "Anna", hash, lm, nt, "get", ""}),
              (Lines{"passwd2 0", "passwd2 0", "get -1 0x1D00"}));
    const std::string shadow = app.readFile("/etc/shadow");
    // The hash is replaced while the aging fields around it stay as they were, and the LM and NT
    // strings of 32 'A's and 32 'B's land in smbpasswd under uid 1026.
    EXPECT_NE(shadow.find("\nAnna:" + hash + ":19000:0:99999:7::20000:\n"), std::string::npos) << shadow;
    EXPECT_NE(app.readFile("/usr/vexa/etc/private/smbpasswd").find("Anna:1026:" + lm + ":" + nt + ":"),
              std::string::npos);
    EXPECT_EQ(oracles(), "");
}

TEST_F(Whole, FailedHashStoreReachesNoLaterDump)
{
    const std::string oldShadow = app.readFile("/etc/shadow");
    // Its output is ignored; this lookup only precedes the failing call.
    run({"get", "Anna"});
    // failput makes a store fail during the next command, so passwd2 must report -1 and leave
    // shadow byte for byte as it was.
    const Lines out = run({"failput", ".smb.0832", "passwd2", "Anna", "gone", usertest::md5("n3w", "zz"),
                           std::string(32, 'A'), std::string(32, 'B')});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].rfind("passwd2 -1 ", 0), 0u) << out[0];
    EXPECT_EQ(app.readFile("/etc/shadow"), oldShadow);
    // A later, unrelated commit rewrites shadow, yet Anna must still carry her old hash, and
    // smbpasswd must hold none of the LM value from the failed call.
    EXPECT_EQ(run({"user", "-", "newbie", "pw", "go"}), (Lines{"go 0", "newbie 1031 100 home kept"}));
    const std::string shadow = app.readFile("/etc/shadow");
    EXPECT_NE(shadow.find("\nAnna:" + usertest::md5("old", "ab") + ":19000:0:99999:7::20000:\n"), std::string::npos)
        << shadow;
    EXPECT_EQ(app.readFile("/usr/vexa/etc/private/smbpasswd").find(std::string(32, 'A')), std::string::npos);
}

TEST_F(Whole, UnreadableChrootListFailsOnlyRenames)
{
    // A directory stands where the chroot list file should be, so the list cannot be read as a
    // file.
    app.mkdir("/usr/vexa/etc/ftpchroot.conf", 0755);
    EXPECT_EQ(run({"user", "-", "newbie", "pw", "go"}), (Lines{"go 0", "newbie 1031 100 home kept"}));
    const Lines out = run({"user", "Anna", "Bea", "x", "go"});
    ASSERT_EQ(out.size(), 2u);
    // Adding a user does not need the list, but renaming does. Only the rename fails, and the
    // directory keeps its mode and owner and stays empty.
    EXPECT_EQ(out[0].rfind("go -1 ", 0), 0u) << out[0];
    EXPECT_EQ(stat("/usr/vexa/etc/ftpchroot.conf"), "directory 755 0 0\n");
    EXPECT_EQ(sh("ls -A /usr/vexa/etc/ftpchroot.conf"), "");
}

TEST_F(Whole, ChainedRenameRefused)
{
    app.writeFile("/usr/vexa/etc/ftpchroot.conf", "Anna\n", 0644);
    // The second rename names "bea", which matches the just-renamed Bea only case-insensitively.
    // It is refused as a duplicated key, while the first rename still commits and get Cleo misses.
    EXPECT_EQ(run({"user", "Anna", "Bea", "x", "user", "bea", "Cleo", "x", "go", "get", "Cleo"}),
              (Lines{"go 0", "Bea 1026 100 home kept", "Cleo -1 -1 home kept", "get -1 0x1D00"}));
    // The first rename is carried into the chroot list, the groups, the share's write list and the
    // home folder.
    EXPECT_EQ(app.readFile("/usr/vexa/etc/ftpchroot.conf"), "Bea\n");
    EXPECT_EQ(app.readFile("/etc/group"), replaced(groups(), "Anna", "Bea"));
    EXPECT_NE(app.readFile("/usr/vexa/etc/smb.conf").find("\twrite list=nobody,Bea,nobody\n"), std::string::npos);
    EXPECT_TRUE(app.exists("/volume1/homes/Bea"));
    EXPECT_TRUE(logged("Duplicated key:[BEA]"));
    EXPECT_EQ(oracles(), "");
}

TEST_F(Whole, RenameReachesSystemAndLongNamedGroups)
{
    // The name is exactly 16 characters.
    const std::string longName = "sixteen_chars_xx";
    app.writeFile("/etc/group",
                  groups(longName + ":x:70002:nobody,Anna,nobody\nzeta:x:70003:nobody,admin,Anna,nobody\n"), 0644);
    EXPECT_EQ(run({"user", "Anna", "Anne", "x", "go"}), (Lines{"go 0", "Anne 1026 100 home kept"}));
    const std::string want =
        replaced(groups(longName + ":x:70002:nobody,Anna,nobody\nzeta:x:70003:nobody,admin,Anna,nobody\n"), "Anna",
                 "Anne");
    EXPECT_EQ(app.readFile("/etc/group"), want);
    // a rebuild from the files keeps her everywhere
    sh("touch -d 2001-01-01 /etc/group");
    // For users, members lists more names than the raw group line, and staff shows Anne alone
    // although its line also names nobody twice.
    EXPECT_EQ(run({"members", "users", "members", longName, "members", "staff", "members", "zeta"}),
              (Lines{"members 0 admin,Anne,gone,guest,nobody,nomisc", "members 0 Anne", "members 0 Anne",
                     "members 0 admin,Anne"}));
    EXPECT_EQ(app.readFile("/etc/group"), want);
    EXPECT_EQ(oracles(), "");
}

TEST_F(Whole, GroupLinesOfOneKeyRefuseBuildAndRename)
{
    // The two cases add a group whose key equals staff's, once by case and once exactly.
    for (const std::string &extra : {std::string("Staff:x:70004:nobody,admin,nobody\n"),
                                     std::string("staff:x:70004:nobody,admin,nobody\n")}) {
        app.writeFile("/etc/group", groups(extra), 0644);
        usertest::Accounts a = accounts();
        writeAccounts(a);
        // Building the set fails with 0x0900, so the rename never starts, and each account file,
        // the groups, the description and the old home folder are checked unchanged.
        EXPECT_EQ(run({"user", "Anna", "Anne", "x", "go"}), (Lines{"go -1 0x0900", "Anne -1 -1 home kept"})) << extra;
        EXPECT_EQ(app.readFile("/etc/group"), groups(extra));
        EXPECT_EQ(app.readFile("/etc/passwd"), a.passwd);
        EXPECT_EQ(app.readFile("/etc/shadow"), a.shadow);
        EXPECT_EQ(app.readFile("/etc/vexauser.conf"), a.vexauser);
        EXPECT_EQ(app.readFile("/usr/vexa/etc/private/smbpasswd"), a.smbpasswd);
        EXPECT_EQ(app.readFile("/etc/group_desc"), "staff:the staff\n");
        EXPECT_TRUE(app.exists("/volume1/homes/Anna"));
        // extra.substr(0, 5) is the clashing group's five-letter name as written, "Staff" or
        // "staff".
        EXPECT_TRUE(logged("/etc/group line 5: group " + extra.substr(0, 5) + " has the key of group staff")) << extra;
    }
}

TEST_F(Whole, AccountLinesOfOneKeyRefuseEveryUserCall)
{
    struct Case {
        const char *file;
        // A pointer to member picks which Accounts string gets the clashing line, so one loop
        // covers all four files.
        std::string usertest::Accounts::*field;
        std::string extra;
        std::string logLine;  // names the file, its line and both names
    };
    const std::string hash = usertest::md5("x", "cd");
    const std::string smbTail = ":11111111111111111111111111111111:22222222222222222222222222222222:[U          ]:LCT-5F000000:\n";
    // "straße" and "STRASSE" differ by case and by ß against ss, and they are expected to share
    // one key. The others differ from Anna only in case.
    const Case cases[] = {
        {"/etc/passwd", &usertest::Accounts::passwd, "anna:x:1040:100::/var/services/homes/anna:/bin/sh\n",
         "/etc/passwd line 8: user anna has the key of user Anna"},
        {"/etc/passwd", &usertest::Accounts::passwd,
         "stra\u00dfe:x:1041:100::/h:/bin/sh\nSTRASSE:x:1042:100::/h:/bin/sh\n",
         "/etc/passwd line 9: user STRASSE has the key of user stra\u00dfe"},
        {"/etc/shadow", &usertest::Accounts::shadow, "ANNA:" + hash + ":19000:0:99999:7:::\n",
         "/etc/shadow line 8: user ANNA has the key of user Anna"},
        {"/etc/vexauser.conf", &usertest::Accounts::vexauser, "aNNA:0:\n",
         "/etc/vexauser.conf line 7: user aNNA has the key of user Anna"},
        {"/usr/vexa/etc/private/smbpasswd", &usertest::Accounts::smbpasswd, "anna:1026" + smbTail,
         "/usr/vexa/etc/private/smbpasswd line 5: user anna has the key of user Anna"},
    };
    // the build refuses the set: every call fails as an open that failed
    for (const Case &c : cases) {
        // Each case starts from fresh accounts, so only one clash exists at a time.
        usertest::Accounts a = accounts();
        a.*c.field += c.extra;
        writeAccounts(a);
        // Every call in the batch fails with the same 0x0900 as a failed open: add, rename, both
        // gets, enum and passwd2. The rename's result line shows the new name with uids of -1.
        EXPECT_EQ(run({"user", "-", "newbie", "pw", "go", "user", "Anna", "Anne", "x", "go", "get", "Anna", "get",
                       "admin", "enum", "1", "passwd2", "Anna", "admin", hash, std::string(32, 'A'),
                       std::string(32, 'B')}),
                  (Lines{"go -1 0x0900", "newbie -1 -1 home kept", "go -1 0x0900", "Anne -1 -1 home kept",
                         "get -1 0x0900", "get -1 0x0900", "enum -1 0x0900", "passwd2 -1 0x0900"}))
            << c.extra;
        EXPECT_EQ(app.readFile("/etc/passwd"), a.passwd) << c.extra;
        EXPECT_EQ(app.readFile("/etc/shadow"), a.shadow) << c.extra;
        EXPECT_EQ(app.readFile("/etc/vexauser.conf"), a.vexauser) << c.extra;
        EXPECT_EQ(app.readFile("/usr/vexa/etc/private/smbpasswd"), a.smbpasswd) << c.extra;
        EXPECT_EQ(app.readFile("/etc/group"), groups()) << c.extra;
        EXPECT_TRUE(logged(c.logLine)) << c.logLine;
    }
}

// Characters a collation ignores: names that differ by them are different
// users to the caches, and so to every step that compares names.
const char *const kIgnorable[] = {"\u00ad", "\u200b", "\u034f", "\u200d", "\u2060", "\ufeff"};

TEST_F(Whole, NamesACollationTakesForOneStayApart)
{
    for (const char *c : kIgnorable) {
        // hidden is Anna with an ignorable character between "An" and "na", a separate account
        // with uid 1041.
        const std::string hidden = std::string("An") + c + "na";
        usertest::Accounts a = accounts();
        a.passwd += hidden + ":x:1041:100::/h:/bin/sh\nbob:x:1042:100::/h:/bin/sh\n";
        a.shadow += hidden + ":!:19000:0:99999:7:::\nbob:!:19000:0:99999:7:::\n";
        writeAccounts(a);
        app.writeFile("/etc/group", groups(), 0644);
        app.writeFile("/usr/vexa/etc/ftpchroot.conf", "Anna\nbob\n", 0644);
        // a rename of the other user leaves Anna chrooted
        EXPECT_EQ(run({"user", hidden, "Xavier", "x", "go"}), (Lines{"go 0", "Xavier 1041 100 home kept"})) << c;
        // The chroot list, which names Anna, must not lose her line when hidden is renamed.
        EXPECT_EQ(app.readFile("/usr/vexa/etc/ftpchroot.conf"), "Anna\nbob\n") << c;
        // a chrooted user renamed to a name Anna's collates with stays chrooted
        EXPECT_EQ(run({"user", "bob", hidden, "x", "go"}), (Lines{"go 0", hidden + " 1042 100 home kept"})) << c;
        // bob's line in the list is replaced by the name he takes, and Anna's line stays.
        EXPECT_EQ(app.readFile("/usr/vexa/etc/ftpchroot.conf"), "Anna\n" + hidden + "\n") << c;
        // Anna renamed to the key of another user is refused; to a key of
        // her own is a rename
        const std::string upper = std::string("AN") + c + "NA";
        EXPECT_EQ(run({"user", "Anna", upper, "x", "go"}), (Lines{"go -1 0x1C00", upper + " -1 -1 home kept"})) << c;
        EXPECT_EQ(run({"user", "Anna", std::string("A") + c + "nna", "x", "go"}),
                  (Lines{"go 0", std::string("A") + c + "nna 1026 100 home kept"}))
            << c;
        EXPECT_EQ(app.readFile("/usr/vexa/etc/ftpchroot.conf"), hidden + "\n" + std::string("A") + c + "nna\n") << c;
        const std::string passwd = app.readFile("/etc/passwd");
        EXPECT_NE(passwd.find(hidden + ":x:1042:"), std::string::npos) << passwd;
        EXPECT_NE(passwd.find("Xavier:x:1041:"), std::string::npos) << passwd;
        // the mail group loses only the member named
        const std::string anna = std::string("A") + c + "nna";
        app.writeFile("/etc/group", groups("smmsp:x:25:admin," + anna + "\n"), 0644);
        // hidden is no member of smmsp, so removing it must leave admin and Anna's new name in
        // place.
        EXPECT_EQ(run({"smmsp", hidden, "-", "3", "members", "smmsp"}), (Lines{"smmsp 0", "members 0 admin," + anna}))
            << c;
        EXPECT_EQ(oracles(), "") << c;
    }
}

TEST_F(Whole, DomainMemberWithColonStopsNoWalk)
{
    domain();
    // users has a domain member followed by a colon and an extra field after it.
    app.writeFile("/etc/group", "#$_@GID__INDEX@_$65536$\nroot:x:0:\nusers:x:100:admin,DOM\\eve:x\n"
                                "staff:x:65536:nobody,Anna,nobody\n",
                  0644);
    EXPECT_EQ(run({"user", "Anna", "Anne", "x", "go"}), (Lines{"go 0", "Anne 1026 100 home kept"}));
    // The member after the colon is dropped from users, and the walk still reaches staff and
    // renames Anna there.
    EXPECT_EQ(app.readFile("/etc/group"),
              "#$_@GID__INDEX@_$65536$\nroot:x:0:\nusers:x:100:admin\nstaff:x:65536:nobody,Anne,nobody\n");
    EXPECT_EQ(oracles(), "");
}

TEST_F(Whole, ListItemsTrimmed)
{
    std::string conf = kSmbConf;
    // The write list becomes "admin, DOM\eve ,\tAnna", with spaces and a tab around the items.
    conf.replace(conf.find("nobody,Anna,nobody"), strlen("nobody,Anna,nobody"), "admin, DOM\\eve ,\tAnna");
    domain(conf);
    // modify matches ANNA to Anna regardless of case, and reports a result each for smb.conf, the
    // groups and a third step ("null -1 0x0D00").
    EXPECT_EQ(run({"modify", "ANNA", "Anne"}), (Lines{"smbconf 0", "group 0", "null -1 0x0D00"}));
    const std::string written = app.readFile("/usr/vexa/etc/smb.conf");
    // The items come back trimmed, with Anna renamed and nobody at both ends.
    EXPECT_NE(written.find("\twrite list=nobody,admin,DOM\\eve,Anne,nobody\n"), std::string::npos) << written;
}

TEST_F(Whole, DotNamesAreNoUsers)
{
    // The volume and homes folders are stat'ed first, so a "." or ".." home could not touch them
    // unnoticed.
    const std::string volume = stat("/volume1");
    const std::string homes = stat("/volume1/homes");
    // Each add and the rename to ".." fail with 0x1A00, even though the result lines still show
    // the name with a uid and gid.
    EXPECT_EQ(run({"user", "-", ".", "pw", "go", "user", "-", "..", "pw", "go", "user", "Anna", "..", "pw", "go"}),
              (Lines{"go -1 0x1A00", ". 1031 100 home kept", "go -1 0x1A00", ".. 1031 100 home kept", "go -1 0x1A00",
                     ".. 1026 100 home kept"}));
    EXPECT_EQ(stat("/volume1"), volume);
    EXPECT_EQ(stat("/volume1/homes"), homes);
    // No refused name reaches passwd.
    EXPECT_EQ(app.readFile("/etc/passwd"), accounts().passwd);
}

}  // namespace
