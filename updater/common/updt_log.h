// The updater's lines that go by the program's name rather than a
// function's: "updater:<line> text", "updater(<line>) text",
// "updater:<line>(<function>) text", "updater (<line>) text" and, at the
// priority given, "updater (<step>):<line> text".
#ifndef UPDT_LOG_H
#define UPDT_LOG_H

#include "base/err/err_log.h"

#define UPDT_LOG(fmt, ...) VRAL_LOG_AS("updater", fmt __VA_OPT__(, ) __VA_ARGS__)
#define UPDT_LOG_LINE(fmt, ...) VRAL_LOG_LINE("updater", fmt __VA_OPT__(, ) __VA_ARGS__)
#define UPDT_LOG_IN(func, fmt, ...) VRAL_LOG_IN("updater", __LINE__, (func), fmt __VA_OPT__(, ) __VA_ARGS__)
#define UPDT_LOG_SPACED(fmt, ...) syslog(LOG_ERR, "%s (%d) " fmt, "updater", __LINE__ __VA_OPT__(, ) __VA_ARGS__)
#define UPDT_LOG_STEP(pri, step, fmt, ...) \
    syslog((pri), "%s (%s):%d " fmt, "updater", (step), __LINE__ __VA_OPT__(, ) __VA_ARGS__)

#endif
