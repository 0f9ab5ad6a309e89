// What cron makes of a system crontab, read as crontab(5) tells it and not
// with the code under test: blank lines and comments (the first character
// other than a blank or tab is "#") are skipped; "NAME = value" sets the
// environment; any other line is a job of five time fields, the user and
// the command up to its first unescaped "%" ("\%" is a "%"), what follows
// that "%" going to the command's input.
#ifndef VEXA_TEST_CRON_READER_H
#define VEXA_TEST_CRON_READER_H

#include <string>
#include <vector>

namespace vexatest {

struct CronJob {
    bool valid = false;  // a line cron would refuse is none
    std::string times;   // the five time fields, one blank between them
    std::string user;
    std::string command;
    std::string input;
};

// One active line (neither blank nor a comment) read as a job.
inline CronJob cronRead(const std::string &line)
{
    auto fieldValid = [](const std::string &field, int lo, int hi) {
        auto number = [&](const std::string &t, int *v) {
            if (t.empty() || t.size() > 2 || t.find_first_not_of("0123456789") != std::string::npos)
                return false;
            *v = std::stoi(t);
            return *v >= lo && *v <= hi;
        };
        size_t at = 0;
        while (true) {
            const size_t comma = field.find(',', at);
            std::string item = field.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
            const size_t slash = item.find('/');
            if (slash != std::string::npos) {
                int step = 0;
                if (!number(item.substr(slash + 1), &step) || step == 0)
                    return false;
                item.resize(slash);
            }
            const size_t dash = item.find('-');
            int a = 0;
            int b = 0;
            if (item == "*") {
            } else if (dash != std::string::npos) {
                if (!number(item.substr(0, dash), &a) || !number(item.substr(dash + 1), &b) || a > b)
                    return false;
            } else if (!number(item, &a) || slash != std::string::npos) {
                return false;
            }
            if (comma == std::string::npos)
                return true;
            at = comma + 1;
        }
    };
    CronJob job;
    static const struct {
        int lo, hi;
    } kRanges[5] = {{0, 59}, {0, 23}, {1, 31}, {1, 12}, {0, 7}};
    size_t at = 0;
    auto field = [&]() {
        at = line.find_first_not_of(" \t", at);
        if (at == std::string::npos)
            return std::string();
        const size_t end = line.find_first_of(" \t", at);
        std::string f = line.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? line.size() : end;
        return f;
    };
    for (const auto &r : kRanges) {
        const std::string f = field();
        if (!fieldValid(f, r.lo, r.hi))
            return job;
        job.times += (job.times.empty() ? "" : " ") + f;
    }
    job.user = field();
    at = line.find_first_not_of(" \t", at);
    if (job.user.empty() || at == std::string::npos)
        return job;
    std::string *into = &job.command;
    for (size_t i = at; i < line.size(); ++i) {
        if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '%') {
            *into += '%';
            ++i;
        } else if (line[i] == '%') {
            if (into == &job.input)
                *into += '\n';
            into = &job.input;
        } else {
            *into += line[i];
        }
    }
    job.valid = true;
    return job;
}

// An active line: a setting (name and value) or a job.
struct CronLine {
    bool setting = false;
    std::string name;
    std::string value;
    CronJob job;
    std::string text;
};

inline std::vector<CronLine> cronLines(const std::string &tab)
{
    std::vector<CronLine> out;
    size_t at = 0;
    while (at < tab.size()) {
        const size_t nl = tab.find('\n', at);
        CronLine cl;
        cl.text = tab.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
        const std::string &line = cl.text;
        at = nl == std::string::npos ? tab.size() : nl + 1;
        const size_t b = line.find_first_not_of(" \t");
        if (b == std::string::npos || line[b] == '#')
            continue;
        const size_t nameEnd = line.find_first_of(" \t=", b);
        const size_t eq = nameEnd == std::string::npos ? std::string::npos : line.find_first_not_of(" \t", nameEnd);
        if (eq != std::string::npos && line[eq] == '=') {
            cl.setting = true;
            cl.name = line.substr(b, nameEnd - b);
            cl.value = line.substr(eq + 1);
            cl.value.erase(0, cl.value.find_first_not_of(" \t"));
            if (cl.value.size() >= 2 && (cl.value[0] == '"' || cl.value[0] == '\'') && cl.value.back() == cl.value[0])
                cl.value = cl.value.substr(1, cl.value.size() - 2);
        } else {
            cl.job = cronRead(line);
        }
        out.push_back(cl);
    }
    return out;
}

// The active lines of a crontab as text: "env NAME=value" for a setting,
// "job TIMES USER COMMAND" (and " <INPUT" when it has input) for a job,
// "bad LINE" for a line cron refuses.  Two crontabs that give the same
// list run the same jobs in the same environment.
inline std::vector<std::string> cronReading(const std::string &tab)
{
    std::vector<std::string> out;
    for (const CronLine &cl : cronLines(tab)) {
        if (cl.setting)
            out.push_back("env " + cl.name + "=" + cl.value);
        else if (!cl.job.valid)
            out.push_back("bad " + cl.text);
        else
            out.push_back("job " + cl.job.times + " " + cl.job.user + " " + cl.job.command +
                          (cl.job.input.empty() ? "" : " <" + cl.job.input));
    }
    return out;
}

// Every line cron takes for a job, as it runs it (valid false: refused).
inline std::vector<CronJob> cronJobs(const std::string &tab)
{
    std::vector<CronJob> jobs;
    for (const CronLine &cl : cronLines(tab)) {
        if (!cl.setting)
            jobs.push_back(cl.job);
    }
    return jobs;
}

}  // namespace vexatest

#endif
