// The system tags' requests on POSIX: the desktop opener through posix_spawnp and plug-ins
// through dlopen.
#include "engine/HostServices.h"

#include <dlfcn.h>
#include <spawn.h>
#include <sys/wait.h>

#include <vector>

extern char** environ;

namespace corvane {
namespace {

// Openers started earlier and not yet reaped; each call collects those that have ended, so that
// none lingers as a zombie for long.
std::vector<pid_t>& RunningOpeners() {
    static std::vector<pid_t> pids;
    return pids;
}

void ReapOpeners() {
    std::vector<pid_t>& pids = RunningOpeners();
    std::erase_if(pids, [](pid_t pid) { return waitpid(pid, nullptr, WNOHANG) != 0; });
}

}  // namespace

bool OpenWithSystem(const std::string& target) {
    ReapOpeners();
    std::string program = "xdg-open";
    std::string argument = target;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) return true;
    RunningOpeners().push_back(pid);
    return false;
}

bool CallNativeFunction(const std::string& osPath, const std::string& method,
                        const std::string& param, std::string& answer) {
    using Function = const char* (*)(const char*);
    using Release = void (*)(const char*);
    answer.clear();
    void* library = dlopen(osPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) return true;
    bool failed = true;
    if (auto function = reinterpret_cast<Function>(dlsym(library, method.c_str()))) {
        if (const char* text = function(param.c_str())) {
            if (auto release = reinterpret_cast<Release>(dlsym(library, "Delete"))) {
                answer = text;
                release(text);
                failed = false;
            }
        }
    }
    dlclose(library);
    return failed;
}

}  // namespace corvane
