#include <sys/stat.h>

#include <cstdio>

#include "base/err/err_guard.h"
#include "base/file/file_tmp_file.h"
#include "services/group/group_internal.h"

namespace {

int groupiRenameTempFiles(void)
{
    for (const vexaaccounts::DumpFile &f : vexagroup::kDumpFiles) {
        const char *from = f.tmp;
        const char *to = f.target;
        struct stat st {};
        // only a file of its own: never a link put in its place
        if (lstat(from, &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        // A link to the file stays, as the dump itself keeps it.
        if (rename(from, vralfile::WriteTarget(to).c_str()) != 0) {
            VRAL_LOG_ERR("Rename [%s]->[%s] fail, errno=%d/%m", from, to, errno);
            VRAL_ERR_SET(ERR_RENAME_FAILED);
            return -1;
        }
    }
    return 0;
}

}  // namespace

extern "C" int GROUPIRenameTempFiles(void)
{
    return vral::NoThrow(-1, [&] { return groupiRenameTempFiles(); });
}
