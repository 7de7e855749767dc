// The bindings table against what the README and the manual page tell the player, and against
// the recording's bits that every file written so far holds.
#include <gtest/gtest.h>

#include <SDL.h>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/bindings.hpp"
#include "play/replay_file.hpp"

#include "checker/debugmalloc.hpp"

namespace {

// A row of a README table, or an item of the manual page's CONTROLS: the keys or controls it
// names, the rest of its text, and the line it starts on.
struct Listed {
    std::vector<std::string> names;
    std::string text;
    int line;
};

std::vector<std::string> cells_of(const std::string &line) {
    std::vector<std::string> cells;
    std::string cell;
    for (size_t i = 1; i < line.size(); ++i) {
        if (line[i] != '|') {
            cell += line[i];
            continue;
        }
        size_t first = cell.find_first_not_of(' ');
        size_t last = cell.find_last_not_of(' ');
        cells.push_back(first == std::string::npos ? "" : cell.substr(first, last - first + 1));
        cell.clear();
    }
    return cells;
}

std::vector<std::string> names_of(const std::string &cell) {
    std::vector<std::string> names;
    size_t from = 0;
    while (from <= cell.size()) {
        size_t comma = cell.find(", ", from);
        names.push_back(cell.substr(from, comma == std::string::npos ? comma : comma - from));
        if (comma == std::string::npos)
            break;
        from = comma + 2;
    }
    return names;
}

// The table under "## Controls" whose header's first cell is `first_header`.
std::vector<Listed> readme_table(const std::string &first_header) {
    std::ifstream readme(SKARNEL_README);
    std::string line;
    bool in_controls = false;
    bool in_table = false;
    std::vector<Listed> rows;
    for (int number = 1; std::getline(readme, line); ++number) {
        if (line.rfind("## ", 0) == 0)
            in_controls = line == "## Controls";
        if (!in_controls)
            continue;
        if (line.rfind("|", 0) != 0) {
            in_table = false;
            continue;
        }
        std::vector<std::string> cells = cells_of(line);
        if (cells.empty() || cells[0].rfind("---", 0) == 0)
            continue;
        if (!in_table) {
            in_table = cells[0] == first_header;
            continue;
        }
        Listed row{names_of(cells[0]), "", number};
        for (size_t i = 1; i < cells.size(); ++i)
            row.text += cells[i] + " | ";
        rows.push_back(row);
    }
    return rows;
}

// A key as the README names it: SDL's name, the Enter keys as the keyboards label them.
std::string readme_name(const Binding &binding, const Key &key) {
    std::string name = binding.reading == Reading::HELD ? SDL_GetScancodeName(key.place)
                                                        : SDL_GetKeyName(key.code);
    if (name == "Return")
        name = "Enter";
    if ((key.modifiers & KMOD_ALT) != 0)
        name = "Alt+" + name;
    return name;
}

bool bound(const Key &key) {
    return key.place != SDL_SCANCODE_UNKNOWN || key.code != SDLK_UNKNOWN;
}

// What each key or control does by the table, by its README name.
struct Bound {
    std::map<std::string, std::vector<const Binding *>> keys, controls;
};

Bound bound_names() {
    Bound names;
    for (const Binding &binding : BINDINGS) {
        for (const Key &key : binding.keys)
            if (bound(key))
                names.keys[readme_name(binding, key)].push_back(&binding);
        for (const PadControl &control : binding.pad)
            if (control.kind != PadInput::NONE)
                names.controls[control.name].push_back(&binding);
    }
    return names;
}

// Every name the table binds stands in exactly one entry of the document's list, and that
// entry says what each of its actions does; every name the list names is bound, but for the
// inputs that are not the table's.
void expect_listing_says(const std::string &document, const std::vector<Listed> &listing,
                         const std::map<std::string, std::vector<const Binding *>> &bound,
                         const std::vector<std::string> &not_bindings) {
    ASSERT_FALSE(listing.empty()) << "no such list in " << document;
    for (const auto &[name, bindings] : bound) {
        SCOPED_TRACE(name);
        const Listed *found = nullptr;
        int naming = 0;
        for (const Listed &entry : listing)
            for (const std::string &listed : entry.names)
                if (listed == name) {
                    found = &entry;
                    ++naming;
                }
        EXPECT_EQ(naming, 1) << "entries of " << document << " naming it";
        if (naming != 1)
            continue;
        for (const Binding *binding : bindings)
            EXPECT_NE(found->text.find(binding->does), std::string::npos)
                << document << " (line " << found->line << ") does not say it does \""
                << binding->does << "\": " << found->text;
    }
    for (const Listed &entry : listing)
        for (const std::string &listed : entry.names) {
            bool known = bound.count(listed) > 0;
            for (const std::string &other : not_bindings)
                known = known || listed == other;
            EXPECT_TRUE(known) << document << " lists \"" << listed << "\" (line " << entry.line
                               << "), which nothing binds";
        }
}

TEST(Bindings, TheReadmesKeyTableSaysWhatEveryKeyDoes) {
    expect_listing_says("the README's Controls", readme_table("Key"), bound_names().keys,
                        {"letters", "digits", "mouse", "window close"});
}

TEST(Bindings, TheReadmesControllerTableSaysWhatEveryControlDoes) {
    expect_listing_says("the README's Controls", readme_table("Controller"), bound_names().controls,
                        {});
}

// The bold runs of a line of groff: from ".B " or "\fB" to "\fR", "\fI" or the line's end.
std::vector<std::string> bold_runs(const std::string &line) {
    std::vector<std::string> runs;
    bool bold = line.rfind(".B ", 0) == 0;
    std::string run;
    for (size_t i = bold ? 3 : 0; i < line.size(); ++i) {
        if (line[i] == '\\' && i + 2 < line.size() && line[i + 1] == 'f') {
            if (bold && !run.empty())
                runs.push_back(run);
            run.clear();
            bold = line[i + 2] == 'B';
            i += 2;
            continue;
        }
        if (bold)
            run += line[i];
    }
    if (bold && !run.empty())
        runs.push_back(run);
    return runs;
}

// The section of the manual page under ".SH <name>", line by line with their numbers.
std::vector<std::pair<int, std::string>> manual_section(const std::string &name) {
    std::ifstream manual(SKARNEL_MANUAL_PAGE);
    std::string line;
    std::vector<std::pair<int, std::string>> lines;
    bool in_section = false;
    for (int number = 1; std::getline(manual, line); ++number) {
        if (line.rfind(".SH ", 0) == 0)
            in_section = line == ".SH " + name;
        else if (in_section)
            lines.emplace_back(number, line);
    }
    return lines;
}

// Each ".TP" item: its tag's bold names and the text under it, up to the next paragraph.
std::vector<Listed> manual_controls() {
    std::vector<Listed> items;
    bool tag_next = false;
    bool in_item = false;
    for (const auto &[number, line] : manual_section("CONTROLS")) {
        if (line == ".TP") {
            tag_next = true;
            in_item = false;
        } else if (tag_next) {
            items.push_back(Listed{bold_runs(line), "", number});
            tag_next = false;
            in_item = true;
        } else if (line.rfind(".PP", 0) == 0) {
            in_item = false;
        } else if (in_item) {
            items.back().text += line + " ";
        }
    }
    return items;
}

// The player sets the keys of every row that has a setting: the manual page names each of them
// in one item of its CONTROLS, with what the row does, and names no key that is not bound.
TEST(Bindings, TheManualPageSaysWhatEveryKeyDoes) {
    std::map<std::string, std::vector<const Binding *>> keys;
    for (const Binding &binding : BINDINGS)
        if (binding.setting != nullptr)
            for (const Key &key : binding.keys)
                if (bound(key))
                    keys[readme_name(binding, key)].push_back(&binding);
    expect_listing_says("the manual page's CONTROLS", manual_controls(), keys, {});
}

// The manual page names every setting of the keys, and none that the table does not have.
TEST(Bindings, TheManualPageNamesEverySettingOfTheKeys) {
    std::string section;
    for (const auto &[number, line] : manual_section("CONTROLS"))
        section += line + "\n";
    std::vector<std::string> settings;
    for (const Binding &binding : BINDINGS)
        if (binding.setting != nullptr) {
            settings.push_back(binding.setting);
            EXPECT_NE(section.find(binding.setting), std::string::npos)
                << "the manual page's CONTROLS does not name " << binding.setting;
        }
    for (size_t at = section.find("key_"); at != std::string::npos;
         at = section.find("key_", at + 1)) {
        size_t end = at;
        while (end < section.size() &&
               (std::islower(static_cast<unsigned char>(section[end])) || section[end] == '_'))
            ++end;
        std::string named = section.substr(at, end - at);
        bool known = false;
        for (const std::string &setting : settings)
            known = known || named == setting;
        EXPECT_TRUE(known) << "the manual page names " << named << ", which no row is set by";
        at = end;
    }
}

TEST(Bindings, EveryActionHasAKeyOrAControl) {
    for (const Binding &binding : BINDINGS) {
        SCOPED_TRACE(binding.does);
        bool any = false;
        for (const Key &key : binding.keys)
            any = any || bound(key);
        for (const PadControl &control : binding.pad)
            any = any || control.kind != PadInput::NONE;
        EXPECT_TRUE(any);
    }
}

// Each held action alone, in a step of a recording: the byte it is kept in, as every
// recording file has held it. A change of the table's held rows must not move a bit.
TEST(Bindings, ARecordingKeepsTheHeldBitsWhereItsFilesHaveThem) {
    struct Case {
        const char *what;
        bool HeldControls::*field;
        uint8_t bits;
    };
    const Case cases[] = {
        {"quit", &HeldControls::quit, 0x01},
        {"thrust", &HeldControls::thrust, 0x02},
        {"brake", &HeldControls::brake, 0x04},
        {"turn left", &HeldControls::turn_left, 0x08},
        {"turn right", &HeldControls::turn_right, 0x10},
        {"fire", &HeldControls::fire, 0x20},
    };
    ASSERT_EQ(std::size(cases), static_cast<size_t>(HELD_ACTION_COUNT));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        HeldControls held{};
        held.*c.field = true;
        Recording recording{};
        Player player{};
        BulletManager bullets{};
        AsteroidManager field{};
        begin_recording(&recording, DIFFICULTY_BASIC, &player, &bullets, &field);
        record_step(&recording, ReplayStep{0.02, FrameInput{INPUT_NONE, 0, 0, held}, true});
        size_t size = 0;
        uint8_t *bytes = encode_recording(&recording, &size);
        ASSERT_NE(bytes, nullptr);
        // The step's last byte, before its block's checksum of 4 bytes ends the file.
        EXPECT_EQ(bytes[size - 1 - 4], c.bits);
        Recording back{};
        ASSERT_EQ(decode_recording(bytes, size, &back), REPLAY_OK);
        EXPECT_EQ(held_bits(recorded_step(&back, 0).input.held), c.bits);
        EXPECT_TRUE(recorded_step(&back, 0).input.held.*c.field);
        free(bytes);
        free_recording(&back);
        free_recording(&recording);
    }
}

} // namespace
