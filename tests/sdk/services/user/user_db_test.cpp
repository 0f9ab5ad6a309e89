// The user database inside the appliance root: its build from the account
// files, the reads, and the life of its cache files under /tmp.
#include <db_185.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "base/err/vral_err.h"
#include "base/unicode/vral_unicode.h"
#include "services/group/vexa_group.h"
#include "services/share/vexa_share.h"
#include "services/user/vexa_user.h"
#include "codepages_data.h"
#include "user_fixture.h"

namespace {

using vexatest::probe::orNull;
using vexatest::probe::result;
using usertest::Lines;
using vexatest::probe::hex;
using vexatest::probe::num;
using vexatest::probe::say;

// The handle that "db", "openfile", "check" and most read and write ops use. It lives across the
// ops of one probe run and is closed when the ops run out.
VEXAUSERDB *gDb = nullptr;
// A second handle opened by "hold". It lets a test keep an older view while gDb or "rebuild"
// replaces the set on disk.
VEXAUSERDB *gHeld = nullptr;

// The lookup key of a name is its UTF-8 upper case, as stored in the name file, so "Anna" becomes
// "ANNA". A conversion that fails or yields nothing gives "", which matches no user.
std::string key(const std::string &name)
{
    char b[USER_KEY_SIZE];
    return VRALUnicodeUTF8StrUpper(name.c_str(), b, sizeof b) > 0 ? b : "";
}


// Joins one user's fields with "|" in a fixed order, so a single string comparison checks every
// field of a lookup.
std::string fields(const VEXAUSER *u)
{
    return std::string(u->szName) + "|" + u->szPasswd + "|" + std::to_string(u->uid) + "|" + std::to_string(u->gid) +
           "|" + u->szGecos + "|" + u->szHome + "|" + u->szShell + "|" + std::to_string(u->expire) + "|" +
           u->szMail + "|" + std::to_string(u->type) + "|" + std::to_string(u->privilege);
}


// Prints "get" and the fields on success. Otherwise it prints -1 and the error code, as in "get -1
// 0x1D00" for an unknown name; a null handle counts as a failure.
void get(VEXAUSERDB *db, const std::string &name)
{
    VEXAUSER *u = nullptr;
    if (db == nullptr || VEXAUserDBGet(db, key(name).c_str(), &u) != 0)
        say(result("get", -1));
    else
        say("get " + fields(u));
    VEXAUserFree(u);
}

// Appends a line in place and puts the modification time back into the
// same second: an edit made in the second of a dump.
int appendSameSecond(const std::string &path, const std::string &line)
{
    // The times are read before the write so that the old ones can be put back.
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return -1;
    FILE *f = fopen(path.c_str(), "a");
    if (f == nullptr)
        return -1;
    fputs((line + "\n").c_str(), f);
    fclose(f);
    // Access time is restored as it was. The mtime keeps its second and moves one nanosecond,
    // wrapping to 0 inside the same second when tv_nsec was 999999999. The file is then different,
    // yet its whole-second time is unchanged.
    const struct timespec ts[2] = {st.st_atim, {st.st_mtim.tv_sec, (st.st_mtim.tv_nsec + 1) % 1000000000}};
    return utimensat(AT_FDCWD, path.c_str(), ts, 0);
}

// A stored key or value as text, its NUL bytes written as "\0".
std::string shown(const char *p, int cb)
{
    // Each NUL becomes a backslash and 0, so "ROOT" stored with its terminator shows as ROOT\0.
    std::string s;
    for (int i = 0; i < cb; ++i)
        s += p[i] == '\0' ? std::string("\\0") : std::string(1, p[i]);
    return s;
}

// Every record of the five files, in the set's order and each file's key
// order: "name KEY=VALUE"; of the markers only "#CURRENT_UID" (its value).
void records()
{
    // Opens and closes its own handle, so the listing does not depend on gDb.
    VEXAUSERDB *db = VEXAUserDBOpen();
    if (db == nullptr) {
        say("records null");
        return;
    }
    // The five files in the order the output lists them; each is walked from its first key to its
    // last.
    const std::pair<const char *, VEXABDB *> files[] = {{"name", db->pPWDName},
                                                        {"misc", db->pPWDVexaser},
                                                        {"shadow", db->pPWDShadow},
                                                        {"smb", db->pPWDSMB},
                                                        {"uid", db->pPWDUID}};
    char *k = nullptr;
    char *v = nullptr;
    int cbK = 0;
    int cbV = 0;
    for (const auto &[what, h] : files) {
        VEXABDbCursorSetType(h, BDB_CURSOR_FIRST);
        // The cursor type is FIRST before the first read and NEXT after each record; the loop ends
        // when a read fails.
        while (VEXABDbCursorGet(h, 0, &k, &cbK, &v, &cbV) == 0) {
            VEXABDbCursorSetType(h, BDB_CURSOR_NEXT);
            const std::string key = shown(k, cbK);
            // The current-uid marker holds a 4-byte int, copied out with memcpy and printed in
            // decimal. Every other key starting with '#' is skipped.
            if (key == USER_KEY_CURRENT_UID && cbV == 4) {
                int cur = 0;
                memcpy(&cur, v, 4);
                say(std::string(what) + " " + key + "=" + std::to_string(cur));
            } else if (k[0] != '#') {
                say(std::string(what) + " " + key + "=" + shown(v, cbV));
            }
        }
        // A walk must end with ERR_END_OF_RECORDS. Any other code is printed, so a walk cut short
        // shows in the output.
        if (VRALErrGet() != ERR_END_OF_RECORDS)
            say(std::string(what) + " walk failed " + hex(VRALErrGet()));
    }
    // One pair of buffers serves every cursor read of every file and is freed once, here.
    free(k);
    free(v);
    VEXAUserDBClose(db);
}

// Writes every live file of the user set anew with pages of psize bytes,
// every record and its mode kept: a set an older build left.
int repage(unsigned int psize)
{
    // Each of the five user files is copied record by record into a new file with the requested
    // page size, then renamed over the old one.
    for (const char *suffix : {".name.0832", ".misc.0832", ".shadow.0832", ".smb.0832", ".uid.0832"}) {
        const std::string path = std::string(USER_DB_PREFIX) + suffix;
        const std::string tmp = path + ".repage";
        struct stat st {};
        DB *from = dbopen(path.c_str(), O_RDONLY, 0, DB_BTREE, nullptr);
        if (from == nullptr || stat(path.c_str(), &st) != 0)
            return -1;
        BTREEINFO info;
        memset(&info, 0, sizeof info);
        info.psize = psize;
        // Only the uid file holds duplicate keys, since one uid can belong to several names, as
        // 001700 does for ZOE and ABE below. It is therefore rebuilt with R_DUP.
        info.flags = strcmp(suffix, ".uid.0832") == 0 ? R_DUP : 0;
        // O_EXCL makes a leftover temporary file fail the run instead of being written into.
        DB *to = dbopen(tmp.c_str(), O_RDWR | O_CREAT | O_EXCL, st.st_mode & 0777, DB_BTREE, &info);
        if (to == nullptr)
            return -1;
        DBT k{};
        DBT v{};
        for (int r = from->seq(from, &k, &v, R_FIRST); r == 0; r = from->seq(from, &k, &v, R_NEXT)) {
            if (to->put(to, &k, &v, 0) != 0)
                return -1;
        }
        from->close(from);
        // chmod sets the original mode outright, whatever the umask did to the creation mode.
        // rename then puts the new file in place of the live one.
        if (to->close(to) != 0 || chmod(tmp.c_str(), st.st_mode & 0777) != 0 || rename(tmp.c_str(), path.c_str()) != 0)
            return -1;
    }
    return 0;
}

// Reads op names and their arguments from next and prints one line per op through say, which the
// tests compare. An unknown op returns 92 and a failed allocation in "set" returns 90, both apart
// from the normal 0.
int probe(vexatest::probe::Ops next)
{
    while (next.more()) {
        const std::string op = next();
        if (op == "codepages") {
            // before any ICU call: the code pages' stand-in converters
            codepages::useTestConverters();
        } else if (op == "db") {
            // The previous handle is closed before reopening, so "db" can repeat within a run. A
            // failed open prints the code in hex, e.g. "db null 0x0900".
            VEXAUserDBClose(gDb);
            gDb = VEXAUserDBOpen();
            say(gDb != nullptr ? "db ok" : "db null " + hex(VRALErrGet()));
        } else if (op == "openfile") {
            say(result("openfile", VEXAUserDBOpenFile(&gDb, USER_DB_PREFIX)));
        } else if (op == "check") {
            // In the tests below, check reports 1 after the set was damaged or replaced and 0 when
            // it was current.
            say(result("check", VEXAUserDBCheckAndRebuild(&gDb)));
        } else if (op == "rebuild") {
            say(result("rebuild", VEXAUserDBRebuild()));
        } else if (op == "hold") {
            say(result("hold", VEXAUserDBOpenFile(&gHeld, USER_DB_PREFIX)));
        } else if (op == "checkheld") {
            say(result("checkheld", VEXAUserDBCheckAndRebuild(&gHeld)));
        } else if (op == "get") {
            get(gDb, next());
        } else if (op == "getheld") {
            get(gHeld, next());
        } else if (op == "curuid") {
            char *p = nullptr;
            int cb = 0;
            int v = 0;
            // The marker is read straight from the uid file; any value whose size is not 4 bytes
            // counts as none.
            if (gDb != nullptr &&
                VEXABDbGet(gDb->pPWDUID, USER_KEY_CURRENT_UID, USER_KEY_CURRENT_UID_LEN, &p, &cb) == 0 && cb == 4) {
                memcpy(&v, p, 4);
                say("curuid " + std::to_string(v));
            } else {
                say("curuid none");
            }
            free(p);
        } else if (op == "exists") {
            const std::string k = key(next());
            const unsigned cb = static_cast<unsigned>(num(next()));
            char buf[256] = "";
            // cb is the size of the name buffer. With "anna" and 5, the stored "Anna" and its NUL
            // fit and 1 comes back. With 4 they do not fit, and 0 comes back with buf still empty.
            const int r = VEXAUserDBCheckExists(gDb, k.c_str(), static_cast<int>(k.size()), buf, cb);
            say("exists " + std::to_string(r) + " " + buf);
        } else if (op == "byuid") {
            VEXAUSER *u = nullptr;
            const int r = VEXAUserGetByUid(num(next()), &u);
            say(r == 0 ? "byuid " + std::string(u->szName) : result("byuid", r));
            VEXAUserFree(u);
        } else if (op == "set") {
            // An old name of "-" adds a new user by passing a null key of length 0.
            const std::string oldName = next();
            std::string a[10];
            for (std::string &s : a)
                s = next();
            VEXAUSER *u = nullptr;
            // Alloc takes the name and the numeric arguments with empty strings. The string fields
            // are then pointed at this op's own arguments, which live until the op ends.
            if (VEXAUserAlloc(&u, a[0].c_str(), "", num(a[2]), num(a[3]), "", "", "", num(a[7]), "", num(a[9])) !=
                0)
                return 90;
            u->szPasswd = const_cast<char *>(orNull(a[1]));
            u->szGecos = const_cast<char *>(orNull(a[4]));
            u->szHome = const_cast<char *>(orNull(a[5]));
            u->szShell = const_cast<char *>(orNull(a[6]));
            u->szMail = const_cast<char *>(orNull(a[8]));
            const std::string k = oldName == "-" ? "" : key(oldName);
            const int r = VEXAUserDBSet(gDb, oldName == "-" ? nullptr : k.c_str(), static_cast<int>(k.size()), u);
            // After Set, the home and shell pointers are read back from u and reported with the
            // result.
            say(result("set", r) + (u->szHome == nullptr ? " home=NULL" : "") + " shell=" +
                (u->szShell != nullptr ? u->szShell : "NULL"));
            VEXAUserFree(u);
        } else if (op == "del") {
            say(result("del", VEXAUserDBDelete(gDb, key(next()).c_str())));
        } else if (op == "dump") {
            say(result("dump", VEXAUserDBDump(gDb)));
        } else if (op == "append") {
            const std::string path = next();
            say(result("append", appendSameSecond(path, next())));
        } else if (op == "truncate") {
            const std::string path = next();
            say(result("truncate", truncate(path.c_str(), num(next()))));
        } else if (op == "records") {
            records();
        } else if (op == "repage") {
            say(result("repage", repage(static_cast<unsigned int>(num(next())))));
        } else if (op == "othersets") {
            // the group and share sets, built beside the user set
            VEXAGROUPDB *g = VEXAGroupDBOpen();
            VEXASHAREDB *sh = VEXAShareDBOpen();
            say(std::string("othersets ") + (g != nullptr ? "group" : "-") + " " + (sh != nullptr ? "share" : "-"));
            VEXAGroupDBClose(g);
            VEXAShareDBClose(sh);
        } else if (op == "close") {
            VEXAUserDBClose(gDb);
            gDb = nullptr;
        } else {
            return 92;
        }
    }
    VEXAUserDBClose(gDb);
    VEXAUserDBClose(gHeld);
    return 0;
}

VEXATEST_ROOT_PROBE(probe)

using UserDb = usertest::UserRoot;

TEST_F(UserDb, BuildGivesEveryUsersFields)
{
    // carl has passwd and shadow lines but no vexauser line.
    usertest::Accounts a = usertest::baseAccounts();
    a.passwd += "carl:x:1601:100::/c2:/bin/sh\n";
    a.shadow += "carl:!:19000:0:99999:7:::\n";
    writeAccounts(a);
    const std::string admin = usertest::md5("adm", "ad");
    const std::string anna = usertest::md5("old", "ab");
    struct Case {
        const char *name;
        std::string want;
    };
    // Lookups ignore case: "ANNA" finds Anna and "CARL" finds carl, while the stored name keeps
    // its spelling. A user without a misc line reads an empty mail, type 1 and privilege 0.
    // "nobody", absent from the files, fails with 0x1D00.
    const Case cases[] = {
        {.name = "admin", .want = "admin|" + admin + "|1024|100|System default user|/var/services/homes/admin|/bin/sh|0||1|31"},
        {.name = "ANNA", .want = "Anna|" + anna + "|1026|100|Anna:B;|/var/services/homes/Anna|/bin/sh|20000|anna@x|1|7"},
        {.name = "nomisc", .want = "nomisc|!|1028|100||/var/services/homes/nomisc|/bin/sh|0||1|0"},
        {.name = "root", .want = "root|" + usertest::md5("r00t", "rt") + "|0|0|root|/root|/bin/ash|0||1|0"},
        {.name = "CARL", .want = "carl|!|1601|100||/c2|/bin/sh|0||1|0"},
        {.name = "nobody", .want = "-1 0x1D00"},
    };
    // The op list and the expected list grow in step, one "get NAME" and one line per case.
    Lines ops = {"db"};
    Lines want = {"db ok"};
    for (const Case &c : cases) {
        ops.insert(ops.end(), {"get", c.name});
        want.push_back("get " + c.want);
    }
    ops.insert(ops.end(), {"byuid", "1601", "exists", "anna", "5", "exists", "anna", "4"});
    // "exists anna 5" returns 1 with "Anna"; a size of 4 is one byte short and returns 0.
    want.insert(want.end(), {"byuid carl", "exists 1 Anna", "exists 0 "});
    EXPECT_EQ(run(ops), want);
    // A clean build writes nothing to the log file.
    EXPECT_FALSE(app.exists("/var/log/vexalogset1.args"));
}

TEST_F(UserDb, DomainUsersOnlyInDomainMode)
{
    // Only DOM\bob is well formed: one line lacks a colon, and the other holds bytes that are not
    // UTF-8.
    app.writeFile("/usr/vexa/etc/private/domain_user", "DOM\\bob:S-1-5\nno colon here\nDOM\\\xff\xfe:x\n");
    EXPECT_EQ(run({"db", "get", "DOM\\bob"}), (Lines{"db ok", "get -1 0x1D00"}));
    // The cached set is removed so that the next open builds afresh under domain mode.
    sh("rm -f /tmp/.db.user.*");
    domainMode();
    // A domain user's record holds only its name, with uid, gid and expire of -1, type 2 and
    // privilege 3.
    EXPECT_EQ(run({"db", "get", "DOM\\bob", "get", "admin"}),
              (Lines{"db ok", "get DOM\\bob||-1|-1||||-1||2|3",
                     "get admin|" + usertest::md5("adm", "ad") +
                         "|1024|100|System default user|/var/services/homes/admin|/bin/sh|0||1|31"}));
    EXPECT_FALSE(app.exists("/var/log/vexalogset1.args"));

    // without the list the users still load, and the event is recorded
    sh("rm -f /tmp/.db.user.* /usr/vexa/etc/private/domain_user");
    // Without the list the build still succeeds, and the error code goes to the log file.
    EXPECT_EQ(run({"db", "get", "nomisc"}), (Lines{"db ok", "get nomisc|!|1028|100||/var/services/homes/nomisc|/bin/sh|0||1|0"}));
    EXPECT_EQ(app.readFile("/var/log/vexalogset1.args"), "sys err 0x1180050A\n");
}

TEST_F(UserDb, CurrentUidFromTheHeaderOrTheHighestUid)
{
    struct Case {
        const char *name;
        std::string header;
        const char *want;
    };
    // A header uid of 1030 is kept. For 5000, out of range, and for a missing header, the highest
    // uid in the files, 1500, is used.
    const Case cases[] = {
        {.name = "in range", .header = "#$_@UID__INDEX@_$1030$\n", .want = "curuid 1030"},
        {.name = "out of range", .header = "#$_@UID__INDEX@_$5000$\n", .want = "curuid 1500"},
        {.name = "none", .header = "", .want = "curuid 1500"},
    };
    for (const Case &c : cases) {
        usertest::Accounts a = usertest::baseAccounts();
        a.vexauser = c.header + "admin:0:\n";
        writeAccounts(a);
        // The cache is removed per case so that each run rebuilds from the new vexauser file.
        sh("rm -f /tmp/.db.user.*");
        EXPECT_EQ(run({"db", "curuid"}), (Lines{"db ok", c.want})) << c.name;
    }
}

TEST_F(UserDb, NamesWithoutAKeyFormFailTheBuildLikeABadUid)
{
    struct Case {
        const char *name;
        const char *file;
        std::string line;
    };
    // Each case adds one bad line: an empty uid, a name with a byte that is not UTF-8, or a
    // 600-byte name too long for a key. All three fail the build with 0x0900.
    const Case cases[] = {
        {.name = "bad uid", .file = "/etc/passwd", .line = "bad:x::100::/:/bin/sh\n"},
        {.name = "bad UTF-8", .file = "/etc/passwd", .line = "b\xff:x:1700:100::/:/bin/sh\n"},
        {.name = "too long", .file = "/etc/shadow", .line = std::string(600, 'n') + ":!:1:0:99999:7:::\n"},
    };
    for (const Case &c : cases) {
        // SetUp runs again per case to put back clean account files.
        SetUp();
        // Shadow keeps mode 0600 and the other files 0644.
        app.writeFile(c.file, app.readFile(c.file) + c.line, std::string(c.file) == "/etc/shadow" ? 0600 : 0644);
        EXPECT_EQ(run({"db"}), (Lines{"db null 0x0900"})) << c.name;
        // nothing half-built is left for the next open
        EXPECT_EQ(sh("ls -a /tmp | grep db.user | grep -v lock; true"), "") << c.name;
    }
}

TEST_F(UserDb, SetIsCheckedAtOpenAndRebuiltWhenStale)
{
    EXPECT_EQ(run({"db", "check"}), (Lines{"db ok", "check 0"}));
    // Every cache file belongs to root; the shadow and smbpasswd copies are 0600 and the others
    // 0644.
    EXPECT_EQ(sh("stat -c '%n %a %u' /tmp/.db.user.*.0832"),
              "/tmp/.db.user.misc.0832 644 0\n/tmp/.db.user.name.0832 644 0\n/tmp/.db.user.shadow.0832 600 0\n"
              "/tmp/.db.user.smb.0832 600 0\n/tmp/.db.user.uid.0832 644 0\n");
    // A fresh name file is 32768 bytes, two pages of the 16384 bytes checked further down.
    EXPECT_EQ(sh("stat -c %s /tmp/.db.user.name.0832"), "32768\n");
    // Truncating the open name file to 8191 bytes makes the next check rebuild (1) and the one
    // after find the set current (0).
    EXPECT_EQ(run({"openfile", "truncate", "/tmp/.db.user.name.0832", "8191", "check", "check"}),
              (Lines{"openfile 0", "truncate 0", "check 1", "check 0"}));
    // one the library no longer takes is rebuilt at the open
    sh("truncate -s 8191 /tmp/.db.user.name.0832");
    // When the file is damaged before the open, the open itself rebuilds and returns 1.
    EXPECT_EQ(run({"openfile", "check"}), (Lines{"openfile 1", "check 0"}));

    // a handle held across a rebuild reads the new set after its check
    EXPECT_EQ(run({"hold", "getheld", "gone", "append", "/etc/passwd", "late:x:1800:100::/l:/bin/sh", "rebuild",
                   "getheld", "late", "checkheld", "getheld", "late"}),
              (Lines{"hold 0", "get gone|" + usertest::md5("g", "gg") + "|1500|100||/var/services/homes/gone|/bin/sh|0||1|0",
                     "append 0", "rebuild 0", "get -1 0x1D00", "checkheld 1", "get -1 0x2000"}));
}

TEST_F(UserDb, LinksAndOtherUsersFilesAtTheCachePathsAreNotTrusted)
{
    app.writeFile("/etc/target", "keep me\n", 0640);
    // Both cache paths, one of them a temporary name, are symlinks to a root file before the first
    // open.
    app.symlink("/etc/target", "/tmp/.db.user.name.0832");
    app.symlink("/etc/target", "/tmp/.db.user.tmp.shadow.0832");
    // The open still succeeds. The target keeps its text and mode, and the link is replaced by a
    // regular file of mode 644.
    EXPECT_EQ(run({"db", "get", "gone"}).at(0), "db ok");
    EXPECT_EQ(app.readFile("/etc/target"), "keep me\n");
    EXPECT_EQ(sh("stat -c '%a %F' /etc/target /tmp/.db.user.name.0832"), "640 regular file\n644 regular file\n");

    // a cache file of another user's, with a forged uid-0 record, is rebuilt
    sh("chown 65534 /tmp/.db.user.smb.0832");
    // After the smb file is handed to uid 65534, check rebuilds it, back to root ownership and
    // mode 600.
    EXPECT_EQ(run({"db", "check"}), (Lines{"db ok", "check 0"}));
    EXPECT_EQ(sh("stat -c '%a %u' /tmp/.db.user.smb.0832"), "600 0\n");
}

TEST_F(UserDb, OtherUsersReadWithoutHashesAndNeverBuild)
{
    // The probe runs under setpriv as uid and gid 65534 with no supplementary groups.
    const Lines asNobody = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    auto runAsNobody = [&](const Lines &ops) {
        Lines argv = asNobody;
        for (const std::string &a : vexatest::probe::argv(ops))
            argv.push_back(a);
        const approot::RunResult r = app.run(argv);
        EXPECT_EQ(r.status, 0) << r.err;
        return vexatest::probe::said(r.out);
    };
    // With no cached set, this user cannot build one and leaves nothing under /tmp.
    EXPECT_EQ(runAsNobody({"db"}), (Lines{"db null 0x0900"}));
    EXPECT_EQ(sh("ls -a /tmp | grep -c db.user; true"), "0\n");

    // Once root has built the set, the unprivileged open succeeds. A full get then fails with
    // 0x0900, while exists still answers from the name file.
    EXPECT_EQ(run({"db"}), (Lines{"db ok"}));
    // the shadow and smbpasswd caches stay unread; the name file answers
    EXPECT_EQ(runAsNobody({"db", "get", "admin", "exists", "admin", "64"}),
              (Lines{"db ok", "get -1 0x0900", "exists 1 admin"}));
    // Inode and mtime of every cache file are recorded to show that nothing is rewritten.
    const std::string before = sh("stat -c '%i %y' /tmp/.db.user.*");
    app.writeFile("/etc/passwd", usertest::baseAccounts().passwd + "late:x:1800:100::/l:/bin/sh\n");
    // The changed /etc/passwd makes the set stale, yet the unprivileged open fails with 0x0900
    // instead of rebuilding.
    EXPECT_EQ(runAsNobody({"db"}), (Lines{"db null 0x0900"}));
    EXPECT_EQ(sh("stat -c '%i %y' /tmp/.db.user.*"), before);
}

TEST_F(UserDb, BuildStoresExactlyTheAccountFilesRecords)
{
    // root alone, then each case's lines after it
    const std::string misc0 = "# record user misc, format \"user_name:user_privilege:user_mail\"\n";
    // Root's name-file record appears in every listing; its key is upper case, and both key and
    // value carry a NUL.
    const Lines root = {"name ROOT\\0=root:x:0:0:root:/root:/bin/sh\\0"};
    struct Case {
        const char *name;
        usertest::Accounts add;
        const char *header;
        const char *domainUsers;  // NULL: not a domain member
        Lines want;
    };
    const Case cases[] = {
        {.name = "names differing only in case: no set is built",
         .add = {.passwd = "Carl:x:1600:100::/c1:/bin/sh\ncarl:x:1601:100::/c2:/bin/sh\n",
                 .shadow = "Carl:!:2:0:99999:7:::\ncarl:!:3:0:99999:7:::\n",
                 .vexauser = "Carl:1:\ncarl:2:c@x\n",
                 .smbpasswd = "Carl:1600:A:B:[U          ]:LCT-1:\ncarl:1601:C:D:[U          ]:LCT-2:\n"},
         .header = "1030",
         .domainUsers = nullptr,
         .want = {"records null"}},
        {.name = "one uid twice: its records in the file's order, not the names'",
         .add = {.passwd = "zoe:x:1700:100::/z:/bin/sh\nabe:x:1700:100::/a:/bin/sh\n",
                 .shadow = "zoe:!:2:0:99999:7:::\nabe:!:2:0:99999:7:::\n",
                 .vexauser = "",
                 .smbpasswd = ""},
         .header = "1030",
         .domainUsers = nullptr,
         .want = {"name ABE\\0=abe:x:1700:100::/a:/bin/sh\\0", "name ROOT\\0=root:x:0:0:root:/root:/bin/sh\\0",
                  "name ZOE\\0=zoe:x:1700:100::/z:/bin/sh\\0", "shadow ABE\\0=abe:!:2:0:99999:7:::\\0",
                  "shadow ROOT\\0=root:!:1:0:99999:7:::\\0", "shadow ZOE\\0=zoe:!:2:0:99999:7:::\\0",
                  "uid #CURRENT_UID=1030", "uid 000000\\0=ROOT\\0", "uid 001700\\0=ZOE\\0",
                  "uid 001700\\0=ABE\\0"}},
        {.name = "a domain user, in the name file only",
         .add = {},
         .header = "1030",
         .domainUsers = "DOM\\zed:S-1-5-21\n",
         .want = {"name DOM\\ZED\\0=DOM\\zed:x:-1:-1:::\\0", "name ROOT\\0=root:x:0:0:root:/root:/bin/sh\\0",
                  "shadow ROOT\\0=root:!:1:0:99999:7:::\\0", "uid #CURRENT_UID=1030", "uid 000000\\0=ROOT\\0"}},
        {.name = "a vexauser.conf header out of range: the highest uid",
         .add = {.passwd = "dan:x:1800:100::/d:/bin/sh\n", .shadow = "", .vexauser = "dan:0:\n", .smbpasswd = ""},
         .header = "5000",
         .domainUsers = nullptr,
         .want = {"name DAN\\0=dan:x:1800:100::/d:/bin/sh\\0", "name ROOT\\0=root:x:0:0:root:/root:/bin/sh\\0",
                  "misc DAN\\0=dan:0:\\0", "shadow ROOT\\0=root:!:1:0:99999:7:::\\0", "uid #CURRENT_UID=1800",
                  "uid 000000\\0=ROOT\\0", "uid 001800\\0=DAN\\0"}},
        {.name = "last lines without a newline",
         .add = {.passwd = "eve:x:1900:100::/e:/bin/sh",
                 .shadow = "eve:!:5:0:99999:7:::",
                 .vexauser = "eve:3:e@x",
                 .smbpasswd = "eve:1900:A:B:[U          ]:LCT-3:"},
         .header = "1030",
         .domainUsers = nullptr,
         .want = {"name EVE\\0=eve:x:1900:100::/e:/bin/sh\\0", "name ROOT\\0=root:x:0:0:root:/root:/bin/sh\\0",
                  "misc EVE\\0=eve:3:e@x\\0", "shadow EVE\\0=eve:!:5:0:99999:7:::\\0",
                  "shadow ROOT\\0=root:!:1:0:99999:7:::\\0", "smb EVE\\0=eve:1900:A:B:[U          ]:LCT-3:\\0",
                  "uid #CURRENT_UID=1030", "uid 000000\\0=ROOT\\0", "uid 001900\\0=EVE\\0"}},
    };
    // Names that differ only in case fail the build ("records null"). A shared uid keeps both uid
    // records under one key in passwd order. A domain user appears only in the name file, with uid
    // and gid -1. A header of 5000 gives way to the highest uid, 1800. Last lines without a
    // newline are read like any others.
    for (const Case &c : cases) {
        SetUp();
        usertest::Accounts a;
        // Each case starts from root's lines. vexatest gets the uid header and a comment line, and
        // the comment line is never stored.
        a.passwd = "root:x:0:0:root:/root:/bin/sh\n" + c.add.passwd;
        a.shadow = "root:!:1:0:99999:7:::\n" + c.add.shadow;
        a.vexauser = std::string("#$_@UID__INDEX@_$") + c.header + "$\n" + misc0 + c.add.vexauser;
        a.smbpasswd = c.add.smbpasswd;
        writeAccounts(a);
        if (c.domainUsers != nullptr) {
            domainMode();
            app.writeFile("/usr/vexa/etc/private/domain_user", c.domainUsers);
        }
        // The cache is removed after the files are written, so "records" builds from them.
        sh("rm -f /tmp/.db.user.*");
        EXPECT_EQ(run({"records"}), c.want) << c.name;
    }
}

// Berkeley DB's own tools read copies of what the sets hold.
class UserDbFiles : public usertest::UserRoot {
protected:
    // "db5.3_<tool> FILE" on a copy of a cache file: its output.
    std::string dbTool(const std::string &tool, const std::string &file)
    {
        // The tool runs on a copy in /root, so it never opens a live cache file. stderr joins the
        // output, and the copy is removed afterwards.
        return sh("cp " + file + " /root/copy && db5.3_" + tool + " /root/copy 2>&1; rm -f /root/copy");
    }
    std::string verify(const std::string &file) { return dbTool("verify", file); }
    // The line of "db5.3_stat -d" that holds what.
    std::string statLine(const std::string &file, const std::string &what)
    {
        // Returns the whole line holding the first match of what, without its newline, or "(no
        // ...)" when the text is absent.
        const std::string out = dbTool("stat -d", file);
        const size_t at = out.find(what);
        if (at == std::string::npos)
            return "(no " + what + ")";
        const size_t from = out.rfind('\n', at);
        const size_t from1 = from == std::string::npos ? 0 : from + 1;
        return out.substr(from1, out.find('\n', at) - from1);
    }
    std::string pageSize(const std::string &file)
    {
        // The line starts with the number and a tab, so the part before the tab is the size.
        const std::string line = statLine(file, "\tUnderlying database page size");
        return line.substr(0, line.find('\t'));
    }
};

TEST_F(UserDbFiles, EveryFileOfTheUserGroupAndShareSetsVerifies)
{
    // Group, description and share files give the group and share sets something to build from.
    app.writeFile("/etc/group", "root:x:0:\nusers:x:100:admin\nstaff:x:65536:nobody,Anna,nobody\n");
    app.writeFile("/etc/group_desc", "staff:the staff\n");
    app.writeFile("/usr/vexa/etc/smb.conf",
                  "[global]\n\tsecurity = user\n\tworkgroup = WG\n[docs]\n\tpath = /volume1/docs\n"
                  "\twrite list = admin,@staff\n");
    EXPECT_EQ(run({"db", "othersets"}), (Lines{"db ok", "othersets group share"}));
    // The five user files and the group and share files, nine in all, must each verify and use
    // 16384-byte pages.
    const std::string files = sh("ls /tmp/.db.user.*.0832 /tmp/.db.group.*.0832 /tmp/.db.vexashare.0832");
    int n = 0;
    for (size_t at = 0, end; (end = files.find('\n', at)) != std::string::npos; at = end + 1, ++n) {
        const std::string file = files.substr(at, end - at);
        EXPECT_EQ(verify(file), "BDB5105 Verification of /root/copy succeeded.\n") << file;
        EXPECT_EQ(pageSize(file), "16384") << file;
    }
    EXPECT_EQ(n, 9);
}

TEST_F(UserDbFiles, ANameFileOfFiftyThousandUsersHasFullLeaves)
{
    usertest::Accounts a = usertest::baseAccounts();
    // Fifty thousand extra users with distinct names and uids 2001 to 52000.
    for (int i = 1; i <= 50000; ++i) {
        const std::string name = "user" + std::to_string(i);
        a.passwd += name + ":x:" + std::to_string(2000 + i) + ":100::/var/services/homes/" + name + ":/bin/sh\n";
    }
    writeAccounts(a);
    EXPECT_EQ(run({"db"}), (Lines{"db ok"}));
    const std::string file = "/tmp/.db.user.name.0832";
    EXPECT_EQ(pageSize(file), "16384");
    // "47486	Number of bytes free in tree leaf pages (98% ff)"
    const std::string leaves = statLine(file, "Number of bytes free in tree leaf pages (");
    const size_t open = leaves.find('(');
    ASSERT_NE(open, std::string::npos) << leaves;
    EXPECT_GE(atoi(leaves.c_str() + open + 1), 90) << leaves;
    // The 50000 added users plus nine further items make 50009.
    EXPECT_EQ(statLine(file, "Number of data items in the tree"), "50009\tNumber of data items in the tree");
    EXPECT_EQ(verify(file), "BDB5105 Verification of /root/copy succeeded.\n");
}

TEST_F(UserDbFiles, ASetLeftWithSmallerPagesOpensAndIsRebuiltWithTheNewOnes)
{
    const std::string anna = "get Anna|" + usertest::md5("old", "ab") +
                             "|1026|100|Anna:B;|/var/services/homes/Anna|/bin/sh|20000|anna@x|1|7";
    // The live set is rewritten with 4096-byte pages, as an older build would have left it.
    EXPECT_EQ(run({"db", "repage", "4096"}), (Lines{"db ok", "repage 0"}));
    EXPECT_EQ(pageSize("/tmp/.db.user.name.0832"), "4096");
    // With unchanged sources, check keeps the old pages and lookups still work on them.
    EXPECT_EQ(run({"db", "check", "get", "anna", "byuid", "1500"}), (Lines{"db ok", "check 0", anna, "byuid gone"}));
    EXPECT_EQ(pageSize("/tmp/.db.user.name.0832"), "4096");
    // the next rebuild (a source changed) makes the new pages
    EXPECT_EQ(run({"append", "/etc/passwd", "late:x:1800:100::/l:/bin/sh", "db", "get", "anna", "exists", "late",
                   "64"}),
              (Lines{"append 0", "db ok", anna, "exists 1 late"}));
    // A source changed, so the open rebuilt every file, and each now has 16384-byte pages.
    for (const char *suffix : {"name", "misc", "shadow", "smb", "uid"})
        EXPECT_EQ(pageSize(std::string("/tmp/.db.user.") + suffix + ".0832"), "16384") << suffix;
}

}  // namespace
