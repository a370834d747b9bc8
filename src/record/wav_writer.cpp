#include "record/wav_writer.h"

#include <cerrno>
#include <cstring>

namespace marquee {

namespace {

void put16(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(std::uint8_t* p, std::uint32_t v) {
    put16(p, v & 0xFFFF);
    put16(p + 2, v >> 16);
}

void header(std::uint8_t* h, std::uint32_t dataBytes) {
    std::memcpy(h, "RIFF", 4);
    put32(h + 4, 36 + dataBytes);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 16);
    put16(h + 20, 1);
    put16(h + 22, 1);
    put32(h + 24, SpeakerSynth::kSampleRate);
    put32(h + 28, SpeakerSynth::kSampleRate * 2);
    put16(h + 32, 2);
    put16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    put32(h + 40, dataBytes);
}

}  // namespace

bool WavWriter::open(const std::filesystem::path& path, std::string& error) {
    path_ = path;
    if (!file_.open(path, error)) {
        return false;
    }
    std::uint8_t h[44];
    header(h, 0);
    write(h, 44);
    return true;
}

void WavWriter::write(const void* data, std::size_t size) {
    errno = 0;
    if (!failed_ && std::fwrite(data, 1, size, file_.file()) != size) {
        failed_ = true;
        failedErrno_ = errno;
    }
}

void WavWriter::samples(const std::int16_t* data, std::size_t count) {
    if (failed_ || !file_.file()) {
        return;
    }
    std::uint8_t bytes[2 * SpeakerSynth::kBlock];
    for (std::size_t i = 0; i < count; ++i) {
        put16(bytes + i * 2, static_cast<std::uint16_t>(data[i]));
    }
    write(bytes, 2 * count);
    samples_ += count;
}

bool WavWriter::finish(std::string& error) {
    // RIFF sizes are 32 bits; stop well short of 4 GiB.
    if (!failed_ && samples_ * 2 > 0x7FFF0000ULL) {
        error = path_.string() + ": audio too long for a WAV file";
        file_.abandon();
        return false;
    }
    std::uint8_t h[44];
    header(h, static_cast<std::uint32_t>(samples_ * 2));
    if (!failed_) {
        errno = 0;
        if (std::fseek(file_.file(), 0, SEEK_SET) != 0) {
            failed_ = true;
            failedErrno_ = errno;
        }
        write(h, 44);
    }
    if (failed_) {
        error = path_.string() + ": cannot write" +
                (failedErrno_ ? std::string(": ") + std::strerror(failedErrno_) : std::string());
        file_.abandon();
        return false;
    }
    return file_.commit(error);
}

}  // namespace marquee
