// The program's arguments: none starts the game, --version and --help answer and end it with
// 0 (1 when the answer could not be written), anything else is refused with 2 and a message on
// standard error only.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "command_line.hpp"

namespace {

// What a stream was given, read back from its start.
std::string written(std::FILE *stream) {
    std::fflush(stream);
    std::rewind(stream);
    std::string text;
    char chunk[256];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, stream)) > 0) {
        text.append(chunk, got);
    }
    return text;
}

struct Answer {
    bool plays;
    int exit_status;
    std::string out, err;
};

Answer answer(std::vector<const char *> arguments) {
    arguments.insert(arguments.begin(), "skarnel");
    std::FILE *out = std::tmpfile();
    std::FILE *err = std::tmpfile();
    Answer got{};
    got.exit_status = -1;
    got.plays = read_command_line(static_cast<int>(arguments.size()), arguments.data(), out, err,
                                  &got.exit_status);
    got.out = written(out);
    got.err = written(err);
    std::fclose(out);
    std::fclose(err);
    return got;
}

const std::string USAGE_LINE = std::string("Használat: ") + USAGE + "\n";

TEST(CommandLine, NoArgumentStartsTheGameAndPrintsNothing) {
    Answer got = answer({});
    EXPECT_TRUE(got.plays);
    EXPECT_EQ(got.exit_status, -1) << "the status is the game's to give";
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.err, "");
}

TEST(CommandLine, VersionPrintsTheNameAndVersionOnly) {
    Answer got = answer({"--version"});
    EXPECT_FALSE(got.plays);
    EXPECT_EQ(got.exit_status, 0);
    EXPECT_EQ(got.out, std::string("Skarnel ") + SKARNEL_EXPECTED_VERSION + "\n");
    EXPECT_EQ(got.err, "");
}

TEST(CommandLine, HelpStartsWithTheUsageAndNamesEachOption) {
    EXPECT_STREQ(USAGE, "skarnel [--help | --version]");
    Answer got = answer({"--help"});
    EXPECT_FALSE(got.plays);
    EXPECT_EQ(got.exit_status, 0);
    EXPECT_EQ(got.out.rfind(USAGE_LINE, 0), 0u) << got.out;
    for (const char *option : {"\n  --help ", "\n  --version "}) {
        EXPECT_NE(got.out.find(option), std::string::npos) << option;
    }
    EXPECT_EQ(got.out.back(), '\n');
    EXPECT_EQ(got.err, "");
}

TEST(CommandLine, AnythingElseIsRefusedOnStandardErrorWithStatusTwo) {
    struct Case {
        std::vector<const char *> arguments;
        const char *named; // the argument as the message shows it, between its apostrophes
    };
    const Case cases[] = {
        {{"--play"}, "--play"},
        {{"-h"}, "-h"},
        {{"--Version"}, "--Version"},
        {{"--version="}, "--version="},
        {{""}, ""},
        {{"top_lista.txt"}, "top_lista.txt"},
        {{"--help", "--version"}, "--version"},
        {{"--version", "extra"}, "extra"},
        {{"--version", "--version"}, "--version"},
        {{"extra", "--help"}, "extra"},
        // What a terminal would obey or could not show is shown as its bytes.
        {{"\x1b[2J\x1b]0;title\x07"}, "\\x1b[2J\\x1b]0;title\\x07"},
        {{"two\nlines\tand\r"}, "two\\x0alines\\x09and\\x0d"},
        {{"del\x7f"}, "del\\x7f"},
        {{"\xc2\x9b"
          "31m"},
         "\\xc2\\x9b"
         "31m"}, // the C1 control CSI as UTF-8
        {{"\x9b"
          "31m\xff\xc3"},
         "\\x9b"
         "31m\\xff\\xc3"},            // no UTF-8 characters
        {{"\xe2\x82"}, "\\xe2\\x82"}, // a character cut short
        {{"it's a \\"}, "it\\'s a \\\\"},
        // Characters that print stay as they are.
        {{"\xc3\xa1rv\xc3\xadzt\xc5\xb1r\xc5\x91 \xc2\xa0\xe2\x82\xac\xf0\x9f\x9a\x80"},
         "\xc3\xa1rv\xc3\xadzt\xc5\xb1r\xc5\x91 \xc2\xa0\xe2\x82\xac\xf0\x9f\x9a\x80"},
    };
    for (const Case &c : cases) {
        std::string shown;
        for (const char *argument : c.arguments) {
            shown += std::string(" '") + argument + "'";
        }
        SCOPED_TRACE(shown);
        Answer got = answer(c.arguments);
        EXPECT_FALSE(got.plays);
        EXPECT_EQ(got.exit_status, 2);
        EXPECT_EQ(got.out, "");
        EXPECT_EQ(got.err,
                  std::string("skarnel: nem várt argumentum: '") + c.named + "'\n" + USAGE_LINE);
    }
}

// As GNU programs do: an answer that could not be written is no answer.
TEST(CommandLine, AnAnswerThatCannotBeWrittenIsSaidAndEndsWithStatusOne) {
    for (const char *option : {"--version", "--help"}) {
        SCOPED_TRACE(option);
        const char *arguments[] = {"skarnel", option};
        std::FILE *full = std::fopen("/dev/full", "w");
        ASSERT_NE(full, nullptr);
        std::FILE *err = std::tmpfile();
        int status = -1;
        EXPECT_FALSE(read_command_line(2, arguments, full, err, &status));
        std::fclose(full);
        EXPECT_EQ(status, 1);
        EXPECT_EQ(written(err), std::string("skarnel: nem sikerült a szabványos kimenetre írni: ") +
                                    std::strerror(ENOSPC) + "\n");
        std::fclose(err);
    }
}

TEST(OutputWritten, SaysOnceWhatCouldNotBeWritten) {
    const std::string failed = "skarnel: nem sikerült a szabványos kimenetre írni";
    struct Case {
        const char *name;
        const char *device;
        bool fails_before; // a write failed earlier, its reason gone with it
        std::string said;
    };
    const Case cases[] = {
        {"written", "/dev/null", false, ""},
        {"nothing left to write, an earlier write failed", "/dev/full", true, failed + "\n"},
        {"what is left cannot be written", "/dev/full", false,
         failed + ": " + std::strerror(ENOSPC) + "\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::FILE *out = std::fopen(c.device, "w");
        ASSERT_NE(out, nullptr);
        std::fputs("Top lista elmentve\n", out);
        if (c.fails_before)
            std::fflush(out);
        std::FILE *err = std::tmpfile();
        EXPECT_EQ(output_written(out, err), c.said.empty());
        EXPECT_EQ(written(err), c.said);
        std::fclose(out);
        std::fclose(err);
    }
}

} // namespace
