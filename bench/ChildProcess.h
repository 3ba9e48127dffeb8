// A measurement in a process of its own, so that its memory and CPU figures are its own: work runs
// in a forked child and returns a plain struct of figures, which comes back through a pipe. Where
// the child fails (it dies, or exits with another code than 0), the result is a default one.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <type_traits>

template <class Result, class Work>
Result inChildProcess(Work &&work, rusage *usage = nullptr)
{
    static_assert(std::is_trivially_copyable_v<Result>, "the figures travel as bytes");
    int pipe[2];
    if (::pipe(pipe) != 0)
        return Result();
    const pid_t child = fork();
    if (child == 0) {
        ::close(pipe[0]);
        const Result result = work();
        _exit(::write(pipe[1], &result, sizeof result) == sizeof result ? 0 : 1);
    }
    ::close(pipe[1]);
    Result result;
    const bool read = ::read(pipe[0], &result, sizeof result) == sizeof result;
    ::close(pipe[0]);
    int status = 0;
    rusage childUsage{};
    wait4(child, &status, 0, &childUsage);
    if (!read || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return Result();
    if (usage)
        *usage = childUsage;
    return result;
}
