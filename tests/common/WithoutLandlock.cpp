// prismara-test-without-landlock PROGRAM ARGS...: runs a program as on a
// kernel without Landlock. A seccomp filter, which the program and everything
// it starts inherit, answers every Landlock call with ENOSYS, as a kernel
// built without it does; everything else is allowed.

#include <seccomp.h>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <initializer_list>

int main(int argc, char* argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PROGRAM [ARGS...]\n", argv[0]);
        return 2;
    }
    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ALLOW);
    bool ok = filter != nullptr;
    for (const char* name : {"landlock_create_ruleset", "landlock_add_rule", "landlock_restrict_self"})
        ok = ok && seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), seccomp_syscall_resolve_name(name), 0) == 0;
    ok = ok && seccomp_load(filter) == 0;
    if (filter)
        seccomp_release(filter);
    if (!ok) {
        std::fprintf(stderr, "%s: the filter could not be put on\n", argv[0]);
        return 2;
    }
    ::execv(argv[1], argv + 1);
    std::perror(argv[1]);
    return 127;
}
