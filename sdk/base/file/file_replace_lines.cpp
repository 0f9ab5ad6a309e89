// Puts new text in place of lines found by a reader of the file's own
// syntax, which the engine's patterns cannot find.
#include <string>

#include "base/err/vral_err.h"
#include "base/file/file_internal.h"

namespace vralfile {

int ReplaceLines(const char *szFile, long first, long count, std::string_view expected, std::string_view text)
{
    if (szFile == nullptr || first < 0 || count < 0) {
        VRAL_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    return Guarded([&] {
        Rewriter out;
        long n = 0;
        std::string old;
        bool placed = false;
        const int rc = RewriteExisting(szFile, out, [&](std::string_view line) {
            const long at = n++;
            if (at == first && !placed && count == 0) {
                out.Write(text);
                placed = true;
            }
            if (at >= first && at < first + count) {
                old.append(line);
                if (at == first + count - 1) {
                    out.Write(text);
                    placed = true;
                }
                return;
            }
            out.Write(line);
        });
        if (rc != 0)
            return -1;
        // Lines that are no longer what was read: the file changed since.
        if (!placed || old != expected) {
            out.Abort();
            VRAL_ERR_SET(ERR_NOT_FOUND);
            return -1;
        }
        return out.Commit() == 0 ? 1 : -1;
    });
}

}  // namespace vralfile
