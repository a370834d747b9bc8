#include "live/realtime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace marquee {
namespace {

constexpr std::int64_t kNsPerMs = 1'000'000;
constexpr std::int64_t kPsPerMs = 1'000'000'000;

TEST(WallPacer, WaitsForVirtualTimeAndResynchronisesWhenFarBehind) {
    WallPacer pacer;
    pacer.start(1'000 * kNsPerMs, 0);
    EXPECT_EQ(pacer.waitNs(1'000 * kNsPerMs, 14 * kPsPerMs), 14 * kNsPerMs);
    EXPECT_EQ(pacer.waitNs(1'020 * kNsPerMs, 14 * kPsPerMs), 0);  // a little late: catch up
    EXPECT_EQ(pacer.resyncs(), 0u);
    // Ten seconds asleep: the machine carries on from now, it does not rush.
    EXPECT_EQ(pacer.waitNs(11'000 * kNsPerMs, 28 * kPsPerMs), 0);
    EXPECT_EQ(pacer.resyncs(), 1u);
    EXPECT_EQ(pacer.wallAt(28 * kPsPerMs), 11'000 * kNsPerMs);
    EXPECT_EQ(pacer.waitNs(11'000 * kNsPerMs, 42 * kPsPerMs), 14 * kNsPerMs);
    EXPECT_EQ(pacer.virtualAt(11'000 * kNsPerMs), 28 * kPsPerMs);
}

std::vector<std::int16_t> ramp(std::size_t n, int from) {
    std::vector<std::int16_t> v(n);
    for (std::size_t i = 0; i < n; ++i) {
        v[i] = static_cast<std::int16_t>(from + static_cast<int>(i));
    }
    return v;
}

// Sample n stands for n/48 ms; with wall = virtual + 0 and 20 ms latency, the device at wall
// t should be playing sample 48 t - 960.
TEST(SampleQueue, PlaysEachSampleItsLatencyAfterItsMoment) {
    SampleQueue q;
    q.setTiming(0, 960);
    const auto samples = ramp(4800, 0);
    q.push(samples.data(), samples.size());
    std::int16_t out[256];
    // The device starts 100 ms late: it jumps to the sample due then.
    q.pull(out, 256, 100 * kNsPerMs);
    EXPECT_EQ(out[0], 48 * 100 - 960);
    EXPECT_EQ(q.readIndex(), 48u * 100 - 960 + 256);
    // In step: played straight on, sample by sample.
    q.pull(out, 256, (100 * kNsPerMs) + 256 * 1'000'000'000LL / 48000);
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(out[i], 48 * 100 - 960 + 256 + i);
    }
}

TEST(SampleQueue, FollowsADriftingDeviceByPlayingSlightlyFasterOrSlower) {
    constexpr std::int64_t kBlockNs = 240 * 1'000'000'000LL / 48000;  // 5 ms
    for (double deviceRate : {0.997, 1.003}) {
        SampleQueue q;
        q.setTiming(0, 960);
        std::int16_t out[240];
        std::uint64_t produced = 0;
        std::vector<std::int16_t> chunk(480, 1000);
        // Ten seconds of a device whose blocks come 0.3 % too late or too early (a poor clock).
        for (int block = 0; block < 2000; ++block) {
            const auto wall = static_cast<std::int64_t>(block * kBlockNs / deviceRate);
            while (produced < static_cast<std::uint64_t>(wall / 20'833 + 480)) {
                q.push(chunk.data(), chunk.size());
                produced += chunk.size();
            }
            q.pull(out, 240, wall);
            if (block > 1000) {
                // The device plays what was due 20 ms ago, give or take the few samples a
                // 0.3 % rate change needs to stay there; it does not drift away.
                const double target = static_cast<double>(wall) * 48000 / 1e9 - 960;
                ASSERT_NEAR(static_cast<double>(q.readIndex()), target + 240, 192)
                    << deviceRate << " block " << block;
            }
        }
    }
}

TEST(SampleQueue, HoldsTheLastLevelWhenStarvedAndDropsWhatDoesNotFit) {
    const auto samples = ramp(1000, 100);
    std::int16_t out[100];
    SampleQueue starved;
    starved.push(samples.data(), 10);
    starved.pull(out, 100, 0);
    EXPECT_EQ(out[9], 109);
    EXPECT_EQ(out[99], 109);
    // A full queue drops what does not fit rather than overwrite what is unplayed.
    SampleQueue full;
    const auto many = ramp(SampleQueue::kCapacity + 10, 0);
    full.push(many.data(), many.size());
    EXPECT_EQ(full.writeIndex(), SampleQueue::kCapacity);
}

// A device that stalls for a second while the show runs on: what did not fit is lost, and the
// sound then goes on with the samples of the present, not held silent for good.
TEST(SampleQueue, AfterADeviceStallPlaysThePresentAgain) {
    constexpr std::size_t kBlock = 960;  // 20 ms
    constexpr std::int64_t kBlockNs = 20 * kNsPerMs;
    const auto level = [](std::uint64_t n) { return static_cast<std::int16_t>(n % 20000); };
    SampleQueue q;
    q.setTiming(0, 960);
    std::vector<std::int16_t> chunk(kBlock);
    std::int16_t out[kBlock];
    std::uint64_t produced = 0;
    const auto produceUntil = [&](std::int64_t wallNs) {
        while (produced < static_cast<std::uint64_t>(wallNs / 20'833) + kBlock) {
            for (std::size_t i = 0; i < kBlock; ++i) {
                chunk[i] = level(produced + i);
            }
            q.push(chunk.data(), kBlock);
            produced += kBlock;
        }
    };
    produceUntil(0);
    q.pull(out, kBlock, 0);
    // One second without a pull.
    produceUntil(1'000 * kNsPerMs);
    ASSERT_LT(q.writeIndex(), produced);
    for (int block = 0; block < 10; ++block) {
        const std::int64_t wall = 1'000 * kNsPerMs + block * kBlockNs;
        produceUntil(wall);
        q.pull(out, kBlock, wall);
    }
    // In step again: the last block is the one due 20 ms before its moment, sample by sample.
    const std::int64_t wall = 1'000 * kNsPerMs + 10 * kBlockNs;
    produceUntil(wall);
    q.pull(out, kBlock, wall);
    const auto due = static_cast<std::uint64_t>(wall / 1'000 * 48 / 1'000) - 960;
    for (std::size_t i = 0; i < kBlock; i += 97) {
        EXPECT_NEAR(out[i], level(due + i), 8) << i;
    }
}

TEST(SampleQueue, FadesOutInsteadOfStoppingDeadAndComesBackAfterAHold) {
    for (const bool hold : {false, true}) {
        SampleQueue q;
        const std::vector<std::int16_t> loud(2000, 20000);
        q.push(loud.data(), loud.size());
        std::int16_t out[480];
        if (hold) {
            q.hold(true);
        } else {
            q.fadeOut();
        }
        q.pull(out, 480, 0);
        EXPECT_GT(out[0], 19000) << hold;
        for (int i = 1; i < 480; ++i) {
            ASSERT_LE(out[i], out[i - 1]) << hold;
        }
        EXPECT_EQ(out[479], 0) << hold;
        // Let go, a paused show's sound rises again as smoothly; a faded one stays silent.
        q.hold(false);
        q.pull(out, 480, 0);
        EXPECT_EQ(out[479], hold ? 20000 : 0) << hold;
        for (int i = 1; i < 480 && hold; ++i) {
            ASSERT_GE(out[i], out[i - 1]);
        }
    }
}

// Every sample a device gets through the paths of pull: before the timing is known, before the
// first sample is due, a device clock that drifts one way and then the other, a producer that
// falls behind mid-block, a hold and its return, a resynchronisation, blocks of odd sizes and a
// fade-out. The fingerprint pins the samples, so that a faster pull cannot change one.
TEST(SampleQueue, EverySampleThroughDriftHoldStarvationAndFadeStaysAsItWas) {
    SampleQueue q;
    std::vector<std::int16_t> source(480 * 137);
    for (std::size_t i = 0; i < source.size(); ++i) {
        // Large steps between neighbours, so that each interpolation shows in the result.
        source[i] = static_cast<std::int16_t>(static_cast<int>(i * 7919 % 40'000) - 20'000);
    }
    auto produce = [&](std::uint64_t upTo) {
        // What does not fit is not written: the producer carries on from the write index.
        for (std::uint64_t w = q.writeIndex(); w < upTo && w - q.readIndex() < 16'000;
             w = q.writeIndex()) {
            const std::size_t at = w % source.size();
            q.push(&source[at], std::min<std::size_t>(480, source.size() - at));
        }
    };
    std::uint64_t h = 14695981039346656037ull;  // FNV-1a
    std::vector<std::int16_t> out(960);
    auto pull = [&](std::size_t count, std::int64_t wall) {
        q.pull(out.data(), count, wall);
        for (std::size_t i = 0; i < count; ++i) {
            h = (h ^ static_cast<std::uint16_t>(out[i])) * 1099511628211ull;
        }
        h = (h ^ q.readIndex()) * 1099511628211ull;
    };
    produce(2400);
    for (int i = 0; i < 5; ++i) {
        pull(100, 0);  // untimed
    }
    constexpr std::int64_t kStart = 1000 * kNsPerMs;
    q.setTiming(kStart, 960);
    pull(960, kStart);  // nothing due yet
    double wall = kStart;
    for (int block = 0; block < 700; ++block) {
        const std::size_t count = block % 7 == 3 ? 333 : 960;
        const double rate = block < 300 ? 1.003 : 0.996;
        wall += static_cast<double>(count) * 1e9 / 48000 / rate;
        if (block == 450) {
            wall += 1e9;  // the machine resynchronised
        }
        const auto due = static_cast<std::uint64_t>((wall - kStart) * 48000 / 1e9);
        if (block == 201 || block == 301) {
            produce(q.writeIndex() + 480);  // a little, late
        } else if ((block < 200 || block > 202) && (block < 300 || block > 305)) {
            produce(due + 1200);
        }
        q.hold(block >= 400 && block < 410);
        if (block == 650) {
            q.fadeOut();
        }
        pull(count, static_cast<std::int64_t>(wall));
    }
    EXPECT_EQ(h, 8731472155705841674ull);
}

}  // namespace
}  // namespace marquee
