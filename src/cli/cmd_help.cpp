/*
 * Prints reference text to standard output: the program's own help, the script and field
 * references, or the help of one command. doHelp() first tries the fixed topics and takes any
 * other word for the name of a subcommand, which it looks up in the root app. So a new command has
 * its help here as soon as it is registered, but one named like a fixed topic would be hidden by
 * it.
 */
#include <cstdio>
#include <memory>
#include <string>

#include "author/reference.h"
#include "cli/commands.h"

namespace marquee::cli {

namespace {

// An empty topic asks for the general help with the list of topics.
struct HelpArgs {
    std::string topic;
    std::string format = "text";
};

constexpr const char* kTopics =
    "Topics:\n"
    "  marquee help script    the script's bracket commands: letters, numbers, ranges, examples\n"
    "  marquee help fields    the manifest's files and every field of the show image\n"
    "  marquee help show      both\n"
    "  marquee help COMMAND   a command's options, as COMMAND --help gives them\n"
    "--format markdown gives the text of docs/script.md and docs/fields.md, --format man that of\n"
    "the manual page marquee-show(5).\n";

int doHelp(const CLI::App& app, const HelpArgs& args) {
    // Whatever is not markdown or man counts as text; the option's own check lets no other word
    // through.
    const DocFormat format = args.format == "markdown" ? DocFormat::markdown
                             : args.format == "man"    ? DocFormat::man
                                                       : DocFormat::text;
    std::string text;
    if (args.topic.empty()) {
        // app.help() would give the help of the command being run, this one.
        text = app.get_formatter()->make_help(&app, "marquee", CLI::AppFormatMode::Normal) + "\n" +
               kTopics;
    } else if (args.topic == "script") {
        text = scriptReference(format);
    } else if (args.topic == "fields") {
        text = fieldsReference(format);
    } else if (args.topic == "show") {
        // The manual page is one document with both parts in it; the other formats are two
        // references joined by an empty line.
        text = format == DocFormat::man ? showManualPage()
                                        : scriptReference(format) + "\n" + fieldsReference(format);
    } else {
        const CLI::App* command = nullptr;
        // get_subcommand() throws for an unknown name. The exception is swallowed so that the null
        // pointer leads to the message below, which lists the topics.
        try {
            command = app.get_subcommand(args.topic);
        } catch (const CLI::OptionNotFound&) {
        }
        // Asking for help on help itself also ends here, with the list of topics and status 2.
        if (command == nullptr || args.topic == "help") {
            std::fprintf(stderr, "marquee help: no help on '%s'\n%s", args.topic.c_str(), kTopics);
            return 2;
        }
        text = command->help();
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}

}  // namespace

void addHelpCommand(CLI::App& app) {
    auto args = std::make_shared<HelpArgs>();
    CLI::App* cmd = app.add_subcommand(
        "help",
        "The reference: the script's commands, the manifest's fields, or a command's options");
    cmd->add_option("topic", args->topic, "script, fields, show or a command's name");
    cmd->add_option("--format", args->format, "text (default), markdown or man")
        ->check(CLI::IsMember({"text", "markdown", "man"}));
    // The callback keeps a plain pointer to the root. That holds because the root owns this
    // subcommand and so outlives its callback.
    const CLI::App* root = &app;
    cmd->callback([root, args] { throw CLI::RuntimeError(doHelp(*root, *args)); });
}

}  // namespace marquee::cli
