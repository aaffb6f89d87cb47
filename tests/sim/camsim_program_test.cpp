// The camsim program: prints its port, serves the camera, ends on SIGTERM.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/support/loopback.h"

extern char** environ;

namespace {

// The caller owns both members: ExitCode reaps the process and fclose ends the pipe. A pid of -1
// means that nothing was started.
struct Program {
    pid_t pid = -1;
    FILE* out = nullptr;
};

Program RunCamsim(std::vector<std::string> args) {
    // The folder macro is joined without a separator, so it has to end in a slash.
    const std::string path = std::string(PYROVANT_PROGRAM_DIR) + "camsim";
    // The path becomes argv[0]. It goes in before the pointers are taken, because inserting moves
    // the strings they would point to.
    args.insert(args.begin(), path);
    std::vector<char*> argv;
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    Program p;
    // posix_spawn reports failure by its return value and may leave the pid unspecified, hence the
    // reset to -1.
    if (posix_spawn(&p.pid, path.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
        p.pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    // The parent has closed its write end by now, so reading meets the end of the file once the
    // child has exited.
    p.out = ::fdopen(pipeFds[0], "r");
    return p;
}

// Keeps the newline, so a blank line is "\n" and only the end of output (or a read error) gives
// "". The help test ends its loop on that.
std::string Line(FILE* f) {
    char buffer[256] = {};
    return std::fgets(buffer, sizeof buffer, f) ? buffer : "";
}

// Blocks until the child ends. Death by a signal gives -1, so a 0 after SIGTERM shows that the
// program caught the signal and left normally.
int ExitCode(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(CamsimProgram, ServesTheChosenSensorUntilSigterm) {
    Program p = RunCamsim({"--port", "0", "--sensor", "0x20", "--fps", "60"});
    ASSERT_GT(p.pid, 0);
    const std::string first = Line(p.out);
    unsigned port = 0;
    ASSERT_EQ(std::sscanf(first.c_str(), "camsim: listening on 127.0.0.1:%u", &port), 1) << first;
    EXPECT_NE(first.find("384 x 288"), std::string::npos) << first;

    pv::test::LoopbackPeer client(static_cast<uint16_t>(port));
    ASSERT_TRUE(client.Connected());
    ASSERT_TRUE(client.SendCommand(camsim::kTypeInfoRequest));
    auto m = client.ReadMessage();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->payload[5], 0x20);
    ASSERT_TRUE(client.SendCommand(camsim::kTypeStreamStart));
    m = client.ReadMessage();
    ASSERT_TRUE(m);
    // 110976 words are 384 x 289: the 288 picture rows and one telemetry row.
    EXPECT_EQ(m->length, 16u + 2 * 110976);

    ::kill(p.pid, SIGTERM);
    EXPECT_NE(Line(p.out).find("stopped"), std::string::npos);
    EXPECT_EQ(ExitCode(p.pid), 0);
    std::fclose(p.out);
}

TEST(CamsimProgram, ServesTheVisiblePictureWhenAsked) {
    Program p = RunCamsim({"--port", "0", "--visible-port", "0"});
    ASSERT_GT(p.pid, 0);
    // The first line announces the camera port; the picture's address comes second.
    Line(p.out);
    const std::string second = Line(p.out);
    unsigned port = 0;
    ASSERT_EQ(std::sscanf(second.c_str(), "camsim: visible picture at http://127.0.0.1:%u/", &port),
              1)
        << second;
    EXPECT_NE(second.find("1920 x 1080"), std::string::npos) << second;
    pv::test::LoopbackPeer client(static_cast<uint16_t>(port));
    EXPECT_TRUE(client.Connected());

    ::kill(p.pid, SIGTERM);
    EXPECT_NE(Line(p.out).find("stopped"), std::string::npos);
    EXPECT_EQ(ExitCode(p.pid), 0);
    std::fclose(p.out);
}

TEST(CamsimProgram, RefusesBadArguments) {
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"--sensor", "0x22"},
             {"--sensor", "0x21zz"},
             {"--port", "70000"},
             {"--port", "80x"},
             {"--fps", "-1"},
             {"--fps", "30fps"},
             {"--info-version", ""},
             {"--8bit"},  // a current camera sends 16-bit frames only
             {"--visible-port", "-1"},
             {"--visible-fps", "0"},
             {"--script", "/nonexistent/scene.txt"},
             {"--what"},
             {"--port"}}) {
        Program p = RunCamsim(args);
        ASSERT_GT(p.pid, 0);
        // Code 2 tells a refusal from a normal end (0) and from a crash (-1).
        EXPECT_EQ(ExitCode(p.pid), 2) << args[0];
        std::fclose(p.out);
    }
}

TEST(CamsimProgram, HelpListsEveryOptionOnStandardOutput) {
    Program p = RunCamsim({"--help"});
    ASSERT_GT(p.pid, 0);
    std::string text;
    // The pipe is drained before the wait, since a child with more text than the pipe holds would
    // block and not exit.
    for (std::string line = Line(p.out); !line.empty(); line = Line(p.out)) {
        text += line;
    }
    EXPECT_EQ(ExitCode(p.pid), 0);
    std::fclose(p.out);
    for (const char* option : {"--port", "--sensor", "--fps", "--scene", "--script", "--bb-error",
                               "--announce", "--info-version", "--resolution", "--8bit",
                               "--visible-port", "--visible-fps", "--help", "-h"}) {
        // The leading space matters for -h, which would otherwise be found inside --help.
        EXPECT_NE(text.find(std::string(" ") + option), std::string::npos) << option;
    }
}

}  // namespace
