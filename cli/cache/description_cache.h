// The copies of service descriptions kept between runs, so that `tavrik`
// does not download the same 20 KB on every run: one file a location under
// $XDG_CACHE_HOME/tavrik/ (by default ~/.cache/tavrik/), asked about again
// with its ETag or Last-Modified on each run.
//
// The folder is made 0700 and must be a folder of the user's own, not a
// link; each file is 0600, opened without following links and without
// blocking, and written whole under another name before it replaces the
// old one. A file's name is the SHA-256 of the location, so neither the
// name nor the file holds the location itself (a query may carry a key).
// Anything wrong with a file (another owner, a loose mode, another kind,
// a damaged head or a wrong length) drops it; the cache never fails a
// command: without a usable folder, nothing is kept.
#pragma once

#include <optional>
#include <string>

#include "tavrik/description_store.h"

class DescriptionCache : public tavrik::DescriptionStore {
public:
    // `folder`: the cache's own folder ("…/tavrik"); made when missing.
    explicit DescriptionCache(std::string folder);

    std::optional<tavrik::DescriptionCopy> find(const std::string& location) override;
    void keep(const std::string& location, const tavrik::DescriptionCopy& copy) override;
    void drop(const std::string& location) override;

    // The file that holds the copy of a location.
    std::string pathOf(const std::string& location) const;

private:
    // The folder, made when missing; false when it cannot be used.
    bool ready();

    std::string folder_;
};

// $XDG_CACHE_HOME/tavrik when XDG_CACHE_HOME is an absolute path, else
// HOME/.cache/tavrik; empty when neither is set.
std::string defaultCacheFolder(const std::optional<std::string>& xdgCacheHome, const std::optional<std::string>& home);

// The most bytes of a description that are kept: far above any real one.
inline constexpr std::size_t kMaxKeptDescription = std::size_t(16) << 20;
