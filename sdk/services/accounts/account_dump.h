// The dump of an account cache set (users, groups, shares): the files the
// set mirrors rewritten from it, each through its own temporary file, and
// their new stats stored as the set's sources, so that the set stays
// current across its own writes.
#ifndef VEXA_ACCOUNT_DUMP_H
#define VEXA_ACCOUNT_DUMP_H

#include <sys/types.h>

#include <memory>
#include <span>
#include <string>
#include <type_traits>

#include "base/err/err_log.h"
#include "services/bdb/bdb_cache.h"

namespace vexaaccounts {

// A file a dump rewrites: the file, the temporary file beside it, and the
// mode it gets when the file is not there.
struct DumpFile {
    const char *target;
    const char *tmp;
    mode_t defaultMode;
};

// The dump's log lines, in the family's own shape: "<file>:<line> <text>",
// file and line those of the family's call (VRAL_LOG_SITE).
struct DumpLog {
    vral::LogSite site;
    const char *notCurrent;   // the set no longer mirrors the files
    const char *moveFailed;   // followed by " errno=<n>/<text>"; nullptr: none
    const char *storeFailed;  // followed by " vexaerr=0x<code>"
};

// What a dump writes: the text of each file of its table, in the table's
// order; 0, or -1 (logged, code recorded).  Refers to the caller's
// callable, which outlives the dump: made in the C entry point, outside
// any guard, it never allocates, which a std::function may.
class DumpFill {
public:
    template <typename F>
        requires(!std::is_same_v<std::remove_cvref_t<F>, DumpFill>)
    DumpFill(F &&fill) noexcept
        : fill_(const_cast<void *>(static_cast<const void *>(std::addressof(fill)))),
          call_([](void *f, std::span<std::string *const> texts) {
              return (*static_cast<std::remove_reference_t<F> *>(f))(texts);
          })
    {
    }
    int operator()(std::span<std::string *const> texts) const { return call_(fill_, texts); }

private:
    void *fill_;
    int (*call_)(void *, std::span<std::string *const>);
};

// Dumps the open set db: refuses it (ERR_BAD_PARAMETERS) unless open
// says its handles are, and (ERR_OPEN_FAILED, logged) when it no longer
// mirrors its files; makes the temporary files in the table's order, has
// fill write them, writes them whole and moves them in in that order;
// then stores for each source of the set the stat of the file written at
// its path.  0 or -1.  A set of several files is marked for rebuild when
// a move fails or the dump throws: its files may then be some new and
// some old, no state the set mirrors.  The one file of a set is left as
// it was, which the set may still be dumped over, or replaced, which its
// new stat makes the next check see.
int dumpSet(const vexabdb::CacheSet &set, void *db, bool open, std::span<const DumpFile> files, const DumpLog &log,
            DumpFill fill) noexcept;

}  // namespace vexaaccounts

#endif
