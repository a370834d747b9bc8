// The restart decision of `run --watch`: a change is built once the files have stood still for a
// look, a good build restarts, a broken one is reported once and leaves the running show alone.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>

#include "cli/manifest_watcher.h"
#include "cli/watched_show.h"
#include "files/atomic_file.h"
#include "support/run_helpers.h"

namespace marquee {
namespace {

using test::writeText;

// What the watcher has told the terminal since the last call.
class Report {
public:
    Report() : file_(std::tmpfile()) {}
    ~Report() { std::fclose(file_); }
    std::FILE* file() { return file_; }
    std::string take() {
        std::fflush(file_);
        std::string text;
        std::rewind(file_);
        for (int c; (c = std::fgetc(file_)) != EOF;) {
            text.push_back(static_cast<char>(c));
        }
        text = text.substr(read_);
        read_ += text.size();
        return text;
    }

private:
    std::FILE* file_;
    std::size_t read_ = 0;
};

constexpr std::int64_t kLook = cli::WatchedShow::kLookNs;

TEST(WatchedShow, RestartsOnASettledChangeAndKeepsTheShowThroughABrokenBuild) {
    test::TempDir dir;
    const auto m = dir.path() / "show.toml";
    writeText(m, "script = \"s.txt\"\n");
    writeText(dir.path() / "s.txt", "one");
    Report report;
    cli::WatchedShow watch(m, report.file());
    auto image = watch.first();
    ASSERT_TRUE(image) << report.take();
    // Warnings only (the text is invisible: no font, no picture).
    EXPECT_EQ(report.take().find("error:"), std::string::npos);
    std::int64_t t = 0;
    EXPECT_FALSE(watch.poll(t));

    writeText(dir.path() / "s.txt", "two!");
    EXPECT_FALSE(watch.poll(t + 1)) << "looked again before its time";
    t += kLook;
    EXPECT_FALSE(watch.poll(t)) << "built at the first sight of a change";
    t += kLook;
    image = watch.poll(t);
    ASSERT_TRUE(image) << report.take();
    EXPECT_EQ(image->scriptText[0], 't');
    EXPECT_NE(report.take().find("show.toml rebuilt: the show restarts"), std::string::npos);
    t += kLook;
    EXPECT_FALSE(watch.poll(t)) << "restarted without a change";

    // Broken: reported once, with the line and column, and the show runs on.
    writeText(dir.path() / "s.txt", "a \xE2\x82\xAC sign");
    for (int look = 0; look < 4; ++look) {
        t += kLook;
        EXPECT_FALSE(watch.poll(t)) << look;
    }
    const std::string broken = report.take();
    EXPECT_NE(broken.find("s.txt:1:3: error:"), std::string::npos) << broken;
    EXPECT_NE(broken.find("the last good show runs on"), std::string::npos) << broken;
    EXPECT_EQ(broken.find("s.txt:1:3", broken.find("s.txt:1:3") + 1), std::string::npos)
        << "reported more than once: " << broken;

    // A file still being written is built when it has stood still.
    writeText(dir.path() / "s.txt", "fix");
    t += kLook;
    EXPECT_FALSE(watch.poll(t));
    writeText(dir.path() / "s.txt", "fixed");
    t += kLook;
    EXPECT_FALSE(watch.poll(t)) << "built while the file was changing";
    t += kLook;
    image = watch.poll(t);
    ASSERT_TRUE(image) << report.take();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(image->scriptText), 5), "fixed");
}

// The screen the manifest names is the one each show it builds starts from, changed with it;
// none when the command line names its own.
TEST(WatchedShow, EachBuildCarriesTheManifestsTextScreen) {
    test::TempDir dir;
    const auto m = dir.path() / "show.toml";
    writeText(m, "textScreen = \"screen.ans\"\n");
    writeText(dir.path() / "screen.ans", "HELLO");
    Report report;
    cli::WatchedShow watch(m, report.file());
    ASSERT_TRUE(watch.first()) << report.take();
    ASSERT_TRUE(watch.about()->screen);
    EXPECT_EQ(watch.about()->screen->textScreen[0], 'H');
    writeText(dir.path() / "screen.ans", "JELLO!");
    std::int64_t t = 0;
    std::unique_ptr<ShowImage> again;
    for (int i = 0; i < 4 && !again; ++i) {
        again = watch.poll(t += kLook);
    }
    ASSERT_TRUE(again) << report.take();
    EXPECT_EQ(watch.about()->screen->textScreen[0], 'J');

    cli::WatchedShow ownScreen(m, report.file());
    ownScreen.useManifestScreen(false);
    ASSERT_TRUE(ownScreen.first());
    EXPECT_FALSE(ownScreen.about()->screen);
}

TEST(WatchedShow, AFirstBuildThatFailsLeavesTheWindowBlackUntilFixed) {
    test::TempDir dir;
    const auto m = dir.path() / "show.toml";
    writeText(m, "script = \"missing.txt\"\n");
    Report report;
    cli::WatchedShow watch(m, report.file());
    EXPECT_FALSE(watch.first());
    const std::string failed = report.take();
    EXPECT_NE(failed.find("missing.txt"), std::string::npos) << failed;
    EXPECT_NE(failed.find("the window stays black"), std::string::npos) << failed;
    // The missing file appearing is a change.
    writeText(dir.path() / "missing.txt", "here");
    std::unique_ptr<ShowImage> image;
    for (std::int64_t t = 0; t < 3 * kLook && !image; t += kLook) {
        image = watch.poll(t);
    }
    ASSERT_TRUE(image) << report.take();
    EXPECT_EQ(image->scriptText[0], 'h');
}

TEST(WatchedShow, ADroppedManifestOrShowFileIsBuiltAndWatchedFromThenOn) {
    test::TempDir dir;
    const auto first = dir.path() / "show.toml";
    writeText(first, "script = \"s.txt\"\n");
    writeText(dir.path() / "s.txt", "one");
    const auto second = dir.path() / "other.toml";
    writeText(second, "script = \"t.txt\"\n");
    writeText(dir.path() / "t.txt", "tea\n for two");
    Report report;
    cli::WatchedShow watch(first, report.file());
    ASSERT_TRUE(watch.first());
    EXPECT_EQ(watch.about()->name, "show.toml");

    // Not a file: refused, and the watch goes on as it was.
    EXPECT_FALSE(watch.open((dir.path() / "nothing.toml").string()));
    EXPECT_NE(report.take().find("not a file"), std::string::npos);
    EXPECT_EQ(watch.about()->name, "show.toml");

    auto image = watch.open(second.string());
    ASSERT_TRUE(image) << report.take();
    EXPECT_EQ(image->scriptText[0], 't');
    EXPECT_NE(report.take().find("other.toml opened"), std::string::npos);
    // The overlay learns the file and where each byte of the script stood in it.
    EXPECT_EQ(watch.about()->name, "other.toml");
    EXPECT_NE(watch.about()->script.file.find("t.txt"), std::string::npos);
    ASSERT_GE(watch.about()->script.places.size(), 5u);
    EXPECT_EQ(watch.about()->script.places[4].line, 2u);  // the line break is dropped
    EXPECT_EQ(watch.about()->script.places[4].column, 2u);

    // Its files are the ones watched now; the first manifest's are not.
    std::int64_t t = 0;
    writeText(dir.path() / "s.txt", "changed");
    for (int look = 0; look < 3; ++look, t += kLook) {
        EXPECT_FALSE(watch.poll(t));
    }
    writeText(dir.path() / "t.txt", "two");
    for (int look = 0; look < 3 && !image; ++look, t += kLook) {
        image = watch.poll(t);
    }
    image.reset();
    for (int look = 0; look < 3 && !image; ++look, t += kLook) {
        image = watch.poll(t);
    }
    ASSERT_TRUE(image) << report.take();
    EXPECT_EQ(image->scriptText[1], 'w');

    // A show file is read and watched the same way.
    const auto show = dir.path() / "saved.show";
    std::string error;
    ASSERT_TRUE(writeFileAtomically(show, image.get(), sizeof *image, error)) << error;
    image = watch.open(show.string());
    ASSERT_TRUE(image) << report.take();
    EXPECT_EQ(watch.about()->name, "saved.show");
    EXPECT_TRUE(watch.about()->script.places.empty());
}

// Whatever is put in place of the manifest, of a file it names or of a watched show file, the
// watch never waits on it, never reads it while it is still growing, and builds again once
// the file is back. A pipe in the manifest's place used to stop the player in open() for good.
TEST(WatchedShow, PlaysOnThroughAnythingDoneToItsFiles) {
    namespace fs = std::filesystem;
    // A Unix socket bound at the path; it goes when the file is put back.
    struct Socket {
        int fd = -1;
        ~Socket() {
            if (fd >= 0) {
                ::close(fd);
            }
        }
        void bindAt(const fs::path& path) {
            fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            ASSERT_GE(fd, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            ASSERT_LT(path.string().size(), sizeof address.sun_path);
            std::strcpy(address.sun_path, path.c_str());
            ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0)
                << std::strerror(errno);
        }
    };
    const struct Change {
        const char* name;
        std::function<void(const fs::path&, Socket&)> make;
        bool growing = false;
    } changes[] = {
        {"a FIFO", [](const fs::path& p, Socket&) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
        {"a socket", [](const fs::path& p, Socket& s) { s.bindAt(p); }},
        {"a directory", [](const fs::path& p, Socket&) { fs::create_directory(p); }},
        {"a device", [](const fs::path& p, Socket&) { fs::create_symlink("/dev/zero", p); }},
        {"nothing (deleted)", [](const fs::path&, Socket&) {}},
        {"a file growing without end", nullptr, true},
    };
    // Each target, and what it holds before and once it is put back: the script's first
    // letter tells the builds apart.
    const struct Target {
        const char* name;
        const char* watched;  // the manifest or the show file the watch was given
        const char* file;     // the file that is changed
    } targets[] = {
        {"the manifest", "show.toml", "show.toml"},
        {"a file it names", "show.toml", "s.txt"},
        {"a show file", "saved.show", "saved.show"},
    };
    for (const Target& target : targets) {
        for (const Change& change : changes) {
            SCOPED_TRACE(std::string(target.name) + " becomes " + change.name);
            test::TempDir dir;
            const fs::path file = dir.path() / target.file;
            const auto shows = [&](char first) {
                writeText(dir.path() / "show.toml", "script = \"s.txt\"\n");
                writeText(dir.path() / "s.txt", std::string(1, first) + "ne");
                cli::ManifestWatcher built(dir.path() / "show.toml");
                std::string messages;
                const auto image = built.build(messages);
                ASSERT_TRUE(image) << messages;
                std::string error;
                ASSERT_TRUE(writeFileAtomically(dir.path() / "saved.show", image.get(),
                                                sizeof *image, error))
                    << error;
            };
            shows('o');
            Report report;
            cli::WatchedShow watch(dir.path() / target.watched, report.file());
            ASSERT_TRUE(watch.first()) << report.take();
            report.take();

            std::int64_t t = 0;
            Socket socket;
            if (change.growing) {
                for (int look = 0; look < 6; ++look, t += kLook) {
                    std::ofstream(file, std::ios::binary | std::ios::app)
                        << (target.file == std::string("s.txt") ? "x" : "#\n");
                    EXPECT_FALSE(watch.poll(t)) << "built while the file was growing";
                }
                EXPECT_EQ(report.take(), "") << "read while it was growing";
            } else {
                fs::remove(file);
                change.make(file, socket);
                for (int look = 0; look < 4; ++look, t += kLook) {
                    EXPECT_FALSE(watch.poll(t));
                }
                const std::string broken = report.take();
                EXPECT_NE(broken.find("does not build; the last good show runs on"),
                          std::string::npos)
                    << broken;
                EXPECT_EQ(broken.find("does not build", broken.find("does not build") + 1),
                          std::string::npos)
                    << "reported more than once: " << broken;
            }

            // Put back (another show, so that the rebuild shows): built again.
            fs::remove_all(file);
            shows('t');
            std::unique_ptr<ShowImage> image;
            for (int look = 0; look < 4 && !image; ++look, t += kLook) {
                image = watch.poll(t);
            }
            ASSERT_TRUE(image) << report.take();
            EXPECT_EQ(image->scriptText[0], 't');
        }
    }
}

}  // namespace
}  // namespace marquee
