#pragma once

#include <cstdint>
#include <string>

// Runs a test in a fresh temporary working directory, optionally with the generated assets
// linked in as ./assets, and goes back and removes it afterwards.
class ScopedWorkDir {
  public:
    explicit ScopedWorkDir(bool with_assets = false);
    ~ScopedWorkDir();
    ScopedWorkDir(const ScopedWorkDir &) = delete;
    ScopedWorkDir &operator=(const ScopedWorkDir &) = delete;

    const std::string &path() const { return path_; }
    void write_file(const std::string &name, const std::string &content) const;
    std::string read_file(const std::string &name) const;
    bool exists(const std::string &name) const;

  private:
    std::string previous_;
    std::string path_;
};

// The directory holding the generated assets/ folder.
std::string asset_root();

// Live blocks and totals of the allocation checker's registry.
int32_t tracked_live_blocks();
int32_t tracked_blocks_ever();
