/*
 * Runs a program in a child process with its output and error text sent to two temporary files,
 * waits for it and reads both back. Files, unlike pipes, cannot fill up and block the child while
 * the parent waits.
 */
#include "ToolRunner.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>

#include "tests/support/TempDir.h"

ToolResult RunTool(const std::string& program, const std::vector<std::string>& args) {
    TempDir dir;
    const std::string outPath = dir.File("out"), errPath = dir.File("err");
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    // execv needs the closing null. The pointers borrow from `program` and `args`, which outlive
    // the call.
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0)
            _exit(127);
        // A pending alarm survives execv, so it limits the program itself.
        alarm(10);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    ToolResult result;
    int status = 0;
    // If fork or waitpid fails, the caller gets the defaults: exited false and status -1.
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return result;
    result.exited = WIFEXITED(status);
    result.status = result.exited ? WEXITSTATUS(status) : WTERMSIG(status);
    result.out = ReadWholeFile(outPath);
    result.err = ReadWholeFile(errPath);
    return result;
}
