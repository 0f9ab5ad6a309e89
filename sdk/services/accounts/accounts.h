// What the user, group and share services share: the key form of a name,
// the name rule, the account files' line reader with the checks a build
// makes of each line, the id key, the domain lists, the stored line, and
// the three cache sets with the build every one of them runs.
#ifndef VEXA_ACCOUNTS_H
#define VEXA_ACCOUNTS_H

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/err/err_log.h"
#include "base/file/file_line_reader.h"
#include "services/bdb/bdb_cache.h"
#include "services/bdb/bdb_sorted_puts.h"
#include "services/bdb/vexa_bdb.h"

namespace vexaaccounts {

// The file names the module's own lines are logged under: those the lines
// have always named, which readers of the log go by.
inline constexpr char kLogLine[] = "user_db_build.cpp";              // idLine, badName
inline constexpr char kLogKeyForms[] = "user_key_form.cpp";          // KeyForms
inline constexpr char kLogDomainList[] = "user_db_domain_build.cpp";  // domainListBuild
inline constexpr char kLogShareBuild[] = "share_db_open.cpp";         // kShareSet's build

// The user set: name, misc, shadow, smb and uid files under /tmp.
extern const vexabdb::CacheSet kUserSet;
// The group set: name, gid and description files under /tmp.
extern const vexabdb::CacheSet kGroupSet;
// The share set: one file under /tmp mirroring smb.conf.
extern const vexabdb::CacheSet kShareSet;

// The sources of kUserSet and kGroupSet.
constexpr int kUserSourceCount = 5;
constexpr int kGroupSourceCount = 3;

// One step of a set's build.  A step that fails fails the build, after its
// line ("<failed> vexaerr=0x%04X") when it has one; a domain list that
// could not be read is only logged and recorded in the appliance's event
// log, and the build goes on without it (not so for want of memory).
struct BuildStep {
    std::function<int()> run;
    const char *failed = nullptr;  // e.g. "UserDBPasswdBuild() failed!"
    bool domainList = false;
};

// Looks at the set's sources into st[set.nSources]: 0, or -1 (logged).
using StatSources = std::function<int(struct stat *st)>;

// The build of a set into its open handle record rec, the same for every
// set: the sources looked at before they are read (so that a change during
// the build leaves the set stale, never current; by cacheStatSources
// unless statSources is given), the steps in order, then each source's
// markers stored, a failure there logged as "<storeFailed> vexaerr=0x%04X".
// The lines of failed steps and of the store come from site, the family's
// call (VRAL_LOG_SITE).  0 or -1.
int buildSet(const vexabdb::CacheSet &set, void *rec, std::initializer_list<BuildStep> steps, vral::LogSite site,
             const char *storeFailed, const StatSources &statSources = nullptr);

// The key form of name into out (cb bytes): its length, or -1 when the
// name is empty or has no upper-cased form that fits (bad UTF-8, too long).
int keyForm(const char *name, char *out, int cb);
// The same, telling whether the upper-casing itself failed (its code
// recorded) rather than the name having no form that fits.
int keyForm(const char *name, char *out, int cb, bool *upperFailed);

// keyForm of a name a build reads: -1 when it has none (the build refuses
// or skips it), -2 when the upper-casing ran out of memory (the build
// fails, ERR_OUT_OF_MEMORY recorded).
int buildKey(const char *name, char *out, int cb);

// keyForm of a name looked up: a name without a key form names nothing
// stored, so -1 records notFound (as for ""), unless the upper-casing ran
// out of memory, which stays the cause.
int lookupKey(const char *name, char *out, int cb, int notFound);

// The character rule of account names, with at most maxChars code points:
// 1 or 0.
int nameRuleOk(const char *name, int maxChars);

// The uid key ("%06d" with its NUL, 7 bytes) of uid; gids are keyed alike.
struct UidKey {
    char text[7];
};
UidKey uidKey(int uid);

// Reads a stored line: 0, or -1 (the read's code; ERR_BAD_FORMAT when the
// value is not a text ended by its NUL).
int getLine(VEXABDB *h, const void *key, int klen, char **ppBuf, int *pcb);

// The items of a comma-separated list, empty ones kept, each without the
// blanks and tabs around it (no account name begins or ends with one).
std::vector<std::string> splitList(const char *list);

// The lines of an account file, read with the one line reader; the newline
// is cut.
class LineReader {
public:
    explicit LineReader(const char *path) : path_(path), fp_(fopen(path, "re")), reader_(fp_) {}
    ~LineReader()
    {
        if (fp_ != nullptr)
            fclose(fp_);
    }
    LineReader(const LineReader &) = delete;
    LineReader &operator=(const LineReader &) = delete;
    bool ok() const { return fp_ != nullptr; }
    // The next line, or NULL at the end or on a read error (see atEnd).
    char *next()
    {
        if (!reader_.Next())
            return nullptr;
        ++lineNo_;
        char *line = reader_.Data();
        line[strcspn(line, "\n")] = '\0';
        return line;
    }
    bool atEnd() const { return feof(fp_) != 0; }
    int lineNo() const { return lineNo_; }
    const char *path() const { return path_; }

private:
    const char *path_;
    FILE *fp_;
    vralfile::LineReader reader_;
    int lineNo_ = 0;
};

// The next id an account file records in its header comment (header, then
// the number and "$"; the user's "#$_@UID__INDEX@_$", the group's
// "#$_@GID__INDEX@_$"): the number of the first complete header, else of
// the last one begun, else -1.
long headerId(LineReader &in, const char *header);

// 0 when the reader stopped at the end of its file, else -1 (logged from
// site, the family's call, as "<what>. errno=...", ERR_READ_FAILED).
int readEnd(const LineReader &in, const char *what, vral::LogSite site);

// A name without a usable key form stops the build: storing it under the
// empty key, or not at all, would lose the account at the next dump.
// Logs the file and line; -1 with ERR_BAD_FORMAT.
int badName(const LineReader &in);

// The names of one account file by key form.  A second line of a key form
// already seen ("Anna" and "anna", "straße" and "STRASSE") would leave one
// account out of every dump and the other written twice: the build that
// meets it fails.
class KeyForms {
public:
    explicit KeyForms(const char *what) : what_(what) {}
    // 0 when NAME (len bytes) is new, remembered with the line's name (the
    // text before its first ":"); -1 when it was seen (logged with the
    // file, line and both names, ERR_BAD_FORMAT) or on want of memory.
    int add(const LineReader &in, const char *NAME, int len, const char *line);

private:
    const char *what_;
    std::unordered_map<std::string, std::string> seen_;
};

// A line of /etc/passwd or /etc/group as the builds read it: the name's
// key form, the id of the third field, and the text after the third ":".
struct IdLine {
    int id = 0;
    int len = 0;
    char *rest = nullptr;
};
// 1 with the fields (NAME filled, cb bytes), 0 for a comment or a line of
// fewer fields (skipped), -1 for an id that is no number or a name without
// a key form (logged, ERR_BAD_FORMAT): skipping either would lose the
// account at the next dump.
int idLine(const LineReader &in, char *line, char *NAME, int cb, IdLine *out);

// A list of domain accounts: each line names one by its text before the
// last ":", stored under its key form as that text and recordTail, unless
// that key is stored already or the name holds ":" or begins with "#".
struct DomainList {
    const char *path;
    const char *what;                // "user", "group"
    const char *recordTail;
    int keySize;                     // of the key-form buffer
};

// Loads the list into h when the file server runs as a domain member, and
// records the time of the load; 0 (also with nothing loaded) or -1.  With
// gather, the records are added to it (the caller puts them) and only the
// time goes to h; without, they are put in key order before it returns.
int domainListBuild(VEXABDB *h, const DomainList &list, vexabdb::SortedPuts *gather = nullptr);

}  // namespace vexaaccounts

#endif
