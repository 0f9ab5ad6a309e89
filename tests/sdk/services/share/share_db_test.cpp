// The share cache inside the appliance root: the parse of smb.conf, the
// reads, listings, writes and the dump back into smb.conf.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "base/err/vral_err.h"
#include "base/lock/vral_lock.h"
#include "base/unicode/vral_unicode.h"
#include "services/account/vexa_account.h"
#include "services/group/vexa_group.h"
#include "services/share/vexa_share.h"
#include "services/user/vexa_user_query.h"
#include "services/user/vexa_user_set.h"
#include "share_fixture.h"

namespace {

using vexatest::probe::orNull;
using vexatest::probe::result;
using sharetest::Lines;
using vexatest::probe::hex;
using vexatest::probe::num;
using vexatest::probe::say;

// The one share DB handle every op in the probe works on; it stays null until a "db" op, and "db"
// closes the open handle before opening a fresh one, so a test can re-read smb.conf within a
// single run.
VEXASHAREDB *gDb = nullptr;


// Flattens a record into the line the tests compare: name, comment, path, invalid users, write
// list, read list, then type, browseable and ftp write only. For example, "My
// Share||admin|Anna,@staff|…" means an empty invalid list, write list admin, and read list
// Anna,@staff.
std::string fields(const VEXASHARE *s)
{
    return std::string(s->szName) + "|" + s->szComment + "|" + s->szPath + "|" + s->szInvalidUsers + "|" +
           s->szWriteList + "|" + s->szReadList + "|" + std::to_string(s->fType) + "|" +
           std::to_string(s->fBrowseable) + "|" + std::to_string(s->fFtpWriteOnly);
}


// Runs the words it is given as ops, from left to right; each op takes its arguments with next()
// and prints one line with say. The exception is "append", which prints nothing. A word that names
// no op ends the run with 99.
int probe(vexatest::probe::Ops next)
{
    while (next.more()) {
        const std::string op = next();
        // Re-opening is what makes the cache parse smb.conf again after dropCache, or after a dump
        // has rewritten the file.
        if (op == "db") {
            if (gDb != nullptr)
                VEXAShareDBClose(gDb);
            gDb = VEXAShareDBOpen();
            say(gDb != nullptr ? "db ok" : "db null " + hex(VRALErrGet()));
        } else if (op == "get" || op == "dbget") {
            const std::string name = next();
            VEXASHARE *s = nullptr;
            // "get" goes through VEXAShareGet without the handle, while "dbget" reads through the
            // open gDb. On success the line holds the record's fields; otherwise it holds result's
            // rendering of the code.
            const int r = op == "get" ? VEXAShareGet(name.c_str(), &s) : VEXAShareDBGet(gDb, name.c_str(), &s);
            say(r == 0 ? op + " " + fields(s) : result(op.c_str(), r));
            VEXAShareFree(s);
        } else if (op == "enum") {
            // The argument picks which kinds of share are listed. In the enum test, 1, 2 and 4
            // give disjoint sets of names and 7 gives all eight. The names read so far are printed
            // even when the call fails, which is how a failed listing is shown to stop partway.
            VRALSzList *list = PslVRALSzListAlloc(512);
            const int r = VEXAShareEnum(&list, num(next()));
            std::string names;
            for (int k = 0; k < list->nItem; ++k)
                names += std::string(k > 0 ? "|" : "") + VRALSzListItem(list, k);
            say(result("enum", r) + " " + names);
            VRALSzListFree(list);
        } else if (op == "dump") {
            say(result("dump", VEXAShareDBDump(gDb)));
        } else if (op == "set") {
            const std::string oldName = next();
            std::string a[7];
            for (std::string &s : a)
                s = next();
            // Value-initialised, so every field not set below is zero. The pointers refer to a[]
            // and oldName, which outlive the VEXAShareDBSet call in this branch.
            VEXASHARE t{};
            t.szName = const_cast<char *>(a[0].c_str());
            t.szPath = const_cast<char *>(a[1].c_str());
            t.fType = num(a[2]);
            t.szReadList = const_cast<char *>(orNull(a[3]));
            t.szWriteList = const_cast<char *>(orNull(a[4]));
            t.szInvalidUsers = const_cast<char *>(orNull(a[5]));
            t.szComment = const_cast<char *>(orNull(a[6]));
            t.fBrowseable = 1;
            say(result("set", VEXAShareDBSet(gDb, orNull(oldName), &t)));
        } else if (op == "delete") {
            say(result("delete", VEXAShareDBDelete(gDb, next().c_str())));
        } else if (op == "corrupt") {
            char key[SHARE_KEY_SIZE];
            // The key is the share name upper-cased, which is why "corrupt satashare" reaches the
            // record that was read from [satashare].
            const int len = VRALUnicodeUTF8StrUpper(next().c_str(), key, sizeof key);
            const char bad[8] = {1, 2, 3, 4, 5, 6, 7, 0};
            // Stores an arbitrary eight-byte value under that key, with the key's terminating NUL
            // counted in its length. sync is then called so the damaged record is already on disk
            // for later reads.
            const int r = VEXABDbSet(gDb->pShareDB, key, len + 1, bad, sizeof bad);
            gDb->pShareDB->pDB->sync(gDb->pShareDB->pDB, 0);
            say(result("corrupt", r));
        } else if (op == "hold") {
            // Takes the smb lock shared and without blocking, and never releases it within the
            // probe. The lock test checks that reads nested inside this hold leave it in place.
            say(result("hold", VRALFileLock(LOCK_ID_SMB | LOCK_SH | LOCK_NB, 0)));
        } else if (op == "held") {
            // Walks gLockFileTable up to its zero-bit entry and prints, for the smb lock only,
            // whether its file is open and its reference count.
            for (const VRALLockFile *e = gLockFileTable; e->bit != 0; ++e) {
                if (e->bit == LOCK_ID_SMB)
                    say(std::string("held ") + (e->fp != nullptr ? "yes " : "no ") + std::to_string(e->refcount));
            }
        } else if (op == "stat") {
            // Prints the permission bits in decimal followed by uid:gid. For example, 0640 prints
            // as 416 (6·64 + 4·8). A path that stat cannot reach prints "stat none".
            struct stat st {};
            const std::string path = next();
            if (stat(path.c_str(), &st) != 0)
                say("stat none");
            else
                say("stat " + std::to_string(st.st_mode & 07777) + " " + std::to_string(st.st_uid) + ":" +
                    std::to_string(st.st_gid));
        } else if (op == "wins") {
            char buf[64] = "";
            // isDomain starts at -1, so a query that never sets it shows as -1 rather than looking
            // like an answer.
            int isDomain = -1;
            const int r = VEXAWinsQuery1(buf, sizeof buf, &isDomain, nullptr);
            say(result("wins", r) + " " + buf + " " + std::to_string(isDomain));
        } else if (op == "rengroup") {
            // the group under a new name, its members kept
            const std::string old = next();
            const std::string name = next();
            // Re-allocates the group under the new name with the old gid and member list, then
            // stores it under the old name. Each step runs only if the one before it returned 0.
            VEXAGROUP *g = nullptr;
            VEXAGROUP *renamed = nullptr;
            int r = VEXAGroupGet(old.c_str(), &g);
            if (r == 0)
                r = VEXAGroupAlloc2(&renamed, name.c_str(), g->gid, g->ppszMember);
            if (r == 0)
                r = VEXAGroupSet(old.c_str(), renamed);
            say(result("rengroup", r));
            VEXAGroupFree(g);
            VEXAGroupFree(renamed);
        } else if (op == "renuser") {
            // the user under a new name, its stored hash handed back
            const char *old[1] = {nullptr};
            const std::string oldName = next();
            const std::string name = next();
            // Copies every field of the stored user except the name, including the stored password
            // field. The one-entry old-name array tells VEXAUserSetMulti which user the new record
            // replaces.
            VEXAUSER *u = nullptr;
            int r = VEXAUserGet(oldName.c_str(), &u);
            VEXAUSER *renamed = nullptr;
            if (r == 0)
                r = VEXAUserAlloc(&renamed, name.c_str(), u->szPasswd, u->uid, u->gid, u->szGecos, u->szHome,
                                  u->szShell, u->expire, u->szMail, u->privilege);
            old[0] = oldName.c_str();
            if (r == 0)
                r = VEXAUserSetMulti(old, &renamed, 1);
            say(result("renuser", r));
            VEXAUserFree(u);
            VEXAUserFree(renamed);
        } else if (op == "adduser" || op == "passwd") {
            // adduser NAME PASSWORD: a new user; passwd NAME PASSWORD: the
            // same user with a new password
            const std::string name = next();
            const std::string pw = next();
            VEXAUSER *u = nullptr;
            VEXAUSER *fresh = nullptr;
            // "passwd" first fetches the user so that its other fields carry over. "adduser"
            // builds a record from fixed values and passes a null old name to VEXAUserSet, while
            // "passwd" passes the user's own name.
            int r = op == "passwd" ? VEXAUserGet(name.c_str(), &u) : 0;
            if (r == 0)
                r = op == "passwd" ? VEXAUserAlloc(&fresh, name.c_str(), pw.c_str(), u->uid, u->gid, u->szGecos,
                                                   u->szHome, u->szShell, u->expire, u->szMail, u->privilege)
                                   : VEXAUserAlloc(&fresh, name.c_str(), pw.c_str(), -1, -1, "", "", "/bin/sh", 0,
                                                   nullptr, 0);
            if (r == 0)
                r = VEXAUserSet(op == "passwd" ? name.c_str() : nullptr, fresh);
            say(result(op.c_str(), r));
            VEXAUserFree(u);
            VEXAUserFree(fresh);
        } else if (op == "append") {
            // Appends one line and a newline to a file. Used on smb.conf after "db", it makes the
            // file change behind the open cache.
            const std::string path = next();
            FILE *f = fopen(path.c_str(), "a");
            fputs((next() + "\n").c_str(), f);
            fclose(f);
        } else {
            // Any other word stops the run with 99 at this point, skipping the closing of gDb
            // below.
            return 99;
        }
    }
    // A run that gets through all its ops closes the handle before returning 0.
    if (gDb != nullptr)
        VEXAShareDBClose(gDb);
    return 0;
}

// Makes probe the program that the fixture's run() and vexatest::probe::command() start inside the
// appliance root; the lines it says come back as Lines.
VEXATEST_ROOT_PROBE(probe)

std::string removeSame(const std::string &list)
{
    // RemoveSameUsers edits the copy in place. c_str() keeps only the text up to the first NUL the
    // call leaves.
    std::string s = list;
    RemoveSameUsers(s.data());
    return s.c_str();
}

// Parse input covering many cases: a comment and a key before any section, a padded key, a blank
// line and comments in [global], a [printers] section, a comment holding quotes and a comma,
// repeated and unknown names in a list, keys the record does not hold, and "path=" written without
// blanks.
const char kConf[] =
    "; before the first section: dropped\n"
    "workgroup = stray\n"
    "[global]\n"
    "\tsecurity = user\n"
    "   workgroup = WG   \n"
    "\n"
    "# a comment in global\n"
    "\tserver string = \"Vexa NAS\"\n"
    "[printers]\n"
    "\tpath = /var/spool\n"
    "[My Share]\n"
    "\tcomment = say \"hi\", then go\n"
    "\tpath = /volume1/My Share\n"
    "\tread list = nobody,Anna,@staff,ghost,ANNA,nobody\n"
    "\twrite list = admin\n"
    "\tinvalid users = \n"
    "\tguest ok = no\n"
    "\twriteable = no\n"
    "\t# a comment line inside a share\n"
    "\tbrowseable = yes\n"
    "\thosts allow = 10.0.0.0/8\n"
    "\tvalid users = whatever\n"
    "[Docs]\n"
    "path=/volume1/Docs\n"
    "\tguest ok = yes\n"
    "\twriteable = yes\n"
    "\tftp write only = yes\n"
    "\tbrowseable = no\n";

// The shared appliance-root fixture, used unchanged.
class ShareDb : public sharetest::ShareRoot {};

// The first dump drops everything before [global] and trims the padded key. The blank line becomes
// "\t". The reserved sections come first, then the shares in key order. Each share is rewritten as
// eleven lines with "nobody" at both ends of every list, and the lines the record does not hold
// follow as read. The valid users list is built from the read and write lists.
TEST_F(ShareDb, SmbConfRoundTripByteForByte)
{
    conf(kConf);
    const Lines first = run({"db", "dump", "dbget", "My Share", "dbget", "Docs"});
    // Four lines: db, dump, and the two dbget answers.
    ASSERT_EQ(first.size(), 4u);
    EXPECT_EQ(first[1], "dump 0");
    EXPECT_EQ(first[2], "dbget My Share|say \"hi\", then go|/volume1/My Share||admin|Anna,@staff|4|1|0");
    // "Docs" and "My Share" in key order, after the reserved sections
    const std::string want =
        "[global]\n"
        "\tsecurity = user\n"
        "\tworkgroup = WG\n"
        "\t\n"
        "\t# a comment in global\n"
        "\tserver string = \"Vexa NAS\"\n"
        "[printers]\n"
        "\tpath = /var/spool\n"
        "[Docs]\n"
        "\tinvalid users=nobody,nobody\n"
        "\tvalid users=nobody,nobody\n"
        "\tcomment=\n"
        "\tpath=/volume1/Docs\n"
        "\tguest ok=yes\n"
        "\tbrowseable=no\n"
        "\tftp write only=yes\n"
        "\tread list=nobody,nobody\n"
        "\twrite list=nobody,nobody\n"
        "\twriteable=yes\n"
        "[My Share]\n"
        "\tinvalid users=nobody,nobody\n"
        "\tvalid users=nobody," +
        removeSame("Anna,@staff,admin") +
        ",nobody\n"
        "\tcomment=say \"hi\", then go\n"
        "\tpath=/volume1/My Share\n"
        "\tguest ok=no\n"
        "\tbrowseable=yes\n"
        "\tftp write only=no\n"
        "\tread list=nobody,Anna,@staff,nobody\n"
        "\twrite list=nobody,admin,nobody\n"
        "\twriteable=no\n"
        // what the record does not hold follows, as it was
        "\t# a comment line inside a share\n"
        "\thosts allow = 10.0.0.0/8\n";
    EXPECT_EQ(app.readFile("/usr/vexa/etc/smb.conf"), want);
    EXPECT_FALSE(app.exists("/usr/vexa/etc/smb.conf.tmp"));

    // read back from the file, the same records; dumped again, the same bytes
    dropCache();
    // After dropCache, "db" parses the dumped file itself. The records and the bytes of a second
    // dump must match the first run.
    const Lines again = run({"db", "dbget", "My Share", "dbget", "Docs", "dump"});
    ASSERT_EQ(again.size(), 4u);
    EXPECT_EQ(again[1], first[2]);
    EXPECT_EQ(again[2], first[3]);
    EXPECT_EQ(again[3], "dump 0");
    EXPECT_EQ(app.readFile("/usr/vexa/etc/smb.conf"), want);
}

// Every name from usertest::keylessNames answers -1 with 0x1400. The failure message prints the
// name's size, not the name itself.
TEST_F(ShareDb, NamesWithoutKeyFormAreNotFound)
{
    for (const std::string &name : usertest::keylessNames())
        EXPECT_EQ(run({"get", name}), (std::vector<std::string>{"get -1 0x1400"})) << name.size();
}

// Refused sections here are one without a path, one whose name holds a comma, one whose key
// repeats that of [Docs], and an empty one. Each is written after the shares byte for byte, blank
// line and padding included.
TEST_F(ShareDb, RefusedSectionsAreKeptAsReadAfterTheShares)
{
    conf("[global]\n\tsecurity = user\n"
         "[Bad]\n  comment = no path  \n\n"
         "[a,b]\n\tpath = /x\n"
         "[Docs]\n\tpath = /d\n\tguest ok = yes\n\twriteable = no\n"
         "[DOCS]\n\tpath = /other\n"
         "[empty]\n");
    EXPECT_EQ(run({"db", "dump", "dbget", "Docs", "dbget", "Bad"}),
              (Lines{"db ok", "dump 0", "dbget Docs||/d||||1|1|0", "dbget -1 " + hex(ERR_SHARE_NOT_FOUND)}));
    const std::string text = app.readFile("/usr/vexa/etc/smb.conf");
    const std::string tail =
        "\twriteable=no\n"
        "[Bad]\n  comment = no path  \n\n"
        "[a,b]\n\tpath = /x\n"
        "[DOCS]\n\tpath = /other\n"
        "[empty]\n";
    // Guards the substr below against a file shorter than the expected tail.
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;
    // and stay so through the next parse and dump
    dropCache();
    EXPECT_EQ(run({"db", "dump"}), (Lines{"db ok", "dump 0"}));
    EXPECT_EQ(app.readFile("/usr/vexa/etc/smb.conf"), text);
}

// From the cases below, guest ok and writeable alone give yes/no → 1, yes/yes → 2 and no/no → 4. A
// share with neither key gets 4, and "NO"/"YES" are read in any case. The lists must agree with
// those values; any mix that no type describes leaves the section refused, shown as not found.
TEST_F(ShareDb, TypeFromUsersGroupAndConfValues)
{
    struct Case {
        const char *name;
        const char *lines;
        int type;
    } cases[] = {
        {"inv", "invalid users = @users\n\tread list = @users\n\tguest ok = no\n\twriteable = no", 4},
        {"wr", "write list = Anna,@users\n\tread list = @users\n\tguest ok = yes\n\twriteable = yes", 2},
        {"rd", "read list = @users\n\tguest ok = yes\n\twriteable = no", 1},
        {"users2", "write list = @users2\n\tguest ok = no\n\twriteable = no", 4},
        {"yesyes", "guest ok = yes\n\twriteable = yes", 2},
        {"yesno", "guest ok = yes\n\twriteable = no", 1},
        {"nono", "guest ok = no\n\twriteable = no", 4},
        {"absent", "browseable = NO\n\tftp write only = YES", 4},
        // no record says what samba reads here: kept as read (-1)
        {"noyes", "guest ok = no\n\twriteable = yes", -1},
        {"inv_open", "invalid users = @users\n\tguest ok = yes\n\twriteable = yes", -1},
        {"wr_closed", "write list = @users\n\tguest ok = no\n\twriteable = no", -1},
        {"rd_closed", "read list = @users", -1},
    };
    std::string text = "[global]\n\tsecurity = user\n";
    Lines ops = {"db"};
    Lines want = {"db ok"};
    for (const Case &c : cases) {
        text += std::string("[") + c.name + "]\n\tpath = /v/" + c.name + "\n\t" + c.lines + "\n";
        ops.insert(ops.end(), {"dbget", c.name});
    }
    conf(text);
    const Lines got = run(ops);
    ASSERT_EQ(got.size(), 1 + std::size(cases));
    for (size_t k = 0; k < std::size(cases); ++k) {
        const std::string &line = got[k + 1];
        if (cases[k].type < 0) {
            EXPECT_EQ(line, "dbget -1 " + hex(ERR_SHARE_NOT_FOUND)) << cases[k].name;
            continue;
        }
        // type|browseable|ftp write only at the end
        const std::string tail = line.substr(line.size() - 5);
        EXPECT_EQ(tail, std::to_string(cases[k].type) + (cases[k].name == std::string("absent") ? "|0|1" : "|1|0"))
            << line;
    }
    // got[4] is the users2 case. A write list of @users2 gives type 4 where @users with open
    // values gave 2, so @users2 is not read as @users.
    EXPECT_EQ(got[4], "dbget users2||/v/users2||@users2||4|1|0");
}

TEST_F(ShareDb, EnumListsOrdinarySharesInKeyOrder)
{
    std::string text = "[global]\n\tsecurity = user\n";
    for (const char *n :
         {"usbshare", "USBSHARE12", "usbshare1a", "usbbackup", "satashare", "satashare1", "My Share", "Docs"})
        text += std::string("[") + n + "]\n\tpath = /v\n";
    conf(text);
    EXPECT_EQ(run({"enum", "1", "enum", "2", "enum", "4", "enum", "0", "enum", "7"}),
              (Lines{"enum 4 Docs|My Share|satashare1|usbshare1a", "enum 3 usbbackup|usbshare|USBSHARE12",
                     "enum 1 satashare", "enum 0 ",
                     "enum 8 Docs|My Share|satashare|satashare1|usbbackup|usbshare|USBSHARE12|usbshare1a"}));
    // a record that cannot be read makes the list no list
    EXPECT_EQ(run({"db", "corrupt", "satashare", "enum", "1"}),
              (Lines{"db ok", "corrupt 0", "enum -1 " + hex(ERR_BAD_FORMAT) + " Docs|My Share"}));
}

TEST_F(ShareDb, WritesStoreBeforeTheyDelete)
{
    conf("[global]\n\tsecurity = user\n[Docs]\n\tpath = /d\n[Media]\n\tpath = /m\n");
    EXPECT_EQ(run({"db",
                   // a new share under a taken name, a rename onto another share
                   "set", "-", "DOCS", "/x", "1", "-", "-", "-", "-",
                   "set", "Docs", "media", "/x", "1", "-", "-", "-", "-",
                   // a rename to a refused name leaves the old record
                   "set", "Docs", "a,b", "/x", "1", "-", "-", "-", "-",
                   // the same key: replaced; a case-only rename keeps one record
                   "set", "Docs", "DOCS", "/d2", "2", "Anna", "-", "-", "c",
                   "set", "Media", "Films", "/m", "4", "-", "-", "-", "-",
                   "dbget", "docs", "dbget", "media", "dbget", "films"}),
              (Lines{"db ok", "set -1 " + hex(ERR_SHARE_EXISTS), "set -1 " + hex(ERR_SHARE_EXISTS),
                     "set -1 " + hex(ERR_BAD_SHARE_NAME), "set 0", "set 0", "dbget DOCS|c|/d2|||Anna|2|1|0",
                     "dbget -1 " + hex(ERR_SHARE_NOT_FOUND), "dbget Films||/m||||4|1|0"}));
}

TEST_F(ShareDb, DumpKeepsOwnerAndModeUnderUmask0)
{
    conf("[global]\n\tsecurity = user\n[Docs]\n\tpath = /d\n", 0640);
    sh("chown 1024:100 /usr/vexa/etc/smb.conf");
    EXPECT_EQ(runUmask0({"db", "set", "-", "New", "/n", "1", "-", "-", "-", "-", "dump", "stat",
                         "/usr/vexa/etc/smb.conf"}),
              (Lines{"db ok", "set 0", "dump 0", "stat 416 1024:100"}));
    EXPECT_NE(app.readFile("/usr/vexa/etc/smb.conf").find("[New]\n"), std::string::npos);
}

TEST_F(ShareDb, DumpRefusesACacheBehindSmbConf)
{
    conf("[global]\n\tsecurity = user\n[Docs]\n\tpath = /d\n");
    EXPECT_EQ(run({"db", "append", "/usr/vexa/etc/smb.conf", "[Late]\n\tpath = /l", "dump"}),
              (Lines{"db ok", "dump -1 " + hex(ERR_OPEN_FAILED)}));
    EXPECT_NE(app.readFile("/usr/vexa/etc/smb.conf").find("[Late]"), std::string::npos);
}

TEST_F(ShareDb, ReadsReleaseOnlyTheLocksTheyTook)
{
    conf("[global]\n\tsecurity = user\n[Docs]\n\tpath = /d\n");
    // nested in the caller's shared hold, which stays
    EXPECT_EQ(run({"hold", "get", "Docs", "enum", "1", "held"}),
              (Lines{"hold 0", "get Docs||/d||||4|1|0", "enum 1 Docs", "held yes 1"}));
    // refused while another process holds the lock exclusively
    run({"hold"});
    // The probe runs while flock holds the same lock file exclusively. get fails with
    // ERR_LOCK_FAILED and leaves the lock neither open nor counted.
    const approot::RunResult r = app.run(
        {"/usr/bin/flock", "-x", "/tmp/lock/lock_smb", "/bin/sh", "-c", vexatest::probe::command() + " get Docs held"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(vexatest::probe::said(r.out), (Lines{"get -1 " + hex(ERR_LOCK_FAILED), "held no 0"}));
}

}  // namespace
