// A measurement in a process of its own, so that its memory and CPU figures are its own: work runs
// in a child and returns a plain struct of figures, which comes back through a pipe. Where the
// child fails (it dies, or exits with another code than 0), the result is a default one.
//
// inChildProcess forks, for a parent that has started no threads (no Qt application, no engine
// call): a fork has none of its parent's threads, and Qt's painting or the engine would wait for
// them forever. inFreshProcess starts this program anew with "--child" and the arguments, for the
// program's main to run the measurement and hand its figures to sendToParent.
#pragma once

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <type_traits>
#include <vector>

namespace childprocess {

// The figures from the child's end of the pipe, and how the child ended.
template <class Result>
Result collect(pid_t child, int from, rusage *usage)
{
    Result result;
    const bool read = ::read(from, &result, sizeof result) == sizeof result;
    ::close(from);
    int status = 0;
    rusage childUsage{};
    wait4(child, &status, 0, &childUsage);
    if (!read || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return Result();
    if (usage)
        *usage = childUsage;
    return result;
}

// The descriptor a fresh child writes its figures to.
constexpr int FiguresFd = 3;

} // namespace childprocess

template <class Result>
Result inFreshProcess(const std::vector<std::string> &args, rusage *usage = nullptr)
{
    static_assert(std::is_trivially_copyable_v<Result>, "the figures travel as bytes");
    int pipe[2];
    if (::pipe(pipe) != 0)
        return Result();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], childprocess::FiguresFd);
    posix_spawn_file_actions_addclose(&actions, pipe[0]);
    std::vector<std::string> words = {"/proc/self/exe", "--child"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, "/proc/self/exe", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe[1]);
    if (spawned != 0) {
        ::close(pipe[0]);
        return Result();
    }
    return childprocess::collect<Result>(child, pipe[0], usage);
}

// In a fresh child: the figures for the parent; the child's exit code.
template <class Result>
int sendToParent(const Result &result)
{
    static_assert(std::is_trivially_copyable_v<Result>, "the figures travel as bytes");
    return ::write(childprocess::FiguresFd, &result, sizeof result) == sizeof result ? 0 : 1;
}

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
    return childprocess::collect<Result>(child, pipe[0], usage);
}
