// The ffmpeg program as the video exporters run it: started with an argument vector (never
// through a shell, so no title or path is ever parsed as shell text), frames sent raw on a pipe
// in large chunks, its messages kept in a temporary file for the error, and stopped (and waited
// for) whenever marquee gives up or is interrupted, so that it never finishes a file on its own.
#pragma once

#include <sys/types.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace marquee {

// The ffmpeg executable on PATH; empty when there is none.
std::filesystem::path findFfmpeg();

// ffmpeg takes "name:" as a protocol and "-x" as an option; "file:" makes any path a file.
std::string asFfmpegFile(const std::filesystem::path& path);

class FfmpegProcess {
public:
    FfmpegProcess() = default;
    ~FfmpegProcess();
    FfmpegProcess(const FfmpegProcess&) = delete;
    FfmpegProcess& operator=(const FfmpegProcess&) = delete;

    // Runs `args` (args[0] the program) reading standard input from the pipe. `name` begins
    // every message; `chunkBytes` is how much is gathered before each write.
    bool start(const std::vector<std::string>& args, const std::string& name,
               std::size_t chunkBytes, std::string& error);
    bool running() const { return pipe_ >= 0 && !failed_; }
    // Queues bytes for the pipe; false once a write has failed (the reason comes at finish).
    bool put(const std::uint8_t* data, std::size_t size);
    // Closes the pipe and waits; false with `error` set when ffmpeg failed or a write did.
    bool finish(std::string& error);
    // Stops ffmpeg at once.
    void stop();

private:
    bool flush();
    std::string lastMessage();

    std::string name_;
    std::unique_ptr<std::uint8_t[]> staging_;
    std::size_t stagingSize_ = 0;
    std::size_t stagingUsed_ = 0;
    pid_t child_ = -1;
    int childSlot_ = -1;
    int pipe_ = -1;
    std::FILE* log_ = nullptr;
    bool pipeIgnored_ = false;
    struct sigaction savedPipeAction_ {};
    bool failed_ = false;
    int writeErrno_ = 0;
};

}  // namespace marquee
