/*
 * Moves the process into a new temporary folder and back, and reads the allocation checker's
 * counters. The working directory belongs to the whole process, so scopes must end in the reverse
 * order of their creation.
 */
#include "support/workdir.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

#include "checker/debugmalloc.hpp"

namespace fs = std::filesystem;

std::string asset_root() {
    return SKARNEL_TEST_ASSET_ROOT;
}

ScopedWorkDir::ScopedWorkDir(bool with_assets) {
    previous_ = fs::current_path().string();
    std::string pattern = (fs::temp_directory_path() / "skarnel-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    // mkdtemp has written the real name over the X's in place.
    path_ = pattern;
    if (with_assets)
        fs::create_directory_symlink(fs::path(asset_root()) / "assets", fs::path(path_) / "assets");
    fs::current_path(path_);
}

ScopedWorkDir::~ScopedWorkDir() {
    std::error_code ignored;
    // Leave the folder before removing it; the error code keeps these calls from throwing in the
    // destructor. A linked assets folder loses only its link.
    fs::current_path(previous_, ignored);
    fs::remove_all(path_, ignored);
}

void ScopedWorkDir::write_file(const std::string &name, const std::string &content) const {
    std::ofstream out(fs::path(path_) / name, std::ios::binary);
    out << content;
}

std::string ScopedWorkDir::read_file(const std::string &name) const {
    std::ifstream in(fs::path(path_) / name, std::ios::binary);
    std::ostringstream content;
    // A file that cannot be opened reads as an empty string, just as an empty one does.
    content << in.rdbuf();
    return content.str();
}

bool ScopedWorkDir::exists(const std::string &name) const {
    return fs::exists(fs::path(path_) / name);
}

int32_t tracked_live_blocks() {
    return debugmalloc_singleton()->live_blocks;
}
int32_t tracked_blocks_ever() {
    return debugmalloc_singleton()->blocks_ever;
}
