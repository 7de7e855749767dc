// The program's arguments: none starts the game, --version and --help answer and end it with
// 0, anything else is refused with 2 and a message on standard error only.
#include <gtest/gtest.h>

#include <cstdio>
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
        const char *named; // the argument the message names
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
                  std::string("skarnel: nem várt argumentum: ") + c.named + "\n" + USAGE_LINE);
    }
}

} // namespace
